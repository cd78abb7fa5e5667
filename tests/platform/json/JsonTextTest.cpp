#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"

namespace pw::json {
namespace {

std::optional<TextFault> Parse(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return ParseDocument(parser, text, root);
}

// Every reader of a content file parses through ParseDocument: a byte-order mark is not part of the
// document, a syntax fault says where it stands, and a key given twice in one object is a fault (readers of
// JSON disagree on which of the two counts).
TEST(JsonText, ParseSkipsTheMarkAndPlacesEveryFault) {
  struct Case {
    const char* name;
    std::string text;
    std::string fault;  // empty: parses
  } cases[] = {
      {"plain", R"({"a": 1})", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", ""},
      {"the same key in two objects", R"({"a": {"x": 1}, "b": {"x": 2}})", ""},
      {"missing comma", "{\"a\": 1\n \"b\": 2}",
       "line 2, column 2: not valid JSON: expected ',' or '}', found '\"'"},
      {"cut off", "{\"a\": [1, 2",
       "line 1, column 12: a: not valid JSON: unexpected end of text, expected ',' or ']'"},
      {"column after a mark and a two-byte letter", "\xEF\xBB\xBF{\"\xC3\xA9\": tru}",
       "line 1, column 7: é: not valid JSON: expected a value, found 't'"},
      {"duplicate at the top", "{\"z\": 1,\n \"z\": 2}",
       "line 2, column 7: duplicate key \"z\" (first at line 1, column 7)"},
      {"duplicate deep in a list", R"({"arrowDatas": [{"x": 1}, {"x": 1, "y": 2, "x": 3}]})",
       "line 1, column 49: arrowDatas[1]: duplicate key \"x\" (first at line 1, column 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TextFault> fault = Parse(c.text);
    if (c.fault.empty()) {
      EXPECT_FALSE(fault) << fault->Text();
      continue;
    }
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->Text(), c.fault);
  }
}

TEST(JsonText, PathsAsTextAndAsPointers) {
  const std::vector<PathStep> path{PathStep::Member("assets", 2), PathStep::Entry(3),
                                   PathStep::Member("a/b~c", 0)};
  EXPECT_EQ(PathText(path), "assets[3].a/b~c");
  EXPECT_EQ(PointerText(path), "/assets/3/a~1b~0c");
  EXPECT_EQ(PointerText({}), "");
}

// A locator reports many values of one file: asked in the file's order, in any order, and past a mark.
TEST(JsonText, TheLocatorFindsValuesInAnyOrder) {
  std::string text = "\xEF\xBB\xBF{\"format\": 1,\n \"assets\": [\n";
  for (int i = 0; i < 100; ++i)
    text += std::string(i ? ",\n" : "") + "  {\"key\": \"k" + std::to_string(i) + "\"}";
  text += "\n]}";
  TextLocator locator(text);
  auto at = [&](std::size_t entry, bool key) {
    std::vector<PathStep> path{PathStep::Member("assets", 1), PathStep::Entry(entry)};
    if (key) path.push_back(PathStep::Member("key", 0));
    return locator.Find(path);
  };
  for (std::size_t entry : {0u, 1u, 57u, 99u, 3u, 0u}) {
    SCOPED_TRACE(entry);
    auto object = at(entry, false);
    auto key = at(entry, true);
    ASSERT_TRUE(object && key);
    EXPECT_EQ(object->line, entry + 3);
    EXPECT_EQ(object->column, 3u);
    EXPECT_EQ(key->line, entry + 3);
    EXPECT_EQ(key->column, 11u);
  }
  EXPECT_FALSE(at(100, false));
  EXPECT_FALSE(locator.Find({PathStep::Member("files", 2)}));
  auto format = locator.Find({PathStep::Member("format", 0)});
  ASSERT_TRUE(format);
  EXPECT_EQ(format->byte, 14u);  // the mark is in the file
  EXPECT_EQ(format->column, 12u);
}

}  // namespace
}  // namespace pw::json
