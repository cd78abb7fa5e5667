/*
 * Checks how JSON records become typed objects and how dependency files become textures, clips or
 * raw bytes. The small builders make in-memory dependencies and wrap them in a resolver; a reader
 * takes the JSON and that resolver, finds pictures and clips in it by path, and yields an object
 * or an error text. The tests then look at the object, the error, or the report that carries
 * warnings and the place of a fault. The tests share the constant hotspot record, which several of
 * them edit by text replacement, so its exact spelling matters to them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "content/Readers.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Texture.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

using Entry = DependencyResolver::Entry;

// The type stored beside the object is what tells a picture from a clip or a raw file once the
// object itself is held without its type.
Entry TextureEntry(int w, int h) {
  return {Texture::Create(w, h), typeid(Texture)};
}
// The 480 frames are what the hotspot test later reads back through Frames().
Entry ClipEntry() {
  return {AudioClip::Silence("clip", 480), typeid(AudioClip)};
}
// A file that is there but is neither picture nor clip, which lets a test tell "is not a picture"
// from "is not a dependency".
Entry RawEntry(const std::string& path) {
  return {std::make_shared<RawFile>(RawFile{path, "x"}), typeid(RawFile)};
}

// The key and the file name given here show up in results: the key becomes the record's name and
// its ToString() text, the file name is quoted in the notes on unknown keys.
DependencyResolver Deps(std::map<std::string, Entry> entries = {}) {
  return DependencyResolver("A12/hotspot/1", "A12/hotspot-1.json", std::move(entries));
}

// One stem under three types. The .jpg is raw on purpose, so that naming it as a texture finds the
// entry and fails on its type.
DependencyResolver HotspotDeps() {
  return Deps({{"A12/h.png", TextureEntry(256, 160)},
               {"A12/h.ogg", ClipEntry()},
               {"A12/h.jpg", RawEntry("A12/h.jpg")}});
}

// The error table replaces parts of this text by fixed lengths: 16 for the title with its quotes,
// 9 for a path, 16 for the rectangle. If the text changes so that a search no longer finds its
// part, std::string::replace throws.
const char* kHotspot = R"({"hotspotSprite": {"texture": "A12/h.png", "textureRect": [0, 0, 256, 160]},
  "title": "The first goal", "subtitle": "", "x": 2, "z": 8, "xTrigger": 4, "zTrigger": 6, "yRotation": 180,
  "audioClip": "A12/h.ogg"})";

// The z of a record has its sign turned by the getters: a z of 3 comes back from GetZ() as -3, and
// a zTrigger of 6 as -6.
TEST(ContentReaders, RecordsReadWithTheirValuesAndTheirAssetKeyAsName) {
  auto arrows = ReadArrowsData(
      R"({"arrowDatas": [{"x": -1, "y": 0.05, "z": -4.5}, {"x": 2, "y": 1.5, "z": 3}]})", Deps());
  ASSERT_TRUE(arrows) << arrows.error();
  EXPECT_EQ((*arrows)->name, "A12/hotspot/1");
  ASSERT_EQ((*arrows)->arrowDatas.size(), 2u);
  EXPECT_FLOAT_EQ((*arrows)->arrowDatas[1].y, 1.5f);
  EXPECT_FLOAT_EQ((*arrows)->arrowDatas[1].GetZ(), -3.0f);
  EXPECT_EQ((*arrows)->ToString(), "A12/hotspot/1 (ArrowsData)");

  auto labels = ReadDistancesData(R"({"distanceDatas": [{"distance": 16.5, "x": 10, "y": 2, "z": 20,
                                      "yRotation": 30}]})",
                                  Deps());
  ASSERT_TRUE(labels) << labels.error();
  ASSERT_EQ((*labels)->distanceDatas.size(), 1u);
  EXPECT_EQ((*labels)->distanceDatas[0].getDistance(), "16.5m");
  // The position drops the height as well as turning z: x 10, y 2, z 20 gives (10, 0, -20).
  EXPECT_EQ((*labels)->distanceDatas[0].getLocalPosition(), Vec3(10, 0, -20));
  // An empty list is a valid record; only a missing or wrongly typed one is refused.
  EXPECT_TRUE(ReadDistancesData(R"({"distanceDatas": []})", Deps()));

  auto hotspot = ReadHotspotData(kHotspot, HotspotDeps());
  ASSERT_TRUE(hotspot) << hotspot.error();
  // The first star opens the result, the second the pointer it holds.
  const HotspotData& h = **hotspot;
  EXPECT_EQ(h.title, "The first goal");
  EXPECT_EQ(h.subtitle, "");
  EXPECT_FLOAT_EQ(h.GetZTrigger(), -6.0f);
  EXPECT_FLOAT_EQ(h.yRotation, 180.0f);
  // Both pointers are asserted before they are followed, so a missing one fails the test instead
  // of crashing it.
  ASSERT_TRUE(h.hotspotSprite && h.audioClip);
  EXPECT_EQ(h.hotspotSprite->GetTexture()->Width(), 256);
  EXPECT_EQ(h.audioClip->Frames(), 480);

  auto card = ReadFinalCardData(R"({"finalCardSprite": {"texture": "A12/h.png"}, "title": "Full time",
                                    "content": "2 : 1"})",
                                HotspotDeps());
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ((*card)->content, "2 : 1");
}

TEST(ContentReaders, SpriteRectanglesDefaultAsTheFormatSays) {
  // Without a textureRect the whole 512 x 256 picture is used, and without a rect it equals the
  // textureRect. A rect gives only a size and takes its corner from the textureRect: [0, 128, 120,
  // 100] with [128, 128] makes the rect (0, 128, 128, 128) while the textureRect stays 120 x 100.
  struct Case {
    const char* sprite;
    Rect rect;
    Rect textureRect;
  } cases[] = {
      {R"({"texture": "A12/p.png"})", {0, 0, 512, 256}, {0, 0, 512, 256}},  // the whole picture
      {R"({"texture": "A12/p.png", "textureRect": [128, 0, 128, 128]})",
       {128, 0, 128, 128},
       {128, 0, 128, 128}},
      {R"({"texture": "A12/p.png", "textureRect": [0, 128, 120, 100], "rect": [128, 128]})",
       {0, 128, 128, 128},
       {0, 128, 120, 100}},  // trimmed in packing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprite);
    std::string json =
        std::string(R"({"playerName": "R. Keller", "x": -3, "z": 12, "playerImage": )") + c.sprite + "}";
    auto player = ReadPlayerData(json, Deps({{"A12/p.png", TextureEntry(512, 256)}}));
    ASSERT_TRUE(player) << player.error();
    const Sprite& s = *(*player)->playerImage;
    EXPECT_EQ(s.GetRect(), c.rect);
    EXPECT_EQ(s.TextureRect(), c.textureRect);
    EXPECT_EQ(s.Name(), "A12/p.png");
    EXPECT_FLOAT_EQ((*player)->GetZ(), -12.0f);
  }
}

TEST(ContentReaders, ErrorsNameTheFieldAndTheProblem) {
  // The expected error is searched for inside the message, so the line and column in front of it
  // are left to the next test. Indexes count from 0: the second arrow is arrowDatas[1]. The number
  // 1e300 is valid JSON and fits a double, yet is refused as out of range. The rectangle [200, 0,
  // 128, 128] ends at 328, past the texture's width of 256.
  struct Case {
    const char* type;
    std::string json;
    const char* error;
  } cases[] = {
      {"ArrowsData", R"({"arrowDatas": [{"x": 1, "y": 0, "z": 2}, {"x": 1, "y": 0}]})",
       R"(arrowDatas[1]: "z" is missing)"},
      {"ArrowsData", R"({"arrowDatas": 3})", R"("arrowDatas" must be an array, found a number)"},
      {"ArrowsData", R"({"arrowDatas": [{"x": "1", "y": 0, "z": 0}]})",
       R"(arrowDatas[0]: "x" must be a number, found a text)"},
      {"ArrowsData", R"({"arrowDatas": [{"x": 1e300, "y": 0, "z": 0}]})",
       R"(arrowDatas[0]: "x" is out of range)"},
      {"ArrowsData", R"({"arrowDatas": [7]})", "arrowDatas[0] must be an object"},
      {"ArrowsData", "[1, 2]", "the record must be a JSON object, found an array"},
      {"ArrowsData", R"({"arrowDatas": [)", "not valid JSON"},
      {"DistancesData", R"({"distanceDatas": [{"distance": 1, "x": 0, "y": 0, "z": 0}]})",
       R"(distanceDatas[0]: "yRotation" is missing)"},
      {"FinalCardData", R"({"finalCardSprite": {"texture": "A12/h.png"}, "title": "t"})",
       R"("content" is missing)"},
      {"HotspotData",
       std::string(kHotspot).replace(std::string(kHotspot).find("\"The first goal\""), 16, "5"),
       R"("title" must be a text, found a number)"},
      {"HotspotData", std::string(kHotspot).replace(std::string(kHotspot).find("A12/h.png"), 9, "A12/o.png"),
       R"(hotspotSprite: texture "A12/o.png" is not a dependency of the asset)"},
      {"HotspotData", std::string(kHotspot).replace(std::string(kHotspot).find("A12/h.png"), 9, "A12/h.jpg"),
       R"(hotspotSprite: texture "A12/h.jpg" is not a picture)"},
      {"HotspotData", std::string(kHotspot).replace(std::string(kHotspot).find("A12/h.ogg"), 9, "A12/x.ogg"),
       R"("audioClip": clip "A12/x.ogg" is not a dependency of the asset)"},
      {"HotspotData", std::string(kHotspot).replace(std::string(kHotspot).find("A12/h.ogg"), 9, "A12/h.png"),
       R"("audioClip": "A12/h.png" is not an audio clip)"},
      {"HotspotData",
       std::string(kHotspot).replace(std::string(kHotspot).find("[0, 0, 256, 160]"), 16,
                                     "[200, 0, 128, 128]"),
       "hotspotSprite: textureRect [200, 0, 128, 128] lies outside its texture A12/h.png (256 x 160)"},
      {"HotspotData",
       std::string(kHotspot).replace(std::string(kHotspot).find("[0, 0, 256, 160]"), 16, "[0, 0, 1]"),
       R"(hotspotSprite: "textureRect" must be an array of 4 numbers [x, y, w, h], found 3)"},
      {"HotspotData",
       std::string(kHotspot).replace(std::string(kHotspot).find("[0, 0, 256, 160]"), 16, "[0, 0, 0, 10]"),
       "hotspotSprite: textureRect [0, 0, 0, 10] must have a positive width and height"},
      {"HotspotData", R"({"title": "t"})", R"("hotspotSprite" is missing)"},
      {"Ball", "{}", R"(unknown record type "Ball")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // One resolver serves every case, so A12/o.png and A12/x.ogg fail for being absent, while
    // A12/h.jpg and the picture named as a clip are found and fail on their type.
    auto made = ReadContentRecord(c.type, c.json, HotspotDeps());
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find(c.error), std::string::npos) << made.error();
  }
}

// An author fixing a record is told where: the line and column of the value at fault (of the fault itself for
// a syntax error), as the coordinate reader does.
TEST(ContentReaders, RefusalsSayWhereTheyStand) {
  // Positions count from 1. A syntax error stands at the unexpected character, here the quote at
  // column 11. A missing field has no place of its own, so the brace of its object is given. For a
  // key that comes twice, both columns are those of the values: the first array opens at 19, the
  // second at 40. The pointer names the element being read, and is empty for the whole record.
  struct Case {
    const char* name;
    const char* type;
    std::string json;
    std::string error;  // the whole text
    std::string pointer;
  } cases[] = {
      {"syntax", "ArrowsData", "{\"arrowDatas\": [\n  {\"x\": 1 \"y\": 2}]}",
       "line 2, column 11: arrowDatas[0]: not valid JSON: expected ',' or '}', found '\"'", "/arrowDatas/0"},
      {"missing field", "ArrowsData",
       "{\"arrowDatas\": [\n  {\"x\": 1, \"y\": 0, \"z\": 2},\n  {\"x\": 1, \"y\": 0}]}",
       "line 3, column 3: arrowDatas[1]: \"z\" is missing", "/arrowDatas/1"},
      {"wrong kind", "PlayerData",
       "{\"playerName\": \"P\", \"x\": 1, \"z\": 2,\n \"playerImage\": {\"texture\": \"A12/h.png\", "
       "\"rect\": [1, \"2\"]}}",
       "line 2, column 54: playerImage: \"rect\"[1] must be a number, found a text", "/playerImage/rect/1"},
      {"a key twice", "DistancesData", "{\"distanceDatas\": [], \"distanceDatas\": [{}]}",
       "line 1, column 40: duplicate key \"distanceDatas\" (first at line 1, column 19)", ""},
      {"misspelt type", "PlayerDatas", "{}",
       "unknown record type \"PlayerDatas\"; did you mean \"PlayerData\"? (known: ArrowsData, DistancesData, "
       "FinalCardData, HotspotData, PlayerData, Texture, Font, Words)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordReport report;
    auto made = ReadContentRecord(c.type, c.json, HotspotDeps(), {}, {}, &report);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.error);
    // A type that is not known has no place in the JSON, as its message shows, so there is no
    // fault to check.
    if (std::string(c.type) == "PlayerDatas") continue;
    ASSERT_TRUE(report.fault);
    EXPECT_EQ(report.fault->pointer, c.pointer);
    EXPECT_NE(report.fault->line, 0u);
  }
  // A byte-order mark, as some editors write, is not part of the record.
  EXPECT_TRUE(ReadArrowsData("\xEF\xBB\xBF{\"arrowDatas\": []}", Deps()));
}

// A misspelt optional key would be passed over without a word: the reading notes every key it does not know,
// once per key and file, with the key it most likely misspells.
TEST(ContentReaders, UnknownKeysAreNotedWithWhatTheyMeant) {
  RecordReport report;
  auto player =
      ReadContentRecord("PlayerData",
                        "{\"playerName\": \"P\", \"x\": 1, \"z\": 2, \"team\": 1,\n"
                        " \"playerImage\": {\"texture\": \"A12/h.png\", \"texturerect\": [0, 0, 8, 8]}}",
                        HotspotDeps(), {}, {}, &report);
  ASSERT_TRUE(player) << player.error();
  // The cast is sound because the record was asked for as "PlayerData".
  const auto* read = static_cast<const PlayerData*>(player->get());
  EXPECT_EQ(read->playerImage->TextureRect().width, 256.0f);  // the misspelt rectangle was not used
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[0].text, "unknown key 'team' in A12/hotspot-1.json");
  // A suggestion comes only with a near match: 'texturerect' differs from a known key by one
  // capital, while 'team' gets none.
  EXPECT_EQ(report.warnings[1].text,
            "unknown key 'texturerect' in A12/hotspot-1.json; did you mean 'textureRect'?");
  EXPECT_EQ(report.warnings[1].pointer, "/playerImage/texturerect");
  EXPECT_EQ(report.warnings[1].line, 2u);
  // Column 57 is where the value's bracket opens; the key itself begins at 42.
  EXPECT_EQ(report.warnings[1].column, 57u);

  RecordReport path;
  ASSERT_TRUE(ReadContentRecord(
      "ArrowsData", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0, "w": 1}, {"x": 0, "y": 0, "z": 0, "w": 1}]})",
      Deps(), {}, {}, &path));
  // Both arrows carry 'w', but there is one note, with a count, and its pointer is that of the
  // first place.
  ASSERT_EQ(path.warnings.size(), 1u);
  EXPECT_EQ(path.warnings[0].text, "unknown key 'w' in A12/hotspot-1.json (2 times)");
  EXPECT_EQ(path.warnings[0].pointer, "/arrowDatas/0/w");
}

// A "Texture" record (the pitch picture) is judged by the picture limits from its header, as the client's
// reader judges it.
TEST(ContentReaders, ATextureRecordIsHeldToThePictureLimits) {
  // The 32 x 8 picture breaks only the width limit, and the 16 x 8 one shows that a size equal to
  // the limit still passes.
  PngLimits limits;
  limits.maxWidth = 16;
  limits.maxHeight = 16;
  auto big = ReadContentRecord("Texture", testing::PngBytes(32, 8), Deps(), {}, limits);
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("the image is 32x8 pixels, more than the 16x16 limit"), std::string::npos)
      << big.error();
  EXPECT_TRUE(ReadContentRecord("Texture", testing::PngBytes(16, 8), Deps(), {}, limits));
}

TEST(ContentReaders, DependencyFilesDecodeByExtension) {
  // The extension is matched whatever its case: .PNG decodes as a picture.
  auto png = DecodeContentFile(testing::PngBytes(4, 2), "A12/Pic.PNG");
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->type, std::type_index(typeid(Texture)));
  auto* texture = static_cast<Texture*>(png->object.get());
  EXPECT_EQ(texture->Width(), 4);
  EXPECT_EQ(texture->Height(), 2);
  EXPECT_TRUE(texture->Readable());

  auto wav = DecodeContentFile(testing::WavBytes(), "A12/n.wav");
  ASSERT_TRUE(wav) << wav.error();
  EXPECT_EQ(wav->type, std::type_index(typeid(AudioClip)));
  EXPECT_EQ(static_cast<AudioClip*>(wav->object.get())->Frames(), 4800);

  // An extension that is neither picture nor clip is no error; the bytes come back as a raw file.
  auto raw = DecodeContentFile("hello", "A12/notes.txt");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, std::type_index(typeid(RawFile)));

  auto broken = DecodeContentFile("not a picture", "A12/broken.png");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("A12/broken.png"), std::string::npos) << broken.error();
  auto silent = DecodeContentFile("RIFF", "A12/broken.ogg");
  ASSERT_FALSE(silent);
  EXPECT_NE(silent.error().find("A12/broken.ogg"), std::string::npos) << silent.error();
}

// Each text field holds at most its documented length; one byte more refuses the record, naming the field.
TEST(ContentReaders, TextsAreBoundedPerField) {
  // The reading function returns whether the record was accepted and fills the error only on a
  // refusal. "title" appears twice in the table below, once for a hotspot and once for a final
  // card.
  struct Case {
    const char* field;
    std::size_t most;
    std::function<bool(const std::string&, std::string&)> read;  // the record's JSON with the text; the error
  };
  // Rebuilds the field exactly as kHotspot spells it, with its old value, and swaps in the new
  // text. The inner lambda keeps only the pointer to the field's name, which is fine because the
  // names passed are string literals.
  auto hotspot = [](const char* field) {
    return [field](const std::string& text, std::string& error) {
      std::string json = kHotspot;
      const std::string original = std::string("\"") + field + "\": \"" +
                                   (std::string(field) == "title" ? "The first goal" : "") + "\"";
      json.replace(json.find(original), original.size(), std::string("\"") + field + "\": \"" + text + "\"");
      auto r = ReadHotspotData(json, HotspotDeps());
      if (!r) error = r.error();
      return r.ok();
    };
  };
  auto player = [](const std::string& text, std::string& error) {
    auto r = ReadPlayerData(
        R"({"playerName": ")" + text + R"(", "playerImage": {"texture": "A12/h.png"}, "x": 1, "z": 2})",
        HotspotDeps());
    if (!r) error = r.error();
    return r.ok();
  };
  // The field not under test holds a single character, so only the one under test can be too long.
  auto card = [](const char* field) {
    return [field](const std::string& text, std::string& error) {
      std::string title = std::string(field) == "title" ? text : "t";
      std::string content = std::string(field) == "content" ? text : "c";
      auto r = ReadFinalCardData(R"({"finalCardSprite": {"texture": "A12/h.png"}, "title": ")" + title +
                                     R"(", "content": ")" + content + R"("})",
                                 HotspotDeps());
      if (!r) error = r.error();
      return r.ok();
    };
  };
  const std::vector<Case> cases = {
      {"title", kMaxTitleCharacters, hotspot("title")},
      {"subtitle", kMaxSubtitleCharacters, hotspot("subtitle")},
      {"playerName", kMaxPlayerNameCharacters, player},
      {"title", kMaxTitleCharacters, card("title")},
      {"content", kMaxCardTextCharacters, card("content")},
  };
  // The length counts repeats, not bytes: n of the four-byte character make 4n bytes.
  auto repeat = [](const std::string& character, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += character;
    return s;
  };
  // Counted in characters, whatever their length in UTF-8: an ASCII letter, a German one, Hangul, an emoji.
  for (const std::string character : {"x", "\xC3\x9F", "\xEC\x86\x90", "\xF0\x9F\x8F\x86"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " of " + character);
      std::string error;
      EXPECT_TRUE(c.read(repeat(character, c.most), error)) << error;
      // Cleared so that an error from a failed first reading is not taken for that of the second.
      error.clear();
      EXPECT_FALSE(c.read(repeat(character, c.most + 1), error));
      // After the line and column of the text.
      EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
      EXPECT_TRUE(error.ends_with(": \"" + std::string(c.field) + "\" is " + std::to_string(c.most + 1) +
                                  " characters long; it may hold at most " + std::to_string(c.most)))
          << error;
    }
  }
}

}  // namespace
}  // namespace pw
