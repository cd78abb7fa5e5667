/*
 * Checks that RGBA pixels written as a PNG come back byte for byte, and that a refused write
 * returns an error and leaves no file. The picture is read back through libpng directly, so the
 * writer isn't checked against its own code.
 */
#include "platform/render/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace pw {
namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / ("pw_render_" + name)).string();
}

TEST(WritePng, WritesPixelsThatReadBackTopDown) {
  const int width = 7;
  const int height = 5;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  // An odd step keeps all 140 bytes distinct (11, 48, 85, 122 for the first pixel), so swapped
  // rows, columns or channels would show.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string path = TempPath("roundtrip.png");
  ASSERT_TRUE(WritePng(path, width, height, pixels).ok());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 7u);
  EXPECT_EQ(image.height, 5u);
  // The format is set between the two read calls: PNG_IMAGE_SIZE depends on it, and the finishing
  // call converts to it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
  EXPECT_EQ(read, pixels);
  std::remove(path.c_str());
}

TEST(WritePng, ReportsBadInputAndUnwritablePaths) {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
  struct Case {
    const char* name;
    std::string path;
    int width;
    int height;
    std::size_t bytes;
    const char* expected;
  };
  // 4 x 4 pixels of 4 bytes make 64; the short case passes 63.
  const std::vector<Case> cases = {
      {"missing folder", "/nonexistent/dir/frame.png", 4, 4, pixels.size(), "cannot open"},
      {"short buffer", TempPath("short.png"), 4, 4, pixels.size() - 1, "expected 64 bytes"},
      {"zero size", TempPath("zero.png"), 0, 4, pixels.size(), "bad size"},
  };
  for (const Case& c : cases) {
    auto result = WritePng(c.path, c.width, c.height, std::span(pixels.data(), c.bytes));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error().find(c.path), std::string::npos) << c.name << ": " << result.error();
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.name << ": " << result.error();
    // Even the two cases whose folder can be written to must leave nothing behind.
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
  }
}

}  // namespace
}  // namespace pw
