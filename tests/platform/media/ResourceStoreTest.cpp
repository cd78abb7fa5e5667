/*
 * Checks named resource lookup against real files in a temporary folder, where index.json maps
 * names to materials, textures and clips. The fixture builds that folder before a test runs. Tests
 * then open a store on it with Open, which reads index.json, or pass index text and the same root
 * to FromIndex. The Find calls come back empty on failure, while the Load calls return a Result
 * whose error text the tests search. The last test needs no fixture and reads the data folder
 * named by PW_DATA_DIR.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"
#include "platform/media/ResourceStore.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Creates the parent folders first, because an ofstream does not make directories. Binary mode
// keeps the bytes exactly as given.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A resources folder of its own for every test, removed afterwards.
class ResourceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps parallel test runs apart, and the test name keeps the tests within one
    // run apart.
    _dir = fs::temp_directory_path() / ("pw_media_" + std::to_string(::getpid()) + "_" + info->name());
    // A run that ended before TearDown may have left a folder of this name. Removing a path that
    // does not exist is not an error.
    fs::remove_all(_dir);
    fs::create_directories(_dir / "resources");
    // The one red pixel sits at the right end of the top row, so a load that mirrored or flipped
    // the picture would not pass the pixel check.
    auto goal = Texture::Create(4, 2);
    goal->SetPixel(3, 1, Color(1, 0, 0, 1));
    WriteFile(Root() / "pictures/goal.png", *EncodePng(*goal));
    // 4410 samples at 44100 per second last 0.1 seconds, the length the clip lookup expects.
    WriteFile(Root() / "audio/goal.wav",
              *EncodeAudio(*AudioClip::Silence("x", 4410, 1, 44100), AudioFileFormat::Wav));
    WriteText(Root() / "pictures/broken.png", "not a picture");
    // Lies beside the resources folder, not in it, as the target for paths and links that try to
    // leave the root.
    WriteText(_dir / "secret.png", "outside");
    // Some entries fail on purpose: "broken" is not a PNG, "missing" has no file, and BrokenMat
    // depends on "broken". Opening still succeeds because files are read on lookup. "goal" is both
    // a texture and a clip, and "hotspot1" is a second name for the same picture file.
    WriteText(Root() / "index.json", R"({
      "materials": {
        "PlayerMat": {"shader": "unlit-texture", "color": [1, 1, 1, 1], "texture": null},
        "GoalMat": {"shader": "lit", "color": [0.5, 0.25, 1], "texture": "goal", "transparent": true},
        "BrokenMat": {"shader": "lit", "texture": "broken"}
      },
      "textures": {"goal": "pictures/goal.png", "broken": "pictures/broken.png", "missing": "pictures/none.png",
                   "hotspot1": "pictures/goal.png"},
      "clips": {"goal": "audio/goal.wav", "hotspot1_audio": "audio/goal.wav"}
    })");
  }
  void TearDown() override { fs::remove_all(_dir); }
  fs::path Root() const { return _dir / "resources"; }

  // The parent of Root(), so that files placed outside the resources folder are removed with it.
  fs::path _dir;
};

TEST_F(ResourceStoreTest, LoadsLazilyAndKeepsWhatItLoaded) {
  auto store = ResourceStore::Open(Root());
  ASSERT_TRUE(store.ok()) << store.error();

  auto material = store->FindMaterial("GoalMat");
  ASSERT_TRUE(material);
  EXPECT_EQ(material->Name(), "GoalMat");
  EXPECT_EQ(material->Shader(), "lit");
  // The index gives only three numbers for this colour; alpha becomes 1.
  EXPECT_EQ(material->GetColor(), Color(0.5f, 0.25f, 1.0f, 1.0f));
  EXPECT_TRUE(material->Transparent());
  ASSERT_TRUE(material->MainTexture());
  EXPECT_EQ(material->MainTexture(), store->FindTexture("goal"));  // one texture, shared
  EXPECT_EQ(material->MainTexture()->GetPixel(3, 1), Color(1, 0, 0, 1));
  EXPECT_EQ(store->FindMaterial("GoalMat"), material);

  auto clip = store->FindClip("goal");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Length(), 0.1);

  // Files are read on first lookup only: once loaded, a removed file does not matter; never loaded, it does.
  fs::remove(Root() / "pictures/goal.png");
  EXPECT_EQ(store->FindTexture("goal"), material->MainTexture());
  // Loaded textures are kept by resource name, not by file: "hotspot1" points to the same picture
  // as "goal" but was never looked up, so it still needs the deleted file.
  EXPECT_FALSE(store->FindTexture("hotspot1"));
}

TEST_F(ResourceStoreTest, UntypedLookupTellsTheKinds) {
  auto store = *ResourceStore::Open(Root());
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Texture>>(store.Find("hotspot1")));
  EXPECT_TRUE(
      std::holds_alternative<std::shared_ptr<Texture>>(store.Find("goal")));  // a texture before a clip
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<AudioClip>>(store.Find("hotspot1_audio")));
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Material>>(store.Find("PlayerMat")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(store.Find("nothing")));
  // A typed lookup does not fall back to another kind: "PlayerMat" exists only as a material and
  // "hotspot1" only as a texture.
  EXPECT_FALSE(store.FindTexture("PlayerMat"));
  EXPECT_FALSE(store.FindClip("hotspot1"));
}

TEST_F(ResourceStoreTest, FailedLoadsSayWhichResourceAndFile) {
  auto store = *ResourceStore::Open(Root());
  struct Case {
    Result<std::string> (*load)(ResourceStore&);
    std::vector<std::string> expect;
  };
  // A successful load gives an empty text, in which no expected fragment can be found, so an
  // unexpected success fails the checks below.
  auto textureError = [&](std::string_view name) {
    auto r = store.LoadTexture(name);
    return r ? std::string() : r.error();
  };
  EXPECT_NE(textureError("broken").find("texture \"broken\""), std::string::npos);
  EXPECT_NE(textureError("broken").find("pictures/broken.png"), std::string::npos);
  EXPECT_NE(textureError("broken").find("not a PNG"), std::string::npos);
  EXPECT_NE(textureError("missing").find("not found"), std::string::npos) << textureError("missing");
  EXPECT_NE(textureError("ghost").find("no texture named \"ghost\""), std::string::npos);
  auto material = store.LoadMaterial("BrokenMat");
  ASSERT_FALSE(material.ok());
  // The material's error wraps the texture's, so the message leads from the requested material to
  // the texture that failed.
  EXPECT_NE(material.error().find("material \"BrokenMat\": texture \"broken\""), std::string::npos)
      << material.error();
  EXPECT_FALSE(store.FindMaterial("BrokenMat"));
}

// A name is a key and nothing else: texts that look like paths find nothing, even when a file of that
// name exists.
TEST_F(ResourceStoreTest, NamesThatLookLikePathsFindNothing) {
  auto store = *ResourceStore::Open(Root());
  // The s suffix keeps embedded zero characters. Without it "goal\0" would be cut to "goal", a
  // name that does exist.
  const std::string names[] = {
      "",
      "..",
      "../secret",
      "goal/..",
      "pictures/goal.png",
      "pictures/goal",
      "./goal",
      "goal\\..",
      "..\\secret",
      "/etc/passwd",
      (Root() / "pictures/goal.png").string(),
      "C:goal",
      "goal\0"s,
      "go\0al"s,
      "goal\n",
      "index.json",
      "index",
  };
  for (const std::string& name : names) {
    // A name may fail either way: malformed, or well formed but absent from the index. HasTexture
    // is asked only about valid names.
    EXPECT_FALSE(ResourceStore::IsValidName(name) && store.HasTexture(name)) << name;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.Find(name))) << name;
    EXPECT_FALSE(store.FindTexture(name)) << name;
    EXPECT_FALSE(store.FindClip(name)) << name;
    EXPECT_FALSE(store.FindMaterial(name)) << name;
  }
  for (const std::string& name : {".."s, "a/b"s, "a\\b"s, "/abs"s, "x\0y"s, ""s}) {
    EXPECT_FALSE(store.Add(name, Texture::Create(1, 1)).ok()) << name;
  }
  EXPECT_TRUE(ResourceStore::IsValidName("goal"));
  EXPECT_TRUE(ResourceStore::IsValidName("p3-nametag"));
  // Spaces and non-ASCII letters are allowed in names.
  EXPECT_TRUE(ResourceStore::IsValidName("Spieler Zwölf"));
}

TEST_F(ResourceStoreTest, BadIndexesAreRefusedNamingTheEntry) {
  struct Case {
    const char* json;
    const char* expect;
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "must be an object"},
      {R"({"sounds": {}})", "unknown key \"sounds\""},
      {R"({"textures": {"a": "../secret.png"}})", "textures.a"},
      {R"({"textures": {"a": "/etc/passwd"}})", "must be relative"},
      {R"({"textures": {"a": "pictures\\goal.png"}})", "must be relative"},
      {R"({"textures": {"a": "pictures//goal.png"}})", "must be relative"},
      {R"({"textures": {"a": 5}})", "must be a text"},
      {R"({"textures": {"a/b": "pictures/goal.png"}})", "not a valid resource name"},
      {R"({"textures": {"a": "x.png", "a": "y.png"}})", "appears twice"},
      {R"({"clips": {"..": "audio/goal.wav"}})", "not a valid resource name"},
      {R"({"materials": {"M": {"color": [1, 1, 1, 1]}}})", "materials.M\" has no \"shader\""},
      {R"({"materials": {"M": {"shader": "s", "color": [1, 1]}}})", "materials.M.color"},
      {R"({"materials": {"M": {"shader": "s", "color": [1, "x", 1]}}})", "materials.M.color"},
      {R"({"materials": {"M": {"shader": "s", "texture": "nope"}}})", "no texture named \"nope\""},
      {R"({"materials": {"M": {"shader": "s", "texture": "../x"}}})", "materials.M.texture"},
      {R"({"materials": {"M": {"shader": "s", "transparent": 1}}})", "materials.M.transparent"},
      {R"({"materials": {"M": {"shader": "s", "colour": [1, 1, 1]}}})", "unknown key \"materials.M.colour\""},
  };
  for (const Case& c : cases) {
    auto r = ResourceStore::FromIndex(c.json, Root(), "test-index.json");
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_NE(r.error().find("resource index test-index.json"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << c.json << " → " << r.error();
  }
  auto missing = ResourceStore::Open(_dir / "nowhere");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("index.json"), std::string::npos);
}

TEST_F(ResourceStoreTest, LinksLeadingOutOfTheFolderAreRefused) {
  // The path text is relative and has no "..", so the index is accepted. Only loading reveals that
  // the link leads out of the root.
  fs::create_symlink(_dir / "secret.png", Root() / "pictures/link.png");
  auto store = *ResourceStore::FromIndex(R"({"textures": {"link": "pictures/link.png"}})", Root());
  auto r = store.LoadTexture("link");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("outside"), std::string::npos) << r.error();
}

TEST_F(ResourceStoreTest, ResourcesAddedInCodeAreFoundByName) {
  // A default-constructed store has no folder or index; its lookups return the very objects that
  // were added.
  ResourceStore store;
  auto mat = std::make_shared<Material>("PlayerMat");
  auto tex = Texture::Create(2, 2);
  auto clip = AudioClip::Silence("n", 100);
  ASSERT_TRUE(store.Add("PlayerMat", mat).ok());
  ASSERT_TRUE(store.Add("p1", tex).ok());
  ASSERT_TRUE(store.Add("n1", clip).ok());
  EXPECT_FALSE(store.Add("p2", std::shared_ptr<Texture>()).ok());
  EXPECT_EQ(store.FindMaterial("PlayerMat"), mat);
  EXPECT_EQ(store.FindTexture("p1"), tex);
  EXPECT_EQ(store.FindClip("n1"), clip);
}

TEST(ShippedResources, PortraitMaterialsAreThere) {
  auto store = ResourceStore::Open(fs::path(PW_DATA_DIR) / "resources");
  ASSERT_TRUE(store.ok()) << store.error();
  auto player = store->FindMaterial("PlayerMat");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->GetColor(), Color::White());
  EXPECT_EQ(player->Shader(), "unlit-texture");
  EXPECT_FALSE(player->Transparent());
  EXPECT_FALSE(player->MainTexture());
  auto transparent = store->FindMaterial("TransparentMat");
  ASSERT_TRUE(transparent);
  EXPECT_TRUE(transparent->Transparent());
  // Alpha 0 makes the shipped colour fully transparent, in addition to the material's transparent
  // flag.
  EXPECT_EQ(transparent->GetColor().a, 0.0f);
}

}  // namespace
}  // namespace pw
