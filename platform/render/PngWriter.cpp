#include "platform/render/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pw {

namespace {

// libpng reports errors by calling back; the callback keeps the message and jumps back to WriteRows.
struct PngErrorState {
  char message[256] = {};
  std::jmp_buf jump;
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof(state->message), "%s", text != nullptr ? text : "unknown error");
  std::longjmp(state->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Holds only trivially destructible locals, since a libpng error jumps out of it with longjmp.
bool WriteRows(std::FILE* file, int width, int height, png_bytepp rows, PngErrorState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(state.message, sizeof(state.message), "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state.message, sizeof(state.message), "out of memory");
    return false;
  }
  if (setjmp(state.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, Z_BEST_SPEED);
  // No row filter: on rendered frames (large flat areas) it was both faster and smaller than the sub filter
  // at this level, 12 ms against 15 ms for a 1280x720 frame.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<void> WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
  const std::string where = "writing PNG \"" + path + "\": ";
  if (width <= 0 || height <= 0 || width > 1 << 16 || height > 1 << 16) {
    return Result<void>::Fail(where + "bad size " + std::to_string(width) + "x" + std::to_string(height));
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  if (rgba.size() != stride * static_cast<std::size_t>(height)) {
    return Result<void>::Fail(where + "expected " +
                              std::to_string(stride * static_cast<std::size_t>(height)) +
                              " bytes of RGBA, got " + std::to_string(rgba.size()));
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Result<void>::Fail(where + "cannot open for writing: " + std::strerror(errno));

  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng takes non-const row pointers but only reads them when writing.
    rows[y] = const_cast<png_bytep>(rgba.data() + y * stride);
  }
  PngErrorState state;
  const bool written = WriteRows(file, width, height, rows.data(), state);
  const bool flushed = std::fflush(file) == 0;
  const int flushError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    std::remove(path.c_str());
    if (!written) return Result<void>::Fail(where + state.message);
    return Result<void>::Fail(where + "write failed: " + std::strerror(flushed ? errno : flushError));
  }
  return {};
}

}  // namespace pw
