#include "platform/media/Png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace pw {

namespace {

// libpng reports errors by longjmp. The functions that call setjmp below keep every object with a destructor
// outside the guarded region (in the state struct, owned by the caller), so a jump never skips a destructor.

struct ReadState {
  std::span<const std::uint8_t> bytes;
  PngLimits limits;
  char error[200] = {};
  int width = 0;
  int height = 0;
  bool interlaced = false;
  bool started = false;    // the header was read and accepted: rows are coming
  bool extraData = false;  // the image data went on past the last row
  bool ended = false;      // the IEND chunk was read
  std::vector<std::uint8_t>* pixels = nullptr;
  BudgetShare* share = nullptr;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(error, 200, "%s", message ? message : "unknown libpng error");
  png_longjmp(png, 1);
}

void OnPngReadError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message ? message : "unknown libpng error");
  png_longjmp(png, 1);
}

// The reader's warnings that say the compressed image data go on past the rows the header promises (libpng
// stops inflating at once and says so); any other warning is passed over, as libpng's own reader does.
void OnPngReadWarning(png_structp png, png_const_charp message) {
  if (message == nullptr) return;
  if (std::strncmp(message, "Extra compressed data", 21) == 0 ||
      std::strncmp(message, "Extra compression data", 22) == 0) {
    static_cast<ReadState*>(png_get_error_ptr(png))->extraData = true;
  }
}

void OnPngWarning(png_structp, png_const_charp) {}

// The ancillary chunks that would be read for nothing: none of them changes the decoded pixels (no gamma,
// background or colour-profile handling is asked for), and the compressed ones (texts, profiles) would each
// be inflated. They are skipped like unknown chunks, their bytes only summed for the CRC.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0"
    "tIME\0zTXt";
constexpr int kSkippedChunkCount = static_cast<int>(sizeof kSkippedChunks / 5);

// Called once the chunks before the image data are read: the size is held against the limits and the budget
// before the pixels are allocated, and the transformations to RGBA8 are set.
void OnPngHeader(png_structp png, png_infop info) {
  auto& state = *static_cast<ReadState*>(png_get_progressive_ptr(png));
  auto refuse = [&] { png_longjmp(png, 1); };

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > static_cast<png_uint_32>(state.limits.maxWidth) ||
      height > static_cast<png_uint_32>(state.limits.maxHeight)) {
    std::snprintf(state.error, sizeof state.error, "the image is %ux%u pixels, more than the %dx%d limit",
                  static_cast<unsigned>(width), static_cast<unsigned>(height), state.limits.maxWidth,
                  state.limits.maxHeight);
    refuse();
  }
  if (const DecodeBudget* budget = state.share->Budget()) {
    const std::uint64_t cost = DecodedPictureBytes(static_cast<int>(width), static_cast<int>(height));
    if (!state.share->Take(cost)) {
      std::snprintf(state.error, sizeof state.error,
                    "the image is %ux%u pixels (%llu MiB decoded), more than is left of the decoded-picture "
                    "budget (%llu of %llu MiB in use)",
                    static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned long long>((cost + (1u << 20) - 1) >> 20),
                    static_cast<unsigned long long>(budget->Used() >> 20),
                    static_cast<unsigned long long>(budget->Bytes() >> 20));
      refuse();
    }
  }
  // Deflate expands at most about 1032 times, so a file far too small for its stated size is truncated or
  // hostile; refuse it before allocating the pixels.
  const int bitDepth = png_get_bit_depth(png, info);
  const int channels = png_get_channels(png, info);
  const unsigned long long fileRowBytes =
      (static_cast<unsigned long long>(width) * static_cast<unsigned>(channels) *
           static_cast<unsigned>(bitDepth) +
       7) /
          8 +
      1;
  if (fileRowBytes * height > static_cast<unsigned long long>(state.bytes.size()) * 1100ull + 4096ull) {
    std::snprintf(state.error, sizeof state.error,
                  "the file is too short for a %ux%u image (truncated or corrupt)",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    refuse();
  }

  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  state.interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4u) {
    std::snprintf(state.error, sizeof state.error, "unsupported pixel layout");
    refuse();
  }

  state.width = static_cast<int>(width);
  state.height = static_cast<int>(height);
  state.pixels->resize(static_cast<std::size_t>(width) * height * 4u);
  state.started = true;
}

// One row of one pass (null where the pass adds nothing to that row). PNG rows run top-down; row i is stored
// at line (height - 1 - i), so the pixels end up bottom-up.
void OnPngRow(png_structp png, png_bytep row, png_uint_32 number, int) {
  auto& state = *static_cast<ReadState*>(png_get_progressive_ptr(png));
  if (row == nullptr || number >= static_cast<png_uint_32>(state.height)) return;
  png_bytep line =
      state.pixels->data() + static_cast<std::size_t>(static_cast<png_uint_32>(state.height) - 1 - number) *
                                 static_cast<std::size_t>(state.width) * 4u;
  png_progressive_combine_row(png, line, row);
}

void OnPngEnd(png_structp png, png_infop) {
  static_cast<ReadState*>(png_get_progressive_ptr(png))->ended = true;
}

// Every row the header promises has arrived: the last row of a plain image, or every pass of an interlaced
// one.
bool RowsComplete(png_structp png, const ReadState& state) {
  if (!state.started) return false;
  if (state.interlaced) return png_get_current_pass_number(png) > 6;
  return png_get_current_row_number(png) >= static_cast<png_uint_32>(state.height);
}

// Returns false with state.error set on failure. The file is handed to libpng's progressive reader in pieces:
// unlike its sequential reader, which inflates whatever compressed data follow the last row to their end (a
// few bytes of a picture followed by megabytes of deflated zeros cost minutes), it stops at the first byte
// past the image, and says so.
bool ReadPng(png_structp png, png_infop info, ReadState& state) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_progressive_read_fn(png, &state, OnPngHeader, OnPngRow, OnPngEnd);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // our own limits are checked above, with a clearer text
  png_set_chunk_malloc_max(png, 16u << 20);          // ancillary chunks cannot claim more
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);

  constexpr std::size_t kPiece = 64u << 10;
  for (std::size_t at = 0; at < state.bytes.size() && !state.ended; at += kPiece) {
    const std::size_t size = std::min(kPiece, state.bytes.size() - at);
    // libpng only reads the buffer, but its interface takes it as writable.
    png_process_data(png, info, const_cast<png_bytep>(state.bytes.data() + at), size);
    if (state.extraData) {
      std::snprintf(state.error, sizeof state.error,
                    "the image data go on past the %d rows the header promises (corrupt or hostile)",
                    state.height);
      return false;
    }
  }
  const bool rows = RowsComplete(png, state);
  if (rows && state.ended) return true;
  std::snprintf(state.error, sizeof state.error, "%s",
                rows            ? "the file ends before its IEND chunk (truncated)"
                : state.started ? "the image data end early (truncated)"
                                : "the file ends early (truncated)");
  return false;
}

struct WriteState {
  std::vector<std::uint8_t>* out = nullptr;
  std::vector<png_const_bytep>* rows = nullptr;
  int width = 0;
  int height = 0;
  int level = kFastPngCompression;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  // No exception may cross libpng's C frames: turn a failed allocation into a libpng error.
  try {
    state->out->insert(state->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

bool WritePng(png_structp png, png_infop info, WriteState& state) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &state, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(state.width), static_cast<png_uint_32>(state.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, state.level);
  // At fast levels the adaptive filter search costs more than it saves. On a 1280 × 720 render the Up filter
  // alone wrote fastest (about 8 ms against 26 ms adaptive, 15 ms Sub) and smaller than Sub.
  if (state.level <= 3) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(state.rows->data()));
  png_write_end(png, nullptr);
  return true;
}

std::string Named(std::string_view name, const std::string& problem) {
  return "picture '" + std::string(name) + "': " + problem;
}

}  // namespace

std::uint64_t DecodedPictureBytes(int width, int height) {
  std::uint64_t total = 0;
  std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 1));
  std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 1));
  for (;;) {
    total += w * h * 4u;
    if (w == 1 && h == 1) break;
    w = std::max<std::uint64_t>(w / 2, 1);
    h = std::max<std::uint64_t>(h / 2, 1);
  }
  return total;
}

namespace {

// Decodes into an image, taking its share of the budget into share.
Result<PngImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string_view name,
                             const PngLimits& limits, BudgetShare& share) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    return Error{Named(name, bytes.empty() ? "the file is empty" : "not a PNG file (bad signature)")};
  }
  PngImage image;
  ReadState state;
  state.bytes = bytes;
  state.limits = limits;
  state.pixels = &image.rgba;
  state.share = &share;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngReadError, OnPngReadWarning);
  if (!png) return Error{Named(name, "cannot create a PNG reader")};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Error{Named(name, "cannot create a PNG reader")};
  }
  bool ok = false;
  try {
    ok = ReadPng(png, info, state);
  } catch (const std::bad_alloc&) {
    std::snprintf(state.error, sizeof state.error, "out of memory");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return Error{Named(name, state.error)};
  image.width = state.width;
  image.height = state.height;
  return image;
}

}  // namespace

Result<PngImage> DecodePngImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                const PngLimits& limits) {
  BudgetShare share(limits.budget);  // a bare image gives its share back at once
  return DecodeImage(bytes, name, limits, share);
}

Result<std::shared_ptr<Texture>> DecodePng(std::span<const std::uint8_t> bytes, std::string_view name,
                                           const PngLimits& limits) {
  PngLimits capped = limits;
  capped.maxWidth = std::min(capped.maxWidth, Texture::kMaxSize);
  capped.maxHeight = std::min(capped.maxHeight, Texture::kMaxSize);
  BudgetShare share(capped.budget);
  auto image = DecodeImage(bytes, name, capped, share);
  if (!image) return Error{image.error()};
  auto texture = Texture::FromRgba(image->width, image->height, std::move(image->rgba));
  if (!texture) return Error{Named(name, "unexpected pixel buffer size")};
  texture->SetName(std::string(name));
  // The texture holds the budget's share until its last reference goes.
  return share.Hold(std::move(texture));
}

Result<std::vector<std::uint8_t>> EncodePng(std::span<const std::uint8_t> rgba, int width, int height,
                                            RowOrder order, int compressionLevel) {
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) {
    return Error{"PNG encode: bad size " + std::to_string(width) + "x" + std::to_string(height)};
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4u;
  if (rgba.size() != stride * static_cast<std::size_t>(height)) {
    return Error{"PNG encode: " + std::to_string(rgba.size()) + " bytes given for " + std::to_string(width) +
                 "x" + std::to_string(height) + " RGBA pixels"};
  }
  std::vector<std::uint8_t> out;
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
  for (int i = 0; i < height; ++i) {
    const int line = order == RowOrder::BottomUp ? height - 1 - i : i;
    rows[static_cast<std::size_t>(i)] = rgba.data() + static_cast<std::size_t>(line) * stride;
  }
  WriteState state;
  state.out = &out;
  state.rows = &rows;
  state.width = width;
  state.height = height;
  state.level = std::clamp(compressionLevel, 0, 9);
  out.reserve(rgba.size() / 4 + 1024);

  char error[200] = {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) return Error{"PNG encode: cannot create a PNG writer"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Error{"PNG encode: cannot create a PNG writer"};
  }
  bool ok = false;
  try {
    ok = WritePng(png, info, state);
  } catch (const std::bad_alloc&) {
    std::snprintf(error, sizeof error, "out of memory");
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) return Error{std::string("PNG encode: ") + error};
  return out;
}

Result<std::vector<std::uint8_t>> EncodePng(const Texture& texture, int compressionLevel) {
  if (texture.Empty()) return Error{"PNG encode: texture '" + texture.Name() + "' is empty"};
  return EncodePng(texture.RawData(0), texture.Width(), texture.Height(), RowOrder::BottomUp,
                   compressionLevel);
}

}  // namespace pw
