// The browser's content source: every root is a URL (relative to the page, or another origin that allows it
// with CORS), fetched with emscripten's fetch (XMLHttpRequest underneath) and never with a worker thread. The
// catalog is read once, at start, with a synchronous request; every other file is fetched asynchronously,
// checked against the catalog's size and SHA-256 as it arrives, and kept in memory for the jobs that read it.
// The browser's own HTTP cache stands in for the download cache.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/assets/Sha256.h"

// The catalog's text and the HTTP status, or a null text when the request could not be made.
// clang-format off
EM_JS(char*, pw_fetch_text_sync, (const char* url, int* status, int limit), {
  try {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", UTF8ToString(url), false);
    xhr.send(null);
    HEAP32[status >> 2] = xhr.status;
    var text = xhr.responseText || "";
    var length = lengthBytesUTF8(text);
    if (length > limit) { HEAP32[status >> 2] = -2; return 0; }
    var out = _malloc(length + 1);
    stringToUTF8(text, out, length + 1);
    return out;
  } catch (e) {
    HEAP32[status >> 2] = -1;
    return 0;
  }
});
// clang-format on

namespace pw::assets_detail {
namespace {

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

// Why a request failed, in the words the native HTTP source uses.
std::string StatusText(unsigned short status) {
  if (status == 0)
    return "the request got no answer (the server is unreachable, or the browser refused it: is CORS allowed?)";
  return "the server answered HTTP " + std::to_string(status);
}

class FetchSource final : public FileSource {
 public:
  explicit FetchSource(const AssetSettings& settings) : _settings(settings), _base(settings.root) {
    if (!_base.empty() && _base.back() != '/') _base += '/';
  }

  Result<std::string> ReadCatalog() override {
    const std::string url = _base + std::string(kCatalogFileName);
    int status = 0;
    const auto limit = static_cast<int>(std::min<std::uint64_t>(_settings.catalogLimit.bytes, 1u << 30));
    char* text = pw_fetch_text_sync(url.c_str(), &status, limit);
    const std::string failed = "catalog.json: download from " + url + " failed: ";
    if (text == nullptr) {
      if (status == -2)
        return Result<std::string>::Fail(failed + "it is more than " + _settings.catalogLimit.name + " (" +
                                         FormatByteSize(_settings.catalogLimit.bytes) + ")");
      return Result<std::string>::Fail(failed + "the request could not be made");
    }
    std::string bytes(text);
    std::free(text);
    if (status < 200 || status > 299)
      return Result<std::string>::Fail(failed + StatusText(static_cast<unsigned short>(status)));
    return bytes;
  }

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
        Finish(file.path, {}, "the catalog declares " + std::to_string(file.size) +
                                  " bytes, more than the single-file limit (" +
                                  FormatByteSize(_settings.maxFileBytes) + ")");
        continue;
      }
      Start(file);
    }
    ++_outstanding;
    Release(waiting);
  }

 private:
  struct Waiting {
    std::function<void()> job;
    int left = 1;  // one for Fetch itself, so the job waits until every file has been asked for
  };
  struct Entry {
    bool started = false;
    bool done = false;
    std::string bytes;
    std::string error;
    std::vector<std::shared_ptr<Waiting>> waiters;
  };
  struct Request {
    FetchSource* source;
    CatalogFile file;
    double startedMs = 0.0;  // emscripten_get_now() when it was asked for
  };

  // A file that has not come by the download deadline is given up: the browser ends its request.
  FetchTerms Terms() const {
    FetchTerms terms;
    terms.deadlineLength = _settings.downloadDeadline;
    return terms;
  }

  void Start(const CatalogFile& file) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max<std::int64_t>(_settings.downloadDeadline.count(), 1));
    attr.userData = new Request{this, file, emscripten_get_now()};
    attr.onsuccess = &FetchSource::Arrived;
    attr.onerror = &FetchSource::Arrived;
    const std::string url = Location(file.path);
    emscripten_fetch(&attr, url.c_str());
  }

  static void Arrived(emscripten_fetch_t* fetch) {
    std::unique_ptr<Request> request(static_cast<Request*>(fetch->userData));
    const CatalogFile& file = request->file;
    std::string error;
    std::string bytes;
    const std::string failed = "download from " + request->source->Location(file.path) + " failed: ";
    const double waitedMs = emscripten_get_now() - request->startedMs;
    if (fetch->status == 0 &&
        waitedMs >= static_cast<double>(request->source->_settings.downloadDeadline.count()) - 1.0) {
      error = failed + DeadlineText(request->source->Terms());
    } else if (fetch->status < 200 || fetch->status > 299) {
      error = failed + StatusText(fetch->status);
    } else if (fetch->numBytes > file.size) {
      error = failed + "the server sent more than the " + std::to_string(file.size) + " bytes expected";
    } else {
      bytes.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
      error = CheckBytes(file, bytes.size(), bytes.size() == file.size ? Sha256Hex(bytes) : file.sha256);
      if (!error.empty()) bytes.clear();
    }
    emscripten_fetch_close(fetch);
    request->source->Finish(file.path, std::move(bytes), std::move(error));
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
  std::map<std::string, Entry> _files;
  int _outstanding = 0;
};

}  // namespace

std::filesystem::path DefaultCacheDirectory() { return {}; }

bool IsRemoteRoot(const std::string&) { return true; }

Result<std::unique_ptr<FileSource>> MakeFileSource(const AssetSettings& settings, const std::atomic<bool>*) {
  using R = Result<std::unique_ptr<FileSource>>;
  if (settings.root.empty()) return R::Fail("no content root is set");
  const auto scheme = settings.root.find("://");
  if (scheme != std::string::npos && !settings.root.starts_with("http://") && !settings.root.starts_with("https://"))
    return R::Fail("the content root " + settings.root + " is neither a URL relative to the page nor an http(s) URL");
  return std::unique_ptr<FileSource>(std::make_unique<FetchSource>(settings));
}

}  // namespace pw::assets_detail
