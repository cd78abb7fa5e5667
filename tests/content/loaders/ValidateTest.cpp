/*
 * Runs ValidateContent over whole content roots and checks its return code together with the text
 * it writes: 0 and a single summary line for a good root, 1 for a bad one. The first test uses the
 * shipped data; the others use a ContentRoot or a path that does not exist. For the fault table,
 * GoodMatch fills a fresh root, the case damages one thing, and WriteCatalog comes last so that
 * assets the case added are in the catalog.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "content/Validate.h"
#include "tests/content/loaders/ContentRoot.h"

namespace pw {
namespace {

// getline drops each newline and yields no extra empty line for the one that ends the text:
// "a\nb\n" gives two entries and empty text gives none. The line counts asserted below depend on
// this.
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
  // rfind with position 0 can match only at the start, so this is a starts-with check; what
  // follows the bracket is left open.
  EXPECT_EQ(lines[0].rfind(root + ": in order (", 0), 0u) << lines[0];
}

// A small good match, then one fault per case; each fault gives exactly one problem line.
void GoodMatch(testing::ContentRoot& r) {
  r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 1},
                                                 {"x": 0, "y": 0, "z": 2}]})");
  r.AddAsset("A1arrow", {"A1"}, "ArrowsData", "A1/arrows.json");
  r.AddFile("A1/sheet.png", testing::PngBytes(256, 128));
  // The rectangle is the right half of the 256 x 128 sheet: 128 + 128 = 256, so it ends exactly on
  // the texture's edge and still counts as inside.
  r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                            "textureRect": [128, 0, 128, 128]}, "x": 0, "z": 0})");
  r.AddAsset("A1/player/1", {"player", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  r.AddFile("A1/n.wav", testing::WavBytes());
  r.AddFile("A1/h.json",
            R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t", "subtitle": "s", "x": 0,
                            "z": 0, "xTrigger": 0, "zTrigger": 0, "yRotation": 0, "audioClip": "A1/n.wav"})");
  r.AddAsset("A1/hotspot/1", {"hotspot", "A1"}, "HotspotData", "A1/h.json", {"A1/sheet.png", "A1/n.wav"});
  r.AddFile("field.png", testing::PngBytes(8, 8));
  r.AddAsset("field", {}, "Texture", "field.png");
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
         // 200 + 128 = 328 runs past the sheet's width of 256.
         r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png",
                                   "textureRect": [200, 0, 128, 128]}, "x": 0, "z": 0})");
       },
       "asset \"A1/player/1\" (A1/p.json): playerImage: textureRect [200, 0, 128, 128] lies outside its "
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
    // A case may replace a file, add an asset or use OverwriteOnly. The last changes the file's
    // bytes but not its catalogued size, which is how the wrong size case gets 2 bytes against
    // another figure.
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
    // The tail after the bracket is copied from the actual line, so only the text up to "(" is
    // really compared. With no bracket, find gives npos, npos + 1 wraps to 0 and the whole line is
    // appended, so the comparison fails.
    EXPECT_EQ(lines[1], r.Root() + ": 1 problem (" + lines[1].substr(lines[1].find('(') + 1));
  }
}

TEST(ValidateContent, ARootThatCannotBeReadIsOneLine) {
  std::ostringstream missing;
  EXPECT_EQ(ValidateContent("/nonexistent/pitchwalk-root", missing), 1);
  // The whole output is compared, so no summary line follows this message.
  EXPECT_EQ(missing.str(), "/nonexistent/pitchwalk-root: not a directory\n");

  testing::ContentRoot r;
  std::ostringstream noCatalog;
  // WriteCatalog has not been called, so the directory is there but catalog.json is not.
  EXPECT_EQ(ValidateContent(r.Root(), noCatalog), 1);
  EXPECT_EQ(noCatalog.str().rfind("catalog.json: cannot be opened: ", 0), 0u) << noCatalog.str();

  r.OverwriteOnly("catalog.json", "{\"format\": ");
  std::ostringstream bad;
  EXPECT_EQ(ValidateContent(r.Root(), bad), 1);
  EXPECT_EQ(bad.str().rfind("catalog.json: not valid JSON", 0), 0u) << bad.str();
}

}  // namespace
}  // namespace pw
