#include "drawing/drawing.h"

#include <dlfcn.h>
#include <unistd.h>

#include "drawing/drawing_abi.h"
#include "records/database_location.h"

namespace sono {

namespace {

constexpr char kModuleName[] = "libsono_drawing.so";

struct Module {
  void* handle = nullptr;
  std::string error;
};

// Loaded once, on first use, and kept for the rest of the run.
const Module& LoadedModule() {
  static const Module module = [] {
    Module m;
    const std::string path = DrawingModuleDir() + "/" + kModuleName;
    m.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
      const char* why = ::dlerror();
      m.error = "the drawing module " + path + " cannot be loaded" + (why ? std::string(": ") + why : "");
    }
    return m;
  }();
  return module;
}

template <typename Function>
Status Find(const char* name, Function* function) {
  const Module& m = LoadedModule();
  if (!m.handle) return Status::Error(m.error);
  *function = reinterpret_cast<Function>(::dlsym(m.handle, name));
  if (!*function) return Status::Error(std::string("the drawing module has no ") + name);
  return Status::Ok();
}

}  // namespace

std::string DrawingModuleDir() { return InstallationDir() + "/lib/sonobuilder/modules"; }

Status DrawPrintoutPdf(std::string_view printer_bytes, const std::string& path) {
  SonoDrawPrintoutPdf draw = nullptr;
  if (Status status = Find("sono_draw_printout_pdf", &draw); !status.ok()) return status;
  char error[512] = "";
  if (draw(printer_bytes.data(), printer_bytes.size(), path.c_str(), error, sizeof error) != 0) {
    return Status::Error(error);
  }
  return Status::Ok();
}

Status DrawPlot(const SonoPlot& plot, const std::string& format, std::string* bytes) {
  SonoDrawPlot draw = nullptr;
  if (Status status = Find("sono_draw_plot", &draw); !status.ok()) return status;
  bytes->clear();
  auto append = [](void* closure, const unsigned char* data, size_t size) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
    return 0;
  };
  char error[512] = "";
  if (draw(&plot, format.c_str(), append, bytes, error, sizeof error) != 0) return Status::Error(error);
  return Status::Ok();
}

}  // namespace sono
