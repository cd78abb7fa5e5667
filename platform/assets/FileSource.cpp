#include "platform/assets/FileSource.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/assets/ContentPath.h"
#include "platform/assets/Sha256.h"

namespace pw::assets_detail {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCatalogLimit = 64ull << 20;

// Reads a whole file; the error names the path and the system's reason.
Result<std::string> ReadWholeFile(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return Result<std::string>::Fail("cannot open " + path.string() + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[64 * 1024];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Result<std::string>::Fail("cannot read " + path.string());
  return bytes;
}

class LocalSource final : public FileSource {
 public:
  explicit LocalSource(fs::path root) : _root(std::move(root)) {}

  Result<std::string> ReadCatalog() override {
    auto bytes = ReadWholeFile(_root / kCatalogFileName);
    if (!bytes) return Result<std::string>::Fail("catalog.json: " + bytes.error());
    return bytes;
  }

  Result<std::string> Read(const CatalogFile& file, ByteCounter& counter) override {
    fs::path path = _root / file.path;
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec)
      return Result<std::string>::Fail(file.path + ": cannot read " + path.string() + ": " + ec.message());
    // Look at the size first, so a file far larger than the catalog says is never read in.
    if (size != file.size)
      return Result<std::string>::Fail(file.path + ": " + CheckBytes(file, size, file.sha256));
    auto bytes = ReadWholeFile(path);
    if (!bytes) return Result<std::string>::Fail(file.path + ": " + bytes.error());
    if (auto problem = CheckBytes(file, bytes->size(), Sha256Hex(*bytes)); !problem.empty())
      return Result<std::string>::Fail(file.path + ": " + problem);
    counter.Complete();
    return bytes;
  }

  Result<void> Ensure(const CatalogFile& file, ByteCounter& counter) override {
    auto bytes = Read(file, counter);
    if (!bytes) return Result<void>::Fail(bytes.error());
    return {};
  }

  std::string Location(const std::string& path) const override { return (_root / path).string(); }

 private:
  fs::path _root;
};

// One transfer's sink: counts, hashes and writes what arrives, and refuses more than the catalog promised.
struct Transfer {
  FILE* out = nullptr;
  std::string* keep = nullptr;
  Sha256 sha;
  uint64_t received = 0;
  uint64_t limit = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  ByteCounter* counter = nullptr;
  const std::atomic<bool>* stopping = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t length = size * count;
  if (t.received + length > t.limit) {
    t.tooLarge = true;
    return 0;  // curl aborts the transfer with CURLE_WRITE_ERROR
  }
  if (t.out != nullptr && std::fwrite(data, 1, length, t.out) != length) {
    t.writeFailed = true;
    return 0;
  }
  t.sha.Update(data, length);
  if (t.keep != nullptr) t.keep->append(data, length);
  t.received += length;
  if (t.counter != nullptr) t.counter->Add(length);
  return length;
}

int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  return (t.stopping != nullptr && t.stopping->load()) ? 1 : 0;
}

class RemoteSource final : public FileSource {
 public:
  RemoteSource(const AssetSettings& settings, const std::atomic<bool>* stopping)
      : _settings(settings), _stopping(stopping) {
    _base = settings.root;
    while (!_base.empty() && _base.back() == '/') _base.pop_back();
    _https = _base.rfind("https://", 0) == 0;
    // One folder per root, so two roots that share a cache directory never mix their files.
    _cacheRoot = settings.cacheDirectory / Sha256Hex(_base).substr(0, 16);
  }

  Result<std::string> ReadCatalog() override {
    std::string bytes;
    Transfer t;
    t.keep = &bytes;
    t.limit = kCatalogLimit;
    std::string url = _base + "/" + std::string(kCatalogFileName);
    if (auto problem = Perform(url, t); !problem.empty())
      return Result<std::string>::Fail("catalog.json: download from " + url + " failed: " + problem);
    return bytes;
  }

  Result<std::string> Read(const CatalogFile& file, ByteCounter& counter) override {
    fs::path dest = _cacheRoot / file.path;
    std::error_code ec;
    if (fs::exists(dest, ec)) {
      uint64_t size = fs::file_size(dest, ec);
      if (!ec && size == file.size) {
        auto cached = ReadWholeFile(dest);
        if (cached && CheckBytes(file, cached->size(), Sha256Hex(*cached)).empty()) {
          counter.Complete();
          return cached;
        }
      }
      // A cached file that no longer matches its hash is thrown away and fetched again.
      fs::remove(dest, ec);
    }
    std::string bytes;
    if (auto fetched = Fetch(file, dest, &bytes, counter); !fetched)
      return Result<std::string>::Fail(fetched.error());
    return bytes;
  }

  Result<void> Ensure(const CatalogFile& file, ByteCounter& counter) override {
    auto bytes = Read(file, counter);
    if (!bytes) return Result<void>::Fail(bytes.error());
    return {};
  }

  std::string Location(const std::string& path) const override {
    return _base + "/" + PercentEncodePath(path);
  }

 private:
  // Downloads into a temporary file beside the destination, verifies size and SHA-256, and only then renames
  // it into place: whatever goes wrong, no file at the destination path is ever partial or unverified.
  Result<void> Fetch(const CatalogFile& file, const fs::path& dest, std::string* keep, ByteCounter& counter) {
    std::string url = Location(file.path);
    auto fail = [&](const std::string& reason) {
      return Result<void>::Fail(file.path + ": download from " + url + " failed: " + reason);
    };
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec)
      return fail("cannot create the cache folder " + dest.parent_path().string() + ": " + ec.message());
    static std::atomic<uint64_t> serial{0};
    fs::path temp = dest;
    temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));

    Transfer t;
    t.out = std::fopen(temp.c_str(), "wb");
    if (t.out == nullptr) return fail("cannot write " + temp.string() + ": " + std::strerror(errno));
    t.keep = keep;
    t.limit = file.size;
    t.counter = &counter;
    std::string problem = Perform(url, t);
    if (problem.empty() && t.received != file.size)
      problem = "the server sent " + std::to_string(t.received) + " bytes, the catalog says " +
                std::to_string(file.size);
    if (problem.empty()) {
      std::string sha = t.sha.FinishHex();
      if (sha != file.sha256)
        problem = "the downloaded bytes have SHA-256 " + sha + ", the catalog says " + file.sha256;
    }
    if (problem.empty() && (std::fflush(t.out) != 0 || ::fsync(::fileno(t.out)) != 0))
      problem = "cannot write " + temp.string() + ": " + std::strerror(errno);
    if (std::fclose(t.out) != 0 && problem.empty())
      problem = "cannot write " + temp.string() + ": " + std::strerror(errno);
    if (problem.empty()) {
      fs::rename(temp, dest, ec);
      if (ec) problem = "cannot move the download into the cache at " + dest.string() + ": " + ec.message();
    }
    if (!problem.empty()) {
      fs::remove(temp, ec);
      if (keep != nullptr) keep->clear();
      return fail(problem);
    }
    return {};
  }

  // Runs one GET into t; returns the reason it failed, or empty.
  std::string Perform(const std::string& url, Transfer& t) {
    t.stopping = _stopping;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return "cannot start a transfer";
    char errorText[CURL_ERROR_SIZE] = {0};
    const char* protocols = _https ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!_settings.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, _settings.caBundle.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_settings.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(_settings.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, _settings.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(_settings.lowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    std::string detail = errorText[0] != 0 ? std::string(" (") + errorText + ")" : std::string();
    switch (code) {
      case CURLE_OK:
        return {};
      case CURLE_HTTP_RETURNED_ERROR:
        return "the server answered HTTP " + std::to_string(status);
      case CURLE_WRITE_ERROR:
        if (t.tooLarge) return "the server sent more than the " + std::to_string(t.limit) + " bytes expected";
        return "cannot write the download: " + std::string(std::strerror(errno));
      case CURLE_ABORTED_BY_CALLBACK:
        return "cancelled: the asset client is shutting down";
      case CURLE_OPERATION_TIMEDOUT:
        return "timed out after " + std::to_string(t.received) + " bytes" + detail;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        return "the connection closed after " + std::to_string(t.received) + " bytes" + detail;
      default:
        return std::string(curl_easy_strerror(code)) + detail;
    }
  }

  AssetSettings _settings;
  const std::atomic<bool>* _stopping;
  std::string _base;
  bool _https = false;
  fs::path _cacheRoot;
};

}  // namespace

bool IsRemoteRoot(const std::string& root) {
  return root.rfind("http://", 0) == 0 || root.rfind("https://", 0) == 0;
}

Result<std::unique_ptr<FileSource>> MakeFileSource(const AssetSettings& settings,
                                                   const std::atomic<bool>* stopping) {
  using R = Result<std::unique_ptr<FileSource>>;
  if (settings.root.empty()) return R::Fail("no content root is set");
  if (IsRemoteRoot(settings.root)) {
    if (settings.cacheDirectory.empty())
      return R::Fail("the remote content root " + settings.root + " needs a cache directory");
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::unique_ptr<FileSource>(std::make_unique<RemoteSource>(settings, stopping));
  }
  if (settings.root.find("://") != std::string::npos)
    return R::Fail("the content root " + settings.root + " is neither a directory nor an http(s) URL");
  std::error_code ec;
  if (!fs::is_directory(settings.root, ec))
    return R::Fail("the content root " + settings.root + " is not a directory");
  return std::unique_ptr<FileSource>(std::make_unique<LocalSource>(settings.root));
}

std::string CheckBytes(const CatalogFile& file, uint64_t size, const std::string& sha256) {
  if (size != file.size)
    return "size is " + std::to_string(size) + " bytes, the catalog says " + std::to_string(file.size);
  if (sha256 != file.sha256) return "SHA-256 is " + sha256 + ", the catalog says " + file.sha256;
  return {};
}

}  // namespace pw::assets_detail
