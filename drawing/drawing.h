// Drawing that needs cairo, loaded only when a program draws: a program that
// never prints to PDF never loads cairo and its 27 libraries. The module
// libsono_drawing.so is looked for in ../lib/sonobuilder/modules/ beside the
// program's folder (build/bin -> build/lib/sonobuilder/modules, and the same
// in an installed copy).
#ifndef DRAWING_DRAWING_H_
#define DRAWING_DRAWING_H_

#include <string>
#include <string_view>

#include "drawing/drawing_abi.h"
#include "records/status.h"

namespace sono {

// Lays the printer's byte stream out as PDF pages in the file at `path`
// (written there directly: the caller chooses the file).
Status DrawPrintoutPdf(std::string_view printer_bytes, const std::string& path);

// The plot as the bytes of a "png", "svg" or "pdf" file.
Status DrawPlot(const SonoPlot& plot, const std::string& format, std::string* bytes);

// The folder the drawing module is loaded from.
std::string DrawingModuleDir();

}  // namespace sono

#endif  // DRAWING_DRAWING_H_
