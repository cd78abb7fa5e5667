// Publishing a root for a CDN and merging roots: what is written, what is kept, what is refused.
#include "content/RootTools.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "content/FolderWriting.h"
#include "content/Validate.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using testing::ContentRoot;

// Tests publish from this folder directly, but those that edit content first copy it into a root
// of their own.
const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

// A file that cannot be opened reads as an empty text, without an error. Comparing two readings
// therefore doesn't prove that the file exists.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ASSERT macros cannot be used in a function that returns a value, so a bad catalog is recorded as
// a failure and an empty one is returned for the test to go on with.
Catalog CatalogOf(const fs::path& root) {
  auto c = Catalog::Parse(ReadText(root / "catalog.json"));
  if (!c) {
    ADD_FAILURE() << root << ": " << c.error();
    return Catalog{};
  }
  return std::move(*c);
}

// The validator returns 0 for a root in order; what it prints is handed over only when the caller
// asks for it, to explain a failure.
bool InOrder(const fs::path& root, std::string* lines = nullptr) {
  std::ostringstream out;
  bool ok = ValidateContent(root.string(), out) == 0;
  if (lines) *lines = out.str();
  return ok;
}

// A root holding the sample's assets that `keep` accepts, and the files they use.
void Subset(ContentRoot& into, const std::function<bool(const CatalogAsset&)>& keep) {
  ContentRoot::CopyAssets(kSample, into, keep);
}

// The name takes the first 20 of the digest's 64 hex digits. A path that already holds them comes
// back unchanged, so naming twice does not add them twice.
TEST(ContentAddressedPath, HoldsTheDigestBeforeTheExtensionOnce) {
  const std::string d = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  EXPECT_EQ(ContentAddressedPath("m0/arrows.json", d), "m0/arrows.0123456789abcdef0123.json");
  EXPECT_EQ(ContentAddressedPath("m0/arrows.0123456789abcdef0123.json", d),
            "m0/arrows.0123456789abcdef0123.json");
  EXPECT_EQ(ContentAddressedPath("notes", d), "notes.0123456789abcdef0123");
  // Only a dot in the last segment starts an extension: the one in the folder "a.b" does not
  // count, so the digest goes at the end.
  EXPECT_EQ(ContentAddressedPath("a.b/c", d), "a.b/c.0123456789abcdef0123");
  EXPECT_EQ(ContentAddressedPath("m0/hotspot 1.tar.gz", d), "m0/hotspot 1.tar.0123456789abcdef0123.gz");
}

TEST(Publish, EveryFileButTheCatalogIsNamedByItsDigestAndTheRootStaysInOrder) {
  ContentRoot out;
  // The last two values are the pruning age, here none, and the time of the run. Handing in the
  // time lets the tests below set ages without waiting.
  auto report = PublishContent({kSample.string(), out.Root(), std::nullopt, 1000.0});
  ASSERT_TRUE(report) << report.error();
  Catalog published = CatalogOf(out.Path());
  EXPECT_EQ(report->files, published.Files().size());
  // The output starts empty, so every listed file has to be written.
  EXPECT_EQ(report->written, published.Files().size());
  // Matches a dot, 20 hex digits and an optional extension at the end of the path; the first group
  // is the digest.
  const std::regex named(R"(.*\.([0-9a-f]{20})(\.[a-z]+)?)");
  for (const CatalogFile& f : published.Files()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(f.path, m, named)) << f.path;
    // The name must agree with the digest the published catalog lists, not with that of the source
    // file, since records are rewritten on the way.
    EXPECT_EQ(m[1].str(), f.sha256.substr(0, 20)) << f.path;
  }
  std::string lines;
  EXPECT_TRUE(InOrder(out.Path(), &lines))
      << lines;  // records name their pictures and clips by the new names
  EXPECT_EQ(MatchIds(published.Assets()), MatchIds(CatalogOf(kSample).Assets()));
  // The caching rules are a snippet nginx accepts inside a server block.
  ContentRoot scratch;
  // The process and log files are placed in the scratch folder so the check doesn't depend on the
  // system's. The stream is a temporary, closed at the end of the statement, so nginx reads a
  // finished file.
  std::ofstream(scratch.Path() / "nginx.conf")
      << "pid " << scratch.Root() << "/nginx.pid;\nerror_log " << scratch.Root() << "/error.log;\n"
      << "events {}\nhttp { server { listen 127.0.0.1:1; root " << out.Root() << "; include " << out.Root()
      << "/nginx-pitchwalk.conf; } }\n";
  // With -t nginx only tests the configuration, and its output is kept to explain a failure. The
  // test needs nginx at this path.
  const std::string check = "/usr/sbin/nginx -q -t -p '" + scratch.Root() + "' -c '" + scratch.Root() +
                            "/nginx.conf' >'" + scratch.Root() + "/check.log' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadText(scratch.Path() / "check.log");

  // Again, unchanged: nothing is written.
  auto again = PublishContent({kSample.string(), out.Root(), std::nullopt, 2000.0});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->written, 0u);
  EXPECT_EQ(again->unchanged, report->files);
  // The published catalog is, byte for byte, what CatalogJson gives for its own files and assets.
  EXPECT_EQ(ReadText(out.Path() / "catalog.json"), CatalogJson(published.Files(), published.Assets()));
}

TEST(Publish, AnEditWritesOnlyWhatChangedKeepsTheOldFileAndPruningRemovesItLater) {
  ContentRoot root, out;
  ContentRoot::CopyFrom(kSample, root);
  ASSERT_TRUE(PublishContent({root.Root(), out.Root(), std::nullopt, 1000.0}));
  const std::string before = ReadText(out.Path() / "catalog.json");
  // The record's file name changes with its content, so it is looked up by asset key; an asset
  // that is not found gives an empty text. The catalog is a named local so that it outlives the
  // loop over its assets.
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
  // The text goes in just after the opening quote of the title, which keeps the JSON valid and
  // changes the record's digest.
  text.insert(text.find(from) + from.size(), "Edited: ");
  root.AddFile("m0/hotspot-1.json", text);
  // The edit needs a new catalog, since the old one still describes the file as it was and a root
  // out of order is not published.
  root.WriteCatalog();

  auto edit = PublishContent({root.Root(), out.Root(), std::nullopt, 2000.0});
  ASSERT_TRUE(edit) << edit.error();
  // The count covers the record alone: its picture and clip keep their digests, and the catalog,
  // though it changes, is not counted.
  EXPECT_EQ(edit->written, 1u);
  const std::string newRecord = publishedHotspot();
  EXPECT_NE(newRecord, oldRecord);
  EXPECT_TRUE(fs::exists(out.Path() / oldRecord));  // a visitor holding the old catalog still finds it
  EXPECT_NE(ReadText(out.Path() / "catalog.json"), before);

  // Pruning spares what was named within the age given, then removes it once it is older.
  auto young = PublishContent({root.Root(), out.Root(), 3600.0, 2500.0});
  // At time 2500 the old record, last named at 1000, has an age of 1500, below the 3600 allowed.
  ASSERT_TRUE(young) << young.error();
  EXPECT_EQ(young->pruned, 0u);
  // The run is at 4601, so the old record's age is 3601, just past the limit. Counted from the
  // edit at 2000 it would be 2601 and the file would stay: the age runs from the last publish that
  // named the file.
  auto old = PublishContent({root.Root(), out.Root(), 3600.0, 1000.0 + 3601.0});
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->pruned, 1u);
  EXPECT_FALSE(fs::exists(out.Path() / oldRecord));
  EXPECT_TRUE(fs::exists(out.Path() / newRecord));
  EXPECT_TRUE(InOrder(out.Path()));
}

// Two kinds of refusal, both checked by the absence of a catalog in the output: a file that leads
// out of the root, and a record that breaks the format.
TEST(Publish, ARootThatIsNotInOrderOrLeavesItselfIsNotPublished) {
  ContentRoot outside, root, out;
  ContentRoot::CopyFrom(kSample, root);
  // The file outside has the same bytes as the picture it replaces, so the digest still fits and
  // only the link can be the reason for the refusal.
  outside.AddFile("secret.png", ReadText(kSample / "m0/players.png"));
  fs::remove(root.Path() / "m0/players.png");
  fs::create_symlink(outside.Path() / "secret.png", root.Path() / "m0/players.png");
  auto refused = PublishContent({root.Root(), out.Root(), std::nullopt, 1000.0});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("m0/players.png"), std::string::npos) << refused.error();
  EXPECT_FALSE(fs::exists(out.Path() / "catalog.json"));

  ContentRoot broken, out2;
  ContentRoot::CopyFrom(kSample, broken);
  // Valid JSON that lacks its arrays, written without touching the catalog.
  broken.OverwriteOnly("m0/arrows.json", "{}");
  auto notInOrder = PublishContent({broken.Root(), out2.Root(), std::nullopt, 1000.0});
  ASSERT_FALSE(notInOrder);
  EXPECT_NE(notInOrder.error().find("m0/arrows.json"), std::string::npos) << notInOrder.error();
  EXPECT_FALSE(fs::exists(out2.Path() / "catalog.json"));
}

// Every path under `dir`, relative to it, links not followed.
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// Makes the folders on the way and replaces an existing file. The stream closes at the end of the
// statement, so the text can be read back at once.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The record's entries as publish reads them, written by hand.
void WriteRecord(const fs::path& out, const std::vector<std::string>& keys) {
  // Two keys a and b give {"files": {"a": 0, "b": 0}}. The time 0 makes each entry old enough for
  // the pruning below. Keys are not escaped, so they must hold no quotes or backslashes.
  std::string text = "{\"files\": {";
  for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? ", \"" : "\"") + keys[i] + "\": 0";
  Write(out / ".pitchwalk-publish.json", text + "}}");
}

TEST(Publish, TheRecordIsOutsideInputAndPruningRemovesOnlyWhatPublishWrote) {
  ContentRoot outside, out;
  const fs::path victim = outside.Path() / "victim.txt";
  Write(victim, "keep me");
  // A real publish comes first, so that there is a catalog to compare with after each refusal.
  ASSERT_TRUE(PublishContent({kSample.string(), out.Root(), std::nullopt, 1000.0}));
  const std::string catalog = ReadText(out.Path() / "catalog.json");

  // A record that is not one publish writes refuses the publish before anything is written or removed.
  struct Refused {
    std::string record;
    std::string says;
  };
  // A path that climbs out of the output with "..", the relative way to the victim; the next case
  // names the same file by its absolute path.
  const std::string up = fs::relative(victim, out.Path()).string();
  for (const Refused& c : {
           Refused{"{\"files\": {\"" + up + "\": 0}}", "path \"" + up + "\" is refused"},
           Refused{"{\"files\": {\"" + victim.string() + "\": 0}}",
                   "path \"" + victim.string() + "\" is refused"},
           Refused{"{\"files\": {\"m0//a.png\": 0}}", "an empty segment"},
           Refused{"{\"files\": {\"m0/a.png\": \"yesterday\"}}", "\"m0/a.png\" has no time"},
           Refused{"[1, 2]", "has no \"files\" object"},
           Refused{"{\"files\": {", "not JSON"},
       }) {
    SCOPED_TRACE(c.record);
    Write(out.Path() / ".pitchwalk-publish.json", c.record);
    // With an age of 60 at time 5000, an entry of time 0 would be due for removal if the record
    // were accepted. The victim and the catalog must both come through unchanged.
    auto refused = PublishContent({kSample.string(), out.Root(), 60.0, 5000.0});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(".pitchwalk-publish.json: "), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(c.says), std::string::npos) << refused.error();
    EXPECT_EQ(ReadText(victim), "keep me");
    EXPECT_EQ(ReadText(out.Path() / "catalog.json"), catalog);
  }

  // Paths a catalog may name, but no file publish wrote: each is kept, with a note, and no longer tracked.
  const std::string tag = "0123456789abcdef0123";
  Write(outside.Path() / "dir" / ("x." + tag + ".png"), "theirs");
  // Three different strangers: a file reached through a linked folder, a link in place of a file,
  // and a plain file whose content does not have the digest in its name.
  fs::create_directory_symlink(outside.Path() / "dir", out.Path() / "linked");
  fs::create_symlink(victim, out.Path() / "m0" / ("victim." + tag + ".txt"));
  Write(out.Path() / ("notes." + tag + ".txt"), "mine, with somebody's digest in its name");
  const std::vector<std::string> strangers = {"linked/x." + tag + ".png", "m0/victim." + tag + ".txt",
                                              "notes." + tag + ".txt"};
  // Replaces the last broken record left by the loop above, which would otherwise refuse this
  // publish too.
  WriteRecord(out.Path(), strangers);
  auto pruned = PublishContent({kSample.string(), out.Root(), 60.0, 5000.0});
  ASSERT_TRUE(pruned) << pruned.error();
  EXPECT_EQ(pruned->pruned, 0u);
  ASSERT_EQ(pruned->notes.size(), strangers.size());
  // The notes are expected in the order of the strangers, which are listed alphabetically.
  for (std::size_t i = 0; i < strangers.size(); ++i)
    EXPECT_NE(pruned->notes[i].find(strangers[i] + " is kept and no longer tracked: "), std::string::npos)
        << pruned->notes[i];
  EXPECT_EQ(ReadText(victim), "keep me");
  EXPECT_EQ(ReadText(outside.Path() / "dir" / ("x." + tag + ".png")), "theirs");
  EXPECT_TRUE(fs::is_symlink(out.Path() / "m0" / ("victim." + tag + ".txt")));
  EXPECT_TRUE(fs::exists(out.Path() / ("notes." + tag + ".txt")));
  // The tag is in all three names, so its absence from the new record shows that none of them is
  // tracked any more.
  EXPECT_EQ(ReadText(out.Path() / ".pitchwalk-publish.json").find(tag), std::string::npos);
  EXPECT_TRUE(InOrder(out.Path()));
}

TEST(Publish, NoLinkInsideTheOutputLeadsAWriteElsewhereAndTheOutputItselfIsFollowed) {
  ContentRoot elsewhere, out;
  // Everything published under m0/ would land in the other folder if this link were followed, so
  // that folder must stay empty.
  fs::create_directory_symlink(elsewhere.Path(), out.Path() / "m0");
  auto refused = PublishContent({kSample.string(), out.Root(), std::nullopt, 1000.0});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("/m0: leaves the content root"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
  EXPECT_FALSE(fs::exists(out.Path() / "catalog.json"));

  ContentRoot real;
  // The link stands beside the folder, not in it, so the test removes it itself at the end.
  // fs::remove takes away the link and leaves the folder it leads to.
  const fs::path link = real.Path().string() + "-link";
  fs::create_directory_symlink(real.Path(), link);
  auto followed = PublishContent({kSample.string(), link.string(), std::nullopt, 1000.0});
  EXPECT_TRUE(followed) << followed.error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(InOrder(real.Path()));
  fs::remove(link);
}

TEST(Publish, OnlyTheFieldsThatNameFilesAreRewritten) {
  ContentRoot root, out;
  ContentRoot::CopyFrom(kSample, root);
  std::string text = root.Read("m0/hotspot-1.json");
  // The value starts field.size() + 5 after the match: for title, the 10 characters of "title": "
  // are skipped. It ends at the next quote, so a value with an escaped quote would be cut short. A
  // failed ASSERT here leaves only the lambda, not the test.
  auto setText = [&](const std::string& field, const std::string& value) {
    const std::size_t at = text.find("\"" + field + "\": \"");
    ASSERT_NE(at, std::string::npos) << field;
    const std::size_t from = at + field.size() + 5;
    text.replace(from, text.find('"', from) - from, value);
  };
  setText("title", "m0/hotspot-1.ogg");
  setText("subtitle", "m0/hotspot-1.png");  // a text that reads like a path is a text
  root.AddFile("m0/hotspot-1.json", text);
  root.WriteCatalog();
  ASSERT_TRUE(PublishContent({root.Root(), out.Root(), std::nullopt, 1000.0}));
  std::string record;
  const Catalog published = CatalogOf(out.Path());
  for (const CatalogAsset& a : published.Assets())
    if (a.key == "m0/hotspot/1") record = ReadText(out.Path() / a.file);
  // The published record has no space after its colons, unlike the source that setText searches,
  // because it is written anew.
  EXPECT_NE(record.find("\"title\":\"m0/hotspot-1.ogg\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"subtitle\":\"m0/hotspot-1.png\""), std::string::npos) << record;
  // The texture must start with the old stem and the next check rules out the old full name, which
  // together leave a name with something added before the extension.
  EXPECT_NE(record.find("\"texture\":\"m0/hotspot-1."), std::string::npos) << record;
  EXPECT_EQ(record.find("\"texture\":\"m0/hotspot-1.png\""), std::string::npos) << record;
  EXPECT_EQ(record.find("\"audioClip\":\"m0/hotspot-1.ogg\""), std::string::npos) << record;
  EXPECT_TRUE(InOrder(out.Path()));
}

TEST(Publish, WhatKilledPublishesLeftIsRemovedByTheNext) {
  ContentRoot out;
  ASSERT_TRUE(PublishContent({kSample.string(), out.Root(), std::nullopt, 1000.0}));
  // The number of a process that no longer runs, which marks its leftovers as free to remove.
  const std::string dead = std::to_string(testing::DeadPid());
  const std::string running = "1";  // the system's first process runs as long as the system does
  for (const std::string& pid : {dead, running}) {
    // Leftovers come in two forms, a folder in the output's root and a single file beside its
    // target; both carry the process number at the end.
    Write(out.Path() / (".pitchwalk-part-" + pid) / "1", "half a file");
    Write(out.Path() / "m0" / ("arrows.json.part-" + pid), "half a file (an older publish's)");
  }
  // The ending is not a number, so the file belongs to no run and has to stay.
  Write(out.Path() / "m0" / "arrows.json.part-x", "not a temporary file");
  ASSERT_TRUE(PublishContent({kSample.string(), out.Root(), std::nullopt, 2000.0}));
  const std::set<std::string> tree = Tree(out.Path());
  EXPECT_EQ(tree.count(".pitchwalk-part-" + dead), 0u);
  EXPECT_EQ(tree.count("m0/arrows.json.part-" + dead), 0u);
  EXPECT_EQ(tree.count(".pitchwalk-part-" + std::to_string(::getpid())), 0u);  // this run's own
  EXPECT_EQ(tree.count(".pitchwalk-part-" + running + "/1"), 1u);
  EXPECT_EQ(tree.count("m0/arrows.json.part-" + running), 1u);
  EXPECT_EQ(tree.count("m0/arrows.json.part-x"), 1u);
}

// Also accepts the pitch picture, which the matches share. The id is copied into the lambda, which
// outlives the argument.
auto OfMatch(const std::string& id) {
  return [id](const CatalogAsset& a) { return a.Carries(id) || a.key == "field"; };
}

TEST(Merge, TwoRootsBecomeOneAndAConflictWritesNothing) {
  ContentRoot m0, m12, out;
  Subset(m0, OfMatch("m0"));
  Subset(m12, OfMatch("m12"));
  // The output folder need not exist: the merge makes it.
  fs::remove(out.Path());
  // The empty last value names no match to replace, so a match found in two inputs is a conflict.
  auto merged = MergeContent({{m0.Root(), m12.Root()}, out.Root(), ""});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->matches, (std::vector<std::string>{"m0", "m12"}));
  EXPECT_EQ(merged->assets, CatalogOf(kSample).Assets().size());  // the shared pitch picture once
  EXPECT_TRUE(InOrder(out.Path()));

  // Into one of its own inputs: m0's root now holds both.
  ASSERT_TRUE(MergeContent({{m0.Root(), m12.Root()}, m0.Root(), ""}));
  EXPECT_EQ(MatchIds(CatalogOf(m0.Path()).Assets()).size(), 2u);
  EXPECT_TRUE(InOrder(m0.Path()));

  // In the first case both roots hold m12. In the second the matches differ, so only the shared
  // path with different bytes can collide.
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
                  r.AddFile("field/pitch.png", ReadText(kSample / "m0/players.png"));
                  // The catalog is rebuilt to fit the changed picture, so the root is in order by
                  // itself and only the merge has a reason to refuse it.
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
    // A conflict must leave the target empty, without a half-made root, and the input as it was.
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
  // Naming m12 as the match to replace lets the second root's version win where there would
  // otherwise be a conflict. The first root is an input and the output at once.
  auto merged = MergeContent({{both.Root(), fresh.Root()}, both.Root(), "m12"});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(InOrder(both.Path()));
  Catalog after = CatalogOf(both.Path());
  // The same number of assets as in the sample: the old m12 was taken out and not kept beside the
  // new one.
  EXPECT_EQ(after.Assets().size(), CatalogOf(kSample).Assets().size());
  EXPECT_EQ(ReadText(both.Path() / "m12/arrows.json"), ReadText(kSample / "m0/arrows.json"));
}

TEST(Merge, IntoAnExistingRootEverythingNoCatalogNamesIsKept) {
  ContentRoot m0, m12;
  Subset(m0, OfMatch("m0"));
  Subset(m12, OfMatch("m12"));
  // The author's own things beside the content.
  Write(m0.Path() / ".git" / "HEAD", "ref: refs/heads/main\n");
  Write(m0.Path() / ".git" / "objects" / "ab" / "cdef", "an object");
  Write(m0.Path() / "NOTES.txt", "notes");
  Write(m0.Path() / "m0" / "todo.txt", "beside the match's files");
  fs::create_directories(m0.Path() / "drafts");
  // A relative link, whose text must come back exactly, not resolved or replaced by a copy of the
  // notes.
  fs::create_symlink("NOTES.txt", m0.Path() / "latest");
  // The output gets mode 750 and the drafts folder 700, so that a folder made anew with usual
  // rights would show.
  const auto folderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(m0.Path(), folderMode);
  fs::permissions(m0.Path() / "drafts", fs::perms::owner_all);
  struct stat owner {};
  ::stat(m0.Path().c_str(), &owner);
  if (::geteuid() == 0) {  // root may give the folder to another owner, which the merge must keep
    ASSERT_EQ(::chown(m0.Path().c_str(), 65534, 65534), 0);
    // The expected owner follows the change just made; without it the comparison below would be
    // with the old one.
    owner.st_uid = owner.st_gid = 65534;
  }

  auto merged = MergeContent({{m0.Root(), m12.Root()}, m0.Root(), ""});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->matches.size(), 2u);
  EXPECT_TRUE(InOrder(m0.Path()));
  EXPECT_EQ(ReadText(m0.Path() / ".git" / "HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(ReadText(m0.Path() / ".git" / "objects" / "ab" / "cdef"), "an object");
  EXPECT_EQ(ReadText(m0.Path() / "NOTES.txt"), "notes");
  EXPECT_EQ(ReadText(m0.Path() / "m0" / "todo.txt"), "beside the match's files");
  EXPECT_TRUE(fs::is_directory(m0.Path() / "drafts"));
  EXPECT_EQ(fs::status(m0.Path() / "drafts").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::read_symlink(m0.Path() / "latest"), "NOTES.txt");
  EXPECT_EQ(fs::status(m0.Path()).permissions() & fs::perms::all, folderMode);
  struct stat after {};
  ::stat(m0.Path().c_str(), &after);
  EXPECT_EQ(after.st_uid, owner.st_uid);
  EXPECT_EQ(after.st_gid, owner.st_gid);
  // The merge works in a folder beside the output whose name starts with a dot, the output's name
  // and another dot; none may remain.
  for (const auto& entry : fs::directory_iterator(m0.Path().parent_path()))
    EXPECT_NE(entry.path().filename().string().rfind("." + m0.Path().filename().string() + ".", 0), 0u)
        << "left behind: " << entry.path();

  // A file no catalog names, where the merge would write: a conflict, and nothing changes.
  ContentRoot a;
  Subset(a, OfMatch("m0"));
  // This root holds only m0, so its catalog does not name the draft, yet m12 brings a file of that
  // same path.
  Write(a.Path() / "m12" / "arrows.json", "a draft of m12's path");
  const std::string before = ReadText(a.Path() / "catalog.json");
  auto conflict = MergeContent({{a.Root(), m12.Root()}, a.Root(), ""});
  ASSERT_FALSE(conflict);
  EXPECT_NE(
      conflict.error().find("/m12/arrows.json: no catalog names it, and the new root writes a file there"),
      std::string::npos)
      << conflict.error();
  EXPECT_EQ(ReadText(a.Path() / "m12" / "arrows.json"), "a draft of m12's path");
  EXPECT_EQ(ReadText(a.Path() / "catalog.json"), before);

  // An output given as a link to a folder is followed: the link stays, the folder gets the root.
  ContentRoot target;
  const fs::path link = target.Path().string() + "-link";
  fs::create_directory_symlink(target.Path(), link);
  auto followed = MergeContent({{m12.Root()}, link.string(), ""});
  EXPECT_TRUE(followed) << followed.error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(InOrder(target.Path()));
  fs::remove(link);
  // The link now leads to a folder that does not exist. The merge refuses it and does not create
  // the folder.
  fs::create_directory_symlink(target.Path() / "absent", link);
  auto dangling = MergeContent({{m12.Root()}, link.string(), ""});
  ASSERT_FALSE(dangling);
  EXPECT_NE(dangling.error().find("a symbolic link that leads to no folder"), std::string::npos)
      << dangling.error();
  fs::remove(link);
}

TEST(Merge, WhatKilledMergesLeftIsRemovedByTheNext) {
  ContentRoot m12, out;
  Subset(m12, OfMatch("m12"));
  // A merge's working folder is named after its output and process, as in .out.merge-123 for an
  // output called out.
  const std::string name = "." + out.Path().filename().string() + ".merge-";
  const fs::path beside = out.Path().parent_path();
  const std::string dead = std::to_string(testing::DeadPid());
  for (const std::string& pid : {dead, std::string("1")})
    Write(beside / (name + pid) / "m12" / "arrows.json", "half");
  ASSERT_TRUE(MergeContent({{m12.Root()}, out.Root(), ""}));
  EXPECT_FALSE(fs::exists(beside / (name + dead)));
  EXPECT_TRUE(fs::exists(beside / (name + "1")));  // a running process's
  // Process 1 keeps running, so no later merge would clear this folder and the test does it.
  fs::remove_all(beside / (name + "1"));
}

// The programs a killed import started outlive it and go on writing their clips into its folder while the
// next run clears it: here a watcher makes a clip in the folder each time it sees one of its files go (three
// at most, as a few orphaned encoders would), and the folder is gone all the same.
TEST(Debris, AFolderAKilledRunsProgramsStillWriteIntoIsRemovedWhole) {
  ContentRoot out;
  // An import's folder carries a further ending after the process number, so the number has to be
  // read up to the dash.
  const fs::path debris = out.Path().parent_path() / ("." + out.Path().filename().string() + ".import-" +
                                                      std::to_string(testing::DeadPid()) + "-Ab12");
  const fs::path work = debris / "work";
  // So many files make the removal last long enough for the watcher to write in the middle of it.
  for (int n = 0; n < 1000; ++n) Write(work / ("narration-" + std::to_string(n) + ".wav"), "half a clip");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch is in place before the thread starts and before anything is deleted, so the events
  // of the removal reach the thread.
  ASSERT_GE(::inotify_add_watch(watch, work.c_str(), IN_DELETE), 0);
  // One read can return several events of different lengths: a header followed by event.len bytes
  // of name. Each header is copied out because its place in the buffer may not be aligned for the
  // struct.
  std::thread writer([&] {
    int made = 0;
    char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(watch, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event event{};
        std::memcpy(&event, buffer + at, sizeof event);
        // The kernel sends this event when the watched folder itself is deleted, and it is what
        // ends the thread.
        if (event.mask & IN_IGNORED) return;  // the folder is gone
        // The limit of three lets a removal that tries again come to an end. An attempt counts
        // even when the folder has just gone and the file cannot be made.
        if ((event.mask & IN_DELETE) && made < 3)
          std::ofstream(work / ("late-" + std::to_string(made++) + ".ogg")) << "a clip";
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  });
  RemoveDebrisBeside(out.Root(), "import");
  // The result is taken before the clean-up loop, which would otherwise hide a folder that was
  // left.
  const bool left = fs::exists(debris);
  std::error_code ec;
  while (fs::exists(debris)) fs::remove_all(debris, ec);  // the watcher makes three clips at most
  // The thread ends only when the folder goes, so the loop before this has to succeed or the join
  // would wait for ever.
  writer.join();
  ::close(watch);
  EXPECT_FALSE(left);
}

}  // namespace
}  // namespace pw
