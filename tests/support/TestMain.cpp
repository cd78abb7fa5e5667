// The test binaries' main: GoogleTest's, but a case that CTest runs on its own (--gtest_filter=Suite.Case)
// gets a scratch folder of its own beneath the binary's (TEST_TMPDIR), so that cases of one binary running at
// the same time never share a file of ::testing::TempDir().
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string filter = GTEST_FLAG_GET(filter);
  const char* base = std::getenv("TEST_TMPDIR");
  if (base != nullptr && *base != '\0' && !filter.empty() &&
      filter.find_first_of("*?:-") == std::string::npos) {
    const std::filesystem::path own = std::filesystem::path(base) / filter;
    std::error_code ignored;
    std::filesystem::create_directories(own, ignored);
    ::setenv("TEST_TMPDIR", (own.string() + "/").c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
