// The graphics screen as a 1-bit greyscale PNG: 1 is white (a lit pixel).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/graphics.h"

namespace sono {

namespace {

// Carries a libpng failure back to WriteRows. It belongs to the caller, so the message survives
// the jump.
struct PngError {
  std::jmp_buf jump;
  std::string message;
};

// libpng requires that an error handler never return, so this one stores the text first and then
// jumps to the setjmp in WriteRows.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  error->message = message ? message : "unknown libpng error";
  std::longjmp(error->jump, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Everything that longjmp may skip lives outside the function that calls
// setjmp, so no destructor is jumped over.
bool WriteRows(std::FILE* file, const std::vector<png_bytep>& rows, PngError* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) {
    error->message = "cannot start libpng";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error->message = "cannot start libpng";
    return false;
  }
  // Must precede the libpng calls below: an error in one of them lands here with a nonzero value,
  // and both structs are freed.
  if (setjmp(error->jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, GraphicsScreen::kWidth, GraphicsScreen::kHeight, 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status WritePng(const GraphicsScreen& screen, const std::string& path) {
  constexpr int kRowBytes = GraphicsScreen::kWidth / 8;
  // All bits start at 0, black, so the loop only has to set the lit pixels.
  std::vector<png_byte> pixels(static_cast<size_t>(kRowBytes) * GraphicsScreen::kHeight, 0);
  std::vector<png_bytep> rows(GraphicsScreen::kHeight);
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    png_bytep row = &pixels[static_cast<size_t>(y) * kRowBytes];
    rows[y] = row;
    for (int x = 0; x < GraphicsScreen::kWidth; ++x) {
      // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
      if (screen.Pixel(x, y)) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    }
  }

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  PngError error;
  bool written = WriteRows(file, rows, &error);
  // Closing flushes what stdio still buffers, so a full disk may show only here. The file is
  // closed before a failed one is removed.
  bool closed = std::fclose(file) == 0;
  if (!written) {
    std::remove(path.c_str());
    return Status::Error("cannot write " + path + ": " + error.message);
  }
  if (!closed) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  return Status::Ok();
}

}  // namespace sono
