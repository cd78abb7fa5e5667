// The asset client against a local content root: selection by key and by key lists, per-record delivery,
// failures and their texts, download progress, release, and verification of sizes and digests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/assets/AssetClient.h"
#include "platform/assets/FileSource.h"
#include "platform/assets/LibCurl.h"
#include "platform/assets/Sha256.h"
#include "tests/platform/assets/TestContent.h"
#include "tests/support/ProcessMaps.h"

namespace pw::test {
namespace {

using ::testing::HasSubstr;

// Fixture for the tests that need a whole content root on disk. A test describes files and records
// on the builder, calls Open to write them and get a client with the Note reader registered,
// starts operations, and then drives them with Pump. Results, callbacks and status changes reach
// the test only through that draining on its own thread, unless an operation has already ended
// when it is returned.
class LocalAssets : public ::testing::Test {
 protected:
  // The root is a subdirectory, so a test can place files beside it that are inside the temporary
  // directory but outside the content root.
  LocalAssets() : content(dir.Path() / "root") {}

  // Opens a client on the content written so far (with the given limit of records per key).
  std::unique_ptr<AssetClient> Open(std::size_t maxRecordsPerKey = AssetSettings{}.maxRecordsPerKey) {
    // Records and files must be added before this call to be listed in the catalog. What a test
    // changes on disk after Open is judged against the sizes and digests the client has already
    // read.
    content.Write();
    AssetSettings settings;
    settings.root = content.Root().string();
    settings.maxRecordsPerKey = maxRecordsPerKey;
    auto client = std::make_unique<AssetClient>(settings);
    // Without a registered reader for "Note", every typed load in these tests would fail on an
    // unknown record type. Tests may register further readers and decoders on the returned client.
    RegisterNote(*client);
    auto opened = client->OpenCatalog();
    // A non-fatal check, because GoogleTest's fatal assertions work only in functions returning
    // void. The client is therefore returned even when the catalog did not open.
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    return client;
  }

  // Must stay declared before content: members are initialised in declaration order, and the
  // builder's path is made from dir.
  TempDir dir;
  ContentBuilder content;
};

TEST_F(LocalAssets, LoadByKeyEndsOnlyDuringADrain) {
  // The arguments of Note are the record's key, its labels, its text and the path of its picture.
  // The picture file is a dependency, so loading the record must bring its bytes along.
  content.File("m0/arrow.png", "PNGDATA").Note("A12arrow", {"A12"}, "the path", "m0/arrow.png");
  auto client = Open();
  AssetHandle<Note> handle = client->LoadAssetAsync<Note>("A12arrow");
  ASSERT_TRUE(handle.IsValid());

  // The worker finishes on its own, but nothing the main thread reads changes before the drain.
  ASSERT_TRUE(client->WaitForWork(std::chrono::seconds(10)));
  // The work is finished at this point, so these three checks fail if a worker ever publishes its
  // result directly instead of leaving it for the drain.
  EXPECT_FALSE(handle.IsDone());
  EXPECT_EQ(handle.Status(), AsyncOperationStatus::None);
  EXPECT_EQ(handle.Result(), nullptr);

  // Draining on this thread is what moves the finished result into the handle. Everything checked
  // below is readable only after it.
  Pump(*client, handle.Operation());
  ASSERT_EQ(handle.Status(), AsyncOperationStatus::Succeeded) << handle.ExceptionText();
  EXPECT_EQ(StatusName(handle.Status()), "Succeeded");
  EXPECT_EQ(handle.Result()->text, "the path");
  ASSERT_NE(handle.Result()->picture, nullptr);
  EXPECT_EQ(handle.Result()->picture->bytes, "PNGDATA");
  EXPECT_EQ(handle.Result()->picture->path, "m0/arrow.png");
  EXPECT_EQ(handle.ExceptionText(), "");
  EXPECT_EQ(handle.ResultText(), "Note");
  EXPECT_EQ(handle.Progress(), 1.0f);
  // The handle still holds its record here, so an ended operation stops counting as running
  // without having to be released.
  EXPECT_EQ(client->RunningOperations(), 0u);
}

// A record is selected when it carries all keys of the list, where its own key counts like a label
// and the order of labels does not matter. Of the eight records, h2 and h5 lack A12, h4 lacks
// hotspot, and h7 has only the differently cased Hotspot, which leaves four.
TEST_F(LocalAssets, ListLoadTakesTheIntersectionAndDeliversEachRecordBeforeTheEnd) {
  content.Note("h1", {"hotspot", "A12"}, "a12-one")
      .Note("h2", {"hotspot", "B7"}, "b7-one")
      .Note("h3", {"A12", "hotspot"}, "a12-two")
      .Note("h4", {"A12"}, "a12 but no hotspot label")  // the same type, one key short: never loaded
      .Note("h5", {"hotspot", "B7"}, "b7-two")
      .Note("hotspot", {"A12", "player"}, "key equals a key of the list")
      .Note("h7", {"Hotspot", "A12"}, "case differs")
      .Note("h8", {"hotspot", "A12"}, "a12-three");
  auto client = Open();

  // Record callbacks and the completion write into the same vector, so one comparison proves both
  // the catalog order of the records and that the end comes after the last of them.
  std::vector<std::string> events;
  auto handle = client->LoadAssetsAsync<Note>({"hotspot", "A12"},
                                              [&](const Note& note) { events.push_back(note.text); });
  int ends = 0;
  handle.AddCompleted([&](const AssetListHandle<Note>& done) {
    ++ends;
    events.push_back("end " + std::string(StatusName(done.Status())));
  });
  Pump(*client, handle.Operation());

  // The third entry is the record whose key is "hotspot" and whose labels include A12: it matches
  // one key of the list by its name and the other by its label.
  EXPECT_EQ(events, (std::vector<std::string>{"a12-one", "a12-two", "key equals a key of the list",
                                              "a12-three", "end Succeeded"}));
  EXPECT_EQ(ends, 1);
  // Fatal, because the next line indexes into the list.
  ASSERT_EQ(handle.Result().size(), 4u);
  EXPECT_EQ(handle.Result()[1]->text, "a12-two");
  EXPECT_EQ(handle.ResultText(), "List<Note>(4)");
}

// Each case asks for something no usable record matches, and the text must tell the reasons apart:
// a key nobody carries, a list whose keys are never carried together, a key carried only by a
// record of an unknown type, and a requested type without a reader.
TEST_F(LocalAssets, NothingCarriesTheKeysFailsWithTheKeysInTheText) {
  // A12arrow and x carry A12 and h1 carries hotspot, so each key of the list exists, but no record
  // has both. Asset x borrows the file of the first note, since Note numbers its files from
  // notes/0.json.
  content.Note("A12arrow", {"A12"}, "path")
      .Note("h1", {"hotspot", "B7"}, "b7")
      .Asset("x", {"A12"}, "Other", "notes/0.json");
  auto client = Open();

  struct Case {
    AssetOperation op;
    std::string text;
  };
  int listCallbacks = 0;
  // All operations are started while the vector is built, before the first one is pumped, so they
  // must not disturb each other's outcome or text.
  std::vector<Case> cases = {
      {client->LoadAsset("Note", "B7arrow"), "no asset carries the key B7arrow"},
      {client->LoadAssets("Note", {"hotspot", "A12"}, [&](const std::shared_ptr<void>&) { ++listCallbacks; }),
       "no asset carries the keys [hotspot, A12]"},
      {client->LoadAsset("Note", "x"),
       "no asset of type Note carries the key x (asset \"x\" carries it, but its type is not known: unknown "
       "record "
       "type \"Other\" (known: Note))"},
      {client->LoadAsset("Other", "x"), "no reader is registered for record type \"Other\""},
      {client->LoadAsset("Note", "a12arrow"),
       "no asset carries the key a12arrow"},  // keys are case-sensitive
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    int ends = 0;
    // Works whether the operation has already ended or ends during the pump: a subscriber that
    // comes after the end is called at once, so the count is one either way.
    c.op.AddCompleted([&](const AssetOperation&) { ++ends; });
    Pump(*client, c.op);
    EXPECT_EQ(c.op.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(StatusName(c.op.Status()), "Failed");
    EXPECT_THAT(c.op.ExceptionText(), HasSubstr(c.text));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(c.op.ResultObject(), nullptr);
  }
  // A list load that matches nothing must not call its per-record callback, not even with a null
  // record.
  EXPECT_EQ(listCallbacks, 0);
}

// Five assets carry both keys and three of them are broken in different ways. The list must end as
// Failed, yet still deliver and keep the two good records, and its text must collect all three
// failures.
TEST_F(LocalAssets, AMalformedRecordFailsTheListButKeepsTheOthers) {
  content.Note("p1", {"player", "m0"}, "first")
      .Note("p2", {"player", "m0"}, "second")
      .Note("p3", {"player", "m0"}, "third");
  // The second Note call wrote its record to notes/1.json, so this breaks p2. The JSON is well
  // formed, but the text is a number where the reader wants a string.
  content.Tamper("notes/1.json", "{\"text\": 12}");
  // Unlike the tampered file, this one is added through the builder, so its size and digest agree
  // with the catalog. The failure of p4 therefore comes from parsing the JSON and not from
  // verification.
  content.File("notes/9.json", "{\"text\": ").Asset("p4", {"player", "m0"}, "Note", "notes/9.json");
  content.Asset("p5", {"player", "m0"}, "Notes", "notes/0.json");  // a type no reader knows: not passed over
  auto client = Open();

  std::vector<std::string> arrived;
  auto handle =
      client->LoadAssetsAsync<Note>({"player", "m0"}, [&](const Note& n) { arrived.push_back(n.text); });
  Pump(*client, handle.Operation());

  EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed);
  // Only p1 and p3 arrive, in catalog order; the failure of p2 between them does not stop the
  // delivery of p3.
  EXPECT_EQ(arrived, (std::vector<std::string>{"first", "third"}));
  ASSERT_EQ(handle.Result().size(), 2u);  // kept, not released on failure
  EXPECT_EQ(handle.ResultText(), "List<Note>(2)");
  // Each failure names its asset, its file and what was wrong. The tampered file also fails its digest.
  EXPECT_THAT(handle.ExceptionText(), HasSubstr("asset \"p2\""));
  EXPECT_THAT(handle.ExceptionText(), HasSubstr("notes/1.json"));
  EXPECT_THAT(handle.ExceptionText(), HasSubstr("asset \"p4\" (notes/9.json): not valid JSON"));
  EXPECT_THAT(handle.ExceptionText(), HasSubstr("asset \"p5\" (notes/0.json): unknown record type \"Notes\"; "
                                                "did you mean \"Note\"? (known: Note)"));
}

// The catalog is read once with the picture as 8 bytes. One replacement has 7 bytes and trips the
// size check; the other keeps 8 bytes but changes the last one, so only the digest can tell it
// apart.
TEST_F(LocalAssets, WrongSizeOrDigestFailsNamingTheFile) {
  content.File("m0/pic.png", "12345678").Note("a", {"m0"}, "a", "m0/pic.png");
  auto client = Open();
  struct Case {
    std::string bytes;
    std::string reason;
  };
  for (const Case& c :
       {Case{"1234567", "size is 7 bytes, the catalog says 8"},
        Case{"12345679", "SHA-256 is " + Sha("12345679") + ", the catalog says " + Sha("12345678")}}) {
    SCOPED_TRACE(c.reason);
    // Changes the file behind the back of the open client, which still expects the original size
    // and digest.
    content.Tamper("m0/pic.png", c.bytes);
    auto op = client->LoadAsset("Note", "a");
    Pump(*client, op);
    EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(op.ExceptionText(), HasSubstr("asset \"a\""));
    EXPECT_THAT(op.ExceptionText(), HasSubstr("m0/pic.png: " + c.reason));
  }
  // With the original bytes back, the same client loads the record, so a failed verification is
  // not remembered against the file or the asset.
  content.Tamper("m0/pic.png", "12345678");
  auto op = client->LoadAsset("Note", "a");
  Pump(*client, op);
  EXPECT_EQ(op.Status(), AsyncOperationStatus::Succeeded) << op.ExceptionText();
}

// Twelve pictures of 40,000 bytes make 480,000 bytes, besides the small record files. Progress is
// sampled while the client is pumped and must never fall, and may reach 1 only together with the
// end of the operation.
TEST_F(LocalAssets, DownloadProgressRisesToOneWithOneCompletion) {
  // Enough files that progress is seen in steps; the record files count too.
  for (int i = 0; i < 12; ++i) {
    std::string pic = "m0/pic-" + std::to_string(i) + ".bin";
    content.File(pic, Bytes(40'000, static_cast<char>(i))).Note("n" + std::to_string(i), {"m0"}, "n", pic);
  }
  // Carries a different label, so it is outside the requested download.
  content.Note("other", {"m1"}, "not part of m0");
  auto client = Open();

  auto op = client->DownloadDependenciesAsync("m0");
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.Progress(), 0.0f);
  int ends = 0;
  op.AddCompleted([&](const AssetOperation& done) {
    ++ends;
    EXPECT_EQ(done.Progress(), 1.0f);
  });
  // The first sample is taken before any draining, so the sequence starts at 0 and is never empty
  // when back() is read below.
  std::vector<float> seen{op.Progress()};
  Pump(*client, op, [&] { seen.push_back(op.Progress()); });

  EXPECT_EQ(op.Status(), AsyncOperationStatus::Succeeded) << op.ExceptionText();
  // Equal neighbours are allowed: a drain in which no further bytes arrived may repeat the
  // previous value.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0f);
  // Checks every sample except the last. Writing the bound as i + 1 < size also avoids subtracting
  // from an unsigned size.
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 1.0f) << "1 only once it has ended";
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(op.ResultText(), "");

  // Subscribing after the end calls at once, exactly once.
  int late = 0;
  op.AddCompleted([&](const AssetOperation&) { ++late; });
  EXPECT_EQ(late, 1);
  // A further drain must not call the late subscriber again, which would happen if it had been
  // both called at once and queued.
  client->DrainCompletions();
  EXPECT_EQ(late, 1);

  // Everything is verified now: a second download has ended before anyone looks.
  auto again = client->DownloadDependenciesAsync("m0");
  EXPECT_TRUE(again.IsDone());
  EXPECT_EQ(again.Status(), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(again.Progress(), 1.0f);
  int immediate = 0;
  again.AddCompleted([&](const AssetOperation&) { ++immediate; });
  EXPECT_EQ(immediate, 1);
}

// Two kinds of failure share the same rules for ending. For m0 the catalog lists a file that is
// gone from the disk; for m9 there is nothing to download at all. Both must report progress 1 and
// complete once, so a progress bar waiting for 1 does not hang on a failure.
TEST_F(LocalAssets, AFailedDownloadStillEndsAtOneWithOneCompletion) {
  content.File("m0/a.bin", Bytes(5000, 'a')).Note("a", {"m0"}, "a", "m0/a.bin");
  content.File("m0/b.bin", Bytes(5000, 'b')).Note("b", {"m0"}, "b", "m0/b.bin");
  auto client = Open();
  // Removed only after Open, so the catalog still lists the file and the error appears when it is
  // read.
  std::filesystem::remove(content.Root() / "m0/b.bin");

  for (const std::string key : {"m0", "m9"}) {
    SCOPED_TRACE(key);
    auto op = client->DownloadDependenciesAsync(key);
    int ends = 0;
    op.AddCompleted([&](const AssetOperation&) { ++ends; });
    std::vector<float> seen{op.Progress()};
    Pump(*client, op, [&] { seen.push_back(op.Progress()); });
    EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(op.Progress(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(ends, 1);
    EXPECT_THAT(op.ExceptionText(), HasSubstr("download of \"" + key + "\": "));
    if (key == "m0") {
      EXPECT_THAT(op.ExceptionText(), HasSubstr("m0/b.bin: cannot be opened"));
      // The text names only the file that failed; a.bin was read without trouble and must not be
      // blamed.
      EXPECT_THAT(op.ExceptionText(), ::testing::Not(HasSubstr("m0/a.bin")));
    } else {
      EXPECT_THAT(op.ExceptionText(), HasSubstr("no asset carries the key m9"));
    }
  }
}

// Ownership is shared: three operations hold the same record for "a", and both records hold the
// same picture. Releases are done one at a time to show that the objects live until the last
// holder lets go, and no longer.
TEST_F(LocalAssets, ReleasingTheLastOperationFreesTheRecordAndItsDependencies) {
  content.File("m0/shared.png", "picture")
      .Note("a", {"m0"}, "a", "m0/shared.png")
      .Note("b", {"m0"}, "b", "m0/shared.png");
  auto client = Open();

  auto first = client->LoadAssetAsync<Note>("a");
  Pump(*client, first.Operation());
  auto second = client->LoadAssetAsync<Note>("a");
  auto list = client->LoadAssetsAsync<Note>({"m0"}, {});
  Pump(*client, second.Operation());
  Pump(*client, list.Operation());
  ASSERT_EQ(second.Status(), AsyncOperationStatus::Succeeded);
  ASSERT_EQ(list.Result().size(), 2u);
  // One record per asset, shared by every operation that loaded it; one decoded picture shared by both
  // records.
  EXPECT_EQ(first.Result(), second.Result());
  EXPECT_EQ(list.Result()[0], first.Result());
  EXPECT_EQ(list.Result()[1]->picture, first.Result()->picture);

  // Weak pointers observe the lifetimes without extending them; a shared pointer kept in the test
  // would hold the record alive and make the checks below meaningless.
  std::weak_ptr<const Note> record = first.SharedResult();
  std::weak_ptr<RawFile> picture = first.Result()->picture;
  // Release empties the handle itself, which is why it is invalid afterwards and a second release
  // returns false rather than giving up a hold that belongs to another operation.
  EXPECT_TRUE(client->Release(first));
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(first.Result(), nullptr);
  EXPECT_FALSE(client->Release(first)) << "a second release does nothing";
  EXPECT_FALSE(record.expired());
  EXPECT_TRUE(client->Release(second));
  EXPECT_FALSE(record.expired()) << "the list still holds it";
  EXPECT_TRUE(client->Release(list));
  // The list was the last holder of both records, so the record goes and, with it, the picture
  // that the records shared.
  EXPECT_TRUE(record.expired());
  EXPECT_TRUE(picture.expired());
  // An operation that was never started has nothing to release and is answered with false.
  EXPECT_FALSE(client->Release(AssetOperation{}));
}

// Releasing before the first drain cuts off the callbacks even though the workers may already be
// busy with the records.
TEST_F(LocalAssets, ReleasingARunningOperationDeliversNothingMore) {
  for (int i = 0; i < 6; ++i) content.Note("n" + std::to_string(i), {"m0"}, "n");
  auto client = Open();
  int records = 0;
  int ends = 0;
  auto op = client->LoadAssets("Note", {"m0"}, [&](const std::shared_ptr<void>&) { ++records; });
  op.AddCompleted([&](const AssetOperation&) { ++ends; });
  EXPECT_TRUE(client->Release(op));
  // Let the workers finish; their results are dropped.
  auto probe = client->LoadAssets("Note", {"m0"}, {});
  Pump(*client, probe);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(ends, 0);
  // A released operation does not end: it turns neither to success nor to failure, and its
  // completion is never called.
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(client->RunningOperations(), 0u);
}

TEST_F(LocalAssets, DecodersTurnDependenciesIntoObjectsByExtension) {
  struct Picture {
    size_t size;
  };
  // The first file is 14 bytes long, which the decoder stores as the picture's size; the one-byte
  // bad.png falls below the decoder's minimum of 4.
  content.File("m0/p.PNG", "fourteen bytes").File("m0/clip.ogg", "OggS").File("m0/bad.png", "x");
  content.File("pic.json", "{}").Asset("pic", {}, "Pic", "pic.json", {"m0/p.PNG", "m0/clip.ogg"});
  // Shares the record file with "pic" and differs only in its dependency, so the different outcome
  // must come from that dependency.
  content.Asset("badpic", {}, "Pic", "pic.json", {"m0/bad.png"});
  auto client = Open();
  client->RegisterFileDecoder<Picture>(
      ".png", [](const std::string& bytes, std::string_view) -> Result<std::shared_ptr<Picture>> {
        if (bytes.size() < 4) return Result<std::shared_ptr<Picture>>::Fail("too short for a PNG");
        return std::make_shared<Picture>(Picture{bytes.size()});
      });
  // Carries the errors met inside the reader out of it, so the test can check their texts after
  // the record has loaded.
  struct Pic {
    std::shared_ptr<Picture> picture;
    std::string wrongKind;
    std::string notADependency;
  };
  // Ties the type name "Pic" to the C++ type as well, which is what lets LoadAssetAsync<Pic> be
  // called without naming the record type.
  client->RegisterReader<Pic>(
      "Pic", [](const std::string&, const DependencyResolver& deps) -> Result<std::shared_ptr<Pic>> {
        auto pic = std::make_shared<Pic>();
        auto picture = deps.Get<Picture>("m0/p.PNG");
        if (!picture) return Result<std::shared_ptr<Pic>>::Fail(picture.error());
        pic->picture = *picture;
        auto clip = deps.Get<Picture>("m0/clip.ogg");  // no decoder for .ogg: raw bytes, not a Picture
        pic->wrongKind = clip ? "" : clip.error();
        // Find must refuse a path the asset does not list, so a record cannot come to depend on a
        // file that its catalog entry does not declare.
        auto other = deps.Find("m0/other.png");
        pic->notADependency = other ? "" : other.error();
        return pic;
      });

  auto ok = client->LoadAssetAsync<Pic>("pic");
  auto bad = client->LoadAssetAsync<Pic>("badpic");
  Pump(*client, ok.Operation());
  Pump(*client, bad.Operation());
  ASSERT_EQ(ok.Status(), AsyncOperationStatus::Succeeded) << ok.ExceptionText();
  EXPECT_EQ(ok.Result()->picture->size, 14u);
  EXPECT_EQ(ok.Result()->wrongKind, "\"m0/clip.ogg\" did not decode to the expected kind of object");
  EXPECT_EQ(ok.Result()->notADependency, "\"m0/other.png\" is not a dependency of asset \"pic\"");
  EXPECT_EQ(bad.Status(), AsyncOperationStatus::Failed);
  // The message comes from the decoder. Had the reader run, it would have complained first that
  // m0/p.PNG is not a dependency of badpic, so a failed dependency ends the load before the reader
  // is called.
  EXPECT_EQ(bad.ExceptionText(), "asset \"badpic\": dependency m0/bad.png: too short for a PNG");

  struct Unregistered {};
  auto unknown = client->LoadAssetAsync<Unregistered>("pic");
  // With no registration to give a type name there is nothing to look up, so the operation has
  // already failed on return and needs no pump.
  EXPECT_TRUE(unknown.IsDone());
  EXPECT_THAT(unknown.ExceptionText(), HasSubstr("no record type is registered for the C++ type"));
}

TEST_F(LocalAssets, ReaderExceptionsBecomeFailures) {
  content.Note("boom", {"m0"}, "x");
  auto client = Open();
  // Takes the place of the Note reader that Open registered. The exception must be caught by the
  // client and turned into a failure of this one operation, with its what() text after the asset
  // and file.
  client->RegisterReader("Note",
                         [](const std::string&, const DependencyResolver&) -> Result<std::shared_ptr<void>> {
                           throw std::runtime_error("out of cheese");
                         });
  auto op = client->LoadAsset("Note", "boom");
  Pump(*client, op);
  EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(op.ExceptionText(), "asset \"boom\" (notes/0.json): the reader failed: out of cheese");
}

// Each text breaks one rule of the format, from broken JSON through the top level and the format
// name down to single fields of files and assets. Positions in the messages point at the offending
// value: in the "ABC" case, column 80 is where that string starts, not its key.
TEST(AssetCatalog, BrokenCatalogsAreRefusedWithTheReason) {
  struct Case {
    std::string json;
    std::string reason;
  };
  // A well-formed digest, so the case with a negative size is refused for the size and not for the
  // digest.
  std::string sha(64, 'a');
  std::vector<Case> cases = {
      {"{", "catalog.json: line 1, column 2: not valid JSON: unexpected end of text, expected a key string"},
      {"[]", "catalog.json: the top level must be an object"},
      {R"({"format": "other/2", "files": [], "assets": []})",
       "format \"other/2\" is not \"pitchwalk-catalog/1\""},
      {R"({"format": "pitchwalk-catalog/1", "assets": []})", "\"files\" must be an array"},
      {R"({"format": "pitchwalk-catalog/1", "files": [{"path": "a", "size": -1, "sha256": ")" + sha +
           R"("}], "assets": []})",
       "files[0]: \"size\" must be a non-negative whole number"},
      {R"({"format": "pitchwalk-catalog/1", "files": [{"path": "a", "size": 1, "sha256": "ABC"}], "assets": []})",
       "catalog.json: line 1, column 80: files[0]: \"sha256\" must be 64 lowercase hex digits"},
      {R"({"format": "pitchwalk-catalog/1", "files": [], "assets": [{"key": "k", "type": "T"}]})",
       "assets[0]: missing \"file\""},
      {R"({"format": "pitchwalk-catalog/1", "files": [], "assets": [{"key": "k", "labels": "m0", "type": "T", "file": "a"}]})",
       "assets[0]: \"labels\" must be an array of strings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto catalog = Catalog::Parse(c.json);
    ASSERT_FALSE(catalog.ok());
    EXPECT_THAT(catalog.error(), HasSubstr(c.reason));
  }

  // A client whose catalog did not open fails every operation with that reason.
  TempDir dir;
  // Leaves a root directory that exists but has no catalog, so the failure is about the missing
  // file.
  ContentBuilder(dir.Path()).Write();
  std::filesystem::remove(dir.Path() / "catalog.json");
  AssetClient client(RootSettings(dir.Path().string()));
  auto opened = client.OpenCatalog();
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error(), HasSubstr("catalog.json: cannot be opened"));
  // Fails on return, without draining, and repeats the reason of the failed open so that a caller
  // who ignored that result still learns it.
  auto op = client.DownloadDependenciesAsync("m0");
  EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
  EXPECT_THAT(op.ExceptionText(), HasSubstr("catalog.json: cannot be opened"));

  AssetClient nowhere(RootSettings("ftp://example.invalid/x"));
  ASSERT_FALSE(nowhere.OpenCatalog().ok());
  // The refusal concerns the missing setting and not a failed connection: a remote root needs
  // somewhere to keep its downloads.
  AssetClient noCache(RootSettings("http://127.0.0.1:1/x"));
  auto noCacheOpened = noCache.OpenCatalog();
  ASSERT_FALSE(noCacheOpened.ok());
  EXPECT_THAT(noCacheOpened.error(), HasSubstr("needs a cache directory"));
}

// Catalogs written by other tools: a byte-order mark is skipped; a key given twice in one object refuses the
// catalog (first wins here, last wins in Python's json), with where it stands; keys the catalog does not know
// are noted with the key they most likely misspell.
TEST(AssetCatalog, MarksDuplicatesAndUnknownKeys) {
  const std::string sha(64, 'a');
  const std::string good =
      R"({"format": "pitchwalk-catalog/1", "files": [{"path": "a.json", "size": 1, "sha256": ")" + sha +
      R"("}],
  "assets": [{"key": "k", "labels": ["m0"], "type": "T", "file": "a.json", "dependecies": ["a.json"]}]})";
  // The three bytes in front are the UTF-8 byte-order mark, which a plain JSON parser would
  // reject.
  auto marked = Catalog::Parse("\xEF\xBB\xBF" + good);
  ASSERT_TRUE(marked.ok()) << marked.error();
  ASSERT_EQ(marked->UnknownKeys().size(), 1u);
  const CatalogRemark& unknown = marked->UnknownKeys()[0];
  EXPECT_EQ(unknown.text, "unknown key 'dependecies' in catalog.json; did you mean 'dependencies'?");
  EXPECT_EQ(unknown.pointer, "/assets/0/dependecies");
  // The second line starts with two spaces before "assets". Counting from there, column 91 is the
  // opening bracket of the misspelled key's value.
  EXPECT_EQ(unknown.line, 2u);
  EXPECT_EQ(unknown.column, 91u);
  // The suggestion is only a remark: the misspelled list is not applied, so the asset has no
  // dependencies.
  EXPECT_TRUE(marked->Assets()[0].dependencies.empty());

  struct Case {
    std::string json;
    std::string error;
    std::string pointer;
  } cases[] = {
      {R"({"format": "pitchwalk-catalog/1", "files": [], "assets": [],
 "files": []})",
       "catalog.json: line 2, column 11: duplicate key \"files\" (first at line 1, column 44)", ""},
      {R"({"format": "pitchwalk-catalog/1", "files": [], "assets": [{"key": "a", "key": "b", "type": "T", "file": "x"}]})",
       "catalog.json: line 1, column 79: assets[0]: duplicate key \"key\" (first at line 1, column 67)",
       "/assets/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    CatalogRemark fault;
    auto catalog = Catalog::Parse(c.json, &fault);
    ASSERT_FALSE(catalog.ok());
    EXPECT_EQ(catalog.error(), c.error);
    // The pointer names the object that holds the duplicate and not the key itself, since the key
    // alone would be ambiguous. An empty pointer is the JSON Pointer for the whole document.
    EXPECT_EQ(fault.pointer, c.pointer);
    EXPECT_NE(fault.line, 0u);
  }
}

// Links inside the root that stay inside it are followed; a link that leads out, however it is reached, makes
// the file say only that it leaves the root (nothing of what lies outside).
TEST_F(LocalAssets, LinksAreFollowedOnlyWhileTheyStayInsideTheRoot) {
  content.File("m0/a.bin", "inside").File("m0/b.bin", "outside!").File("m0/c.bin", "twice").Write();
  namespace fs = std::filesystem;
  const fs::path root = content.Root();
  // Holds the same 8 bytes as the catalog's m0/b.bin, so size and digest would both match through
  // the link. Only the check on where the link leads can refuse it.
  std::ofstream(dir.Path() / "outside.bin") << "outside!";
  fs::create_directories(root / "real");
  fs::rename(root / "m0/c.bin", root / "real/c.bin");
  // A relative target is resolved from the directory of the link, so this goes from m0 up to the
  // root and down into real.
  fs::create_symlink("../real/c.bin", root / "m0/c.bin");  // inside: followed
  fs::remove(root / "m0/b.bin");
  fs::create_symlink(dir.Path() / "outside.bin", root / "m0/b.bin");  // outside: refused
  fs::create_directory_symlink(dir.Path(), root / "up");
  // Lists a path whose last part is an ordinary file but whose first directory is a link out of
  // the root. The catalog is written again afterwards so that it contains this entry.
  content.ListedFile("up/outside.bin", 8, Sha256Hex("outside!"));
  content.Write();
  AssetSettings settings = RootSettings(root.string());
  auto client = std::make_unique<AssetClient>(settings);
  ASSERT_TRUE(client->OpenCatalog().ok());
  struct Case {
    std::string path;
    std::string error;  // empty: read
  };
  for (const Case& c : std::vector<Case>{{"m0/a.bin", ""},
                                         {"m0/c.bin", ""},
                                         {"m0/b.bin", "m0/b.bin: leaves the content root"},
                                         {"up/outside.bin", "up/outside.bin: leaves the content root"}}) {
    SCOPED_TRACE(c.path);
    // Reads through the file source directly, not through a load, so the error can be compared
    // whole, without the asset and operation texts around it. The client is needed only for its
    // catalog.
    auto source = assets_detail::MakeFileSource(settings, nullptr);
    ASSERT_TRUE(source.ok());
    const CatalogFile* file = client->GetCatalog()->FindFile(c.path);
    ASSERT_NE(file, nullptr);
    assets_detail::ByteCounter counter(nullptr, file->size);
    auto bytes = (*source)->Read(*file, counter);
    if (c.error.empty()) {
      EXPECT_TRUE(bytes.ok()) << bytes.error();
    } else {
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error(), c.error);
    }
  }
}

// Five records match a limit of four. The load and the download are refused on return, before any
// pump, so the limit is applied to the matches and not while records are being read.
TEST_F(LocalAssets, AMatchHoldsABoundedNumberOfRecords) {
  for (int i = 0; i < 5; ++i) content.Note("h" + std::to_string(i), {"hotspot", "A12"}, "n");
  auto client = Open(4);
  auto list = client->LoadAssets("Note", {"hotspot", "A12"}, nullptr);
  EXPECT_EQ(list.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(list.ExceptionText(),
            "load of [hotspot, A12]: 5 assets carry the keys, more than the limit of 4 records per key");
  auto download = client->DownloadDependenciesAsync("A12");
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(download.ExceptionText(),
            "download of \"A12\": 5 assets carry the key, more than the limit of 4 records per key");
}

// A match whose download is over its budget while each of its lists is within it: once the client's loads
// are held to the match, they refuse it as its download does, in the same words.
TEST_F(LocalAssets, LoadsHeldToAMatchRefuseWhatItsDownloadWould) {
  // Five records carry A12: h0 to h2, p0 and A12arrow. The list of hotspot and A12 has only three,
  // within the limit of 4, while the download of A12 has five and is over it.
  for (int i = 0; i < 3; ++i) content.Note("h" + std::to_string(i), {"hotspot", "A12"}, "n");
  content.Note("p0", {"player", "A12"}, "n").Note("A12arrow", {"A12"}, "n").Note("field", {}, "pitch");
  auto opened = Open(4);
  AssetClient& client = *opened;
  const std::string refusal =
      "download of \"A12\": 5 assets carry the key, more than the limit of 4 records per key";
  // Before the hold, the list is judged by its own three records and succeeds, so the later
  // refusal is the effect of HoldLoadsTo alone.
  auto free = client.LoadAssets("Note", {"hotspot", "A12"}, nullptr);
  Pump(client, free);
  EXPECT_EQ(free.Status(), AsyncOperationStatus::Succeeded) << free.ExceptionText();

  client.HoldLoadsTo("A12");
  // Even the single record A12arrow is refused, because it belongs to the held match. All three
  // operations must give the download's wording, whichever way the records were asked for.
  for (AssetOperation op : {client.LoadAssets("Note", {"hotspot", "A12"}, nullptr),
                            client.LoadAsset("Note", "A12arrow"), client.DownloadDependenciesAsync("A12")}) {
    Pump(client, op);
    EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(op.ExceptionText(), refusal);
  }
  auto pitch = client.LoadAsset("Note", "field");  // carries no A12: not held
  Pump(client, pitch);
  EXPECT_EQ(pitch.Status(), AsyncOperationStatus::Succeeded) << pitch.ExceptionText();
}

// Both ways of opening beneath a root: the kernel's (openat2) follows links that stay inside; the walk by
// components, for kernels without it, follows none. Neither ever leaves the root.
TEST(OpenBeneath, NoPathOrLinkLeadsOutOfTheRoot) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path root = dir.Path() / "root";
  fs::create_directories(root / "m0/deep");
  std::ofstream(root / "m0/a.bin") << "a";
  std::ofstream(dir.Path() / "outside.bin") << "outside";
  // The links cover the ways out and the ways round: a sibling in the same directory, a relative
  // and an absolute target outside the root, a step upwards that stays inside, and a directory
  // link to the parent of the root.
  fs::create_symlink("a.bin", root / "m0/inner-link");
  fs::create_symlink("../../outside.bin", root / "m0/outer-link");
  fs::create_symlink(dir.Path() / "outside.bin", root / "m0/absolute-link");
  fs::create_directory_symlink("..", root / "m0/deep/up");
  fs::create_directory_symlink(dir.Path(), root / "out");
  // Opening a FIFO for reading normally blocks until a writer appears. If the open under test
  // waited, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((root / "m0/fifo").c_str(), 0600), 0);
  // O_PATH gives a descriptor that only marks the directory as the starting point for the opens;
  // nothing can be read through it.
  int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootFd, 0);

  struct Case {
    std::string path;
    std::string kernel;  // "" opens; else the error
    std::string walk;
  };
  const std::string leaves = "leaves the content root";
  // The two columns differ only for links that stay inside the root: m0/deep/up leads back to m0,
  // so the kernel reaches m0/a.bin through it while the walk refuses at the link. A missing file
  // must keep the system's own reason and not be reported as leaving the root.
  const std::vector<Case> cases = {
      {"m0/a.bin", "", ""},
      {"m0/fifo", "", ""},  // opened without waiting; the type check that follows refuses it
      {"m0/inner-link", "", leaves},
      {"m0/deep/up/a.bin", "", leaves},  // a link to a folder above, still inside
      {"m0/outer-link", leaves, leaves},
      {"m0/absolute-link", leaves, leaves},
      {"out/outside.bin", leaves, leaves},
      {"m0/missing.bin", "cannot be opened: No such file or directory",
       "cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    // The flag selects the method explicitly, so the walk is exercised even on a kernel that has
    // openat2.
    for (bool kernel : {true, false}) {
      SCOPED_TRACE(c.path + (kernel ? " (openat2)" : " (by components)"));
      const std::string& expected = kernel ? c.kernel : c.walk;
      auto fd = assets_detail::OpenBeneath(rootFd, c.path, kernel);
      if (expected.empty()) {
        ASSERT_TRUE(fd.ok()) << fd.error();
        ::close(*fd);
      } else {
        ASSERT_FALSE(fd.ok());
        EXPECT_EQ(fd.error(), expected);
      }
    }
  }
  ::close(rootFd);
}

// The kernel refuses a ".." it cannot prove stays beneath the root while a rename runs anywhere on the
// system (another build, say); such a refusal is no reason to fail the open.
TEST(OpenBeneath, RenamesElsewhereDoNotFailAnOpenThroughALinkUpwards) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path root = dir.Path() / "root";
  fs::create_directories(root / "m0/deep");
  std::ofstream(root / "m0/a.bin") << "a";
  fs::create_directory_symlink("..", root / "m0/deep/up");
  int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootFd, 0);
  // The renamed file lies outside the root and has nothing to do with the path being opened, so
  // any failure comes from the renames running at the same time.
  std::ofstream(dir.Path() / "x") << "x";
  std::atomic<bool> stop{false};
  // Renames back and forth without a pause, to make it likely that a rename falls in the middle of
  // resolving the "..". It starts after the last fatal assertion, because returning from the test
  // with an unjoined thread would terminate the program.
  std::thread renamer([&] {
    const std::string a = (dir.Path() / "x").string(), b = (dir.Path() / "y").string();
    while (!stop.load()) {
      ::rename(a.c_str(), b.c_str());
      ::rename(b.c_str(), a.c_str());
    }
  });
  int failures = 0;
  std::string firstError;
  // The collision depends on timing, so one open proves little; many repeats make a missing retry
  // show up.
  for (int i = 0; i < 20000; ++i) {
    auto fd = assets_detail::OpenBeneath(rootFd, "m0/deep/up/a.bin", true);
    if (fd.ok()) {
      ::close(*fd);
    } else if (failures++ == 0) {
      firstError = fd.error();
    }
  }
  // The thread must be told to stop before the join, which would otherwise wait forever, and
  // joined before the flag and paths it refers to go out of scope.
  stop = true;
  renamer.join();
  ::close(rootFd);
  EXPECT_EQ(failures, 0) << firstError;
}

using ::pw::testing::LibraryMapped;

// libcurl (with its TLS and directory libraries) is mapped only by a remote root: a local root never loads
// it. Runs in a fresh process (the death-test child re-runs only this test), since other tests load it.
TEST(CurlLibrary, LibcurlIsLoadedOnlyForARemoteRoot) {
  // In this style the child starts the test program anew instead of only forking, so libraries
  // mapped by earlier tests are not inherited. The child then checks three moments in order: at
  // the start, after opening a local root, and after opening a remote one. It reports through its
  // exit code, because a failed assertion inside it would not reach the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto fail = [](const char* why) {
          std::fprintf(stderr, "%s\n", why);
          std::exit(1);
        };
        TempDir dir;
        if (LibraryMapped("libcurl")) fail("libcurl mapped at start");
        AssetSettings local;
        local.root = dir.Path().string();
        if (!assets_detail::MakeFileSource(local, nullptr)) fail("the local root did not open");
        if (LibraryMapped("libcurl")) fail("libcurl mapped by a local root");
        AssetSettings remote;
        remote.root = "http://127.0.0.1:1/content";
        remote.cacheDirectory = dir.Path() / "cache";
        if (!assets_detail::MakeFileSource(remote, nullptr)) fail("the remote root did not open");
        if (!LibraryMapped("libcurl")) fail("libcurl not mapped by a remote root");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Loading at run time means a missing or unsuitable library has to come back as an error with its
// name, not stop the program from starting.
TEST(CurlLibrary, AMissingLibraryIsNamedInTheError) {
  auto api = LoadCurlFrom("libpw-no-such-curl.so.4");
  ASSERT_FALSE(api);
  EXPECT_THAT(api.error(),
              HasSubstr("cannot load libcurl (libpw-no-such-curl.so.4), needed for HTTP content roots: "));
  // A library without the entry points is refused by name, not called.
  auto wrong = LoadCurlFrom("libm.so.6");
  // The math library loads without trouble, so this reaches the second check, the lookup of
  // libcurl's functions, and must fail there with the name of the missing one.
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "cannot use libcurl (libm.so.6): it has no curl_global_init");
}

}  // namespace
}  // namespace pw::test
