// The browser's content source: every root is a URL (relative to the page, or another origin that allows it
// with CORS), fetched by the page's glue (FetchGlue.js: fetch() with the Cache API as the download cache) and
// never with a worker thread. The catalog is fetched ahead, asynchronously (FetchCatalogAhead), before the
// client opens it; when the server cannot be reached the glue hands over the last good catalog and the run
// says so (OfflineReason), as natively. Every file is fetched asynchronously, checked against the catalog's
// size and SHA-256 as it arrives, and kept in memory for the jobs that read it; a verified file is cached for
// later starts, and a cached copy that does not match is thrown away and fetched again.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/assets/Sha256.h"

// clang-format off
EM_JS(void, pw_catalog_read, (const char* root, double limit), {
  Module.pwContent.readCatalog(UTF8ToString(root), limit);
});
EM_JS(void, pw_catalog_keep, (), { Module.pwContent.keepCatalog(); });
EM_JS(void, pw_content_fetch, (int id, const char* url, const char* sha256, double size, double deadlineMs), {
  Module.pwContent.fetchFile(id, UTF8ToString(url), UTF8ToString(sha256), size, deadlineMs);
});
// clang-format on

namespace pw::assets_detail {
namespace {

// The glue's statuses beside HTTP's.
constexpr int kNoAnswer = 0;
constexpr int kBlocked = -1;
constexpr int kTooLarge = -2;
constexpr int kNotCached = -3;
constexpr int kTimedOut = -4;

// A catalog path as a URL path: every byte outside the unreserved set, but the slashes, percent-encoded.
std::string EncodePath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xFu];
    }
  }
  return out;
}

// Why a request failed, in the words the native HTTP source uses where it has them.
std::string StatusText(int status) {
  if (status == kNoAnswer) return "the request got no answer (the server cannot be reached)";
  if (status == kBlocked)
    return "the browser blocked the answer: the server does not allow this page's origin (it sends no "
           "Access-Control-Allow-Origin for it: CORS)";
  return "the server answered HTTP " + std::to_string(status);
}

std::string RootProblem(const std::string& root) {
  if (root.empty()) return "no content root is set";
  const auto scheme = root.find("://");
  if (scheme != std::string::npos && !root.starts_with("http://") && !root.starts_with("https://"))
    return "the content root " + root + " is neither a URL relative to the page nor an http(s) URL";
  return {};
}

// The catalog fetched ahead: what arrived, and who waits for it. One per page (one content root).
struct CatalogAhead {
  bool asked = false;
  bool arrived = false;
  std::string root;
  int status = kNoAnswer;
  std::string text;
  bool offline =
      false;  // the last good catalog, kept in the cache, came instead: the server cannot be reached
  int offlineStatus = 0;  // why
  std::vector<std::function<void()>> waiting;
};
CatalogAhead& Ahead() {
  static CatalogAhead ahead;
  return ahead;
}

class FetchSource;

// The files asked for and not yet arrived, by request id. A source that goes first leaves its requests
// behind, and their bytes are dropped when they come.
struct Pending {
  FetchSource* source;
  CatalogFile file;
};
std::map<int, Pending>& Requests() {
  static std::map<int, Pending> requests;
  return requests;
}

class FetchSource final : public FileSource {
 public:
  explicit FetchSource(const AssetSettings& settings) : _settings(settings), _base(settings.root) {
    if (!_base.empty() && _base.back() != '/') _base += '/';
  }
  ~FetchSource() override {
    for (auto& [id, pending] : Requests())
      if (pending.source == this) pending.source = nullptr;
  }
  FetchSource(const FetchSource&) = delete;
  FetchSource& operator=(const FetchSource&) = delete;

  Result<std::string> ReadCatalog() override {
    const CatalogAhead& ahead = Ahead();
    const std::string failed =
        "catalog.json: download from " + _base + std::string(kCatalogFileName) + " failed: ";
    if (!ahead.arrived || ahead.root != _settings.root)
      return Result<std::string>::Fail(std::string(kCatalogFileName) +
                                       ": was not fetched before it was read");
    if (ahead.status == kTooLarge)
      return Result<std::string>::Fail(failed + "it is more than " + _settings.catalogLimit.name + " (" +
                                       FormatByteSize(_settings.catalogLimit.bytes) + ")");
    if (ahead.status < 200 || ahead.status > 299)
      return Result<std::string>::Fail(failed + StatusText(ahead.status));
    _offline = ahead.offline ? failed + StatusText(ahead.offlineStatus) : std::string();
    return ahead.text;
  }

  void KeepCatalog() override { pw_catalog_keep(); }
  std::string OfflineReason() const override { return _offline; }

  Result<std::string> Read(const CatalogFile& file, ByteCounter& counter, const FetchTerms&) override {
    auto it = _files.find(file.path);
    if (it == _files.end() || !it->second.done)
      return Result<std::string>::Fail(file.path + ": was not fetched before it was read");
    if (!it->second.error.empty()) return Result<std::string>::Fail(file.path + ": " + it->second.error);
    counter.Complete();
    return it->second.bytes;
  }

  Result<void> Ensure(const CatalogFile& file, ByteCounter& counter, const FetchTerms& terms) override {
    auto read = Read(file, counter, terms);
    if (!read) return Result<void>::Fail(read.error());
    return {};
  }

  std::string Location(const std::string& path) const override { return _base + EncodePath(path); }

  bool FetchesAsynchronously() const override { return true; }
  bool Busy() const override { return _outstanding > 0; }

  void FetchThenRun(const std::vector<CatalogFile>& files, std::function<void()> job) override {
    auto waiting = std::make_shared<Waiting>();
    waiting->job = std::move(job);
    for (const CatalogFile& file : files) {
      Entry& entry = _files[file.path];
      if (entry.done) continue;
      entry.waiters.push_back(waiting);
      ++waiting->left;
      if (entry.started) continue;
      entry.started = true;
      if (file.size > _settings.maxFileBytes) {
        Finish(file.path, {},
               "the catalog declares " + std::to_string(file.size) +
                   " bytes, more than the single-file limit (" + FormatByteSize(_settings.maxFileBytes) +
                   ")");
        continue;
      }
      static int serial = 0;
      const int id = ++serial;
      Requests()[id] = Pending{this, file};
      pw_content_fetch(id, Location(file.path).c_str(), file.sha256.c_str(), static_cast<double>(file.size),
                       static_cast<double>(std::max<std::int64_t>(_settings.downloadDeadline.count(), 1)));
    }
    ++_outstanding;
    Release(waiting);
  }

  // A file's bytes (or why there are none) as they arrived: checked, then handed to the jobs that wait for
  // it. False when they do not match the catalog.
  bool Arrived(const CatalogFile& file, int status, std::string bytes, bool fromCache) {
    std::string error;
    const std::string failed = "download from " + Location(file.path) + " failed: ";
    if (status == kNotCached) {
      error = "not in the cache, and the content server cannot be reached";
    } else if (status == kTimedOut) {
      error = failed + DeadlineText(Terms());
    } else if (status != 200) {
      error = failed + StatusText(status);
    } else if (bytes.size() > file.size) {
      error = failed + "the server sent more than the " + std::to_string(file.size) + " bytes expected";
    } else {
      error = CheckBytes(file, bytes.size(), bytes.size() == file.size ? Sha256Hex(bytes) : file.sha256);
    }
    // A damaged cached copy is not an answer: the glue throws it away and fetches the file again.
    if (fromCache && !error.empty()) return false;
    if (!error.empty()) bytes.clear();
    const bool taken = error.empty();
    Finish(file.path, std::move(bytes), std::move(error));
    return taken;
  }

 private:
  struct Waiting {
    std::function<void()> job;
    int left = 1;  // one for FetchThenRun itself, so the job waits until every file has been asked for
  };
  struct Entry {
    bool started = false;
    bool done = false;
    std::string bytes;
    std::string error;
    std::vector<std::shared_ptr<Waiting>> waiters;
  };

  // A file that has not come by the download deadline is given up: the glue ends its request.
  FetchTerms Terms() const {
    FetchTerms terms;
    terms.deadlineLength = _settings.downloadDeadline;
    return terms;
  }

  void Finish(const std::string& path, std::string bytes, std::string error) {
    Entry& entry = _files[path];
    entry.done = true;
    entry.bytes = std::move(bytes);
    entry.error = std::move(error);
    std::vector<std::shared_ptr<Waiting>> waiters = std::move(entry.waiters);
    entry.waiters.clear();
    for (auto& waiting : waiters) Release(waiting);
  }

  void Release(const std::shared_ptr<Waiting>& waiting) {
    if (--waiting->left > 0) return;
    --_outstanding;
    std::function<void()> job = std::move(waiting->job);
    job();
  }

  AssetSettings _settings;
  std::string _base;
  std::string _offline;
  std::map<std::string, Entry> _files;
  int _outstanding = 0;
};

}  // namespace

std::filesystem::path DefaultCacheDirectory() {
  return {};
}

bool IsRemoteRoot(const std::string&) {
  return true;
}

void FetchCatalogAhead(const AssetSettings& settings, std::function<void()> done) {
  CatalogAhead& ahead = Ahead();
  if (ahead.asked && ahead.root == settings.root) {
    if (ahead.arrived)
      done();
    else
      ahead.waiting.push_back(std::move(done));
    return;
  }
  ahead = CatalogAhead{};
  ahead.asked = true;
  ahead.root = settings.root;
  ahead.waiting.push_back(std::move(done));
  if (!RootProblem(settings.root).empty()) {
    // Opening the source says what is wrong with the root.
    ahead.arrived = true;
    std::vector<std::function<void()>> waiting = std::move(ahead.waiting);
    for (auto& callback : waiting) callback();
    return;
  }
  pw_catalog_read(settings.root.c_str(), static_cast<double>(settings.catalogLimit.bytes));
}

Result<std::unique_ptr<FileSource>> MakeFileSource(const AssetSettings& settings, const std::atomic<bool>*) {
  using R = Result<std::unique_ptr<FileSource>>;
  if (std::string problem = RootProblem(settings.root); !problem.empty()) return R::Fail(problem);
  return std::unique_ptr<FileSource>(std::make_unique<FetchSource>(settings));
}

}  // namespace pw::assets_detail

// The glue's answers: the catalog fetched ahead, and one file of a request.
extern "C" {
EMSCRIPTEN_KEEPALIVE void pw_catalog_arrived(int status, char* bytes, int length, int offline,
                                             int offlineStatus) {
  using namespace pw::assets_detail;
  CatalogAhead& ahead = Ahead();
  ahead.arrived = true;
  ahead.status = status;
  ahead.text = bytes ? std::string(bytes, static_cast<std::size_t>(std::max(length, 0))) : std::string();
  std::free(bytes);
  ahead.offline = offline != 0;
  ahead.offlineStatus = offlineStatus;
  std::vector<std::function<void()>> waiting = std::move(ahead.waiting);
  ahead.waiting.clear();
  for (auto& callback : waiting) callback();
}

EMSCRIPTEN_KEEPALIVE int pw_content_arrived(int id, int status, char* bytes, int length, int fromCache) {
  using namespace pw::assets_detail;
  std::string owned =
      bytes ? std::string(bytes, static_cast<std::size_t>(std::max(length, 0))) : std::string();
  std::free(bytes);
  auto it = Requests().find(id);
  if (it == Requests().end()) return 1;
  Pending pending = it->second;
  if (pending.source == nullptr) {
    Requests().erase(it);
    return 1;
  }
  const bool taken = pending.source->Arrived(pending.file, status, std::move(owned), fromCache != 0);
  // A refused cached copy is fetched again under the same id.
  if (taken || fromCache == 0) Requests().erase(id);
  return taken ? 1 : 0;
}
}
