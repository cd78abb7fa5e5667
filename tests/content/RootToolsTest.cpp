// Publishing a root for a CDN and merging roots: what is written, what is kept, what is refused.
#include "content/RootTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <cstdlib>
#include <sstream>

#include "content/Validate.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using testing::ContentRoot;

// Only read from; tests that edit a root work on a copy.
const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

// Binary mode keeps pictures byte for byte. A file that cannot be opened gives an empty string,
// not a failure.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A catalog that does not parse marks the test as failed but lets it run on with an empty catalog.
Catalog CatalogOf(const fs::path& root) {
  auto c = Catalog::Parse(ReadText(root / "catalog.json"));
  if (!c) {
    ADD_FAILURE() << root << ": " << c.error();
    return Catalog{};
  }
  return std::move(*c);
}

// The validator's report is handed out whether or not the root is in order, so a failing check can
// print it.
bool InOrder(const fs::path& root, std::string* lines = nullptr) {
  std::ostringstream out;
  bool ok = ValidateContent(root.string(), out) == 0;
  if (lines) *lines = out.str();
  return ok;
}

// A root holding the sample's assets that `keep` accepts, and the files they use.
void Subset(ContentRoot& into, const std::function<bool(const CatalogAsset&)>& keep) {
  Catalog sample = CatalogOf(kSample);
  for (const CatalogAsset& a : sample.Assets()) {
    if (!keep(a)) continue;
    into.AddFile(a.file, ReadText(kSample / a.file));
    for (const std::string& d : a.dependencies) into.AddFile(d, ReadText(kSample / d));
    into.AddAsset(a.key, a.labels, a.type, a.file, a.dependencies);
  }
  // Comes last, once every file and asset it has to list has been added.
  into.WriteCatalog();
}

TEST(ContentAddressedPath, HoldsTheDigestBeforeTheExtensionOnce) {
  // Of these 64 digits the first 20 go into the name. A path that already holds them stays as it
  // is, so publishing twice does not stack digests. Only the last extension counts, and a dot in a
  // folder name is not one.
  const std::string d = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  EXPECT_EQ(ContentAddressedPath("m0/arrows.json", d), "m0/arrows.0123456789abcdef0123.json");
  EXPECT_EQ(ContentAddressedPath("m0/arrows.0123456789abcdef0123.json", d), "m0/arrows.0123456789abcdef0123.json");
  EXPECT_EQ(ContentAddressedPath("notes", d), "notes.0123456789abcdef0123");
  EXPECT_EQ(ContentAddressedPath("a.b/c", d), "a.b/c.0123456789abcdef0123");
  EXPECT_EQ(ContentAddressedPath("m0/hotspot 1.tar.gz", d), "m0/hotspot 1.tar.0123456789abcdef0123.gz");
}

TEST(Publish, EveryFileButTheCatalogIsNamedByItsDigestAndTheRootStaysInOrder) {
  ContentRoot out;
  // The options are source, destination, the age for pruning and the current time in seconds. With
  // nullopt nothing is pruned.
  auto report = PublishContent({kSample.string(), out.Root(), std::nullopt, 1000.0});
  ASSERT_TRUE(report) << report.error();
  Catalog published = CatalogOf(out.Path());
  EXPECT_EQ(report->files, published.Files().size());
  // The catalog is not in this count: a first publish writes exactly as many files as the catalog
  // lists.
  EXPECT_EQ(report->written, published.Files().size());
  // A path, a dot, 20 hex digits and at most one extension; the group captures the digits for
  // comparison with the file's own digest.
  const std::regex named(R"(.*\.([0-9a-f]{20})(\.[a-z]+)?)");
  for (const CatalogFile& f : published.Files()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(f.path, m, named)) << f.path;
    EXPECT_EQ(m[1].str(), f.sha256.substr(0, 20)) << f.path;
  }
  std::string lines;
  EXPECT_TRUE(InOrder(out.Path(), &lines)) << lines;  // records name their pictures and clips by the new names
  EXPECT_EQ(MatchIds(published.Assets()), MatchIds(CatalogOf(kSample).Assets()));
  // The caching rules are a snippet nginx accepts inside a server block.
  ContentRoot scratch;
  // The stream is a temporary, closed at the end of this statement, so the configuration is
  // complete on disk before nginx reads it.
  std::ofstream(scratch.Path() / "nginx.conf")
      << "pid " << scratch.Root() << "/nginx.pid;\nerror_log " << scratch.Root() << "/error.log;\n"
      << "events {}\nhttp { server { listen 127.0.0.1:1; root " << out.Root() << "; include " << out.Root()
      << "/nginx-pitchwalk.conf; } }\n";
  // With -t nginx only checks its configuration and exits. Its output goes to a log that is shown
  // if the check fails.
  const std::string check = "/usr/sbin/nginx -q -t -p '" + scratch.Root() + "' -c '" + scratch.Root() +
                            "/nginx.conf' >'" + scratch.Root() + "/check.log' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadText(scratch.Path() / "check.log");

  // Again, unchanged: nothing is written.
  auto again = PublishContent({kSample.string(), out.Root(), std::nullopt, 2000.0});
  ASSERT_TRUE(again) << again.error();
  // The later time alone is no reason to write: the contents give the same digests and so the same
  // names.
  EXPECT_EQ(again->written, 0u);
  EXPECT_EQ(again->unchanged, report->files);
  EXPECT_EQ(ReadText(out.Path() / "catalog.json"), CatalogJson(published.Files(), published.Assets()));
}

TEST(Publish, AnEditWritesOnlyWhatChangedKeepsTheOldFileAndPruningRemovesItLater) {
  ContentRoot root, out;
  ContentRoot::CopyFrom(kSample, root);
  ASSERT_TRUE(PublishContent({root.Root(), out.Root(), std::nullopt, 1000.0}));
  const std::string before = ReadText(out.Path() / "catalog.json");
  // Looks the record up by its key, because its file name changes with its contents.
  auto publishedHotspot = [&] {
    const Catalog published = CatalogOf(out.Path());
    for (const CatalogAsset& a : published.Assets())
      if (a.key == "m0/hotspot/1") return a.file;
    return std::string();
  };
  const std::string oldRecord = publishedHotspot();

  std::string text = root.Read("m0/hotspot-1.json");
  const std::string from = "\"title\": \"";
  ASSERT_NE(text.find(from), std::string::npos) << text;
  text.insert(text.find(from) + from.size(), "Edited: ");
  root.AddFile("m0/hotspot-1.json", text);
  // Without this the catalog would still describe the old record, and a root that is not in order
  // is refused.
  root.WriteCatalog();

  auto edit = PublishContent({root.Root(), out.Root(), std::nullopt, 2000.0});
  ASSERT_TRUE(edit) << edit.error();
  // Just the record: the pictures and clips keep their bytes and therefore their names.
  EXPECT_EQ(edit->written, 1u);
  const std::string newRecord = publishedHotspot();
  EXPECT_NE(newRecord, oldRecord);
  EXPECT_TRUE(fs::exists(out.Path() / oldRecord));  // a visitor holding the old catalog still finds it
  EXPECT_NE(ReadText(out.Path() / "catalog.json"), before);

  // Pruning spares what was named within the age given, then removes it once it is older.
  auto young = PublishContent({root.Root(), out.Root(), 3600.0, 2500.0});
  ASSERT_TRUE(young) << young.error();
  EXPECT_EQ(young->pruned, 0u);
  // The age counts from the last publish that named the file, at 1000, not from the one that
  // replaced it at 2000. At 4601 the old record is 3601 seconds old, one more than allowed;
  // counted from 2000 it would be 2601 and stay.
  auto old = PublishContent({root.Root(), out.Root(), 3600.0, 1000.0 + 3601.0});
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->pruned, 1u);
  EXPECT_FALSE(fs::exists(out.Path() / oldRecord));
  EXPECT_TRUE(fs::exists(out.Path() / newRecord));
  EXPECT_TRUE(InOrder(out.Path()));
}

TEST(Publish, ARootThatIsNotInOrderOrLeavesItselfIsNotPublished) {
  ContentRoot outside, root, out;
  ContentRoot::CopyFrom(kSample, root);
  // The link's target has the same bytes as the file it replaces, so size and digest still agree,
  // and what is left to refuse is that the path leads out of the root.
  outside.AddFile("secret.png", ReadText(kSample / "m0/players.png"));
  fs::remove(root.Path() / "m0/players.png");
  fs::create_symlink(outside.Path() / "secret.png", root.Path() / "m0/players.png");
  auto refused = PublishContent({root.Root(), out.Root(), std::nullopt, 1000.0});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("m0/players.png"), std::string::npos) << refused.error();
  // No catalog may appear after a refusal, as visitors would take it for a published root.
  EXPECT_FALSE(fs::exists(out.Path() / "catalog.json"));

  ContentRoot broken, out2;
  ContentRoot::CopyFrom(kSample, broken);
  // Changes the file but not the catalog, so the two disagree.
  broken.OverwriteOnly("m0/arrows.json", "{}");
  auto notInOrder = PublishContent({broken.Root(), out2.Root(), std::nullopt, 1000.0});
  ASSERT_FALSE(notInOrder);
  EXPECT_NE(notInOrder.error().find("m0/arrows.json"), std::string::npos) << notInOrder.error();
  EXPECT_FALSE(fs::exists(out2.Path() / "catalog.json"));
}

// Accepts one match plus the shared "field" asset, which both halves need. The id is captured by
// value because the filter outlives the argument.
auto OfMatch(const std::string& id) {
  return [id](const CatalogAsset& a) { return a.Carries(id) || a.key == "field"; };
}

TEST(Merge, TwoRootsBecomeOneAndAConflictWritesNothing) {
  ContentRoot m0, m12, out;
  Subset(m0, OfMatch("m0"));
  Subset(m12, OfMatch("m12"));
  // The merge has to create its output folder itself.
  fs::remove(out.Path());
  // The empty last field means that no match is to be replaced.
  auto merged = MergeContent({{m0.Root(), m12.Root()}, out.Root(), ""});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->matches, (std::vector<std::string>{"m0", "m12"}));
  EXPECT_EQ(merged->assets, CatalogOf(kSample).Assets().size());  // the shared pitch picture once
  EXPECT_TRUE(InOrder(out.Path()));

  // Into one of its own inputs: m0's root now holds both.
  ASSERT_TRUE(MergeContent({{m0.Root(), m12.Root()}, m0.Root(), ""}));
  EXPECT_EQ(MatchIds(CatalogOf(m0.Path()).Assets()).size(), 2u);
  EXPECT_TRUE(InOrder(m0.Path()));

  // The spoil step runs on a root that is otherwise good. Giving m12 twice is a conflict even
  // though both copies are identical.
  struct Case {
    const char* what;
    const char* match;
    std::function<void(ContentRoot&)> spoil;
    const char* says;
  };
  for (const Case& c : {
           Case{"the same match twice", "m12", [](ContentRoot&) {}, "match m12 is in both"},
           Case{"a file of the same path that differs", "m0",
                [](ContentRoot& r) {
                  // Same path, other bytes. The catalog is written again so that the root is in
                  // order by itself and only the merge can object.
                  r.AddFile("field/pitch.png", ReadText(kSample / "m0/players.png"));
                  r.WriteCatalog();
                },
                "field/pitch.png is in both"},
       }) {
    SCOPED_TRACE(c.what);
    ContentRoot other, target;
    Subset(other, OfMatch(c.match));
    c.spoil(other);
    const std::string targetBefore = ReadText(m12.Path() / "catalog.json");
    auto conflict = MergeContent({{m12.Root(), other.Root()}, target.Root(), ""});
    ASSERT_FALSE(conflict);
    EXPECT_NE(conflict.error().find(c.says), std::string::npos) << conflict.error();
    // The conflict must be found before the first file is written, and the inputs must stay
    // untouched as well.
    EXPECT_TRUE(fs::is_empty(target.Path()));
    EXPECT_EQ(ReadText(m12.Path() / "catalog.json"), targetBefore);
  }
}

TEST(Merge, AReplacedMatchLeavesNoAssetOrFileOfItsOldSelf) {
  ContentRoot both, fresh;
  ContentRoot::CopyFrom(kSample, both);
  Subset(fresh, OfMatch("m12"));
  fresh.AddFile("m12/arrows.json", ReadText(kSample / "m0/arrows.json"));  // a new path for m12
  fresh.WriteCatalog();
  // Naming m12 lets the second root's version take the place of the first's; without it this pair
  // would be refused because m12 is in both.
  auto merged = MergeContent({{both.Root(), fresh.Root()}, both.Root(), "m12"});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(InOrder(both.Path()));
  Catalog after = CatalogOf(both.Path());
  // An unchanged count shows that the assets of m12 were replaced, not added beside the old ones.
  EXPECT_EQ(after.Assets().size(), CatalogOf(kSample).Assets().size());
  EXPECT_EQ(ReadText(both.Path() / "m12/arrows.json"), ReadText(kSample / "m0/arrows.json"));
}

}  // namespace
}  // namespace pw
