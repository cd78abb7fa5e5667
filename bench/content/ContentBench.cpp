// One shipped sample match loaded from the local root through the content loaders in a world, from the first
// request (the loaders' creation) to the last completion (every loader has announced its end), with a fresh
// asset client each time so nothing is decoded or verified in advance. The decoders and the record readers
// are timed on their own beside it, one file after another on one thread, to say how much of the load is
// decoding (the load itself runs them on the client's workers).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/support/BenchMain.h"
#include "content/Readers.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldManager.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/AssetsInstallation.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/DownloadStatus.h"
#include "loaders/FinalCardAssetManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "markers/Templates.h"
#include "platform/assets/Catalog.h"
#include "platform/media/Material.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace {

using namespace pw;
namespace fs = std::filesystem;

const std::string kRoot = std::string(PW_DATA_DIR) + "/content";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const Catalog& SampleCatalog() {
  static const Catalog catalog = [] {
    auto parsed = Catalog::Parse(ReadAll(fs::path(kRoot) / "catalog.json"));
    if (!parsed) std::abort();
    return std::move(*parsed);
  }();
  return catalog;
}

struct Ends {
  int count = 0;
  int failed = 0;
  void Hit() { ++count; }
  void Failed() {
    ++count;
    ++failed;
  }
  void HitArrows(const ArrowsData&) { ++count; }
};

// The records of the match that each put at least one object on the field (its hotspots and players).
std::size_t PlacedRecords(const char* match) {
  std::size_t count = 0;
  for (const CatalogAsset& a : SampleCatalog().Assets())
    if (a.Carries(match) && (a.type == "HotspotData" || a.type == "PlayerData")) ++count;
  return count;
}

// The whole load of one match: the loaders and the download bar in a world with a field; timed from their
// creation to the last loader's end. A load that fails (a loader's error, an error line, fewer objects on the
// field than the match has hotspots and players) fails the benchmark with the reason.
void BM_LoadSampleMatch(benchmark::State& state, const char* match) {
  size_t markers = 0;
  const std::size_t placed = PlacedRecords(match);
  if (placed == 0) {
    state.SkipWithError("the sample catalog has no hotspots or players for the match");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    ResourceStore store;
    (void)store.Add("PlayerMat", std::make_shared<Material>("PlayerMat"));
    world->SetService<ResourceStore>(&store);
    world->CreateObject("DeepLink").AddComponent<DeepLinkManager>();
    DeepLinkManager::Instance->matchId = match;
    SceneObject& field = world->CreateObject("Field");
    FieldManager& fieldManager = world->CreateObject("FieldManager").AddComponent<FieldManager>();
    fieldManager._field = Ref<SceneObject>(field);
    world->Instantiate(FinalCardEventManagerTemplate());
    AssetSettings settings;
    settings.root = kRoot;
    auto client = std::make_unique<AssetClient>(settings);
    RegisterContentReaders(*client);
    if (!client->OpenCatalog()) {
      state.SkipWithError("the sample catalog does not open");
      return;
    }
    auto installation = InstallAssets(*world, *client);
    std::string firstError;
    world->GetLog().AddSink([&](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error && firstError.empty()) firstError = line;
    });
    Ends ends;
    auto transparent = std::make_shared<Material>("TransparentMat");
    state.ResumeTiming();

    world->Instantiate(Template([&](Authoring& a) -> SceneObject& {
      SceneObject& root = a.Create("Loaders");
      root.AddComponent<DownloadStatus>().matchId = match;
      auto& arrows = root.AddComponent<ArrowAssetManager>();
      arrows.matchId = match;
      arrows._arrowRendererPrefab = ArrowMarkerTemplate(transparent);
      arrows._fieldManager = Ref<FieldManager>(fieldManager);
      arrows._finalMarkPrefab = [](Authoring& b) -> SceneObject& { return b.Create("FinalMark"); };
      arrows._startingPointTriggerPrefab = [](Authoring& b) -> SceneObject& {
        return b.Create("StartingTrigger");
      };
      arrows.OnCompleted.Add<&Ends::HitArrows>(&ends);
      arrows.OnError.Add<&Ends::Failed>(&ends);
      auto& hotspots = root.AddComponent<HotspotAssetsManager>();
      hotspots.matchId = match;
      hotspots._fieldManager = Ref<FieldManager>(fieldManager);
      hotspots._hotspotRenderer = HotspotMarkerTemplate();
      hotspots._hotspotTriggerRenderer = HotspotTriggerTemplate();
      auto& players = root.AddComponent<PlayerAssetManager>();
      players.matchId = match;
      players._fieldManager = Ref<FieldManager>(fieldManager);
      players._playerRendererPrefab = PlayerPortraitTemplate();
      auto& distances = root.AddComponent<DistanceInfoAssetsManager>();
      distances.matchId = match;
      distances._fieldManager = Ref<FieldManager>(fieldManager);
      distances._distanceRenderer = DistanceLabelTemplate();
      auto& card = root.AddComponent<FinalCardAssetManager>();
      card.matchId = match;
      card._finalCardRendererPrefab = FinalCardTemplate();
      for (Event<>* e :
           {&hotspots.OnCompleted, &players.OnCompleted, &distances.OnCompleted, &card.OnCompleted})
        e->Add<&Ends::Hit>(&ends);
      for (Event<>* e : {&hotspots.OnError, &players.OnError, &distances.OnError, &card.OnError})
        e->Add<&Ends::Failed>(&ends);
      return root;
    }));
    for (int frame = 0; ends.count < 5 && frame < 100000; ++frame) {
      if (client->RunningOperations() > 0) client->WaitForWork(std::chrono::milliseconds(50));
      world->Step(1.0f / 60.0f);
    }

    state.PauseTiming();
    markers = static_cast<size_t>(field.ChildCount());
    std::string failure;
    if (ends.count < 5)
      failure = "the loaders did not all end";
    else if (ends.failed > 0 || !firstError.empty())
      failure = std::to_string(ends.failed) + " loaders failed: " + firstError;
    else if (markers < placed)
      failure = std::to_string(markers) + " objects on the field, fewer than the match's " +
                std::to_string(placed) + " hotspots and players";
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      world.reset();
      installation.Uninstall();
      return;
    }
    world.reset();
    installation.Uninstall();
    client.reset();
    state.ResumeTiming();
  }
  state.counters["objects_on_field"] = static_cast<double>(markers);
}
BENCHMARK_CAPTURE(BM_LoadSampleMatch, m0, "m0")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadSampleMatch, m12, "m12")->Unit(benchmark::kMillisecond)->UseRealTime();

// The files of one match by extension, read once.
std::map<std::string, std::string> MatchFiles(const std::string& match, const std::string& ext) {
  std::map<std::string, std::string> out;
  for (const CatalogFile& f : SampleCatalog().Files())
    if (f.path.rfind(match + "/", 0) == 0 && f.path.size() > ext.size() &&
        f.path.compare(f.path.size() - ext.size(), ext.size(), ext) == 0)
      out[f.path] = ReadAll(fs::path(kRoot) / f.path);
  return out;
}

// Every picture of the match decoded once, one after another.
void BM_DecodePictures(benchmark::State& state, const char* match) {
  auto files = MatchFiles(match, ".png");
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& [path, data] : files) {
      auto t = DecodeTextureFile(data, path);
      benchmark::DoNotOptimize(t);
      bytes += data.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK_CAPTURE(BM_DecodePictures, m0, "m0")->Unit(benchmark::kMillisecond);

// Every narration clip of the match decoded once, one after another.
void BM_DecodeClips(benchmark::State& state, const char* match) {
  auto files = MatchFiles(match, ".ogg");
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& [path, data] : files) {
      auto c = DecodeAudioFile(data, path);
      benchmark::DoNotOptimize(c);
      bytes += data.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK_CAPTURE(BM_DecodeClips, m0, "m0")->Unit(benchmark::kMillisecond);

// Every record of the match read from its JSON, with its dependencies decoded beforehand (not timed).
void BM_ReadRecords(benchmark::State& state, const char* match) {
  struct Job {
    const CatalogAsset* asset;
    std::string bytes;
    std::map<std::string, DependencyResolver::Entry> deps;
  };
  std::vector<Job> jobs;
  for (const CatalogAsset& a : SampleCatalog().Assets()) {
    if (!a.Carries(match)) continue;
    Job job{&a, ReadAll(fs::path(kRoot) / a.file), {}};
    for (const auto& d : a.dependencies) {
      auto entry = DecodeContentFile(ReadAll(fs::path(kRoot) / d), d);
      if (!entry) {
        state.SkipWithError(entry.error().c_str());
        return;
      }
      job.deps.emplace(d, *entry);
    }
    jobs.push_back(std::move(job));
  }
  for (auto _ : state) {
    for (const Job& job : jobs) {
      DependencyResolver resolver(job.asset->key, job.asset->file, job.deps);
      auto record = ReadContentRecord(job.asset->type, job.bytes, resolver);
      benchmark::DoNotOptimize(record);
    }
  }
  state.counters["records"] = static_cast<double>(jobs.size());
}
BENCHMARK_CAPTURE(BM_ReadRecords, m0, "m0")->Unit(benchmark::kMicrosecond);

}  // namespace

PW_BENCHMARK_MAIN()
