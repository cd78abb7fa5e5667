#include "platform/core/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pw {
namespace {

// Every line as the walker hands it out ("3:b" is line 3, "b"), then the count once it has ended.
TEST(TextLines, LinesAreNumberedWithoutTheirEndsAndTheCountIncludesTheLastEmptyLine) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"", {"1:"}, 1},
      {"a", {"1:a"}, 1},
      {"a\n", {"1:a", "2:"}, 2},
      {"a\r\nb\r\n", {"1:a", "2:b", "3:"}, 3},
      {"\n\nc", {"1:", "2:", "3:c"}, 3},
      {"a\rb\n", {"1:a\rb", "2:"}, 2},  // only a "\r" that ends a line goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextLines walk(c.text);
    std::vector<std::string> lines;
    while (walk.Next()) lines.push_back(std::to_string(walk.LineNumber()) + ":" + std::string(walk.Line()));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(walk.LineNumber(), c.count);
    EXPECT_FALSE(walk.Next());
  }
}

}  // namespace
}  // namespace pw
