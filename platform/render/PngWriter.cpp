#include "platform/render/PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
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

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "DIR/.NAME.part-PID-N": a new name beside the picture, on its file system, for the rename into place.
std::string TemporaryBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  const std::string name =
      "." + p.filename().string() + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return (p.parent_path() / name).string();
}

}  // namespace

Result<void> CheckPictureDestination(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Result<void>::Fail("\"" + path + "\": cannot be written: " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode))
    return Result<void>::Fail("\"" + path + "\" is " + KindOf(st.st_mode) +
                              ", not a picture file: it is left as it is");
  return {};
}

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
  // What is at PATH is left alone unless it is a regular file, which the new picture replaces whole: the
  // picture goes to a new file beside it, renamed over it once written; a failure removes only that file.
  if (auto ok = CheckPictureDestination(path); !ok) return Result<void>::Fail("writing PNG " + ok.error());
  std::optional<mode_t> keptMode;
  if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keptMode = st.st_mode & 07777;
  const std::string temporary = TemporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Result<void>::Fail(where + "cannot open for writing: " + std::strerror(errno));
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return Result<void>::Fail(where + "cannot open for writing: " + std::strerror(error));
  }

  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng takes non-const row pointers but only reads them when writing.
    rows[y] = const_cast<png_bytep>(rgba.data() + y * stride);
  }
  PngErrorState state;
  const bool written = WriteRows(file, width, height, rows.data(), state);
  const bool flushed = std::fflush(file) == 0;
  const int flushError = errno;
  if (keptMode)
    ::fchmod(fd, *keptMode);  // an overwritten picture keeps its mode, as a rewrite in place would
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    ::unlink(temporary.c_str());
    if (!written) return Result<void>::Fail(where + state.message);
    return Result<void>::Fail(where + "write failed: " + std::strerror(flushed ? errno : flushError));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Result<void>::Fail(where + "cannot be put in place: " + std::strerror(error));
  }
  return {};
}

}  // namespace pw
