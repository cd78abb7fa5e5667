/*
 * Checks WritePng from outside: a written picture is decoded again with libpng, bad input must
 * give an error naming the path and the reason, and whatever stood at the destination is inspected
 * afterwards. Files go under the test framework's temporary folder, with a "pw_render_" prefix.
 * The destination test builds a folder of its own, empties it first so that leftovers of an
 * earlier run cannot affect it, and looks through it for stray partial files before deleting it.
 */
#include "platform/render/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  // 37 is odd, so the 140 bytes all differ modulo 256 (11, 48, 85, ...): a swapped row, column or
  // channel cannot go unnoticed.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string path = TempPath("roundtrip.png");
  ASSERT_TRUE(WritePng(path, width, height, pixels).ok());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 7u);
  EXPECT_EQ(image.height, 5u);
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 7 * 5 * 4 = 140
  // bytes here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, top row first, so the result compares directly
  // with the input.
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
  const std::vector<Case> cases = {
      {"missing folder", "/nonexistent/dir/frame.png", 4, 4, pixels.size(), "cannot open"},
      {"short buffer", TempPath("short.png"), 4, 4, pixels.size() - 1, "expected 64 bytes"},
      {"zero size", TempPath("zero.png"), 0, 4, pixels.size(), "bad size"},
  };
  for (const Case& c : cases) {
    // The span covers the first c.bytes of the 64-byte buffer, so no case may ask for more than
    // 64; "short buffer" passes 63.
    auto result = WritePng(c.path, c.width, c.height, std::span(pixels.data(), c.bytes));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error().find(c.path), std::string::npos) << c.name << ": " << result.error();
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.name << ": " << result.error();
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
  }
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture replaces a regular file whole, through a new file beside it; anything else at the path (a folder,
// a link, a device) is refused before a byte is written, and stays as it was.
TEST(WritePng, ReplacesOnlyARegularFileAndLeavesEverythingElseAlone) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "pw_render_destinations";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 90);

  std::ofstream(dir / "old.png") << "an older picture";
  // Owner-only permissions are set explicitly so that the check after the write can tell a kept
  // mode from a new file's default one.
  fs::permissions(dir / "old.png", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WritePng((dir / "old.png").string(), 4, 4, pixels).ok());
  // A PNG starts with the byte 0x89, so the letters are at offsets 1 to 3.
  EXPECT_EQ(ReadText(dir / "old.png").substr(1, 3), "PNG");
  EXPECT_EQ(fs::status(dir / "old.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(dir / "target.txt") << "not a picture";
  fs::create_symlink(dir / "target.txt", dir / "link.png");
  struct Case {
    const char* name;
    const char* says;
  };
  std::vector<Case> cases = {{"folder", "is a folder"}, {"link.png", "is a symbolic link"}};
  // As root, a device node: /dev/full's numbers, which fail every write.
  if (::mknod((dir / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0)
    cases.push_back({"full", "is a device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    // symlink_status does not follow links, so link.png is seen as a link and not as the text file
    // behind it.
    const auto before = fs::symlink_status(path).type();
    auto result = WritePng(path.string(), 4, 4, pixels);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(path.string() + "\" " + c.says), std::string::npos) << result.error();
    EXPECT_EQ(fs::symlink_status(path).type(), before);
  }
  // Shows that nothing was written through the link.
  EXPECT_EQ(ReadText(dir / "target.txt"), "not a picture");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos)
        << "left behind: " << entry.path();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pw
