// The asset client against remote roots on loopback: nginx from Debian serving a copy of a small content
// root (plainly, and over TLS with HTTP/2), a fault-injecting server of our own for what nginx cannot stage
// (errors, drops, stalls, wrong bytes), and a bare one that cuts a file mid-body to stage resumed downloads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/assets/AssetClient.h"
#include "tests/platform/assets/TestContent.h"
#include "tests/platform/assets/TestServers.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The content every remote test serves: match m0 with three notes, two of them on pictures large enough to
// arrive in several pieces.
void WriteMatch(ContentBuilder& content) {
  content.File("m0/pic-a.bin", Bytes(300'000, 'a'))
      .File("m0/pic-b.bin", Bytes(200'000, 'b'))
      .Note("m0/note/1", {"note", "m0"}, "one", "m0/pic-a.bin")
      .Note("m0/note/2", {"note", "m0"}, "two", "m0/pic-b.bin")
      .Note("m0/note/3", {"note", "m0"}, "three")
      .Write();
}

class RemoteAssets : public ::testing::Test {
 protected:
  // totalTimeout bounds one file's transfer: the stalled server is given up after it.
  std::unique_ptr<AssetClient> Open(const std::string& url, const fs::path& cache,
                                    std::chrono::milliseconds totalTimeout = std::chrono::seconds(15)) {
    AssetSettings settings;
    settings.root = url;
    settings.cacheDirectory = cache;
    settings.connectTimeout = std::chrono::seconds(5);
    settings.totalTimeout = totalTimeout;
    auto client = std::make_unique<AssetClient>(settings);
    RegisterNote(*client);
    auto opened = client->OpenCatalog();
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    return client;
  }

  // Paths of the cache that end in path (the cache keeps one folder per root).
  static std::vector<std::string> CachedAs(const fs::path& cache, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& f : ListFiles(cache))
      if (f.ends_with(path)) out.push_back(f);
    return out;
  }
  // Opens url while its server is gone or failing: the last good catalog (of assets assets) opens with the
  // reason, the match downloads and loads from the cache; then, with missing taken out of the cache, the
  // download fails naming it.
  void ExpectRunsFromTheCache(const std::string& url, const fs::path& cache, size_t assets,
                              const std::string& missing) {
    {
      auto client = Open(url, cache);
      ASSERT_TRUE(client->IsOpen());
      EXPECT_THAT(client->OfflineReason(),
                  HasSubstr("catalog.json: download from " + url + "/catalog.json failed: "));
      EXPECT_EQ(client->GetCatalog()->Assets().size(), assets);
      auto download = client->DownloadDependenciesAsync("m0");
      Pump(*client, download);
      EXPECT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
      auto list = client->LoadAssetsAsync<Note>({"note", "m0"}, {});
      Pump(*client, list.Operation());
      EXPECT_EQ(list.Status(), AsyncOperationStatus::Succeeded) << list.ExceptionText();
      EXPECT_EQ(list.Result().size(), assets);
    }
    ASSERT_EQ(CachedAs(cache, missing).size(), 1u);
    fs::remove(cache / CachedAs(cache, missing)[0]);
    auto client = Open(url, cache);
    auto download = client->DownloadDependenciesAsync("m0");
    Pump(*client, download);
    EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(download.ExceptionText(),
                HasSubstr("download of \"m0\": " + missing +
                          ": not in the cache, and the content server cannot be reached"));
  }

  static std::vector<std::string> PartialFiles(const fs::path& cache) {
    std::vector<std::string> out;
    for (const auto& f : ListFiles(cache))
      if (f.find(".part-") != std::string::npos) out.push_back(f);
    return out;
  }

  TempDir dir;
};

TEST_F(RemoteAssets, NginxServesTheMatchIntoTheCache) {
  Nginx nginx(dir.Path() / "nginx");
  ContentBuilder content(nginx.WebRoot());
  WriteMatch(content);
  fs::path cache = dir.Path() / "cache";
  auto client = Open(nginx.Url(), cache);
  ASSERT_TRUE(client->IsOpen()) << nginx.StartupLog();

  auto download = client->DownloadDependenciesAsync("m0");
  int ends = 0;
  download.AddCompleted([&](const AssetOperation&) { ++ends; });
  std::vector<float> seen{download.Progress()};
  Pump(*client, download, [&] { seen.push_back(download.Progress()); });
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded)
      << download.ExceptionText() << nginx.StartupLog();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.front(), 0.0f);
  EXPECT_EQ(seen.back(), 1.0f);
  ASSERT_EQ(CachedAs(cache, "m0/pic-a.bin").size(), 1u);
  EXPECT_EQ(ReadText(cache / CachedAs(cache, "m0/pic-a.bin")[0]), Bytes(300'000, 'a'));
  EXPECT_EQ(CachedAs(cache, "notes/2.json").size(), 1u);
  EXPECT_TRUE(PartialFiles(cache).empty());

  // Loads read the cache; a cached file that no longer matches its digest is fetched again.
  std::ofstream(cache / CachedAs(cache, "m0/pic-b.bin")[0], std::ios::trunc) << "spoiled";
  std::vector<std::string> arrived;
  auto list =
      client->LoadAssetsAsync<Note>({"note", "m0"}, [&](const Note& n) { arrived.push_back(n.text); });
  Pump(*client, list.Operation());
  ASSERT_EQ(list.Status(), AsyncOperationStatus::Succeeded) << list.ExceptionText();
  EXPECT_EQ(arrived, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(list.Result()[1]->picture->bytes, Bytes(200'000, 'b'));
  EXPECT_EQ(ReadText(cache / CachedAs(cache, "m0/pic-b.bin")[0]), Bytes(200'000, 'b'));

  // A file the server no longer has: the load fails naming the asset, the file and the answer; once the file
  // is back, a new load succeeds. (Released first: a record still held is shared, not loaded again.)
  ASSERT_TRUE(client->Release(list));
  fs::rename(nginx.WebRoot() / "m0/pic-a.bin", dir.Path() / "pic-a.bin");
  fs::remove(cache / CachedAs(cache, "m0/pic-a.bin")[0]);
  auto missing = client->LoadAssetAsync<Note>("m0/note/1");
  Pump(*client, missing.Operation());
  EXPECT_EQ(missing.Status(), AsyncOperationStatus::Failed);
  EXPECT_THAT(missing.ExceptionText(),
              HasSubstr("asset \"m0/note/1\": dependency m0/pic-a.bin: download from " + nginx.Url() +
                        "/m0/pic-a.bin failed: the server answered HTTP 404"));
  EXPECT_TRUE(CachedAs(cache, "m0/pic-a.bin").empty());
  EXPECT_TRUE(PartialFiles(cache).empty());
  fs::rename(dir.Path() / "pic-a.bin", nginx.WebRoot() / "m0/pic-a.bin");
  auto retried = client->LoadAssetAsync<Note>("m0/note/1");
  Pump(*client, retried.Operation());
  EXPECT_EQ(retried.Status(), AsyncOperationStatus::Succeeded) << retried.ExceptionText();
  EXPECT_TRUE(nginx.Alive());
}

// Every request names the program and its version, the catalog's and the files' alike.
TEST_F(RemoteAssets, EveryRequestCarriesTheProgramsUserAgent) {
  Nginx nginx(dir.Path() / "nginx");
  ContentBuilder content(nginx.WebRoot());
  WriteMatch(content);
  auto client = Open(nginx.Url(), dir.Path() / "cache");
  ASSERT_TRUE(client->IsOpen()) << nginx.StartupLog();
  auto download = client->DownloadDependenciesAsync("m0");
  Pump(*client, download);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  ASSERT_TRUE(AwaitLogged(nginx.Port(), nginx.AccessLog()));
  std::istringstream log(ReadText(nginx.AccessLog()));
  int requests = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("/.logged-") != std::string::npos) continue;  // the test's own probe
    ++requests;
    EXPECT_TRUE(line.ends_with("\"pitchwalk/" PW_VERSION "\"")) << line;
  }
  EXPECT_GE(requests, 3);  // the catalog and the two pictures
}

// Serves a content root from memory, with one fault at a time on one path.
class FaultServer {
 public:
  enum class Fault { None, NotFound, ServerError, DropMidBody, WrongBytes, TooLong, Stall };

  explicit FaultServer(const fs::path& root) {
    for (const auto& f : ListFiles(root)) _files["/" + f] = ReadText(root / f);
    _server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    _port = _server.bind_to_any_port("127.0.0.1");  // listening from here on
    _thread = std::thread([this] { _server.listen_after_bind(); });
  }

  ~FaultServer() {
    {
      std::lock_guard lock(_mutex);
      _released = true;
    }
    _release.notify_all();
    _together.notify_all();
    _server.stop();
    _thread.join();
  }

  void SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(_mutex);
    _faultPath = "/" + path;
    _fault = fault;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  // Serves the bytes of one path at another too.
  void Copy(const std::string& from, const std::string& to) {
    std::lock_guard lock(_mutex);
    _files["/" + to] = _files["/" + from];
  }
  // Answers path with a 302 to location.
  void Redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(_mutex);
    _redirects["/" + path] = location;
  }
  // The paths asked for so far, in order.
  std::vector<std::string> Requests() {
    std::lock_guard lock(_mutex);
    return _requests;
  }
  // How many requests asked for path.
  size_t RequestsFor(const std::string& path) {
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(std::count(_requests.begin(), _requests.end(), "/" + path));
  }
  // From now on every file's body is held until `count` bodies are being sent at once (at most five seconds),
  // so that requests made in parallel are seen together; the headers go at once.
  void HoldUntilConcurrent(int count) {
    std::lock_guard lock(_mutex);
    _holdUntil = count;
  }
  // The most bodies that were being sent at once.
  int MostAtOnce() {
    std::lock_guard lock(_mutex);
    return _mostAtOnce;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    Fault fault = Fault::None;
    {
      std::lock_guard lock(_mutex);
      _requests.push_back(req.path);
      if (req.path == _faultPath) fault = _fault;
      if (auto r = _redirects.find(req.path); r != _redirects.end()) {
        res.status = 302;
        res.set_header("Location", r->second);
        res.set_content("moved", "text/plain");
        return;
      }
    }
    auto it = _files.find(req.path);
    if (it == _files.end() || fault == Fault::NotFound) {
      res.status = 404;
      return;
    }
    auto body = std::make_shared<std::string>(it->second);
    switch (fault) {
      case Fault::ServerError:
        res.status = 500;
        res.set_content("internal error", "text/plain");
        return;
      case Fault::WrongBytes: (*body)[body->size() / 2] ^= 0x5a; break;
      case Fault::TooLong: body->append(4096, 'x'); break;
      case Fault::DropMidBody:
      case Fault::Stall:
        // Headers promise the whole file; half of it arrives, then the connection drops or goes silent.
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [this, body, fault](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset == 0) {
                                     sink.write(body->data(), body->size() / 2);
                                     return true;
                                   }
                                   if (fault == Fault::Stall) {
                                     std::unique_lock lock(_mutex);
                                     _release.wait_for(lock, std::chrono::seconds(30),
                                                       [this] { return _released; });
                                   }
                                   return false;
                                 });
        return;
      default: break;
    }
    bool hold = false;
    {
      std::lock_guard lock(_mutex);
      hold = _holdUntil > 0 && req.path != "/catalog.json";
    }
    if (!hold) {
      res.set_content(*body, "application/octet-stream");
      return;
    }
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                               std::unique_lock lock(_mutex);
                               ++_atOnce;
                               _mostAtOnce = std::max(_mostAtOnce, _atOnce);
                               _together.notify_all();
                               _together.wait_for(lock, std::chrono::seconds(5),
                                                  [this] { return _atOnce >= _holdUntil || _released; });
                               lock.unlock();
                               sink.write(body->data() + offset, body->size() - offset);
                               lock.lock();
                               --_atOnce;
                               return true;
                             });
  }

  std::map<std::string, std::string> _files;
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _release;
  bool _released = false;
  std::string _faultPath;
  Fault _fault = Fault::None;
  std::map<std::string, std::string> _redirects;
  std::vector<std::string> _requests;
  std::condition_variable _together;
  int _atOnce = 0;
  int _mostAtOnce = 0;
  int _holdUntil = 0;
};

TEST_F(RemoteAssets, EveryFaultEndsFailedLeavesNoPartialFileAndARetrySucceeds) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());

  struct Case {
    FaultServer::Fault fault;
    std::string reason;
  };
  using F = FaultServer::Fault;
  const std::vector<Case> cases = {
      {F::NotFound, "the server answered HTTP 404"},
      {F::ServerError, "the server answered HTTP 500"},
      {F::DropMidBody, "the connection closed after 150000 bytes"},
      {F::WrongBytes, "the downloaded bytes have SHA-256 "},
      {F::TooLong, "the server sent more than the 300000 bytes expected"},
      {F::Stall, "timed out after 150000 bytes"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    fs::path cache = dir.Path() / ("cache-" + std::to_string(index++));
    auto client = Open(server.Url(), cache, std::chrono::milliseconds(1500));
    server.SetFault("m0/pic-a.bin", c.fault);

    auto download = client->DownloadDependenciesAsync("m0");
    int ends = 0;
    download.AddCompleted([&](const AssetOperation&) { ++ends; });
    std::vector<float> seen{download.Progress()};
    Pump(*client, download, [&] { seen.push_back(download.Progress()); });

    EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(download.ExceptionText(), HasSubstr("download of \"m0\": m0/pic-a.bin: download from " +
                                                    server.Url() + "/m0/pic-a.bin failed: " + c.reason));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(download.Progress(), 1.0f);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(CachedAs(cache, "m0/pic-a.bin").empty()) << "a broken download never looks whole";
    EXPECT_TRUE(PartialFiles(cache).empty());
    EXPECT_EQ(CachedAs(cache, "m0/pic-b.bin").size(), 1u) << "the other files arrived";

    server.SetFault("m0/pic-a.bin", F::None);
    auto retry = client->DownloadDependenciesAsync("m0");
    Pump(*client, retry);
    EXPECT_EQ(retry.Status(), AsyncOperationStatus::Succeeded) << retry.ExceptionText();
    ASSERT_EQ(CachedAs(cache, "m0/pic-a.bin").size(), 1u);
    EXPECT_EQ(ReadText(cache / CachedAs(cache, "m0/pic-a.bin")[0]), Bytes(300'000, 'a'));
  }
}

// One picture under twelve records and the match's download, all asked for in one frame: the picture
// travels once. When its transfer fails, every record of the operations that began before shares that one
// failure; a later operation tries again.
TEST_F(RemoteAssets, AFileManyRecordsShareIsTransferredOnceAndItsFailureShared) {
  ContentBuilder content(dir.Path() / "root");
  content.File("m0/players.bin", Bytes(200'000, 'p'));
  for (int i = 1; i <= 12; ++i)
    content.Note("m0/note/" + std::to_string(i), {"note", "m0"}, "player " + std::to_string(i),
                 "m0/players.bin");
  content.Write();
  FaultServer server(content.Root());

  {
    auto client = Open(server.Url(), dir.Path() / "cache-shared");
    auto download = client->DownloadDependenciesAsync("m0");
    auto list = client->LoadAssetsAsync<Note>({"note", "m0"}, {});
    Pump(*client, download);
    Pump(*client, list.Operation());
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
    ASSERT_EQ(list.Status(), AsyncOperationStatus::Succeeded) << list.ExceptionText();
    EXPECT_EQ(list.Result().size(), 12u);
    EXPECT_EQ(server.RequestsFor("m0/players.bin"), 1u);
  }

  server.SetFault("m0/players.bin", FaultServer::Fault::Stall);
  auto client = Open(server.Url(), dir.Path() / "cache-stalled", std::chrono::milliseconds(1500));
  auto download = client->DownloadDependenciesAsync("m0");
  auto list = client->LoadAssetsAsync<Note>({"note", "m0"}, {});
  Pump(*client, download);
  Pump(*client, list.Operation());
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
  ASSERT_EQ(list.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(list.Result().empty());
  const std::string reason =
      "m0/players.bin: download from " + server.Url() + "/m0/players.bin failed: timed out";
  EXPECT_THAT(list.ExceptionText(), HasSubstr("asset \"m0/note/12\": dependency " + reason));
  EXPECT_EQ(server.RequestsFor("m0/players.bin"), 2u) << "one transfer in the stalled run, one in the first";

  server.SetFault("m0/players.bin", FaultServer::Fault::None);
  auto retry = client->LoadAssetsAsync<Note>({"note", "m0"}, {});
  Pump(*client, retry.Operation());
  EXPECT_EQ(retry.Status(), AsyncOperationStatus::Succeeded) << retry.ExceptionText();
  EXPECT_EQ(server.RequestsFor("m0/players.bin"), 3u);
}

// A server that stalls holds an operation no longer than its download deadline (a setting), whatever a single
// file may take: the operation fails naming the deadline, and the loads of the same match with it.
TEST_F(RemoteAssets, AStalledServerEndsTheOperationAtItsDeadline) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  server.SetFault("m0/pic-a.bin", FaultServer::Fault::Stall);  // half the file, then silence for 30 s
  AssetSettings settings;
  settings.root = server.Url();
  settings.cacheDirectory = dir.Path() / "cache";
  settings.totalTimeout = std::chrono::seconds(60);
  settings.lowSpeedTime = std::chrono::seconds(60);
  settings.downloadDeadline = std::chrono::milliseconds(1500);
  AssetClient client(settings);
  RegisterNote(client);
  ASSERT_TRUE(client.OpenCatalog().ok());

  auto download = client.DownloadDependenciesAsync("m0");
  auto note = client.LoadAssetAsync<Note>("m0/note/1");
  Pump(client, download);
  Pump(client, note.Operation());
  ASSERT_TRUE(download.IsDone());
  ASSERT_TRUE(note.IsDone());
  const std::string failed =
      "m0/pic-a.bin: download from " + server.Url() +
      "/m0/pic-a.bin failed: the content did not arrive within the download deadline of 1500 ms";
  EXPECT_THAT(download.ExceptionText(),
              HasSubstr("download of \"m0\": " + failed + " (150000 bytes had come)"));
  EXPECT_THAT(note.ExceptionText(), HasSubstr("asset \"m0/note/1\": dependency " + failed));
  EXPECT_EQ(server.RequestsFor("m0/pic-a.bin"), 1u);
  EXPECT_TRUE(PartialFiles(dir.Path() / "cache").empty());
}

// The files one record needs are fetched side by side, not one after another: the server sees the record's
// file and its picture asked for at once.
TEST_F(RemoteAssets, TheFilesOfARecordAreFetchedInParallel) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  auto client = Open(server.Url(), dir.Path() / "cache");
  server.HoldUntilConcurrent(2);
  auto note = client->LoadAssetAsync<Note>("m0/note/1");
  Pump(*client, note.Operation());
  ASSERT_EQ(note.Status(), AsyncOperationStatus::Succeeded) << note.ExceptionText();
  EXPECT_EQ(server.MostAtOnce(), 2);
}

TEST_F(RemoteAssets, ACatalogThatCannotBeFetchedFailsTheOpen) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  server.SetFault("catalog.json", FaultServer::Fault::ServerError);
  AssetSettings settings;
  settings.root = server.Url() + "/";
  settings.cacheDirectory = dir.Path() / "cache";
  AssetClient client(settings);
  auto opened = client.OpenCatalog();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "catalog.json: download from " + server.Url() +
                                "/catalog.json failed: the server answered HTTP 500");
  server.SetFault("catalog.json", FaultServer::Fault::None);
  EXPECT_TRUE(client.OpenCatalog().ok());
}

TEST_F(RemoteAssets, RedirectsStayOnTheRootsOriginUnlessAnotherIsAllowed) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer home(content.Root());
  FaultServer elsewhere(content.Root());  // another port: another origin
  home.Copy("catalog.json", "moved/catalog.json");

  struct Case {
    const char* name;
    std::string target;  // where catalog.json is sent
    bool allowOthers;
    bool opens;
    std::string notice;  // what onNotice hears, if anything
  };
  const std::vector<Case> cases = {
      {"same origin", home.Url() + "/moved/catalog.json", false, true, ""},
      {"another origin, refused", elsewhere.Url() + "/catalog.json", false, false, ""},
      {"another origin, allowed", elsewhere.Url() + "/catalog.json", true, true,
       "the content server redirected " + home.Url() + "/catalog.json to another origin: " + elsewhere.Url() +
           "/catalog.json"},
      {"another host name of the same machine",
       "http://localhost:" + home.Url().substr(home.Url().rfind(':') + 1) + "/catalog.json", false, false,
       ""},
      {"another scheme, even with other origins allowed",
       "https://127.0.0.1:" + home.Url().substr(home.Url().rfind(':') + 1) + "/catalog.json", true, false,
       ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.Redirect("catalog.json", c.target);
    AssetSettings settings;
    settings.root = home.Url();
    settings.cacheDirectory = dir.Path() / ("cache-redirect-" + std::to_string(index++));
    settings.allowOtherOriginRedirects = c.allowOthers;
    std::vector<std::string> notices;
    settings.onNotice = [&](const std::string& text) { notices.push_back(text); };
    AssetClient client(settings);
    auto opened = client.OpenCatalog();
    EXPECT_EQ(opened.ok(), c.opens) << (opened.ok() ? "" : opened.error());
    if (!c.opens && c.allowOthers) {
      EXPECT_THAT(opened.error(),
                  HasSubstr("failed: the server redirected to another scheme (https://127.0.0.1:"));
    } else if (!c.opens) {
      EXPECT_THAT(opened.error(), HasSubstr("failed: the server redirected to another origin"));
      EXPECT_THAT(opened.error(), HasSubstr("allowOtherOriginRedirects"));
    }
    if (c.notice.empty())
      EXPECT_TRUE(notices.empty());
    else
      EXPECT_EQ(notices, std::vector<std::string>{c.notice});
  }
  // The refused redirects never reached the other server.
  EXPECT_EQ(elsewhere.Requests().size(), 1u);
}

TEST_F(RemoteAssets, DeclaredSizesAreCheckedBeforeAnyTransfer) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  struct Case {
    const char* name;
    uint64_t maxFileBytes;
    uint64_t maxKeyBytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"one file too large", 250'000, 1ull << 30,
       "m0/pic-a.bin: the catalog declares 300000 bytes, more than the single-file limit (250000 bytes)"},
      {"one key's files too large", 1ull << 30, 400'000, "bytes for the key, more than the per-key limit"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssetSettings settings;
    settings.root = server.Url();
    settings.cacheDirectory = dir.Path() / ("cache-size-" + std::to_string(index++));
    settings.maxFileBytes = c.maxFileBytes;
    settings.maxKeyBytes = c.maxKeyBytes;
    AssetClient client(settings);
    ASSERT_TRUE(client.OpenCatalog().ok());
    const size_t before = server.Requests().size();
    auto download = client.DownloadDependenciesAsync("m0");
    Pump(client, download);
    EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(download.ExceptionText(), HasSubstr(c.reason));
    EXPECT_EQ(server.Requests().size(), before) << "nothing is fetched";
  }
}

// The cache folder must be the user's own and private; a planted one is refused before anything is written.
TEST_F(RemoteAssets, APlantedCacheFolderIsRefused) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  fs::path victim = dir.Path() / "victim";
  fs::create_directories(victim);

  struct Case {
    const char* name;
    std::function<fs::path()> plant;  // makes the cache folder; gives it
    std::string refusal;              // empty: opens
  };
  const std::vector<Case> cases = {
      {"a symbolic link to another folder",
       [&] {
         fs::path p = dir.Path() / "planted-link";
         fs::create_directory_symlink(victim, p);
         return p;
       },
       "is a symbolic link; the cache must be a folder of its own"},
      {"a file",
       [&] {
         fs::path p = dir.Path() / "planted-file";
         std::ofstream(p) << "x";
         return p;
       },
       "is not a folder"},
      {"a folder of another user",
       [&] {
         fs::path p = dir.Path() / "planted-foreign";
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
         if (::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown failed";
         return p;
       },
       "belongs to another user (uid 65534); the cache must be private"},
      {"a folder of ours that others may enter",
       [&] {
         fs::path p = dir.Path() / "open-own";
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
         return p;
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a folder of another user" && ::geteuid() != 0) continue;  // needs chown
    fs::path cache = c.plant();
    AssetSettings settings;
    settings.root = server.Url();
    settings.cacheDirectory = cache;
    AssetClient client(settings);
    auto opened = client.OpenCatalog();
    if (c.refusal.empty()) {
      ASSERT_TRUE(opened.ok()) << opened.error();
      EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all) << "made private";
    } else {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error(), "the cache folder " + cache.string() + " " + c.refusal);
    }
  }
  EXPECT_TRUE(fs::is_empty(victim)) << "nothing was written through the planted link";
}

TEST_F(RemoteAssets, TemporaryFilesOfEndedRunsAreCleanedWhenTheCacheOpens) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  fs::path cache = dir.Path() / "cache";
  auto client = Open(server.Url(), cache);
  auto download = client->DownloadDependenciesAsync("m0");
  Pump(*client, download);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  client.reset();

  // A process that has ended: its id is free.
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  fs::path folder = fs::path(CachedAs(cache, "m0/pic-a.bin")[0]).parent_path();
  const std::string dead = "pic-a.bin.part-" + std::to_string(ended) + "-3";
  const std::string alive = "pic-a.bin.part-1-0";  // init: still running
  const std::string other = "notes.part-x";        // not one of ours
  for (const auto& name : {dead, alive, other}) std::ofstream(cache / folder / name) << "partial";
  // A catalog being kept when the run was killed lies beside the root's folder.
  const std::string rootFolder = fs::path(CachedAs(cache, "m0/pic-a.bin")[0]).begin()->string();
  const fs::path deadCatalog = cache / (rootFolder + ".catalog.json.part-" + std::to_string(ended) + "-0");
  std::ofstream(deadCatalog) << "partial";

  client = Open(server.Url(), cache);
  EXPECT_FALSE(fs::exists(deadCatalog));
  EXPECT_FALSE(fs::exists(cache / folder / dead));
  EXPECT_TRUE(fs::exists(cache / folder / alive));
  EXPECT_TRUE(fs::exists(cache / folder / other));
}

// The last good catalog is kept with its validators: an unchanged catalog is revalidated (a 304, the cached
// copy used), a changed one is taken, and without the server the cached match still opens and loads.
TEST_F(RemoteAssets, TheCatalogIsRevalidatedAndAStartWithoutTheServerRunsFromTheCache) {
  auto nginx = std::make_unique<Nginx>(dir.Path() / "nginx");
  ContentBuilder content(nginx->WebRoot());
  WriteMatch(content);
  fs::path cache = dir.Path() / "cache";
  {
    auto client = Open(nginx->Url(), cache);
    ASSERT_TRUE(client->IsOpen()) << nginx->StartupLog();
    EXPECT_EQ(client->OfflineReason(), "");
    auto download = client->DownloadDependenciesAsync("m0");
    Pump(*client, download);
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  }
  // Unchanged: revalidated, answered 304.
  {
    auto client = Open(nginx->Url(), cache);
    ASSERT_TRUE(client->IsOpen());
    EXPECT_EQ(client->GetCatalog()->Assets().size(), 3u);
  }
  ASSERT_TRUE(AwaitLogged(nginx->Port(), nginx->AccessLog()));
  std::string log = ReadText(nginx->AccessLog());
  EXPECT_THAT(log, HasSubstr("\"GET /catalog.json HTTP/1.1\" 304 0"));

  // Changed at the server (a fourth note): the next start takes the new catalog.
  {
    ContentBuilder changed(nginx->WebRoot());
    WriteMatch(changed);
    changed.Note("m0/note/4", {"note", "m0"}, "four").Write();
    // nginx's validators are the time and size; make the time differ even within one second.
    fs::last_write_time(nginx->WebRoot() / "catalog.json",
                        fs::last_write_time(nginx->WebRoot() / "catalog.json") + std::chrono::seconds(5));
    auto client = Open(nginx->Url(), cache);
    ASSERT_TRUE(client->IsOpen());
    EXPECT_EQ(client->GetCatalog()->Assets().size(), 4u);
    auto download = client->DownloadDependenciesAsync("m0");
    Pump(*client, download);
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  }

  // No server at all: the last good catalog (the one with four notes) opens, and the match loads from the
  // cache; a file missing from the cache is named.
  const std::string url = nginx->Url();
  nginx.reset();
  ExpectRunsFromTheCache(url, cache, 4, "m0/pic-b.bin");
}

TEST_F(RemoteAssets, AServerErrorOnTheCatalogRunsFromTheCacheAndANotFoundDoesNot) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  FaultServer server(content.Root());
  fs::path cache = dir.Path() / "cache";
  {
    auto client = Open(server.Url(), cache);
    auto download = client->DownloadDependenciesAsync("m0");
    Pump(*client, download);
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  }
  // A 404 is an answer about the content, not an outage: the start fails as before.
  server.SetFault("catalog.json", FaultServer::Fault::NotFound);
  {
    AssetSettings settings;
    settings.root = server.Url();
    settings.cacheDirectory = cache;
    AssetClient client(settings);
    auto opened = client.OpenCatalog();
    ASSERT_FALSE(opened.ok());
    EXPECT_THAT(opened.error(), HasSubstr("the server answered HTTP 404"));
  }
  server.SetFault("catalog.json", FaultServer::Fault::ServerError);
  const size_t before = server.Requests().size();
  ExpectRunsFromTheCache(server.Url(), cache, 3, "m0/pic-a.bin");
  // Nothing of the match was asked for while the catalog's server failed.
  auto requests = server.Requests();
  for (size_t i = before; i < requests.size(); ++i) EXPECT_EQ(requests[i], "/catalog.json");
}

// A fault server that speaks just enough HTTP/1.1 for the resume cases: each connection gets one answer and
// is closed. A path marked to be cut sends half its body the first time, then, to a Range request, either
// the rest (206) or, when it ignores Range, the whole file again (200).
class RangeServer {
 public:
  explicit RangeServer(const fs::path& root) {
    for (const auto& f : ListFiles(root)) _files["/" + f] = ReadText(root / f);
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(_listen, 16) != 0 ||
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("the range server cannot listen");
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { Loop(); });
  }
  ~RangeServer() {
    _stop = true;
    ::shutdown(_listen, SHUT_RDWR);
    _thread.join();
    ::close(_listen);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  // spoilRest: the rest sent to the Range request is not the file's (one byte changed).
  void Cut(const std::string& path, bool honoursRange, bool spoilRest = false) {
    std::lock_guard lock(_mutex);
    _cut = "/" + path;
    _honoursRange = honoursRange;
    _spoilRest = spoilRest;
    _cutDone = false;
    _requests.clear();
  }
  // "GET /m0/pic-a.bin" or "GET /m0/pic-a.bin Range: bytes=150000-", in order.
  std::vector<std::string> Requests() {
    std::lock_guard lock(_mutex);
    return _requests;
  }

 private:
  void Loop() {
    while (!_stop) {
      int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (_stop) return;
        continue;
      }
      Answer(fd);
      ::close(fd);
    }
  }

  static void Send(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void Answer(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    std::string path = head.substr(4, head.find(' ', 4) - 4);
    std::string range;
    if (size_t at = head.find("\r\nRange: bytes="); at != std::string::npos)
      range = head.substr(at + 15, head.find("\r\n", at + 2) - at - 15);
    bool cutNow = false;
    bool honours = false;
    bool spoil = false;
    {
      std::lock_guard lock(_mutex);
      _requests.push_back("GET " + path + (range.empty() ? "" : " Range: bytes=" + range));
      if (path == _cut) {
        cutNow = !_cutDone;
        _cutDone = true;
        honours = _honoursRange;
        spoil = _spoilRest;
      }
    }
    auto it = _files.find(path);
    if (it == _files.end()) {
      Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const std::string& body = it->second;
    if (cutNow) {
      Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2));
      return;
    }
    if (!range.empty() && honours) {
      size_t from = std::stoul(range);
      std::string rest = body.substr(from);
      if (spoil) rest[rest.size() / 2] ^= 0x5a;
      Send(fd, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
                   "\r\nContent-Length: " + std::to_string(body.size() - from) +
                   "\r\nConnection: close\r\n\r\n" + rest);
      return;
    }
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
  }

  std::map<std::string, std::string> _files;
  int _listen = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  std::mutex _mutex;
  std::string _cut;
  bool _honoursRange = true;
  bool _spoilRest = false;
  bool _cutDone = false;
  std::vector<std::string> _requests;
};

TEST_F(RemoteAssets, ADownloadCutMidFileResumesWithRangeOrStartsOverAndEndsVerified) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  RangeServer server(content.Root());
  struct Case {
    const char* name;
    bool honoursRange;
    std::vector<std::string> requests;  // for the cut file
  };
  const std::vector<Case> cases = {
      {"a server that honours Range sends the rest",
       true,
       {"GET /m0/pic-a.bin", "GET /m0/pic-a.bin Range: bytes=150000-"}},
      {"a server that ignores Range sends the whole file again",
       false,
       {"GET /m0/pic-a.bin", "GET /m0/pic-a.bin Range: bytes=150000-"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path cache = dir.Path() / ("cache-range-" + std::to_string(index++));
    auto client = Open(server.Url(), cache);
    server.Cut("m0/pic-a.bin", c.honoursRange);
    auto download = client->DownloadDependenciesAsync("m0");
    std::vector<float> seen{download.Progress()};
    Pump(*client, download, [&] { seen.push_back(download.Progress()); });
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    std::vector<std::string> asked;
    for (const auto& r : server.Requests())
      if (r.find("/m0/pic-a.bin") != std::string::npos) asked.push_back(r);
    EXPECT_EQ(asked, c.requests);
    ASSERT_EQ(CachedAs(cache, "m0/pic-a.bin").size(), 1u);
    EXPECT_EQ(ReadText(cache / CachedAs(cache, "m0/pic-a.bin")[0]), Bytes(300'000, 'a'));
    EXPECT_TRUE(PartialFiles(cache).empty());
  }
}

// The rest a Range request brings is checked with the bytes kept before it: when the pieces do not add up
// to the file, the whole file is asked for once more, and only the verified whole lands.
TEST_F(RemoteAssets, AResumedDownloadWhoseRestIsWrongIsFetchedWholeAgain) {
  ContentBuilder content(dir.Path() / "root");
  WriteMatch(content);
  RangeServer server(content.Root());
  fs::path cache = dir.Path() / "cache";
  auto client = Open(server.Url(), cache);
  server.Cut("m0/pic-a.bin", true, true);
  auto download = client->DownloadDependenciesAsync("m0");
  Pump(*client, download);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();
  std::vector<std::string> asked;
  for (const auto& r : server.Requests())
    if (r.find("/m0/pic-a.bin") != std::string::npos) asked.push_back(r);
  EXPECT_EQ(asked, (std::vector<std::string>{"GET /m0/pic-a.bin", "GET /m0/pic-a.bin Range: bytes=150000-",
                                             "GET /m0/pic-a.bin"}));
  ASSERT_EQ(CachedAs(cache, "m0/pic-a.bin").size(), 1u);
  EXPECT_EQ(ReadText(cache / CachedAs(cache, "m0/pic-a.bin")[0]), Bytes(300'000, 'a'));
  EXPECT_TRUE(PartialFiles(cache).empty());
}

// Over TLS the client asks for HTTP/2, and the catalog and every file of the match travel on one
// connection, the files in parallel. The certificate is made for the test and given as the CA bundle.
TEST_F(RemoteAssets, OverTlsTheMatchTravelsOnOneHttp2Connection) {
  const fs::path tls = dir.Path() / "tls";
  fs::create_directories(tls);
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
      (tls / "key.pem").string() + " -out " + (tls / "cert.pem").string() + " > " +
      (tls / "openssl.log").string() + " 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << ReadText(tls / "openssl.log");
  NginxSite site;
  site.listen = " ssl http2";
  site.http = "  log_format h2 '$connection $server_protocol $uri $status';\n";
  site.server = "    root DIR/www;\n    access_log DIR/logs/h2.log h2;\n    ssl_certificate " +
                (tls / "cert.pem").string() + ";\n    ssl_certificate_key " + (tls / "key.pem").string() +
                ";\n";
  Nginx nginx(dir.Path() / "nginx", site);
  ContentBuilder content(nginx.WebRoot());
  WriteMatch(content);

  AssetSettings settings;
  settings.root = "https://127.0.0.1:" + std::to_string(nginx.Port());
  settings.cacheDirectory = dir.Path() / "cache";
  settings.caBundle = (tls / "cert.pem").string();
  AssetClient client(settings);
  auto opened = client.OpenCatalog();
  ASSERT_TRUE(opened.ok()) << opened.error() << nginx.StartupLog();
  auto download = client.DownloadDependenciesAsync("m0");
  Pump(client, download);
  ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.ExceptionText();

  std::istringstream log(AwaitLines(dir.Path() / "nginx/logs/h2.log", 1 + 5));
  std::set<std::string> connections;
  std::string connection, protocol, uri, status;
  int requests = 0;
  while (log >> connection >> protocol >> uri >> status) {
    ++requests;
    connections.insert(connection);
    EXPECT_EQ(protocol, "HTTP/2.0") << uri;
    EXPECT_EQ(status, "200") << uri;
  }
  EXPECT_EQ(requests, 1 + 5) << "the catalog, three notes and two pictures";
  EXPECT_EQ(connections.size(), 1u);
}

}  // namespace
}  // namespace pw::test
