// The functions of the drawing module (libsono_drawing.so), which holds all
// the code that needs cairo. Plain C, so that the loader finds them by name.
// Each returns 0 on success; otherwise -1 with the reason, a C string, in
// `error` (at most error_size bytes, always terminated).
#ifndef DRAWING_DRAWING_ABI_H_
#define DRAWING_DRAWING_ABI_H_

#include <stddef.h>

extern "C" {

// The printer's byte stream (see printing/printer.h) laid out as US Letter
// PDF pages, written to the file at `path`.
int sono_draw_printout_pdf(const char* bytes, size_t size, const char* path, char* error,
                           size_t error_size);
using SonoDrawPrintoutPdf = decltype(&sono_draw_printout_pdf);

}  // extern "C"

#endif  // DRAWING_DRAWING_ABI_H_
