/*
 * Drives JsonMapper with two small nested records and checks either the filled record or the error
 * text. Each record has a table tying JSON keys to its members, and the table handed to Map must
 * be the one made for the requested type. One test runs the same texts through a mapper with its
 * default walks and one held to the tape walk, and compares the answers. The last test damages a
 * coordinate file at random and lets simdjson's DOM parser decide which results ReadCoordinateFile
 * has to refuse.
 */
#include "coordinates/JsonMapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>
#include <string>

#include "coordinates/CoordinateFile.h"

namespace pw {
namespace {

using ::testing::HasSubstr;

struct Leaf {
  // Optional, so a row without the key can be told from a row with an empty text.
  std::optional<std::string> name;
  double value = 0;
};
struct Tree {
  Leaf leaf;
  std::vector<Leaf> leaves;
  std::int32_t count = 0;
};

constexpr JsonField kLeafFields[] = {JsonFieldOf<&Leaf::name>("name"), JsonFieldOf<&Leaf::value>("value")};
constinit const JsonRecordType kLeafJson = MakeJsonRecordType<Leaf>("Leaf", kLeafFields);
// Both leaf entries refer to kLeafJson, so the leaf table has to be defined first; its static
// storage is what lets a constexpr table refer to it.
constexpr JsonField kTreeFields[] = {JsonFieldOf<&Tree::leaf>("leaf", kLeafJson),
                                     JsonFieldOf<&Tree::leaves>("leaves", kLeafJson),
                                     JsonFieldOf<&Tree::count>("count")};
constinit const JsonRecordType kTreeJson = MakeJsonRecordType<Tree>("Tree", kTreeFields);

TEST(JsonMapper, MapsAnyRecordThroughItsTable) {
  JsonMapper mapper;
  // The keys come in another order than the table's rows, the first list entry has no name, and
  // count is the lowest 32-bit value, so order, absence and the range's edge are covered at once.
  const Result<Tree> tree = mapper.Map<Tree>(
      R"({"count": -2147483648, "leaves": [{"value": 1}, {"name": "b", "value": 2}], "leaf": {"name": "a"}})",
      "tree.json", kTreeJson);
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(tree->count, -2147483648);
  EXPECT_EQ(tree->leaf.name, "a");
  ASSERT_EQ(tree->leaves.size(), 2u);
  EXPECT_FALSE(tree->leaves[0].name.has_value());
  EXPECT_EQ(tree->leaves[1].name, "b");
  EXPECT_EQ(tree->leaves[1].value, 2);
}

TEST(JsonMapper, RefusesATableMadeForAnotherRecord) {
  // An empty object has no key that could fail, so the refusal can come only from pairing Tree
  // with the Leaf table.
  const Result<Tree> tree = JsonMapper().Map<Tree>("{}", "tree.json", kLeafJson);
  ASSERT_FALSE(tree.ok());
  EXPECT_THAT(tree.error(), HasSubstr("tree.json: the JSON table Leaf does not describe the record"));
}

TEST(JsonMapper, OneMapperReadsManyTextsAndAFailureDoesNotSpoilTheNext) {
  JsonMapper mapper;
  const std::string big = R"({"leaves": [)" + std::string(R"({"value": 1},)") + R"({"value": 2}]})";
  // Each round puts a cut-off text between two good ones on the same mapper, and later rounds also
  // read a short text after a longer one, so state left over from either would show.
  for (int round = 0; round < 3; ++round) {
    Result<Tree> small = mapper.Map<Tree>(R"({"count": 1})", "a.json", kTreeJson);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->count, 1);
    EXPECT_FALSE(mapper.Map<Tree>(R"({"count": )", "b.json", kTreeJson).ok());
    Result<Tree> larger = mapper.Map<Tree>(big, "c.json", kTreeJson);
    ASSERT_TRUE(larger.ok());
    EXPECT_EQ(larger->leaves.size(), 2u);
  }
}

// The on-demand walk takes only what the tape walk would read the same way: for texts at each of the rules'
// edges, a read gives what the tape walk alone gives, the same records or the same message.
TEST(JsonMapper, BothWalksGiveTheSameAnswers) {
  const char* texts[] = {
      R"({"count": 3.0, "leaf": {"name": "a", "value": -0}, "leaves": [{"value": 1e2}, {}]})",
      R"({"leaf": {"name": "a"}, "leaf": {"value": 2}, "leaves": [{"value": 1}], "leaves": [{"value": 3}]})",
      R"({"count": 1, "count": null, "leaf": null, "leaves": null})",
      R"({"other": [1, {"a": tru}], "count": 2})",
      R"({"\u0063ount": 7, "leaf": {"n\u0061me": "\u00e9"}})",
      R"({"count": 2147483648})",
      R"({"count": 1.5})",
      R"({"count": 18446744073709551616})",
      R"({"leaf": {"value": 1e39}})",
      R"({"leaves": [{"value": 1}, 2]})",
      R"({"leaves": {"value": 1}})",
      R"({"leaf": {"name": 5}})",
      R"({"count": 1} {"count": 2})",
      R"({"count": 1} x)",
      R"({"count": 1)",
      R"([{"count": 1}])",
      "\xEF\xBB\xBF{\"count\": 4}",
      "{\"leaf\": {\"name\": \"\xC3\"}}",
      R"({"leaves": [{"value": 1, "name": "x", "name": null}, {"name": "y", "value": 2.5e-3}]})",
      // The same edges without a repeated key of a row, which both walks refuse; a key of no row may repeat.
      R"({"count": null, "leaf": null, "leaves": null})",
      R"({"leaves": [{"value": 1, "name": null}, {"name": "y", "value": 2.5e-3}]})",
      R"({"other": 1, "other": [2], "count": 5, "leaf": {"name": "a", "note": 1, "note": 2}})",
      // More digits than a double holds (the on-demand reader's portable kernel misreads such numbers).
      R"({"leaf": {"value": 0.666666666666666666666666666666666666666666666666666666666666666666666666660}})",
      R"({"count": 12345678901234567890123, "leaf": {"value": 100000000000000000000000000001}})",
  };
  // The size check comes before the loop, which indexes both lists by the length of the first.
  // Doubles are compared exactly, since both walks must yield the same value and not merely a
  // close one.
  auto same = [](const Tree& a, const Tree& b) {
    auto leafSame = [](const Leaf& x, const Leaf& y) { return x.name == y.name && x.value == y.value; };
    if (a.count != b.count || !leafSame(a.leaf, b.leaf) || a.leaves.size() != b.leaves.size()) return false;
    for (std::size_t i = 0; i < a.leaves.size(); ++i)
      if (!leafSame(a.leaves[i], b.leaves[i])) return false;
    return true;
  };
  JsonMapper both;
  JsonMapper tape;
  // Only this mapper is restricted; the other keeps its default, so the two differ in nothing but
  // the walk.
  tape.UseWalks(JsonMapper::Walks::TapeOnly);
  int accepted = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Result<Tree> a = both.Map<Tree>(text, "t.json", kTreeJson);
    const Result<Tree> b = tape.Map<Tree>(text, "t.json", kTreeJson);
    // When one walk accepts and the other refuses, the message printed is that of the refusing
    // one, as an accepted result has no error to show.
    ASSERT_EQ(a.ok(), b.ok()) << (a.ok() ? b.error() : a.error());
    if (a.ok()) {
      EXPECT_TRUE(same(*a, *b));
      ++accepted;
    } else {
      EXPECT_EQ(a.error(), b.error());
    }
  }
  // Without a floor on accepted texts, two walks that refused everything with equal messages would
  // pass.
  EXPECT_GE(accepted, 6);
}

// Every text simdjson refuses must be reported with a position: the plain scan that finds positions has to
// agree with simdjson on what is valid JSON. Random byte edits of a valid file make the faults.
TEST(JsonMapper, FindsThePositionOfEveryFaultSimdjsonFinds) {
  // The text spreads over several lines and holds escapes, a surrogate pair, a raw multi-byte
  // character, exponents, a negative zero and empty containers, so that edits can land inside each
  // kind of token.
  const std::string valid = R"({"elements": {"description": {"title": "T\u00e9st \"q\"", "subtitle": null}},
  "arrow_coordinates": [{"x": -1.5e-3, "y": 0, "z": 12.75, "dotted": false, "marking": 12},
                        {"x": 2E+2, "z": -0.0, "rotatey": 90}],
  "image_coordinates": [{"imageURL": "p7-nametag.png", "hotspot": true, "playerName": "K\u00e4i ✓"}],
  "hotspotasset": [], "other": [true, false, null, {"a": [[], {}]}, "\ud83d\ude00"]})";
  // Mixes JSON punctuation, number characters and the letters of true, false and null with a
  // control character and bytes that can break UTF-8, so many edits hit the grammar and not just
  // text content.
  const std::string alphabet = "{}[]:,\"\\ -+.0123456789eEtrufalsn\x01\x7f\xc3\xa9\xff";
  // The fixed seed makes the sequence of edits repeatable, so a failing round fails again on the
  // next run.
  std::mt19937 random(12345);
  simdjson::dom::parser oracle;
  int faults = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // At most three edits are made, each removing at most one byte, so the text cannot become
      // empty here and the remainder is well defined.
      const std::size_t at = random() % text.size();
      const char byte = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
        default: text.erase(at, 1); break;
      }
    }
    // About one round in eight is also cut short, possibly to nothing, which gives unclosed
    // strings and containers.
    if (random() % 8 == 0) text.resize(random() % text.size());  // truncated
    const bool validJson = oracle.parse(text).error() == simdjson::SUCCESS;
    const Result<Root> root = ReadCoordinateFile(text, "m.json");
    if (validJson) continue;  // may still be refused for its shape
    ++faults;
    ASSERT_FALSE(root.ok()) << text;
    EXPECT_THAT(root.error(), HasSubstr("not valid JSON")) << text;
    EXPECT_THAT(root.error(), HasSubstr("(byte ")) << root.error() << "\n" << text;
  }
  // More than half the rounds must give invalid JSON; otherwise the loop could pass while checking
  // few positions.
  EXPECT_GT(faults, 2000);
}

}  // namespace
}  // namespace pw
