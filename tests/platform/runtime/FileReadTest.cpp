// The one whole-file reader: only regular files, within a named limit, and an error that says which.
#include "platform/core/FileRead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pw {
namespace {

namespace fs = std::filesystem;

TEST(FileRead, OnlyRegularFilesWithinTheirLimit) {
  const fs::path dir = fs::path(::testing::TempDir()) / "pitchwalk-file-read";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "room.txt") << "room 4 3\n";
  std::ofstream(dir / "big.txt") << std::string(2049, 'x');
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "room.txt", dir / "link.txt");
  const FileLimit limit{2048, "the test limit"};

  struct Case {
    std::string path;
    std::string bytesOrError;  // the bytes, or the error text after "PATH: "
    bool ok;
  };
  const std::vector<Case> cases = {
      {(dir / "room.txt").string(), "room 4 3\n", true},
      {(dir / "link.txt").string(), "room 4 3\n", true},  // a link the user gave leads where it leads
      {(dir / "folder").string(), "is a directory, not a regular file", false},
      {(dir / "fifo").string(), "is a FIFO, not a regular file", false},  // and opening it did not wait
      {"/dev/zero", "is a character device, not a regular file", false},
      {(dir / "big.txt").string(), "2049 bytes is more than the test limit (2 KiB)", false},
      {(dir / "missing.txt").string(), "cannot be opened: No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = ReadWholeFile(c.path, limit);
    ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? *read : read.error());
    if (c.ok)
      EXPECT_EQ(*read, c.bytesOrError);
    else
      EXPECT_EQ(read.error(), c.path + ": " + c.bytesOrError);
  }
  fs::remove_all(dir);
}

TEST(FileRead, LimitsAreShownInWholeUnits) {
  EXPECT_EQ(FormatByteSize(1), "1 byte");
  EXPECT_EQ(FormatByteSize(1000), "1000 bytes");
  EXPECT_EQ(FormatByteSize(4096), "4 KiB");
  EXPECT_EQ(FormatByteSize(64ull << 20), "64 MiB");
  EXPECT_EQ(FormatByteSize((64ull << 20) + 1), "67108865 bytes");
}

}  // namespace
}  // namespace pw
