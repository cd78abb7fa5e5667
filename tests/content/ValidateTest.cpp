#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "content/RootTools.h"
#include "content/Validate.h"
#include "platform/assets/Sha256.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

// The newline at the end of the output adds no empty entry, so the size is the number of printed
// lines.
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
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // counts in the brackets are left open.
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
  if (without != "field") r.AddAsset("field", {}, "Texture", "field.png");
}

// Every match of the catalog must find what the readiness gate waits for, or it stays at its intro screen for
// good: an arrow path, distance labels, and at least one hotspot and one player, of the right types and under
// the keys the loaders ask for. One line for each kind that finds nothing, naming the match and the keys.
TEST(ValidateContent, EveryMatchFindsWhatItNeedsToStart) {
  // The lines are beginnings of the expected ones, in the order printed: hotspots, players, then
  // distances for B2 and C3. An asset may make a match known by its label, as B2 does, or by its
  // key alone: C3arrow has no label and still gives the match C3.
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
    // Cases that only leave something out have an empty function here, and calling that would
    // throw.
    if (c.add) c.add(r);
    r.WriteCatalog();
    std::ostringstream out;
    const int code = ValidateContent(r.Root(), out);
    auto lines = Lines(out.str());
    EXPECT_EQ(code, c.lines.empty() ? 0 : 1) << out.str();
    // One more than the problems, for the summary at the end.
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
       "asset \"A1/player/1\" (A1/p.json): line 2, column 51: playerImage: textureRect [200, 0, 128, 128] "
       "lies "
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

const char* kPlayer = R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                            "textureRect": [128, 0, 128, 128]}, "x": 0, "z": 0})";
const char* kHotspot =
    R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t", "subtitle": "s", "x": 0,
                            "z": 0, "xTrigger": 0, "zTrigger": 0, "yRotation": 0, "audioClip": "A1/n.wav"})";

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  return text.replace(text.find(what), what.size(), with);
}

// What the program would refuse or play wrongly is an error; what it plays, but likely not as the author
// meant, is a warning, which leaves the verdict "in order" (exit status 0). One line each.
TEST(ValidateContent, JudgesTheRootAsTheProgramReadsIt) {
  struct Case {
    const char* name;
    const char* without;                                // a kind GoodMatch leaves out
    std::function<void(testing::ContentRoot&)> change;  // after the catalog is written, which it may edit
    std::string line;                                   // the whole finding line
    int code;
  } cases[] = {
      {"a pitch picture over the side limit", "",
       [](testing::ContentRoot& r) { r.AddFile("field.png", testing::PngBytes(4097, 1)); },
       "asset \"field\" (field.png): picture 'field.png': the image is 4097x1 pixels, more than the "
       "4096x4096 limit",
       1},
      {"no pitch picture",
       "field",
       {},
       "warning: no Texture asset carries the key field, so every match is drawn on a plain white pitch",
       0},
      {"a second arrow path under the match's key", "",
       [](testing::ContentRoot& r) {
         r.AddFile("B2/arrows.json", R"({"arrowDatas": [{"x": 1, "y": 0, "z": 0}, {"x": 1, "y": 0, "z": 1},
                                                        {"x": 1, "y": 0, "z": 2}]})");
         r.AddAsset("B2arrow-draft", {"A1arrow"}, "ArrowsData", "B2/arrows.json");
       },
       "match \"A1\": 2 ArrowsData assets carry the key A1arrow (\"A1arrow\" and \"B2arrow-draft\"); the "
       "program takes "
       "the first only",
       1},
      {"an asset listed twice", "",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/hotspot/1", {"hotspot", "A1"}, "HotspotData", "A1/h.json",
                    {"A1/sheet.png", "A1/n.wav"});
       },
       "catalog.json: asset \"A1/hotspot/1\" is listed twice (assets[2] and assets[5]); every asset needs a "
       "key of "
       "its own",
       1},
      {"one hotspot under two keys", "",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/hotspot/2", {"hotspot", "A1"}, "HotspotData", "A1/h.json",
                    {"A1/sheet.png", "A1/n.wav"});
       },
       "match \"A1\": the assets \"A1/hotspot/1\" and \"A1/hotspot/2\" are the same hotspot (A1/h.json); it "
       "would be "
       "placed twice",
       1},
      {"a match id that is a kind label", "",
       [](testing::ContentRoot& r) { r.AddAsset("playerarrow", {"player"}, "ArrowsData", "A1/arrows.json"); },
       "match \"player\": the match id \"player\" is a kind label; hotspot and player are reserved (its "
       "loads would "
       "take every player of every match)",
       1},
      {"a mistyped kind label", "players",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/player/1", {"players", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
       },
       "asset \"A1/player/1\" (PlayerData): unknown label \"players\" (did you mean \"player\"?): a "
       "PlayerData is "
       "loaded only with the label \"player\", so this one never is",
       1},
      {"a label no load asks for", "hotspots",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/hotspot/1", {"hotspot", "A1", "season-2024"}, "HotspotData", "A1/h.json",
                    {"A1/sheet.png", "A1/n.wav"});
       },
       "warning: asset \"A1/hotspot/1\": the label \"season-2024\" names no match of the catalog and no "
       "kind, so no "
       "load asks for it",
       0},
      {"a misspelt optional key", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/p.json", Replaced(kPlayer, "textureRect", "texturerect"));
       },
       "warning: unknown key 'texturerect' in A1/p.json; did you mean 'textureRect'?", 0},
      {"a misspelt record type", "",
       [](testing::ContentRoot& r) {
         r.AddAsset("A1/player/2", {"player", "A1"}, "PlayerDatas", "A1/p.json", {"A1/sheet.png"});
       },
       "asset \"A1/player/2\" (A1/p.json): unknown record type \"PlayerDatas\"; did you mean \"PlayerData\"? "
       "(known: "
       "ArrowsData, DistancesData, FinalCardData, HotspotData, PlayerData, Texture, Font, Words)",
       1},
      {"a record that is not JSON", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/distances.json", "{\"distanceDatas\": [\n  {\"x\": 0,}]}");
       },
       "asset \"A1distance\" (A1/distances.json): line 2, column 11: distanceDatas[0]: not valid JSON: "
       "expected a key "
       "string, found '}'",
       1},
      {"a key given twice in a record", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/distances.json", R"({"distanceDatas": [], "distanceDatas": []})");
       },
       "asset \"A1distance\" (A1/distances.json): line 1, column 40: duplicate key \"distanceDatas\" (first "
       "at line 1, "
       "column 19)",
       1},
      {"a player off the pitch", "",
       [](testing::ContentRoot& r) { r.AddFile("A1/p.json", Replaced(kPlayer, "\"x\": 0", "\"x\": 4.25")); },
       "warning: asset \"A1/player/1\" (A1/p.json): the player at (4.25, 0) stands outside the pitch (the "
       "pitch runs x "
       "from -3.4 to 3.4 and z from -5.25 to 5.25)",
       0},
      {"path points off the pitch", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 5.5},
                                                        {"x": 0, "y": 0, "z": 6}]})");
       },
       "warning: asset \"A1arrow\" (A1/arrows.json): 2 of its 3 path points stand outside the pitch (the "
       "pitch runs x "
       "from -3.4 to 3.4 and z from -5.25 to 5.25), the first at (0, 5.5)",
       0},
      {"a trigger the walk never reaches", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/h.json", Replaced(kHotspot, "\"xTrigger\": 0", "\"xTrigger\": 1.5"));
       },
       "warning: asset \"A1/hotspot/1\" (A1/h.json): the hotspot's trigger at (1.5, 0) is 1.5 from the path "
       "of match "
       "\"A1\", and a visitor on the path meets it only within 0.74: the walk never reaches it",
       0},
      {"a trigger just within reach", "",
       [](testing::ContentRoot& r) {
         r.AddFile("A1/h.json", Replaced(kHotspot, "\"xTrigger\": 0", "\"xTrigger\": 0.7"));
       },
       "", 0},
      {"a catalog with a byte-order mark", "",
       [](testing::ContentRoot& r) {
         r.OverwriteOnly("catalog.json", "\xEF\xBB\xBF" + r.Read("catalog.json"));
       },
       "", 0},
      {"a misspelt catalog key", "",
       [](testing::ContentRoot& r) {
         r.OverwriteOnly("catalog.json",
                         Replaced(r.Read("catalog.json"), "\"dependencies\": []", "\"dependecies\": []"));
       },
       "warning: unknown key 'dependecies' in catalog.json; did you mean 'dependencies'?", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ContentRoot r;
    GoodMatch(r, c.without);
    r.WriteCatalog();
    const std::string written = r.Read("catalog.json");
    if (c.change) c.change(r);
    if (r.Read("catalog.json") == written) r.WriteCatalog();  // unless the change edited it by hand
    std::ostringstream out;
    EXPECT_EQ(ValidateContent(r.Root(), out), c.code) << out.str();
    auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), c.line.empty() ? 1u : 2u) << out.str();
    if (!c.line.empty()) {
      EXPECT_EQ(lines[0], c.line);
    }
    const bool warning = c.line.rfind("warning: ", 0) == 0;
    EXPECT_NE(lines.back().find(c.line.empty() ? ": in order ("
                                : warning      ? ": in order, 1 warning ("
                                               : ": 1 problem ("),
              std::string::npos)
        << lines.back();
  }
}

// The limits a match's download is held to are summed per match, as a device downloads one match: two
// matches of 260 MiB each are in order together, one of 520 MiB is not. (The files are sparse: zeros on no
// disk.)
TEST(ValidateContent, TheByteLimitIsAMatchsOwn) {
  constexpr std::uint64_t kFile = 52ull << 20;
  const std::string zeros = [&] {
    Sha256 sha;
    const std::string piece(1 << 16, '\0');
    for (std::uint64_t done = 0; done < kFile; done += piece.size()) sha.Update(piece.data(), piece.size());
    return sha.FinishHex();
  }();
  auto bigFiles = [&](testing::ContentRoot& r, const std::string& match, int count) {
    std::vector<std::string> deps;
    for (int i = 0; i < count; ++i) {
      const std::string path = match + "/big-" + std::to_string(i) + ".bin";
      std::filesystem::create_directories(r.Path() / match);
      std::ofstream(r.Path() / path).close();
      std::filesystem::resize_file(r.Path() / path, kFile);
      r.Declare(path, kFile, zeros);
      deps.push_back(path);
    }
    return deps;
  };
  testing::ContentRoot two;
  GoodMatch(two);
  two.AddAsset("A1/extra", {"A1"}, "DistancesData", "A1/distances.json", bigFiles(two, "A1", 5));
  two.AddAsset("B2arrow", {"B2"}, "ArrowsData", "A1/arrows.json", bigFiles(two, "B2", 5));
  two.AddAsset("B2distance", {"B2"}, "DistancesData", "A1/distances.json");
  two.AddAsset("B2/hotspot/1", {"hotspot", "B2"}, "HotspotData", "A1/h.json", {"A1/sheet.png", "A1/n.wav"});
  two.AddAsset("B2/player/1", {"player", "B2"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  two.WriteCatalog();
  std::ostringstream twoOut;
  EXPECT_EQ(ValidateContent(two.Root(), twoOut), 0) << twoOut.str();

  testing::ContentRoot one;
  GoodMatch(one);
  one.AddAsset("A1/extra", {"A1"}, "DistancesData", "A1/distances.json", bigFiles(one, "A1", 10));
  one.WriteCatalog();
  std::ostringstream oneOut;
  EXPECT_EQ(ValidateContent(one.Root(), oneOut), 1);
  const std::string line = Lines(oneOut.str())[0];
  EXPECT_EQ(line.rfind("download of \"A1\": the catalog declares 5452", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(" bytes for the key, more than the per-key limit (512 MiB)")) << line;
}

// A match's pictures are decoded together by its loads, within one budget: seven of 4096 x 4096 (85 MiB each,
// decoded) are more than 512 MiB, though each is within the size limit and validate decodes one at a time.
TEST(ValidateContent, AMatchsPicturesTogetherAreWithinTheBudget) {
  testing::ContentRoot r;
  GoodMatch(r);
  const std::string big = testing::PngBytes(4096, 4096);
  for (int i = 0; i < 7; ++i) {
    const std::string picture = "A1/big-" + std::to_string(i) + ".png";
    r.AddFile(picture, big);
    r.AddFile("A1/big-" + std::to_string(i) + ".json",
              R"({"playerName": "P", "playerImage": {"texture": ")" + picture + R"("}, "x": 0, "z": 0})");
    r.AddAsset("A1/player/big-" + std::to_string(i), {"player", "A1"}, "PlayerData",
               "A1/big-" + std::to_string(i) + ".json", {picture});
  }
  r.WriteCatalog();
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(r.Root(), out), 1);
  const auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 2u) << out.str();
  EXPECT_EQ(
      lines[0],
      "match \"A1\": its pictures take 598 MiB decoded (4 bytes a pixel, and a third more for the smaller "
      "copies), more than the decoded-picture budget (512 MiB)");
}

// For an editor or a CI job: one JSON object a line per finding, with where it stands.
TEST(ValidateContent, JsonGivesEachFindingWithWhereItStands) {
  testing::ContentRoot r;
  GoodMatch(r, "field");
  r.AddFile("A1/p.json", Replaced(kPlayer, "textureRect", "texturerect"));
  r.AddFile("A1/arrows.json", "{\"arrowDatas\": [\n  {\"x\": 0, \"y\": 0}]}");
  r.WriteCatalog();
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(r.Root(), out, ValidateOptions{true}), 1);
  const auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u) << out.str();  // no summing-up line
  struct Expected {
    const char* severity;
    const char* file;
    std::int64_t line;  // 0: null
    std::int64_t column;
    const char* path;  // nullptr: null
    std::string message;
  } expected[] = {
      {"error", "A1/arrows.json", 2, 3, "/arrowDatas/0",
       "asset \"A1arrow\" (A1/arrows.json): line 2, column 3: arrowDatas[0]: \"z\" is missing"},
      {"warning", "A1/p.json", 2, 44, "/playerImage/texturerect",
       "unknown key 'texturerect' in A1/p.json; did you mean 'textureRect'?"},
      {"warning", "catalog.json", 0, 0, nullptr,
       "no Texture asset carries the key field, so every match is drawn on a plain white pitch"},
  };
  simdjson::dom::parser parser;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    simdjson::dom::element e;
    ASSERT_EQ(parser.parse(lines[i]).get(e), simdjson::SUCCESS);
    const Expected& x = expected[i];
    EXPECT_EQ(std::string_view(e["severity"]), x.severity);
    EXPECT_EQ(std::string_view(e["file"]), x.file);
    EXPECT_EQ(e["message"].get_string().value(), x.message);
    if (x.line == 0) {
      EXPECT_TRUE(e["line"].is_null());
      EXPECT_TRUE(e["column"].is_null());
    } else {
      EXPECT_EQ(std::int64_t(e["line"]), x.line);
      EXPECT_EQ(std::int64_t(e["column"]), x.column);
    }
    if (x.path == nullptr) {
      EXPECT_TRUE(e["path"].is_null());
    } else {
      EXPECT_EQ(std::string_view(e["path"]), x.path);
    }
  }
}

// A catalog's keys, labels and paths are outside text: shown escaped, as the run's log shows them, in the
// text lines and in JSON; a content URL's credentials are never shown.
TEST(ValidateContent, OutsideTextCannotDriveTheTerminal) {
  testing::ContentRoot r;
  GoodMatch(r);
  const std::string key =
      "A1/\x1b]0;owned\x07/\xc2\x9b"
      "31m";
  r.AddAsset(key, {"A1"}, "DistancesData", "A1/distances.json");
  r.AddAsset(key, {"A1"}, "DistancesData", "A1/distances.json");
  r.AddFile(
      "A1/\xe2\x80\xae"
      "gnp.exe",
      "x");
  r.WriteCatalog();
  for (bool json : {false, true}) {
    std::ostringstream out;
    EXPECT_EQ(ValidateContent(r.Root(), out, ValidateOptions{json}), 1);
    const std::string text = out.str();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    EXPECT_NE(text.find(json ? "A1/\\\\x1b]0;owned\\\\x07/\\\\xc2\\\\x9b31m"
                             : "A1/\\x1b]0;owned\\x07/\\xc2\\x9b31m"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("it contains a bidirectional formatting character (U+202E)"), std::string::npos)
        << text;
  }

  // No server answers at port 1: the refusal names the root without its password.
  const std::string cache = r.Root() + "/cache";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  std::ostringstream remote;
  EXPECT_EQ(ValidateContent("http://author:s3cret@127.0.0.1:1/content", remote), 1);
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(remote.str().find("s3cret"), std::string::npos) << remote.str();
  EXPECT_NE(remote.str().find("http://author:***@127.0.0.1:1/content"), std::string::npos) << remote.str();
}

// Merge and import take the validator's word on match ids: a kind label is refused, naming the reserved ones.
TEST(ValidateContent, AMergeRefusesAMatchIdThatIsAKindLabel) {
  testing::ContentRoot r;
  GoodMatch(r);
  r.AddAsset("playerarrow", {"player"}, "ArrowsData", "A1/arrows.json");
  r.WriteCatalog();
  MergeOptions merge;
  merge.roots = {r.Root()};
  merge.out = r.Root() + "-merged";
  auto merged = MergeContent(merge);
  ASSERT_FALSE(merged);
  EXPECT_NE(
      merged.error().find("match \"player\": the match id \"player\" is a kind label; hotspot and player are "
                          "reserved"),
      std::string::npos)
      << merged.error();
  EXPECT_FALSE(std::filesystem::exists(merge.out));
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
