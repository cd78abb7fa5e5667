#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/Png.h"
#include "platform/media/Texture.h"

namespace pw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a PNG with libpng's own simplified writer, so these files do not come from the code under test.
// `pixels` are top-down, as PNG stores them.
Bytes WriteReference(const void* pixels, int width, int height, png_uint_32 format,
                     const void* colormap = nullptr, png_uint_32 colormapEntries = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = colormapEntries;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels, 0, colormap));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap)) << image.message;
  out.resize(size);
  return out;
}

// Reads a PNG top-down as RGBA8 with libpng's simplified reader.
Bytes ReadReference(const Bytes& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) << image.message;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return out;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// Rewrites the IHDR size of a PNG and fixes its CRC, so that only the size is wrong.
Bytes WithSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  PutU32(png, 16, width);
  PutU32(png, 20, height);
  const auto crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
  PutU32(png, 29, static_cast<std::uint32_t>(crc));
  return png;
}

// One PNG chunk: length, type, data and CRC.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  const std::size_t at = png.size();
  png.resize(at + 8);
  PutU32(png, at, static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), data.begin(), data.end());
  std::memcpy(png.data() + at + 4, type, 4);
  const auto crc = crc32(crc32(0, nullptr, 0), png.data() + at + 4, static_cast<uInt>(data.size() + 4));
  png.resize(png.size() + 4);
  PutU32(png, png.size() - 4, static_cast<std::uint32_t>(crc));
}

// A width x height 8-bit RGBA picture, not interlaced, whose image data are the given zlib stream.
Bytes PngWithImageData(int width, int height, const Bytes& zlibStream) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header(13, 0);
  PutU32(header, 0, static_cast<std::uint32_t>(width));
  PutU32(header, 4, static_cast<std::uint32_t>(height));
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlibStream);
  PutChunk(png, "IEND", {});
  return png;
}

// The zlib stream of the rows (each a filter byte and its pixels) followed by `extra` more inflated bytes.
Bytes Deflated(const Bytes& rows, std::size_t extra) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(rows.size() + extra)) + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  Bytes input = rows;
  input.resize(rows.size() + extra, 0);
  z.next_in = input.data();
  z.avail_in = static_cast<uInt>(input.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes an Adam7-interlaced 8-bit RGBA PNG with libpng's writer; `pixels` are top-down.
Bytes WriteInterlaced(const Bytes& pixels, int width, int height) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
        pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4u);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(Png, RoundTripKeepsEveryByteAndFlipsRows) {
  auto texture = Texture::Create(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      texture->SetPixel(
          x, y,
          Color::FromBytes(static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100), 7,
                           static_cast<std::uint8_t>(255 - x * 10 - y)));
    }
  }
  texture->Apply();
  for (int level : {0, kFastPngCompression, 9}) {
    auto png = EncodePng(*texture, level);
    ASSERT_TRUE(png.ok()) << png.error();

    // In the file the first row is the top one: texture row 2.
    int w = 0, h = 0;
    Bytes topDown = ReadReference(*png, w, h);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(topDown[1], 200) << "first file row must be the texture's top row (y = 2)";
    EXPECT_EQ(topDown[2 * 5 * 4 + 1], 0) << "last file row must be the bottom row (y = 0)";

    auto back = DecodePng(*png, "round");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ((*back)->Name(), "round");
    EXPECT_TRUE((*back)->Readable());
    EXPECT_TRUE((*back)->HasMips());
    auto a = texture->RawData();
    auto b = (*back)->RawData();
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    EXPECT_EQ((*back)->GetPixel(0, 2).ToBytes()[1], 200);
  }
}

TEST(Png, TopDownInputIsWrittenAsGiven) {
  const Bytes rgba = {1, 2, 3, 4, /* row 2 */ 5, 6, 7, 8};
  auto png = EncodePng(rgba, 1, 2, RowOrder::TopDown);
  ASSERT_TRUE(png.ok());
  int w = 0, h = 0;
  EXPECT_EQ(ReadReference(*png, w, h), rgba);
  auto decoded = DecodePngImage(*png, "td");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->rgba, (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));  // decoded rows are bottom-up

  EXPECT_FALSE(EncodePng(rgba, 1, 3, RowOrder::TopDown).ok());  // size mismatch
  EXPECT_FALSE(EncodePng(rgba, 0, 2, RowOrder::TopDown).ok());
  EXPECT_FALSE(EncodePng(Texture(0, 0)).ok());
}

TEST(Png, EveryColourTypeBecomesRgba8) {
  // Gray 8-bit, 2 × 2, top-down.
  const std::uint8_t gray[] = {0, 85, 170, 255};
  auto g = DecodePngImage(WriteReference(gray, 2, 2, PNG_FORMAT_GRAY), "gray");
  ASSERT_TRUE(g.ok()) << g.error();
  EXPECT_EQ(g->rgba, (Bytes{170, 170, 170, 255, 255, 255, 255, 255, 0, 0, 0, 255, 85, 85, 85, 255}));

  // RGB 8-bit without alpha: alpha is opaque.
  const std::uint8_t rgb[] = {10, 20, 30};
  auto c = DecodePngImage(WriteReference(rgb, 1, 1, PNG_FORMAT_RGB), "rgb");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->rgba, (Bytes{10, 20, 30, 255}));

  // Palette of 3 colours (a low bit depth) with a transparent entry (a tRNS chunk).
  const std::uint8_t palette[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0};
  const std::uint8_t indices[] = {0, 1, 2, 1};
  auto p = DecodePngImage(
      WriteReference(indices, 4, 1, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, palette, 3), "palette");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->rgba, (Bytes{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 0, 255, 0, 128}));

  // 16-bit gray: values k × 257 come out as k, with no gamma curve applied.
  const std::uint16_t deep[] = {0, 128 * 257, 65535};
  auto d = DecodePngImage(WriteReference(deep, 3, 1, PNG_FORMAT_LINEAR_Y), "deep");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->rgba, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

TEST(Png, BrokenFilesGiveErrorsNamingThePicture) {
  auto texture = Texture::Create(64, 64);
  for (int i = 0; i < 64; ++i) texture->SetPixel(i, i, Color(1, 0.5f, 0.25f, 1));
  const Bytes good = *EncodePng(*texture, 6);

  Bytes badCrc = good;
  badCrc[good.size() / 2] ^= 0x5a;  // inside the image data
  const Bytes signature(good.begin(), good.begin() + 8);

  struct Case {
    const char* what;
    Bytes bytes;
    const char* expect;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG"},
      {"signature only", signature, "truncated"},
      {"header cut", Bytes(good.begin(), good.begin() + 20), "truncated"},
      {"half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), ""},
      {"all but 20 bytes", Bytes(good.begin(), good.end() - 20), ""},
      {"corrupt data", badCrc, ""},
      {"too wide", WithSize(good, 9000, 64), "limit"},
      {"zero height", WithSize(good, 64, 0), ""},
      {"claims 8192x8192", WithSize(good, 8192, 8192), "too short"},
  };
  for (const Case& c : cases) {
    auto r = DecodePng(c.bytes, "goal");
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find("picture 'goal'"), std::string::npos) << c.what << ": " << r.error();
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << c.what << ": " << r.error();
  }
  PngLimits small;
  small.maxWidth = 32;
  auto limited = DecodePng(good, "goal", small);
  ASSERT_FALSE(limited.ok());
  EXPECT_NE(limited.error().find("64x64"), std::string::npos) << limited.error();
}

// A budget shared by several pictures: each takes its share from the header before any pixel is decoded,
// a picture that does not fit is refused, and a texture's share comes back when the texture goes.
TEST(Png, PicturesShareADecodedMemoryBudget) {
  const std::vector<std::uint8_t> pixels(64 * 64 * 4, 0x80);
  const Bytes png = WriteReference(pixels.data(), 64, 64, PNG_FORMAT_RGBA);
  const std::uint64_t one = DecodedPictureBytes(64, 64);
  EXPECT_EQ(one, 64u * 64u * 4u + 32u * 32u * 4u + 16u * 16u * 4u + 8u * 8u * 4u + 4u * 4u * 4u +
                     2u * 2u * 4u + 4u);
  PngLimits limits;
  limits.budget = std::make_shared<DecodeBudget>(2 * one + one / 2);  // room for two

  auto a = DecodePng(png, "a.png", limits);
  auto b = DecodePng(png, "b.png", limits);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(limits.budget->Used(), 2 * one);
  auto c = DecodePng(png, "c.png", limits);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find("picture 'c.png': the image is 64x64 pixels"), std::string::npos) << c.error();
  EXPECT_NE(c.error().find("more than is left of the decoded-picture budget"), std::string::npos)
      << c.error();
  EXPECT_EQ(limits.budget->Used(), 2 * one) << "a refusal takes nothing";

  a = Error{"gone"};  // the last reference to the first texture
  EXPECT_EQ(limits.budget->Used(), one);
  auto d = DecodePng(png, "d.png", limits);
  EXPECT_TRUE(d) << d.error();
  EXPECT_EQ(limits.budget->Used(), 2 * one);
  // A bare image gives its share back at once.
  d = Error{"gone"};
  EXPECT_TRUE(DecodePngImage(png, "e.png", limits));
  EXPECT_EQ(limits.budget->Used(), one);
}

TEST(Png, APictureOverTheSideLimitIsRefusedBeforeDecoding) {
  const std::vector<std::uint8_t> pixels(65 * 8 * 4, 0x10);
  const Bytes png = WriteReference(pixels.data(), 65, 8, PNG_FORMAT_RGBA);
  PngLimits limits;
  limits.maxWidth = limits.maxHeight = 64;
  limits.budget = std::make_shared<DecodeBudget>(1u << 20);
  auto t = DecodePng(png, "wide.png", limits);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "picture 'wide.png': the image is 65x8 pixels, more than the 64x64 limit");
  EXPECT_EQ(limits.budget->Used(), 0u);
}

// Interlaced pictures arrive in seven passes; every size (passes empty in one direction or both included)
// decodes to the reference reader's pixels.
TEST(Png, InterlacedPicturesOfEverySizeDecodeWhole) {
  for (auto [width, height] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{3, 2},
                               std::pair{8, 8}, std::pair{17, 13}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Bytes pixels(static_cast<std::size_t>(width * height * 4));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Bytes png = WriteInterlaced(pixels, width, height);
    int w = 0, h = 0;
    const Bytes topDown = ReadReference(png, w, h);
    auto decoded = DecodePngImage(png, "interlaced");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->rgba.size(), topDown.size());
    const std::ptrdiff_t stride = width * 4;
    for (std::ptrdiff_t y = 0; y < height; ++y)
      EXPECT_TRUE(std::equal(topDown.begin() + y * stride, topDown.begin() + (y + 1) * stride,
                             decoded->rgba.begin() + (height - 1 - y) * stride))
          << "row " << y;
  }
}

// The image data end with the rows the header promises: compressed data that go on (deflated zeros, which
// inflate a thousandfold) are refused at the first byte past them, and so are bytes after the stream's end.
TEST(Png, ImageDataPastTheLastRowAreRefused) {
  const int side = 16;
  Bytes rows;
  for (int y = 0; y < side; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < side * 4; ++x) rows.push_back(static_cast<std::uint8_t>(x + y));
  }
  auto whole = DecodePngImage(PngWithImageData(side, side, Deflated(rows, 0)), "p.png");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->rgba[0], 15);  // the bottom row is the file's last

  Bytes trailing = Deflated(rows, 0);
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  for (const auto& [what, stream] :
       {std::pair<const char*, Bytes>{"8 MiB of deflated zeros", Deflated(rows, 8u << 20)},
        std::pair<const char*, Bytes>{"bytes after the stream", trailing}}) {
    auto r = DecodePng(PngWithImageData(side, side, stream), "p.png");
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error(),
              "picture 'p.png': the image data go on past the 16 rows the header promises (corrupt or "
              "hostile)")
        << what;
  }
}

}  // namespace
}  // namespace pw
