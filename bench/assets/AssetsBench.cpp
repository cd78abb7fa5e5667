// Loading one match's worth of content from a local root: 60 assets (1 path, 1 label set, 1 card, 27 hotspots
// with a picture and a clip each, 30 players sharing one sheet of pictures), every file verified and every
// record parsed, from the first request to the last completion, as the loaders ask for them.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "bench/support/BenchMain.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/Sha256.h"

namespace {

namespace fs = std::filesystem;

// What the reader makes of each catalog asset, whatever its kind. The files are held as untyped
// shared pointers, so a record keeps a share in its pictures and clips without knowing their
// types.
struct Record {
  std::string title;
  double x = 0;
  double z = 0;
  std::vector<std::shared_ptr<void>> files;
};

// Each byte is the top eight bits of a generator whose unsigned arithmetic wraps, so a given size
// and seed yield the same bytes on every run. The callers use different seeds (1, 100 to 126, 200
// to 226) to give the files different contents.
std::string Filler(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (auto& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// Writes the root once per process.
class MatchRoot {
 public:
  MatchRoot() {
    // mkdtemp overwrites the trailing X characters in place, so the pattern has to be a writable
    // string that outlives the call.
    std::string pattern = (fs::temp_directory_path() / "pw-assets-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    _root = pattern;
    // Added once, ahead of the assets that name it: the card and the 30 players list this path as
    // a dependency instead of writing copies.
    Add("m0/players.png", Filler(180'000, 1));
    // The array is left open here; the arrow record's body supplies the closing bracket. The
    // reader never looks at these 40 points, so they only add to the parsing.
    std::string points = "[";
    for (int i = 0; i < 40; ++i)
      points += (i ? "," : "") + std::string("{\"x\": 1.5, \"y\": 0.05, \"z\": -3.0}");
    Asset("m0arrow", "\"m0\"", "Record", "m0/arrows.json",
          "{\"title\": \"path\", \"x\": 0, \"z\": 0, \"arrowDatas\": " + points + "]}", {});
    Asset("m0distance", "\"m0\"", "Record", "m0/distances.json",
          "{\"title\": \"labels\", \"x\": 1, \"z\": 2}", {});
    Asset("m0finalcard", "\"m0\"", "Record", "m0/finalcard.json", "{\"title\": \"card\", \"x\": 0, \"z\": 5}",
          {"m0/players.png"});
    for (int i = 0; i < 27; ++i) {
      std::string n = std::to_string(i);
      Add("m0/hotspot-" + n + ".png", Filler(40'000, 100 + static_cast<unsigned>(i)));
      Add("m0/hotspot-" + n + ".ogg", Filler(60'000, 200 + static_cast<unsigned>(i)));
      Asset("m0/hotspot/" + n, "\"hotspot\", \"m0\"", "Record", "m0/hotspot-" + n + ".json",
            "{\"title\": \"Hotspot " + n + "\", \"x\": 2, \"z\": 8}",
            {"m0/hotspot-" + n + ".png", "m0/hotspot-" + n + ".ogg"});
    }
    for (int i = 0; i < 30; ++i) {
      std::string n = std::to_string(i);
      Asset("m0/player/" + n, "\"player\", \"m0\"", "Record", "m0/player-" + n + ".json",
            "{\"title\": \"Player " + n + "\", \"x\": -3, \"z\": 12}", {"m0/players.png"});
    }
    // Written last, because the two lists are complete only after every Add and Asset call. The
    // files list ends up with 115 entries: the shared sheet, 3 single records, 27 hotspots of 3
    // files each and 30 player records.
    std::string json =
        "{\"format\": \"pitchwalk-catalog/1\", \"files\": [" + _files + "], \"assets\": [" + _assets + "]}";
    std::ofstream(_root / "catalog.json") << json;
  }
  ~MatchRoot() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(_root, ec);
  }
  std::string Path() const { return _root.string(); }

 private:
  // Writes the file and records its size and hash from the same bytes, so the catalog entry
  // matches what was written. Folders are created first because ofstream does not make them.
  void Add(const std::string& path, const std::string& bytes) {
    fs::create_directories((_root / path).parent_path());
    std::ofstream(_root / path, std::ios::binary) << bytes;
    if (!_files.empty()) _files += ",";
    _files += "{\"path\": \"" + path + "\", \"size\": " + std::to_string(bytes.size()) + ", \"sha256\": \"" +
              pw::Sha256Hex(bytes) + "\"}";
  }
  // The labels arrive as ready JSON, quotes included, while deps are plain paths quoted here.
  // Nothing is escaped, so arguments must not contain quotes or backslashes. Each dependency needs
  // its own Add call; only the record's file is added here.
  void Asset(const std::string& key, const std::string& labels, const std::string& type,
             const std::string& file, const std::string& body, const std::vector<std::string>& deps) {
    Add(file, body);
    std::string depList;
    for (const auto& d : deps) depList += (depList.empty() ? "\"" : ", \"") + d + "\"";
    if (!_assets.empty()) _assets += ",";
    _assets += "{\"key\": \"" + key + "\", \"labels\": [" + labels + "], \"type\": \"" + type +
               "\", \"file\": \"" + file + "\", \"dependencies\": [" + depList + "]}";
  }

  fs::path _root;
  std::string _files;
  std::string _assets;
};

const MatchRoot& Root() {
  static MatchRoot root;
  return root;
}

void RegisterRecord(pw::AssetClient& client) {
  client.RegisterReader<Record>(
      "Record",
      [](const std::string& bytes,
         const pw::DependencyResolver& deps) -> pw::Result<std::shared_ptr<Record>> {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes).get(root) != simdjson::SUCCESS)
          return pw::Result<std::shared_ptr<Record>>::Fail("bad JSON");
        auto record = std::make_shared<Record>();
        std::string_view title;
        // A missing title is tolerated and stays empty, whereas x and z are required. The view
        // points into the parser's memory, so the text is copied before the parser goes away.
        if (root["title"].get_string().get(title) == simdjson::SUCCESS) record->title = std::string(title);
        if (root["x"].get_double().get(record->x) != simdjson::SUCCESS ||
            root["z"].get_double().get(record->z) != simdjson::SUCCESS)
          return pw::Result<std::shared_ptr<Record>>::Fail("\"x\" and \"z\" must be numbers");
        // Records hold their pictures and clips, as the content records do.
        for (const auto& path : {".png", ".ogg"}) {
          // Drops the five characters of ".json": "m0/hotspot-3.json" gives "m0/hotspot-3.png" and
          // then "m0/hotspot-3.ogg". A path that is not found is skipped, so record file names
          // must keep a five-character extension.
          std::string dep = deps.RecordFile().substr(0, deps.RecordFile().size() - 5) + path;
          if (auto file = deps.Find(dep)) record->files.push_back(*file);
        }
        if (auto sheet = deps.Find("m0/players.png")) record->files.push_back(*sheet);
        return record;
      });
}

// The client, its reader and the open catalog are set up once outside the timed loop, so a round
// covers loading, waiting and releasing. The argument is the number of worker threads.
void BM_LoadMatch(benchmark::State& state) {
  pw::AssetSettings settings;
  settings.root = Root().Path();
  settings.workerThreads = static_cast<int>(state.range(0));
  pw::AssetClient client(settings);
  RegisterRecord(client);
  if (!client.OpenCatalog().ok()) {
    state.SkipWithError("catalog did not open");
    return;
  }
  // Adds up over all rounds and is counted only by the callbacks of the two label loads, so the
  // path, labels and card loads are not in the rate.
  size_t records = 0;
  for (auto _ : state) {
    std::vector<pw::AssetOperation> ops;
    ops.push_back(client.LoadAsset("Record", "m0arrow"));
    ops.push_back(
        client.LoadAssets("Record", {"hotspot", "m0"}, [&](const std::shared_ptr<void>&) { ++records; }));
    ops.push_back(
        client.LoadAssets("Record", {"player", "m0"}, [&](const std::shared_ptr<void>&) { ++records; }));
    ops.push_back(client.LoadAsset("Record", "m0distance"));
    ops.push_back(client.LoadAsset("Record", "m0finalcard"));
    // Statuses are read only after no operation is running, so the loop below sees final results.
    while (client.RunningOperations() > 0) {
      client.WaitForWork(std::chrono::seconds(5));
      client.DrainCompletions();
    }
    for (auto& op : ops) {
      if (op.Status() != pw::AsyncOperationStatus::Succeeded) state.SkipWithError(op.ExceptionText().c_str());
      client.Release(op);  // the next round loads afresh
    }
  }
  state.counters["assets"] = 60;
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
// Wall time is used because the main thread's CPU time would leave out the work done on the worker
// threads.
BENCHMARK(BM_LoadMatch)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds a new client each round, so its construction and destruction are timed along with opening
// the catalog. No reader is registered since no asset is loaded.
void BM_OpenCatalog(benchmark::State& state) {
  for (auto _ : state) {
    pw::AssetSettings settings;
    settings.root = Root().Path();
    pw::AssetClient client(settings);
    if (!client.OpenCatalog().ok()) state.SkipWithError("catalog did not open");
  }
}
BENCHMARK(BM_OpenCatalog)->Unit(benchmark::kMicrosecond);

}  // namespace

PW_BENCHMARK_MAIN()
