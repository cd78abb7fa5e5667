#include "coordinates/CoordinateFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pw {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The numbers differ from one another and the flags are true, against defaults of 0 and false, so
// a key that is dropped or a number stored in the wrong field shows up.
constexpr std::string_view kFullEntry = R"({
  "x": 1.25, "y": 2.5, "z": -3.75, "dotted": true, "rotatex": 10, "rotatey": 90, "rotatez": 30,
  "height": 4, "width": 5, "hotspot": true, "imageURL": "goal.png", "audio_url": "goal.ogg",
  "playerName": "Kai", "title": "Goal", "subtitle": "The winner", "distance": 16.5,
  "message": "hello", "isMark": true, "marking": -7
})";

// Reports a failed read as a test failure and then hands back an empty Root, because the fatal
// ASSERT macros cannot be used in a function that returns a value. Callers therefore assert a
// list's size before they index it. error() is evaluated only when the read has failed.
Root ReadOk(std::string_view text) {
  Result<Root> root = ReadCoordinateFile(text, "field.json");
  EXPECT_TRUE(root.ok()) << root.error();
  return root.ok() ? std::move(root).value() : Root{};
}

// A text whose string has capacity to spare is read where it lies: what lies past its end (here the rest of
// a longer text it was cut from) is no part of it, read in place, copied, or refused with the same message.
TEST(CoordinateFile, ATextIsReadWhereItLiesAndNothingPastItsEndCounts) {
  struct Case {
    const char* what;
    std::string text;
    std::string after;  // what lies past the text's end, in its string's spare capacity
  };
  const Case cases[] = {
      {"a document", R"({"arrow_coordinates": [{"x": 1.5}, {"x": 2}]})", R"(, {"x": 3}]})"},
      {"a document cut short", R"({"arrow_coordinates": [{"x": 1.5})", R"(]})"},
      {"a number cut short", R"({"arrow_coordinates": [{"x": 1)", R"(.5}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string inPlace = c.text + c.after + std::string(100, ' ');
    inPlace.resize(c.text.size());  // keeps its capacity, and the bytes there
    ASSERT_GE(inPlace.capacity() - inPlace.size(), 64u);
    const Result<Root> read = ReadCoordinateFile(inPlace, "f.json");
    const Result<Root> copied = ReadCoordinateFile(std::string_view(c.text), "f.json");
    ASSERT_EQ(read.ok(), copied.ok());
    if (!read.ok()) {
      EXPECT_EQ(read.error(), copied.error());
      continue;
    }
    ASSERT_EQ(read->arrow_coordinates.size(), 2u);
    EXPECT_EQ(read->arrow_coordinates[0].x, 1.5);
    EXPECT_EQ(read->arrow_coordinates[1].x, copied->arrow_coordinates[1].x);
  }
}

TEST(CoordinateFile, MapsEveryKeyOntoTheFieldOfTheSameName) {
  const std::string text = R"({"elements": {"description": {"title": "Final", "subtitle": "2022"}},
    "arrow_coordinates": [{"x": 1}, {"x": 2}, {"x": 3}],
    "image_coordinates": [)" +
                           std::string(kFullEntry) + R"(],
    "hotspotasset": [{"imageURL": "a.png", "audio_url": ""}]})";
  const Root root = ReadOk(text);
  EXPECT_EQ(root.elements.description.title, "Final");
  EXPECT_EQ(root.elements.description.subtitle, "2022");

  ASSERT_EQ(root.arrow_coordinates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(root.arrow_coordinates[i].x, double(i + 1));  // in order

  ASSERT_EQ(root.image_coordinates.size(), 1u);
  const CoordinateData& e = root.image_coordinates[0];
  EXPECT_EQ(e.x, 1.25);
  EXPECT_EQ(e.y, 2.5);
  // The reader stores z with its sign unchanged; GetZ does the negation.
  EXPECT_EQ(e.z, -3.75);
  EXPECT_TRUE(e.dotted);
  EXPECT_EQ(e.rotatex, 10);
  EXPECT_EQ(e.rotatey, 90);
  EXPECT_EQ(e.rotatez, 30);
  EXPECT_EQ(e.height, 4);
  EXPECT_EQ(e.width, 5);
  EXPECT_TRUE(e.hotspot);
  EXPECT_EQ(e.imageURL, "goal.png");
  EXPECT_EQ(e.audio_url, "goal.ogg");
  EXPECT_EQ(e.playerName, "Kai");
  EXPECT_EQ(e.title, "Goal");
  EXPECT_EQ(e.subtitle, "The winner");
  EXPECT_EQ(e.distance, 16.5);
  EXPECT_EQ(e.message, "hello");
  EXPECT_TRUE(e.isMark);
  EXPECT_EQ(e.marking, -7);

  ASSERT_EQ(root.hotspotasset.size(), 1u);
  EXPECT_EQ(root.hotspotasset[0].audio_url, "");  // empty, not absent
}

TEST(CoordinateFile, KeepsNumbersAtDoublePrecision) {
  const Root root =
      ReadOk(R"({"arrow_coordinates": [{"x": 0.1, "distance": 123456789.123456789, "marking": 3.0}]})");
  ASSERT_EQ(root.arrow_coordinates.size(), 1u);
  EXPECT_EQ(root.arrow_coordinates[0].x, 0.1);
  EXPECT_EQ(root.arrow_coordinates[0].distance, 123456789.123456789);
  EXPECT_EQ(root.arrow_coordinates[0].marking, 3);  // a whole number written with a fraction is accepted
}

TEST(CoordinateFile, AFileWithoutElementsIsAsGoodAsOneWithIt) {
  const std::string lists =
      R"("arrow_coordinates": [{"x": 1, "z": 2}, {"x": 3, "z": 4}], "hotspotasset": [])";
  // Both documents share the same list text, so a difference between the two could come only from
  // elements.
  const Root with = ReadOk(R"({"elements": {"description": {"title": "t"}}, )" + lists + "}");
  const Root without = ReadOk("{" + lists + "}");
  ASSERT_EQ(without.arrow_coordinates.size(), with.arrow_coordinates.size());
  for (std::size_t i = 0; i < with.arrow_coordinates.size(); ++i) {
    EXPECT_EQ(without.arrow_coordinates[i].x, with.arrow_coordinates[i].x);
    EXPECT_EQ(without.arrow_coordinates[i].z, with.arrow_coordinates[i].z);
  }
  EXPECT_FALSE(without.elements.description.title.has_value());
}

TEST(CoordinateFile, AbsentAndNullValuesReadAsDefaults) {
  // The first entry leaves out its keys and the second sets some to null; the loop below expects
  // the same defaults from both. audio_url follows the nulls, to show that reading goes on after
  // them.
  const Root root = ReadOk(R"({"elements": null, "image_coordinates": [{},
      {"x": null, "hotspot": null, "imageURL": null, "marking": null, "audio_url": "a.ogg"}],
      "hotspotasset": null})");
  EXPECT_TRUE(root.arrow_coordinates.empty());
  EXPECT_TRUE(root.hotspotasset.empty());
  ASSERT_EQ(root.image_coordinates.size(), 2u);
  for (const CoordinateData& e : root.image_coordinates) {
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.rotatey, 0);
    EXPECT_EQ(e.distance, 0);
    EXPECT_EQ(e.marking, 0);
    EXPECT_FALSE(e.hotspot);
    EXPECT_FALSE(e.dotted);
    EXPECT_FALSE(e.imageURL.has_value());
    EXPECT_FALSE(e.playerName.has_value());
    // An entry without its picture is placed by nobody, and names no resource.
    EXPECT_FALSE(e.IsPlayerData());
    EXPECT_FALSE(e.IsDistanceInfo());
    EXPECT_EQ(e.GetPlayerImageAssetName(), "");
  }
  EXPECT_EQ(root.image_coordinates[1].GetAudioResName(), "a");
}

TEST(CoordinateFile, SkipsUnknownKeysAndMatchesKeysExactly) {
  const Root root = ReadOk(R"({"version": 3, "extra": {"arrow_coordinates": [{"x": 9}]},
      "Arrow_coordinates": [{"x": 8}],
      "arrow_coordinates": [{"X": 5, "x ": 6, "\u0078": 7, "unknown": [1, {"a": [null, true]}, "s"],
                             "imageurl": "p.png", "z": 2}]})");
  ASSERT_EQ(root.arrow_coordinates.size(), 1u);
  EXPECT_EQ(root.arrow_coordinates[0].x, 7);  // the escaped key is "x"; "X" and "x " are other keys
  EXPECT_EQ(root.arrow_coordinates[0].z, 2);
  EXPECT_FALSE(root.arrow_coordinates[0].imageURL.has_value());
}

// The entries of a list compare keys eight bytes at a time: a key that agrees with a field's name up to or
// past its eighth byte is still another key.
TEST(CoordinateFile, KeysSharingAFieldNamesFirstBytesAreOtherKeys) {
  // The second entry covers both directions: imageUR and playerNam stop one byte short, imageURLs
  // and playerNames run one byte over, and imageURM and playerNamf differ in the last byte.
  // rotateyy is itself eight bytes long while rotatey has seven.
  const Root root = ReadOk(R"({"arrow_coordinates": [
      {"imageURL": "p.png", "playerName": "Nine", "audio_url": "a.ogg", "rotatey": 1},
      {"imageURLs": "1", "imageUR": "2", "imageURM": "3", "playerNamf": "4", "playerNam": "5",
       "playerNames": "6", "audio_urx": "7", "rotateyy": 8, "rotate": 9, "xx": 10}]})");
  ASSERT_EQ(root.arrow_coordinates.size(), 2u);
  const CoordinateData& exact = root.arrow_coordinates[0];
  EXPECT_EQ(exact.imageURL, "p.png");
  EXPECT_EQ(exact.playerName, "Nine");
  EXPECT_EQ(exact.audio_url, "a.ogg");
  EXPECT_EQ(exact.rotatey, 1);
  const CoordinateData& others = root.arrow_coordinates[1];
  EXPECT_FALSE(others.imageURL.has_value());
  EXPECT_FALSE(others.playerName.has_value());
  EXPECT_FALSE(others.audio_url.has_value());
  EXPECT_EQ(others.rotatey, 0);
  EXPECT_EQ(others.x, 0);
}

// A key given twice in one object would have its first value replaced by the second without a word: the file
// is refused, naming the key, the JSON path and where its second value stands. Keys the records do not name
// are not read, so their repeats do no harm.
TEST(CoordinateFile, ARepeatedKeyIsRefusedNamingIt) {
  struct Case {
    const char* text;
    const char* message;  // after "t.json: "
  };
  const Case cases[] = {
      {R"({"arrow_coordinates": [{"x": 1, "x": 4}]})",
       R"(line 1, column 38 (byte 37): arrow_coordinates[0]: duplicate key "x" (first at line 1, column 30))"},
      {R"({"arrow_coordinates": [{"x": 1}], "arrow_coordinates": []})",
       R"(line 1, column 56 (byte 55): duplicate key "arrow_coordinates" (first at line 1, column 23))"},
      {R"({"elements": {"description": {"title": "a", "title": "b"}}})",
       R"(line 1, column 54 (byte 53): elements.description: duplicate key "title" (first at line 1, column 40))"},
      {R"({"hotspotasset": [{}, {"audio_url": "a", "x": 0, "audio_url": "b"}]})",
       R"(line 1, column 63 (byte 62): hotspotasset[1]: duplicate key "audio_url" (first at line 1, column 37))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Root> read = ReadCoordinateFile(c.text, "t.json");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), std::string("t.json: ") + c.message);
  }
  const Root root =
      ReadOk(R"({"arrow_coordinates": [{"x": 2, "note": 1, "note": "n"}], "extra": 1, "extra": 2})");
  ASSERT_EQ(root.arrow_coordinates.size(), 1u);
  EXPECT_EQ(root.arrow_coordinates[0].x, 2);
}

// A list long enough for its block to be backed by huge pages (tens of megabytes of records) is filled
// entry by entry as a short one is.
TEST(CoordinateFile, ALongListIsFilledWhole) {
  constexpr int kEntries = 40000;
  auto list = [](int scale) {
    std::string text = "[";
    for (int i = 0; i < kEntries; ++i) {
      text += (i == 0 ? "" : ",");
      text += R"({"distance": )" + std::to_string(i * scale) + R"(, "marking": )" + std::to_string(i) + "}";
    }
    return text + "]";
  };
  const Root root = ReadOk(R"({"arrow_coordinates": )" + list(3) + R"(, "hotspotasset": )" + list(2) + "}");
  ASSERT_EQ(root.arrow_coordinates.size(), static_cast<std::size_t>(kEntries));
  ASSERT_EQ(root.hotspotasset.size(), static_cast<std::size_t>(kEntries));
  int wrong = 0;
  for (int i = 0; i < kEntries; ++i) {
    const CoordinateData& path = root.arrow_coordinates[static_cast<std::size_t>(i)];
    const CoordinateData& hotspot = root.hotspotasset[static_cast<std::size_t>(i)];
    if (path.distance != 3 * i || path.marking != i || hotspot.distance != 2 * i || hotspot.marking != i ||
        path.imageURL.has_value() || path.dotted) {
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(CoordinateFile, ReadsTextsWithEscapesAndUnicode) {
  const Root root =
      ReadOk(R"({"image_coordinates": [{"playerName": "M\u00fcller \"9\"", "title": "Sch\u00f6n ✓ 😀"}]})");
  ASSERT_EQ(root.image_coordinates.size(), 1u);
  // The expected text is spelled as UTF-8 bytes: U+00FC becomes c3 bc. The title mixes an escape
  // with raw characters of three and four bytes, which must come through unchanged.
  EXPECT_EQ(root.image_coordinates[0].playerName, "M\xc3\xbcller \"9\"");
  EXPECT_EQ(root.image_coordinates[0].title, "Sch\xc3\xb6n \xe2\x9c\x93 \xf0\x9f\x98\x80");
}

TEST(CoordinateFile, AnEmptyObjectIsAnEmptyDocument) {
  const Root root = ReadOk(" \n{ }\n ");
  EXPECT_TRUE(root.arrow_coordinates.empty());
  EXPECT_TRUE(root.image_coordinates.empty());
  EXPECT_TRUE(root.hotspotasset.empty());
}

// Each bad document names the file, where the fault is and what it is.
TEST(CoordinateFile, RejectsMalformedDocumentsWithAPreciseMessage) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> parts;  // all of these appear in the message
  };
  const std::string fourPoints =
      "{\n  \"arrow_coordinates\": [\n    {\"x\": 1},\n    {\"x\": 2},\n    {\"x\": 3},\n    {\"x\": "
      "\"4\"}\n  ]\n}";
  const Case cases[] = {
      {"empty text", "", {"not valid JSON: the text is empty"}},
      {"only spaces", "  \n ", {"not valid JSON: the text is empty"}},
      {"top level array",
       "[1, 2]",
       {"line 1, column 1 (byte 0): the record must be a JSON object, found an array"}},
      {"top level number", "42", {"the record must be a JSON object, found a number"}},
      {"x is a string",
       fourPoints,
       {"line 6, column 11 (byte 79): arrow_coordinates[3].x: must be a number, found a text"}},
      {"list is an object",
       R"({"arrow_coordinates": {"x": 1}})",
       {"byte 22", "arrow_coordinates: must be an array, found an object"}},
      {"entry is a number",
       R"({"hotspotasset": [{}, 5]})",
       {"byte 22", "hotspotasset[1]: must be an object, found a number"}},
      {"flag is a number",
       R"({"image_coordinates": [{"hotspot": 1}]})",
       {"image_coordinates[0].hotspot: must be true or false, found a number"}},
      {"text is a number",
       R"({"image_coordinates": [{"imageURL": 7}]})",
       {"byte 36", "image_coordinates[0].imageURL: must be a text, found a number"}},
      {"number is a flag",
       R"({"image_coordinates": [{"distance": false}]})",
       {"image_coordinates[0].distance: must be a number, found true or false"}},
      {"fractional marking",
       R"({"image_coordinates": [{"marking": 2.5}]})",
       {"image_coordinates[0].marking: must be a whole number from -2147483648 to 2147483647, found 2.5"}},
      {"marking too large", R"({"image_coordinates": [{"marking": 2147483648}]})", {"found 2147483648"}},
      {"nested title",
       R"({"elements": {"description": {"title": ["t"]}}})",
       {"byte 39", "elements.description.title: must be a text, found an array"}},
      {"description is a string",
       R"({"elements": {"description": "t"}})",
       {"elements.description: must be an object, found a text"}},
      {"repeated key, second bad",
       R"({"arrow_coordinates": [{"x": 1, "x": "b"}]})",
       {"byte 37", "arrow_coordinates[0]: duplicate key \"x\" (first at line 1, column 30)"}},
      {"trailing comma",
       R"({"arrow_coordinates": [{"x": 1,}]})",
       {"byte 31", "arrow_coordinates[0]: not valid JSON: expected a key string, found '}'"}},
      {"missing comma",
       "{\"arrow_coordinates\": [{\"x\": 1}\n {\"x\": 2}]}",
       {"line 2, column 2 (byte 33)", "arrow_coordinates: not valid JSON: expected ',' or ']', found '{'"}},
      {"truncated",
       R"({"arrow_coordinates": [{"x": 1)",
       {"byte 30", "unexpected end of text, expected ',' or '}'"}},
      {"truncated in a string",
       R"({"arrow_coordinates": [{"imageURL": "go)",
       {"byte 36", "arrow_coordinates[0].imageURL: not valid JSON: unterminated string"}},
      {"bad number",
       R"({"arrow_coordinates": [{"x": 1.e5}]})",
       {"byte 29", "arrow_coordinates[0].x: not valid JSON: invalid number"}},
      {"leading zero", R"({"arrow_coordinates": [{"x": 01}]})", {"invalid number (leading zero)"}},
      {"huge number", R"({"arrow_coordinates": [{"x": 1e999}]})", {"byte 29", "number out of range"}},
      // Numbers a double holds but a 32-bit float does not: used as floats they would stand at infinity.
      {"beyond the float range",
       R"({"arrow_coordinates": [{"x": 1}, {"z": 3.5e38}]})",
       {"byte 39",
        "arrow_coordinates[1].z: is out of range (3.5e+38): a number's magnitude is at most "
        "3.40282e+38"}},
      {"beyond the float range, negative",
       R"({"image_coordinates": [{"distance": -1e300}]})",
       {"image_coordinates[0].distance: is out of range (-1e+300)"}},
      {"beyond the float range, in an unread field",
       R"({"hotspotasset": [{"rotatez": 4e38}]})",
       {"hotspotasset[0].rotatez: is out of range (4e+38)"}},
      {"bad literal",
       R"({"image_coordinates": [{"hotspot": tru}]})",
       {"byte 35", "image_coordinates[0].hotspot: not valid JSON: expected a value, found 't'"}},
      {"bad escape",
       R"({"image_coordinates": [{"title": "a\qb"}]})",
       {"byte 35", "invalid escape in a string"}},
      {"lone surrogate", R"({"image_coordinates": [{"title": "\udc00"}]})", {"unpaired surrogate"}},
      {"control character",
       "{\"image_coordinates\": [{\"title\": \"a\tb\"}]}",
       {"byte 35", "control character in a string"}},
      {"invalid utf-8",
       "{\"image_coordinates\": [{\"title\": \"a\xff\"}]}",
       {"byte 35", "invalid UTF-8 in a string"}},
      {"single quotes", "{'x': 1}", {"byte 1", "expected a key string, found '''"}},
      {"trailing content",
       "{\"x\": 1}\n}",
       {"line 2, column 1 (byte 9)", "unexpected content after the top-level value"}},
      {"two documents", "{} {}", {"byte 3", "unexpected content after the top-level value"}},
      {"nested too deep",
       R"({"extra": )" + std::string(1100, '[') + std::string(1100, ']') + "}",
       {"byte 1033",
        "extra[0][0][0][0][0][0][0]...[0][0][0][0][0][0][0][0]: not valid JSON: nested deeper than 1024 "
        "levels"}},
  };
  for (const Case& c : cases) {
    const Result<Root> root = ReadCoordinateFile(c.text, "field.json");
    ASSERT_FALSE(root.ok()) << c.name;
    EXPECT_THAT(root.error(), StartsWith("field.json: ")) << c.name;
    for (const std::string& part : c.parts) EXPECT_THAT(root.error(), HasSubstr(part)) << c.name;
  }
}

// A number that is not a position (a turn, a label's distance) may be as large as a float holds.
TEST(CoordinateFile, TheLargestFloatIsStillANumber) {
  const Root root = ReadOk(
      R"({"arrow_coordinates": [{"rotatey": 3.4028234663852886e38, "distance": -3.4028234663852886e38}]})");
  ASSERT_EQ(root.arrow_coordinates.size(), 1u);
  EXPECT_EQ(root.arrow_coordinates[0].GetRotateY(), -std::numeric_limits<float>::max());
  EXPECT_EQ(root.arrow_coordinates[0].GetDistance(), -std::numeric_limits<float>::max());
}

// Positions and the frames' sizes lie within the room's bound, 10000 each way; a value past it is refused
// with its place in the file, one at the bound is read.
TEST(CoordinateFile, PositionsLieWithinTheRoom) {
  const Root root = ReadOk(
      R"({"image_coordinates": [{"x": 10000, "y": -10000, "z": 9999.5, "width": 10000, "height": 0.5}]})");
  ASSERT_EQ(root.image_coordinates.size(), 1u);
  EXPECT_EQ(root.image_coordinates[0].GetX(), 10000.0f);
  for (const char* field : {"x", "y", "z", "width", "height"}) {
    SCOPED_TRACE(field);
    const std::string text = std::string(R"({"arrow_coordinates": [{}, {")") + field + R"(": -1e20}]})";
    const Result<Root> read = ReadCoordinateFile(text, "field.json");
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error(), HasSubstr(std::string("arrow_coordinates[1].") + field +
                                        ": is -1e+20, outside the room: a position lies within 10000 "
                                        "field units of the centre"));
  }
}

// Some editors start a UTF-8 file with a byte-order mark; it is skipped. A fault after it still reports the
// file's byte offset (the mark counts) and the column an editor shows (it does not).
TEST(CoordinateFile, SkipsAByteOrderMark) {
  const Root root = ReadOk("\xEF\xBB\xBF{\"arrow_coordinates\": [{\"x\": 1}, {\"x\": 2}]}");
  ASSERT_EQ(root.arrow_coordinates.size(), 2u);
  EXPECT_EQ(root.arrow_coordinates[1].x, 2.0);
  EXPECT_TRUE(ReadOk("\xEF\xBB\xBF{}").arrow_coordinates.empty());

  const Result<Root> bad =
      ReadCoordinateFile("\xEF\xBB\xBF{\"arrow_coordinates\": [{\"x\": \"a\"}]}", "f.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_THAT(bad.error(),
              HasSubstr("line 1, column 30 (byte 32): arrow_coordinates[0].x: must be a number"));
  const Result<Root> broken = ReadCoordinateFile("\xEF\xBB\xBF{\"x\": tru}", "f.json");
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.error(), HasSubstr("line 1, column 7 (byte 9): x: not valid JSON"));
  // Only at the very start: a mark after a space, or a second one, is not JSON.
  EXPECT_FALSE(ReadCoordinateFile(" \xEF\xBB\xBF{}", "f.json").ok());
  EXPECT_FALSE(ReadCoordinateFile("\xEF\xBB\xBF\xEF\xBB\xBF{}", "f.json").ok());
}

TEST(CoordinateFile, ColumnsCountCharactersNotBytes) {
  // Each é in the title takes one extra byte, so the column is two less than the byte position
  // counted from 1: 61 - 2 = 59.
  const Result<Root> root = ReadCoordinateFile(
      "{\"elements\": {\"description\": {\"title\": \"\xc3\xa9t\xc3\xa9\", \"subtitle\": 1}}}", "f.json");
  ASSERT_FALSE(root.ok());
  // "é" is two bytes: the value 1 stands at byte 60 but in column 59.
  EXPECT_THAT(root.error(), HasSubstr("line 1, column 59 (byte 60): elements.description.subtitle"));
}

}  // namespace
}  // namespace pw
