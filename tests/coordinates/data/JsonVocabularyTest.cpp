#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "content/Readers.h"
#include "coordinates/CoordinateFile.h"

namespace pw {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// One list of points read by both readers: "LIST" stands for the records' "arrowDatas" and the coordinate
// file's "arrow_coordinates". The entries hold the keys both know (x, y, z), so one fault is the same fault
// to each.
std::string WithList(std::string document, const std::string& list) {
  for (std::size_t at = document.find("LIST"); at != std::string::npos; at = document.find("LIST"))
    document.replace(at, 4, list);
  return document;
}

// The same fault, fed to the records' reader and to the coordinate file's, ends in the same words.
TEST(JsonVocabulary, OneFaultReadsTheSameFromTheRecordsAndTheCoordinateFile) {
  struct Case {
    const char* name;
    const char* document;
    const char* words;
    const char* also = "";  // words before them, where a reader says more between
  };
  const Case cases[] = {
      {"a number is a text", R"({"LIST": [{"x": "1", "y": 0, "z": 0}]})", "must be a number, found a text"},
      {"a number is a flag", R"({"LIST": [{"x": true, "y": 0, "z": 0}]})",
       "must be a number, found true or false"},
      {"a number is an object", R"({"LIST": [{"x": {}, "y": 0, "z": 0}]})",
       "must be a number, found an object"},
      {"a number is an array", R"({"LIST": [{"x": [1], "y": 0, "z": 0}]})",
       "must be a number, found an array"},
      {"a number beyond a float", R"({"LIST": [{"x": 1e39, "y": 0, "z": 0}]})",
       "is out of range (1e+39): a number's magnitude is at most 3.40282e+38"},
      {"a position beyond the room", R"({"LIST": [{"x": 20000, "y": 0, "z": 0}]})",
       "is 20000, outside the room: a position lies within 10000 field units of the centre"},
      {"the list is a number", R"({"LIST": 3})", "must be an array, found a number"},
      {"the list is a text", R"({"LIST": "points"})", "must be an array, found a text"},
      // The records name the keys an entry holds: "must be an object {"x", "y", "z"}, found a number".
      {"an entry is a number", R"({"LIST": [7]})", ", found a number", "must be an object"},
      {"the top level is an array", "[1, 2]", "the record must be a JSON object, found an array"},
      {"a key given twice", "{\"LIST\": [\n {\"x\": 1, \"x\": 2, \"y\": 0, \"z\": 0}]}",
       "duplicate key \"x\" (first at line 2, column 8)"},
      {"not JSON", R"({"LIST": [{"x": 1,}]})", "not valid JSON: expected a key string, found '}'"},
  };
  const DependencyResolver deps("A12/arrows", "A12/arrows.json", {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = ReadArrowsData(WithList(c.document, "arrowDatas"), deps);
    ASSERT_FALSE(record.ok());
    EXPECT_THAT(record.error(), EndsWith(c.words));
    EXPECT_THAT(record.error(), HasSubstr(c.also));
    const auto file = ReadCoordinateFile(WithList(c.document, "arrow_coordinates"), "field.json");
    ASSERT_FALSE(file.ok());
    EXPECT_THAT(file.error(), EndsWith(c.words));
    EXPECT_THAT(file.error(), HasSubstr(c.also));
  }
}

}  // namespace
}  // namespace pw
