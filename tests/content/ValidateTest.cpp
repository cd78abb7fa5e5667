#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "content/Validate.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ValidateContent, TheShippedRootIsInOrder) {
  const std::string root = std::string(PW_DATA_DIR) + "/content";
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(root, out), 0) << out.str();
  auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 1u) << out.str();
  EXPECT_EQ(lines[0].rfind(root + ": in order (", 0), 0u) << lines[0];
}

// A small good match (less one of its kinds, when `without` names it), then one fault per case; each fault
// gives exactly one problem line.
void GoodMatch(testing::ContentRoot& r, std::string_view without = "") {
  r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 1},
                                                 {"x": 0, "y": 0, "z": 2}]})");
  if (without != "arrows") r.AddAsset("A1arrow", {"A1"}, "ArrowsData", "A1/arrows.json");
  r.AddFile("A1/sheet.png", testing::PngBytes(256, 128));
  r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                            "textureRect": [128, 0, 128, 128]}, "x": 0, "z": 0})");
  if (without != "players")
    r.AddAsset("A1/player/1", {"player", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  r.AddFile("A1/n.wav", testing::WavBytes());
  r.AddFile("A1/h.json",
            R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t", "subtitle": "s", "x": 0,
                            "z": 0, "xTrigger": 0, "zTrigger": 0, "yRotation": 0, "audioClip": "A1/n.wav"})");
  if (without != "hotspots")
    r.AddAsset("A1/hotspot/1", {"hotspot", "A1"}, "HotspotData", "A1/h.json", {"A1/sheet.png", "A1/n.wav"});
  r.AddFile("A1/distances.json", R"({"distanceDatas": []})");
  if (without != "distances") r.AddAsset("A1distance", {"A1"}, "DistancesData", "A1/distances.json");
  r.AddFile("field.png", testing::PngBytes(8, 8));
  r.AddAsset("field", {}, "Texture", "field.png");
}

// Every match of the catalog must find what the readiness gate waits for, or it stays at its intro screen for
// good: an arrow path, distance labels, and at least one hotspot and one player, of the right types and under
// the keys the loaders ask for. One line for each kind that finds nothing, naming the match and the keys.
TEST(ValidateContent, EveryMatchFindsWhatItNeedsToStart) {
  struct Case {
    const char* name;
    const char* without;
    std::function<void(testing::ContentRoot&)> add;
    std::vector<std::string> lines;
  } cases[] = {
      {"complete", "", {}, {}},
      {"no players",
       "players",
       {},
       {"match \"A1\": no PlayerData asset carries the keys [player, A1], so the match can never start (its "
        "players never load)"}},
      {"no hotspots",
       "hotspots",
       {},
       {"match \"A1\": no HotspotData asset carries the keys [hotspot, A1], so the match can never start"}},
      {"no distance labels",
       "distances",
       {},
       {"match \"A1\": no DistancesData asset carries the key A1distance, so the match can never start"}},
      {"no arrow path",
       "arrows",
       {},
       {"match \"A1\": no ArrowsData asset carries the key A1arrow, so the match can never start"}},
      {"players under the match id but not the kind",
       "players",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/player/1", {"A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
       },
       {"match \"A1\": no PlayerData asset carries the keys [player, A1]"}},
      {"distance labels of the wrong type",
       "distances",
       [](testing::ContentRoot& r) { r.AddAsset("A1distance", {"A1"}, "ArrowsData", "A1/arrows.json"); },
       {"match \"A1\": no DistancesData asset carries the key A1distance"}},
      {"a second match with only its path",
       "",
       [](testing::ContentRoot& r) { r.AddAsset("B2arrow", {"B2"}, "ArrowsData", "A1/arrows.json"); },
       {"match \"B2\": no HotspotData asset carries the keys [hotspot, B2]",
        "match \"B2\": no PlayerData asset carries the keys [player, B2]",
        "match \"B2\": no DistancesData asset carries the key B2distance"}},
      {"a path known by its key alone",
       "",
       [](testing::ContentRoot& r) { r.AddAsset("C3arrow", {}, "ArrowsData", "A1/arrows.json"); },
       {"match \"C3\": no HotspotData asset carries the keys [hotspot, C3]",
        "match \"C3\": no PlayerData asset carries the keys [player, C3]",
        "match \"C3\": no DistancesData asset carries the key C3distance"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ContentRoot r;
    GoodMatch(r, c.without);
    if (c.add) c.add(r);
    r.WriteCatalog();
    std::ostringstream out;
    const int code = ValidateContent(r.Root(), out);
    auto lines = Lines(out.str());
    EXPECT_EQ(code, c.lines.empty() ? 0 : 1) << out.str();
    ASSERT_EQ(lines.size(), c.lines.size() + 1) << out.str();
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
  }
}

TEST(ValidateContent, EachFaultIsOneLineNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void(testing::ContentRoot&)> breakIt;
    std::string line;  // the problem line starts with this
  } cases[] = {
      {"good", [](testing::ContentRoot&) {}, ""},
      {"short path",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}]})");
       },
       "asset \"A1arrow\" (A1/arrows.json): the path has 1 points; at least 3 are needed"},
      {"trimmed sprite",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                                   "textureRect": [0, 0, 120, 100], "rect": [128, 128]}, "x": 0, "z": 0})");
       },
       "asset \"A1/player/1\" (A1/p.json): playerImage: textureRect is 120 x 100 pixels but rect is 128 x "
       "128"},
      {"rectangle outside its texture",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                                   "textureRect": [200, 0, 128, 128]}, "x": 0, "z": 0})");
       },
       "asset \"A1/player/1\" (A1/p.json): line 2, column 51: playerImage: textureRect [200, 0, 128, 128] lies "
       "outside its "
       "texture "
       "A1/sheet.png (256 x 128)"},
      {"clip that does not decode", [](testing::ContentRoot& r) { r.AddFile("A1/n.wav", "RIFF....WAVE"); },
       "audio clip 'A1/n.wav': not a readable audio file"},
      {"picture that does not decode", [](testing::ContentRoot& r) { r.AddFile("field.png", "not a png"); },
       "asset \"field\" (field.png): picture 'field.png': not a PNG file"},
      {"unknown type", [](testing::ContentRoot& r) { r.AddAsset("A1/ball", {"A1"}, "Ball", "A1/h.json"); },
       "asset \"A1/ball\" (A1/h.json): unknown record type \"Ball\""},
      {"dependency not listed",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/x", {"A1"}, "PlayerData", "A1/p.json", {"A1/none.png"});
       },
       "catalog.json: asset \"A1/x\": dependency \"A1/none.png\" is not listed under \"files\""},
      {"wrong size", [](testing::ContentRoot& r) { r.OverwriteOnly("A1/arrows.json", "{}"); },
       "A1/arrows.json: size is 2 bytes, the catalog says "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ContentRoot r;
    GoodMatch(r);
    c.breakIt(r);
    r.WriteCatalog();
    std::ostringstream out;
    int code = ValidateContent(r.Root(), out);
    auto lines = Lines(out.str());
    if (c.line.empty()) {
      EXPECT_EQ(code, 0) << out.str();
      EXPECT_EQ(lines.size(), 1u) << out.str();
      continue;
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], r.Root() + ": 1 problem (" + lines[1].substr(lines[1].find('(') + 1));
  }
}

TEST(ValidateContent, ARootThatCannotBeReadIsOneLine) {
  std::ostringstream missing;
  EXPECT_EQ(ValidateContent("/nonexistent/pitchwalk-root", missing), 1);
  EXPECT_EQ(missing.str(), "/nonexistent/pitchwalk-root: not a directory\n");

  testing::ContentRoot r;
  std::ostringstream noCatalog;
  EXPECT_EQ(ValidateContent(r.Root(), noCatalog), 1);
  EXPECT_EQ(noCatalog.str().rfind("catalog.json: cannot be opened: ", 0), 0u) << noCatalog.str();

  r.OverwriteOnly("catalog.json", "{\"format\": ");
  std::ostringstream bad;
  EXPECT_EQ(ValidateContent(r.Root(), bad), 1);
  EXPECT_EQ(bad.str().rfind("catalog.json: line 1, column 12: format: not valid JSON: unexpected end of "
                            "text, expected a value\n",
                            0),
            0u)
      << bad.str();
}

}  // namespace
}  // namespace pw
