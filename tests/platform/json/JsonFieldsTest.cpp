#include "platform/json/JsonFields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pw::json {
namespace {

// Each value of one document, read every way: what it is, as a number, as a whole number.
TEST(JsonFields, ValuesReadAsNumbersWholeNumbersAndKinds) {
  struct Case {
    const char* key;
    const char* kind;
    std::optional<double> number;
    std::optional<std::int64_t> whole;
  };
  const std::vector<Case> cases = {
      {"int", "a number", -3.0, -3},
      {"uint", "a number", 9223372036854775807.0, 9223372036854775807},
      // Beyond a signed 64-bit integer: still a number, no longer a whole one.
      {"huge", "a number", 18446744073709551615.0, std::nullopt},
      {"fraction", "a number", 2.5, std::nullopt},
      {"text", "a text", std::nullopt, std::nullopt},
      {"flag", "true or false", std::nullopt, std::nullopt},
      {"nothing", "null", std::nullopt, std::nullopt},
      {"list", "an array", std::nullopt, std::nullopt},
      {"inner", "an object", std::nullopt, std::nullopt},
  };
  const simdjson::padded_string json(std::string(
      R"({"int": -3, "uint": 9223372036854775807, "huge": 18446744073709551615, "fraction": 2.5,
          "text": "2", "flag": true, "nothing": null, "list": [1], "inner": {"a": 1}})"));
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  ASSERT_EQ(parser.parse(json).get(object), simdjson::SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<simdjson::dom::element> value = Member(object, c.key);
    ASSERT_TRUE(value);  // a null member is there too
    EXPECT_STREQ(KindOf(*value), c.kind);
    EXPECT_EQ(Number(*value), c.number);
    EXPECT_EQ(Whole(*value), c.whole);
  }
  EXPECT_FALSE(Member(object, "absent"));
  EXPECT_FALSE(Member(object, "INT"));  // names are matched exactly
}

}  // namespace
}  // namespace pw::json
