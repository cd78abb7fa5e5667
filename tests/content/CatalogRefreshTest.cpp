// The catalog written from the files on disk: what it keeps of a hand-made one, what it adds, what it
// refuses, and that --check writes nothing.
#include "content/CatalogRefresh.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "content/Validate.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using testing::ContentRoot;

const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

Catalog CatalogOf(const ContentRoot& root) {
  auto c = Catalog::Parse(root.Read("catalog.json"));
  if (!c) ADD_FAILURE() << c.error();
  return c ? std::move(*c) : Catalog{};
}

std::vector<std::string> Keys(const Catalog& c) {
  std::vector<std::string> keys;
  for (const CatalogAsset& a : c.Assets()) keys.push_back(a.key);
  return keys;
}

const CatalogAsset* Asset(const Catalog& c, const std::string& key) {
  for (const CatalogAsset& a : c.Assets())
    if (a.key == key) return &a;
  return nullptr;
}

bool InOrder(const ContentRoot& root, std::string& lines) {
  std::ostringstream out;
  const bool ok = ValidateContent(root.Root(), out) == 0;
  lines = out.str();
  return ok;
}

// The sample's m0 with a hand-made catalog, then edited as an author would: a record changed, a hotspot added
// with its picture and clip, a player's record deleted. The refresh keeps every entry that still holds, in
// its order, adds the new hotspot after the match's other assets and lists exactly the files named.
TEST(CatalogRefresh, KeepsTheHandMadeEntriesAndFollowsTheFilesOnDisk) {
  ContentRoot root;
  ContentRoot::CopyAssets(kSample, root,
                          [](const CatalogAsset& a) { return a.Carries("m0") || a.key == "field"; });
  const std::vector<std::string> before = Keys(CatalogOf(root));
  root.OverwriteOnly("m0/arrows.json", root.Read("m0/arrows.json") + "\n");
  std::string hotspot = root.Read("m0/hotspot-1.json");
  const std::size_t clip = hotspot.find("m0/hotspot-1.ogg");
  ASSERT_NE(clip, std::string::npos);
  hotspot.replace(clip, 16, "m0/hotspot-5.wav");
  hotspot.replace(hotspot.find("\"title\": \"") + 10, 0, "Another: ");
  root.OverwriteOnly("m0/hotspot-5.json", hotspot);
  root.OverwriteOnly("m0/hotspot-5.wav", testing::WavBytes());
  root.OverwriteOnly("m0/notes.json", "{\"todo\": \"a corner\"}");
  fs::remove(root.Path() / "m0/player-12.json");
  const std::string dead = std::string(".pitchwalk-part-") + std::to_string(testing::DeadPid());
  fs::create_directory(root.Path() / dead);

  const std::string catalogBefore = root.Read("catalog.json");
  auto check = RefreshCatalog({root.Root(), true, {}});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(root.Read("catalog.json"), catalogBefore) << "--check writes nothing";
  EXPECT_FALSE(check->written);
  const std::vector<std::string> expected = {
      "asset \"m0/player/12\": its file m0/player-12.json is not in the root",
      "asset \"m0/hotspot/5\" (HotspotData, m0/hotspot-5.json) is added",
      "m0/arrows.json: the catalog says",
      "m0/hotspot-5.json is added to files",
      "m0/hotspot-5.wav is added to files",
      "m0/player-12.json is named by no asset any more",
      "m0/player-12.png is named by no asset any more",
  };
  ASSERT_EQ(check->stale.size(), expected.size()) << ::testing::PrintToString(check->stale);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(check->stale[i].rfind(expected[i], 0), 0u) << check->stale[i];
  ASSERT_EQ(check->notes.size(), 1u);
  EXPECT_EQ(check->notes[0].rfind("m0/notes.json: left out: not a record", 0), 0u) << check->notes[0];

  auto written = RefreshCatalog({root.Root(), false, {}});
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->written);
  const Catalog after = CatalogOf(root);
  std::vector<std::string> keys = before;
  keys.erase(std::find(keys.begin(), keys.end(), "m0/player/12"));
  keys.push_back("m0/hotspot/5");  // after m0's last asset, its final card
  EXPECT_EQ(Keys(after), keys);
  const CatalogAsset* added = Asset(after, "m0/hotspot/5");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->labels, (std::vector<std::string>{"hotspot", "m0"}));
  EXPECT_EQ(added->dependencies, (std::vector<std::string>{"m0/hotspot-1.png", "m0/hotspot-5.wav"}));
  EXPECT_EQ(after.FindFile("m0/player-12.png"), nullptr);
  std::string lines;
  EXPECT_TRUE(InOrder(root, lines)) << lines;
  EXPECT_FALSE(fs::exists(root.Path() / dead)) << "what a killed run left is removed";
  for (const auto& entry : fs::directory_iterator(root.Path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".pitchwalk-")) << entry.path();

  auto again = RefreshCatalog({root.Root(), true, {}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->stale.empty()) << ::testing::PrintToString(again->stale);
}

// A match written by hand with no catalog at all gets one that the validator accepts: every record's entry
// from its kind and its folder's name.
TEST(CatalogRefresh, WritesTheCatalogOfAMatchWrittenByHand) {
  ContentRoot root;
  ContentRoot::CopyAssets(kSample, root, [](const CatalogAsset& a) { return a.Carries("m0"); });
  fs::remove(root.Path() / "catalog.json");
  auto report = RefreshCatalog({root.Root(), false, {}});
  ASSERT_TRUE(report) << report.error();
  const Catalog made = CatalogOf(root);
  const CatalogAsset* arrows = Asset(made, "m0arrow");
  ASSERT_NE(arrows, nullptr);
  EXPECT_EQ(arrows->type, "ArrowsData");
  EXPECT_EQ(arrows->labels, std::vector<std::string>{"m0"});
  ASSERT_NE(Asset(made, "m0distance"), nullptr);
  ASSERT_NE(Asset(made, "m0finalcard"), nullptr);
  const CatalogAsset* player = Asset(made, "m0/player/10");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->labels, (std::vector<std::string>{"player", "m0"}));
  // Hotspot 2 before hotspot 10 would be, by their numbers.
  const std::vector<std::string> keys = Keys(made);
  EXPECT_LT(std::find(keys.begin(), keys.end(), "m0/player/2"),
            std::find(keys.begin(), keys.end(), "m0/player/10"));
  std::string lines;
  EXPECT_TRUE(InOrder(root, lines)) << lines;
}

// Nothing is written when the root cannot give a whole catalog: the error names the record and the file.
TEST(CatalogRefresh, RefusesWhatItCannotListAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(ContentRoot&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"a clip the record names is missing",
       [](ContentRoot& r) { fs::remove(r.Path() / "m0/hotspot-2.ogg"); },
       "m0/hotspot-2.json names m0/hotspot-2.ogg, which is not in the root (content narrate speaks"},
      {"a record that is no JSON",
       [](ContentRoot& r) { r.OverwriteOnly("m0/hotspot-3.json", "{\"title\": "); },
       "m0/hotspot-3.json: not valid JSON"},
      {"a catalog that is no JSON", [](ContentRoot& r) { r.OverwriteOnly("catalog.json", "{"); },
       "catalog.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentRoot root;
    ContentRoot::CopyAssets(kSample, root, [](const CatalogAsset& a) { return a.Carries("m0"); });
    c.spoil(root);
    const std::string catalogBefore = root.Read("catalog.json");
    auto report = RefreshCatalog({root.Root(), false, {}});
    ASSERT_FALSE(report);
    EXPECT_NE(report.error().find(c.error), std::string::npos) << report.error();
    EXPECT_EQ(root.Read("catalog.json"), catalogBefore);
  }
}

}  // namespace
}  // namespace pw
