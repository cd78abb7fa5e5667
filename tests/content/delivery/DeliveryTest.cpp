// A match day in miniature: the sample root published with "content publish", served by an origin nginx,
// and in front of it a second nginx as the CDN edge (proxy_cache, proxy_cache_lock, proxy_cache_use_stale).
// Each visitor is an asset client of its own with a cache of its own, and it is ready for the walk (the
// readiness gate opens) once the catalog is open and every file of m0 is in its cache, verified.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <stdlib.h>

#include "content/RootTools.h"
#include "tests/support/RunLog.h"
#include "platform/assets/AssetClient.h"
#include "tests/platform/assets/TestContent.h"
#include "tests/platform/assets/TestServers.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

// The edge: everything cached as the origin's Cache-Control says (a year for the digest-named files), with
// one request to the origin per missing file however many visitors ask at once; the catalog kept for a
// second and then revalidated, and served stale while the origin cannot answer. Its log has the path, the
// status, the body bytes, the cache's verdict, the connection's serial number and whether the test's own
// probe asked (its "X-Probe" header); every answer says the verdict in "X-Cache-Status".
NginxSite EdgeSite(int originPort) {
  std::string origin = "http://127.0.0.1:" + std::to_string(originPort);
  NginxSite site;
  site.http =
      "  proxy_cache_path DIR/cache levels=1:2 keys_zone=edge:10m max_size=200m inactive=60m "
      "use_temp_path=off;\n"
      "  log_format edge '$uri $status $body_bytes_sent $upstream_cache_status $connection $http_x_probe';\n";
  site.server =
      "    access_log DIR/logs/edge.log edge;\n"
      "    add_header X-Cache-Status $upstream_cache_status always;\n"
      "    proxy_cache edge;\n"
      "    proxy_cache_lock on;\n"
      "    proxy_cache_revalidate on;\n"
      "    proxy_cache_use_stale error timeout updating http_500 http_502 http_503 http_504;\n"
      "    proxy_cache_background_update on;\n"
      "    proxy_connect_timeout 2s;\n"
      "    proxy_http_version 1.1;\n"
      "    location = /catalog.json {\n"
      "      proxy_pass " +
      origin +
      ";\n"
      "      proxy_ignore_headers Cache-Control Expires;\n"
      "      proxy_cache_valid 200 1s;\n"
      "    }\n"
      "    location / {\n"
      "      proxy_pass " +
      origin +
      ";\n"
      "    }\n";
  return site;
}

// The origin serves the published folder with the caching rules publish wrote beside it.
NginxSite OriginSite(const fs::path& published) {
  NginxSite site;
  site.server = "    root " + published.string() + ";\n    include " +
                (published / "nginx-pitchwalk.conf").string() + ";\n";
  return site;
}

struct Visit {
  bool ready = false;
  std::string error;
  double seconds = 0;
  std::string hotspotRecord;  // the file of m0's first hotspot in the catalog this visitor opened
};

std::string HotspotRecord(const Catalog& catalog) {
  for (const auto& asset : catalog.Assets())
    if (asset.file.rfind("m0/hotspot-1.", 0) == 0) return asset.file;
  return {};
}

// One visitor's start: open the catalog, fetch m0 into its own cache.
Visit Start(const std::string& url, const fs::path& cache) {
  auto begin = std::chrono::steady_clock::now();
  AssetSettings settings;
  settings.root = url;
  settings.cacheDirectory = cache;
  settings.workerThreads = 3;
  settings.connectTimeout = std::chrono::seconds(5);
  settings.totalTimeout = std::chrono::seconds(20);
  AssetClient client(settings);
  Visit visit;
  if (auto opened = client.OpenCatalog(); !opened) {
    visit.error = opened.error();
    return visit;
  }
  visit.hotspotRecord = HotspotRecord(*client.GetCatalog());
  auto download = client.DownloadDependenciesAsync("m0");
  Pump(client, download, {}, std::chrono::seconds(30));
  visit.ready = download.Status() == AsyncOperationStatus::Succeeded;
  if (!visit.ready) visit.error = download.IsDone() ? download.ExceptionText() : "did not end in 30 s";
  visit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return visit;
}

// Requests per path in an nginx access log of the default (combined) format, counting only answers with a
// body (200).
std::map<std::string, int> OriginRequests(const fs::path& log) {
  std::map<std::string, int> out;
  std::istringstream in(ReadText(log));
  std::string line;
  while (std::getline(in, line)) {
    size_t get = line.find("\"GET ");
    if (get == std::string::npos) continue;
    size_t end = line.find(' ', get + 5);
    std::string path = line.substr(get + 5, end - get - 5);
    size_t status = line.find("\" ", end);
    if (status != std::string::npos && line.compare(status + 2, 3, "200") == 0) ++out[path];
  }
  return out;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The bytes of m0's first hotspot record, as the client loads them.
std::string HotspotText(AssetClient& client) {
  client.RegisterReader("HotspotData", [](const std::string& bytes, const DependencyResolver&) {
    return Result<std::shared_ptr<void>>(
        std::static_pointer_cast<void>(std::make_shared<std::string>(bytes)));
  });
  auto load = client.LoadAsset("HotspotData", "m0/hotspot/1");
  Pump(client, load);
  if (load.Status() != AsyncOperationStatus::Succeeded) return "failed: " + load.ExceptionText();
  return *static_cast<const std::string*>(load.ResultObject().get());
}

// The files a download of the key fetches: every asset carrying it, its record file and dependencies.
std::set<std::string> FilesOf(const Catalog& catalog, const std::string& key) {
  std::set<std::string> out;
  for (const auto& asset : catalog.Assets()) {
    if (!asset.Carries(key)) continue;
    out.insert("/" + asset.file);
    for (const auto& d : asset.dependencies) out.insert("/" + d);
  }
  return out;
}

class Delivery : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.Path() / "source";
    published = dir.Path() / "published";
    fs::copy(kSample, source, fs::copy_options::recursive);
    auto report = PublishContent({source.string(), published.string(), std::nullopt, 1000.0});
    ASSERT_TRUE(report.ok()) << report.error();
    origin = std::make_unique<Nginx>(dir.Path() / "origin", OriginSite(published));
    edge = std::make_unique<Nginx>(dir.Path() / "edge", EdgeSite(origin->Port()));
  }

  TempDir dir;
  fs::path source;
  fs::path published;
  std::unique_ptr<Nginx> origin;
  std::unique_ptr<Nginx> edge;
};

// 200 visitors, 16 at a time, start m0 through the edge; after the first hundred, the origin goes down.
TEST_F(Delivery, TwoHundredVisitorsStartThroughTheEdgeAndTheOriginGoingDownStopsNoOne) {
  constexpr int kVisitors = 200;
  constexpr int kAtOnce = 16;
  constexpr int kOriginDownAt = 100;
  std::vector<Visit> visits(kVisitors);
  auto wall = std::chrono::steady_clock::now();
  // Visitors first to last-1, kAtOnce at a time.
  auto run = [&](int first, int last) {
    std::atomic<int> next{first};
    std::vector<std::thread> threads;
    for (int t = 0; t < kAtOnce; ++t) {
      threads.emplace_back([&] {
        for (int i = next++; i < last; i = next++)
          visits[static_cast<size_t>(i)] = Start(edge->Url(), dir.Path() / "visitors" / std::to_string(i));
      });
    }
    for (auto& t : threads) t.join();
  };
  run(0, kOriginDownAt);
  ASSERT_TRUE(AwaitLogged(origin->Port(), origin->AccessLog()));
  auto servedBeforeDown = OriginRequests(dir.Path() / "origin/logs/access.log");
  origin->Stop();
  // The edge keeps the catalog for a second: past that, it must ask the origin, cannot, and serves it stale.
  // nginx counts that second in whole seconds, so the test asks the edge itself until its catalog is stale
  // rather than sleeping for a guess.
  auto waitFrom = std::chrono::steady_clock::now();
  bool catalogStale = false;
  for (int poll = 0; poll < 100 && !catalogStale; ++poll) {
    std::string head = HeadOfGet(edge->Port(), "/catalog.json", "X-Probe: 1\r\n");
    catalogStale = head.find("X-Cache-Status: STALE") != std::string::npos ||
                   head.find("X-Cache-Status: UPDATING") != std::string::npos;
    if (!catalogStale) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(catalogStale) << "the edge never served its catalog stale in 10 s with the origin down";
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitFrom).count();
  run(kOriginDownAt, kVisitors);
  double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() - waited;

  std::vector<double> times;
  int failures = 0;
  for (int i = 0; i < kVisitors; ++i) {
    const Visit& v = visits[static_cast<size_t>(i)];
    if (!v.ready) {
      ++failures;
      ADD_FAILURE() << "visitor " << i << ": " << v.error << "\n" << edge->StartupLog();
    }
    times.push_back(v.seconds);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(edge->Alive());

  // The origin served each file about once: the edge asked for every missing file once, however many
  // visitors wanted it at that moment. The catalog is revalidated each second, so it is asked for a few
  // times.
  auto served = OriginRequests(dir.Path() / "origin/logs/access.log");
  int files = 0;
  int most = 0;
  int catalog = 0;
  for (const auto& [path, count] : served) {
    if (path == "/catalog.json") {
      catalog = count;
      continue;
    }
    ++files;
    most = std::max(most, count);
    EXPECT_LE(count, 2) << path;
  }
  std::set<std::string> fetched;
  for (const auto& entry : served)
    if (entry.first != "/catalog.json") fetched.insert(entry.first);
  EXPECT_EQ(fetched, FilesOf(*Catalog::Parse(ReadText(published / "catalog.json")), "m0"))
      << "every file of m0 came from the origin, and nothing else";
  EXPECT_EQ(served, servedBeforeDown) << "nothing reached the origin once it was down";

  // Bytes each visitor took from the edge, from its log.
  ASSERT_TRUE(AwaitLogged(edge->Port(), dir.Path() / "edge/logs/edge.log"));
  std::istringstream log(ReadText(dir.Path() / "edge/logs/edge.log"));
  std::string path;
  int status = 0;
  uint64_t bytes = 0;
  uint64_t total = 0;
  std::string verdict;
  std::string line;
  int stale = 0;
  uint64_t catalogBody = 0;
  std::set<uint64_t> connections;
  int requests = 0;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    uint64_t connection = 0;
    std::string probe;
    fields >> path >> status >> bytes >> verdict >> connection >> probe;
    if (probe == "1") continue;  // the test's own requests, not a visitor's
    connections.insert(connection);
    ++requests;
    total += bytes;
    // JSON travels compressed: the catalog's body is far smaller than the catalog.
    if (path == "/catalog.json" && status == 200) catalogBody = bytes;
    stale += (verdict == "STALE" || verdict == "UPDATING") ? 1 : 0;
  }
  EXPECT_GE(stale, 1) << "the edge answered for the origin that was down";
  // Each visitor keeps its connections open from file to file: over HTTP/1.1 at most one per worker.
  EXPECT_LE(connections.size(), static_cast<size_t>(kVisitors * 3));
  EXPECT_GT(catalogBody, 0u);
  EXPECT_LT(catalogBody, fs::file_size(published / "catalog.json") / 2)
      << "gzip was accepted for the catalog";
  std::cout << "[ delivery ] " << kVisitors << " visitors, " << kAtOnce
            << " at a time, origin down before visitor " << kOriginDownAt << ": " << failures
            << " failures; time to the gate p50 " << Percentile(times, 0.5) * 1000 << " ms, p99 "
            << Percentile(times, 0.99) * 1000 << " ms; wall " << wallSeconds << " s\n"
            << "[ delivery ] origin requests: " << files << " files of m0, at most " << most
            << " each; the catalog " << catalog << " times; edge answers served stale: " << stale << "\n"
            << "[ delivery ] bytes per visitor for m0 (bodies from the edge): " << total / kVisitors << "; "
            << requests << " requests on " << connections.size() << " connections\n";
  RecordProperty("p50_ms", static_cast<int>(Percentile(times, 0.5) * 1000));
  RecordProperty("p99_ms", static_cast<int>(Percentile(times, 0.99) * 1000));
  RecordProperty("bytes_per_visitor", static_cast<int>(total / kVisitors));
}

// A new publish while visitors come and go: a start after it takes the new catalog, a client that opened
// the old one still finds every file it names, and each verifies against its own catalog only.
TEST_F(Delivery, ACatalogChangedAtTheOriginIsPickedUpAndNoVisitorMixesVersions) {
  fs::path cacheA = dir.Path() / "visitor-a";
  Visit first = Start(edge->Url(), cacheA);
  ASSERT_TRUE(first.ready) << first.error;
  const std::string oldRecord = first.hotspotRecord;
  ASSERT_FALSE(oldRecord.empty());

  // A visitor that opened the old catalog and has not fetched yet.
  AssetSettings settings;
  settings.root = edge->Url();
  settings.cacheDirectory = dir.Path() / "visitor-c";
  AssetClient slow(settings);
  ASSERT_TRUE(slow.OpenCatalog().ok());

  // The author edits a hotspot and publishes again.
  std::string record = ReadText(source / "m0/hotspot-1.json");
  size_t at = record.find("Through ball");
  ASSERT_NE(at, std::string::npos);
  record.replace(at, 12, "Through pass");
  const std::string oldSha = Sha(ReadText(source / "m0/hotspot-1.json"));
  std::ofstream(source / "m0/hotspot-1.json", std::ios::trunc | std::ios::binary) << record;
  std::string catalogText = ReadText(source / "catalog.json");
  ASSERT_NE(catalogText.find(oldSha), std::string::npos);
  catalogText.replace(catalogText.find(oldSha), oldSha.size(), Sha(record));  // same length: same size
  std::ofstream(source / "catalog.json", std::ios::trunc | std::ios::binary) << catalogText;
  auto again = PublishContent({source.string(), published.string(), std::nullopt, 2000.0});
  ASSERT_TRUE(again.ok()) << again.error();
  // nginx's validators for a file are its time (to the second) and size, and the new catalog has the old
  // one's size (digest names are all of one length): let the publish be a few seconds later, as any real
  // one is.
  fs::last_write_time(published / "catalog.json",
                      fs::last_write_time(published / "catalog.json") + std::chrono::seconds(5));

  // The edge keeps the catalog a second; within a few the next start of visitor A sees the new one.
  Visit second;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    second = Start(edge->Url(), cacheA);
    ASSERT_TRUE(second.ready) << second.error;
    if (second.hotspotRecord != oldRecord) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(second.hotspotRecord, oldRecord) << "the new catalog never reached the visitor";

  // The slow visitor still completes against the old catalog: the old files are still published.
  auto download = slow.DownloadDependenciesAsync("m0");
  Pump(slow, download);
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  EXPECT_EQ(HotspotRecord(*slow.GetCatalog()), oldRecord);

  // Each reads the record of its own catalog, from its cache: the old text for the slow visitor, the new
  // one for A.
  EXPECT_THAT(HotspotText(slow), HasSubstr("Through ball"));
  settings.cacheDirectory = cacheA;
  AssetClient again2(settings);
  ASSERT_TRUE(again2.OpenCatalog().ok());
  EXPECT_THAT(HotspotText(again2), HasSubstr("Through pass"));
}

// The publisher's own files, its record and the temporary files of a publish under way, are not served.
TEST_F(Delivery, ThePublishersOwnFilesAreNotServed) {
  fs::create_directories(published / ".pitchwalk-part-1");
  std::ofstream(published / ".pitchwalk-part-1" / "1") << "half a file";
  for (const char* path : {"/.pitchwalk-publish.json", "/.pitchwalk-part-1/1"})
    EXPECT_EQ(HeadOfGet(origin->Port(), path).rfind("HTTP/1.1 403", 0), 0u) << path;
  EXPECT_EQ(HeadOfGet(origin->Port(), "/catalog.json").rfind("HTTP/1.1 200", 0), 0u);
}

// The program itself, started three times on m0 with one cache: online through the edge; with every server
// stopped (the match runs from the cache and one [app] line says so); and with one file taken out of the
// cache (the match cannot start, and the message names the file).
TEST_F(Delivery, WithEveryServerStoppedTheProgramRunsTheMatchFromTheCache) {
  const fs::path home = dir.Path() / "xdg";
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", home.c_str(), 1), 0);
  auto start = [&] {
    app::RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.content = edge->Url();
    o.seconds = 3;
    return testing::RunAndLog(o);
  };
  const std::string offlineLine =
      "[app] content: the server cannot be reached (catalog.json: download from " + edge->Url() +
      "/catalog.json failed: ";
  testing::RunLog online = start();
  EXPECT_EQ(online.Count("cannot start"), 0) << online.All();
  EXPECT_EQ(online.Count("[app] content:"), 0) << online.All();
  // Ready for the walk: the path downloaded and every hotspot loaded.
  const std::string ready[] = {"[info] LoadArrowsNew download status Succeeded",
                               "[info] HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(4)"};
  for (const auto& line : ready) EXPECT_EQ(online.Count(line), 1) << online.All();

  origin->Stop();
  edge->Stop();
  testing::RunLog offline = start();
  EXPECT_EQ(offline.Count(offlineLine), 1) << offline.All();
  EXPECT_EQ(offline.Count("cannot start"), 0) << offline.All();
  for (const auto& line : ready) EXPECT_EQ(offline.Count(line), 1) << offline.All();

  // One file of the match gone from the cache.
  std::string removed;
  for (const auto& f : ListFiles(home))
    if (f.find("/m0/hotspot-2.") != std::string::npos && f.ends_with(".ogg")) removed = f;
  ASSERT_FALSE(removed.empty());
  fs::remove(home / removed);
  const std::string name = "m0/" + fs::path(removed).filename().string();
  testing::RunLog partly = start();
  EXPECT_EQ(partly.Count(offlineLine), 1) << partly.All();
  EXPECT_GE(partly.Find("[error] the match m0 cannot start: its hotspots (keys [hotspot, m0]) did not load: "
                        "asset \"m0/hotspot/2\": dependency " +
                        name + ": not in the cache, and the content server cannot be reached"),
            0)
      << partly.All();
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace pw::test
