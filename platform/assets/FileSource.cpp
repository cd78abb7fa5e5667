#include "platform/assets/FileSource.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/assets/ContentPath.h"
#include "platform/assets/LibCurl.h"
#include "platform/assets/Sha256.h"

#ifndef PW_VERSION
#define PW_VERSION "unknown"
#endif

namespace pw::assets_detail {
namespace fs = std::filesystem;

// What every request says it comes from: the program and its version.
constexpr const char* kUserAgent = "pitchwalk/" PW_VERSION;

namespace {

const std::string kLeavesRoot = "leaves the content root";

std::string SystemError(int error) {
  return std::strerror(error);
}

// libcurl's entry points; every caller runs inside a remote source, made only once LoadCurl has succeeded.
const CurlApi& Curl() {
  return **LoadCurl();
}

}  // namespace

Result<int> OpenBeneath(int rootFd, const std::string& relative, bool kernelResolves) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (kernelResolves) {
    struct open_how how {};
    how.flags = kFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The kernel answers EAGAIN when it cannot prove that a ".." stays beneath the root because a rename or
    // mount ran somewhere on the system meanwhile; that says nothing of the path, so the open is tried again.
    constexpr int kAttempts = 100;
    long fd = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
      if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EXDEV || errno == ELOOP) return Result<int>::Fail(kLeavesRoot);
    if (errno != ENOSYS && errno != EPERM)
      return Result<int>::Fail("cannot be opened: " + SystemError(errno));
  }

  // No openat2: walk the path one component at a time, refusing every symbolic link.
  int dir = ::dup(rootFd);
  if (dir < 0) return Result<int>::Fail("cannot be opened: " + SystemError(errno));
  size_t begin = 0;
  for (;;) {
    size_t slash = relative.find('/', begin);
    bool last = slash == std::string::npos;
    std::string part = relative.substr(begin, last ? std::string::npos : slash - begin);
    struct stat st {};
    if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      int error = errno;
      ::close(dir);
      return Result<int>::Fail("cannot be opened: " + SystemError(error));
    }
    if (S_ISLNK(st.st_mode)) {
      ::close(dir);
      return Result<int>::Fail(kLeavesRoot);
    }
    int next = ::openat(dir, part.c_str(),
                        last ? kFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    ::close(dir);
    if (next < 0)
      return Result<int>::Fail(error == ELOOP ? kLeavesRoot : "cannot be opened: " + SystemError(error));
    if (last) return next;
    dir = next;
    begin = slash + 1;
  }
}

namespace {

// Reads an open file of the catalog's size and checks its digest; the bytes are kept only when keep is set,
// so that checking a large file never holds it in memory. The error has no path in front.
Result<void> ReadVerified(int fd, const CatalogFile& file, std::string* keep) {
  auto type = CheckRegularFile(fd, file.path, FileLimit{UINT64_MAX, "no limit"});
  if (!type) return Result<void>::Fail(type.error().substr(file.path.size() + 2));
  // Look at the size first, so a file far larger than the catalog says is never read in.
  if (*type != file.size) return Result<void>::Fail(CheckBytes(file, *type, file.sha256));
  if (keep != nullptr) keep->reserve(static_cast<size_t>(file.size));
  Sha256 sha;
  uint64_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<void>::Fail("cannot be read: " + SystemError(errno));
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > file.size) break;  // it grew while it was read
    sha.Update(buffer, static_cast<size_t>(n));
    if (keep != nullptr) keep->append(buffer, static_cast<size_t>(n));
  }
  if (total != file.size) {
    if (keep != nullptr) keep->clear();
    return Result<void>::Fail(CheckBytes(file, total, file.sha256));
  }
  if (auto problem = CheckBytes(file, total, sha.FinishHex()); !problem.empty()) {
    if (keep != nullptr) keep->clear();
    return Result<void>::Fail(problem);
  }
  return {};
}

// A file the catalog declares larger than one file may be is refused before anything is read or fetched.
std::string CheckDeclaredSize(const CatalogFile& file, const AssetSettings& settings) {
  if (file.size <= settings.maxFileBytes) return {};
  return "the catalog declares " + std::to_string(file.size) + " bytes, more than the single-file limit (" +
         FormatByteSize(settings.maxFileBytes) + ")";
}

class LocalSource final : public FileSource {
 public:
  LocalSource(const AssetSettings& settings, int rootFd)
      : _settings(settings), _root(settings.root), _rootFd(rootFd) {}
  ~LocalSource() override { ::close(_rootFd); }

  Result<std::string> ReadCatalog() override {
    auto fd = OpenBeneath(_rootFd, std::string(kCatalogFileName));
    if (!fd) return Result<std::string>::Fail("catalog.json: " + fd.error());
    auto bytes = ReadWholeFileDescriptor(*fd, (_root / kCatalogFileName).string(), _settings.catalogLimit);
    ::close(*fd);
    if (!bytes) return Result<std::string>::Fail("catalog.json: " + bytes.error());
    return bytes;
  }

  Result<std::string> Read(const CatalogFile& file, ByteCounter& counter, const FetchTerms&) override {
    std::string bytes;
    if (auto ok = Check(file, &bytes); !ok) return Result<std::string>::Fail(ok.error());
    counter.Complete();
    return bytes;
  }

  Result<void> Ensure(const CatalogFile& file, ByteCounter& counter, const FetchTerms&) override {
    if (auto ok = Check(file, nullptr); !ok) return ok;
    counter.Complete();
    return {};
  }

  std::string Location(const std::string& path) const override { return (_root / path).string(); }

 private:
  Result<void> Check(const CatalogFile& file, std::string* keep) {
    if (auto problem = CheckDeclaredSize(file, _settings); !problem.empty())
      return Result<void>::Fail(file.path + ": " + problem);
    auto fd = OpenBeneath(_rootFd, file.path);
    if (!fd) return Result<void>::Fail(file.path + ": " + fd.error());
    auto ok = ReadVerified(*fd, file, keep);
    ::close(*fd);
    if (!ok) return Result<void>::Fail(file.path + ": " + ok.error());
    return {};
  }

  AssetSettings _settings;
  fs::path _root;
  int _rootFd;
};

// One transfer's sink: counts, hashes and writes what arrives, and refuses more than the catalog promised.
// The body of a redirect answer is not part of the file and is passed over. A transfer may take several
// requests: a cut download goes on with a Range request from the bytes already kept.
struct Transfer {
  FILE* out = nullptr;
  std::string* keep = nullptr;
  std::optional<Sha256> sha{std::in_place};
  uint64_t received = 0;
  uint64_t limit = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  ByteCounter* counter = nullptr;
  const std::atomic<bool>* stopping = nullptr;
  CURL* curl = nullptr;
  // The operation's terms: no request starts past the deadline, and each ends by it.
  FetchTerms terms;
  bool deadlineBound = false;  // the last request's time limit was what was left before the deadline

  // The request: the bytes already kept (asked for with Range when non-zero), the validators of a cached
  // copy, and whether a compressed answer may come (JSON only: pictures and clips are compressed already).
  uint64_t resumeFrom = 0;
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  bool acceptCompressed = false;

  // The answer, from the headers of the last response.
  long status = 0;
  bool bodyStarted = false;
  bool restarted = false;   // a Range request was answered with the whole file
  bool wrongRange = false;  // ... or with another part than the one asked for
  CURLcode code = CURLE_OK;
  bool compressed = false;
  std::string etag;
  std::string lastModified;
  std::string contentRange;
};

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect): forget the last one's headers
    t.etag.clear();
    t.lastModified.clear();
    t.contentRange.clear();
    t.compressed = false;
    return length;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name(line.substr(0, colon));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (name == "etag")
    t.etag = value;
  else if (name == "last-modified")
    t.lastModified = value;
  else if (name == "content-range")
    t.contentRange = value;
  else if (name == "content-encoding")
    t.compressed = !value.empty() && value != "identity";
  return length;
}

// "bytes 150000-299999/300000" starts at from.
bool RangeStartsAt(const std::string& contentRange, uint64_t from) {
  const std::string prefix = "bytes " + std::to_string(from) + "-";
  return contentRange.rfind(prefix, 0) == 0;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t length = size * count;
  long status = 0;
  Curl().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400) return length;
  if (!t.bodyStarted) {
    t.bodyStarted = true;
    // A Range request answered with the whole file, or with another part than asked: start over.
    if (t.resumeFrom > 0 && (status != 206 || !RangeStartsAt(t.contentRange, t.resumeFrom))) {
      if (status == 206) {
        t.wrongRange = true;  // a part we did not ask for; the next attempt asks for the whole file
        return 0;
      }
      t.restarted = true;
      if (t.out != nullptr && (std::fflush(t.out) != 0 || ::ftruncate(::fileno(t.out), 0) != 0 ||
                               std::fseek(t.out, 0, SEEK_SET) != 0)) {
        t.writeFailed = true;
        return 0;
      }
      t.sha.emplace();
      if (t.keep != nullptr) t.keep->clear();
      t.received = 0;
    }
  }
  if (t.received + length > t.limit) {
    t.tooLarge = true;
    return 0;  // curl aborts the transfer with CURLE_WRITE_ERROR
  }
  if (t.out != nullptr && std::fwrite(data, 1, length, t.out) != length) {
    t.writeFailed = true;
    return 0;
  }
  t.sha->Update(data, length);
  if (t.keep != nullptr) t.keep->append(data, length);
  t.received += length;
  if (t.counter != nullptr) t.counter->Add(length);
  return length;
}

int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  return (t.stopping != nullptr && t.stopping->load()) ? 1 : 0;
}

// "https://cdn.example.org:443": scheme, host and port of a URL (the port spelled out), or empty when the URL
// cannot be parsed.
std::string OriginOf(const std::string& url) {
  CURLU* u = Curl().url();
  if (u == nullptr) return {};
  std::string origin;
  if (Curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (Curl().url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        Curl().url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        Curl().url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      std::string h = host;
      for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      origin = std::string(scheme) + "://" + h + ":" + port;
    }
    Curl().free_text(scheme);
    Curl().free_text(host);
    Curl().free_text(port);
  }
  Curl().url_cleanup(u);
  return origin;
}

// The cache folder must be the user's own and private: a directory (not a symbolic link) owned by this user,
// with no access for anyone else. It is made with mode 0700 when missing; one of ours that is open to others
// is closed (only its owner could have opened it); anything else is refused.
Result<void> MakePrivateFolder(const fs::path& folder) {
  auto fail = [&](const std::string& why) {
    return Result<void>::Fail("the cache folder " + folder.string() + " " + why);
  };
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot be made: " + SystemError(errno));
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail("is a symbolic link; the cache must be a folder of its own");
    if (error == ENOTDIR) return fail("is not a folder");
    return fail("cannot be opened: " + SystemError(error));
  }
  struct stat st {};
  Result<void> result;
  if (::fstat(fd, &st) != 0) {
    result = fail("cannot be checked: " + SystemError(errno));
  } else if (st.st_uid != ::geteuid()) {
    result =
        fail("belongs to another user (uid " + std::to_string(st.st_uid) + "); the cache must be private");
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    result = fail("is open to other users and cannot be made private: " + SystemError(errno));
  }
  ::close(fd);
  return result;
}

// A temporary download "NAME.part-PID-N" whose process has ended is left over from a killed run.
bool IsStalePart(const std::string& name) {
  size_t at = name.rfind(".part-");
  if (at == std::string::npos) return false;
  const char* p = name.c_str() + at + 6;
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(p, &end, 10);
  if (errno != 0 || end == p || *end != '-' || pid <= 0 || pid > INT32_MAX) return false;
  const char* serial = end + 1;
  if (*serial == 0) return false;
  for (const char* c = serial; *c != 0; ++c)
    if (*c < '0' || *c > '9') return false;
  if (pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The answer a transfer ended with means the server could not be reached or could not answer now (no
// network, a refused or cut connection, a timeout, a server error), as opposed to an answer about the
// content itself (404, a refused redirect, too many bytes).
bool Unreachable(const Transfer& t) {
  switch (t.code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return true;
    case CURLE_HTTP_RETURNED_ERROR: return t.status >= 500 || t.status == 408 || t.status == 429;
    default: return false;
  }
}

// A transfer that stopped mid-body, which a Range request may take up where it stopped.
bool Cut(const Transfer& t) {
  return t.code == CURLE_PARTIAL_FILE || t.code == CURLE_RECV_ERROR || t.code == CURLE_GOT_NOTHING ||
         t.code == CURLE_SEND_ERROR;
}

// Writes bytes to path through a temporary file beside it, flushed to disk before the rename.
Result<void> WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  static std::atomic<uint64_t> serial{0};
  fs::path temp = path;
  temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Result<void>::Fail("cannot write " + temp.string() + ": " + SystemError(errno));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  std::error_code ec;
  if (error == 0) {
    fs::rename(temp, path, ec);
    if (!ec) return {};
  }
  fs::remove(temp, ec);
  return Result<void>::Fail("cannot write " + path.string() + ": " +
                            (error != 0 ? SystemError(error) : std::string("the rename failed")));
}

// Every transfer of a remote root runs on one libcurl multi handle, driven by a thread of its own: the
// workers hand it a prepared transfer and wait for its end. The multi handle keeps the connections, so one
// connection to the host is used again from file to file, and over HTTP/2 (offered over TLS) the workers'
// files travel in parallel on that one connection (a transfer waits for it rather than opening another).
// Over HTTP/1.1, which cannot carry two files at once, up to maxPerHost connections are opened, each reused.
class TransferEngine {
 public:
  explicit TransferEngine(long maxPerHost) {
    _multi = Curl().multi_init();
    if (_multi == nullptr) return;
    Curl().multi_setopt(_multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    Curl().multi_setopt(_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxPerHost);
    _thread = std::thread([this] { Loop(); });
  }
  ~TransferEngine() {
    if (_multi == nullptr) return;
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    Curl().multi_wakeup(_multi);
    _thread.join();
    Curl().multi_cleanup(_multi);
  }
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // Runs the prepared easy handle to its end (its callbacks run on the engine's thread). Any thread.
  CURLcode Perform(CURL* easy) {
    if (_multi == nullptr) return Curl().easy_perform(easy);
    Job job;
    job.easy = easy;
    {
      std::lock_guard lock(_mutex);
      _incoming.push_back(&job);
    }
    Curl().multi_wakeup(_multi);
    std::unique_lock lock(_mutex);
    _ended.wait(lock, [&] { return job.done; });
    return job.result;
  }

 private:
  struct Job {
    CURL* easy = nullptr;
    CURLcode result = CURLE_OK;
    bool done = false;
  };

  void Loop() {
    std::vector<Job*> running;
    for (;;) {
      {
        std::lock_guard lock(_mutex);
        if (_stop && running.empty() && _incoming.empty()) return;
        for (Job* job : _incoming) {
          if (Curl().multi_add_handle(_multi, job->easy) == CURLM_OK) {
            running.push_back(job);
          } else {
            job->result = CURLE_FAILED_INIT;
            job->done = true;
          }
        }
        if (!_incoming.empty()) _ended.notify_all();
        _incoming.clear();
      }
      int active = 0;
      Curl().multi_perform(_multi, &active);
      int left = 0;
      while (CURLMsg* message = Curl().multi_info_read(_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        Curl().multi_remove_handle(_multi, easy);
        auto it = std::find_if(running.begin(), running.end(), [&](Job* j) { return j->easy == easy; });
        if (it == running.end()) continue;
        std::lock_guard lock(_mutex);
        (*it)->result = result;
        (*it)->done = true;
        running.erase(it);
        _ended.notify_all();
      }
      Curl().multi_poll(_multi, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* _multi = nullptr;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _ended;
  std::vector<Job*> _incoming;
  bool _stop = false;
};

class RemoteSource final : public FileSource {
 public:
  RemoteSource(const AssetSettings& settings, const std::atomic<bool>* stopping)
      : _settings(settings), _stopping(stopping), _engine(std::clamp(settings.workerThreads, 2, 4)) {
    _base = settings.root;
    while (!_base.empty() && _base.back() == '/') _base.pop_back();
    _https = _base.rfind("https://", 0) == 0;
    _origin = OriginOf(_base);
    // One folder per root, so two roots that share a cache directory never mix their files. The last good
    // catalog and its validators sit beside that folder, where no catalog path can reach.
    std::string name = Sha256Hex(_base).substr(0, 16);
    _cacheRoot = settings.cacheDirectory / name;
    _cachedCatalog = settings.cacheDirectory / (name + ".catalog.json");
    _cachedValidators = settings.cacheDirectory / (name + ".catalog.validators");
  }

  // Makes sure the cache is private, then takes away what killed runs left behind.
  Result<void> OpenCache() {
    if (auto ok = MakePrivateFolder(_settings.cacheDirectory); !ok) return ok;
    if (auto ok = MakePrivateFolder(_cacheRoot); !ok) return ok;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (auto it = fs::directory_iterator(_settings.cacheDirectory, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && IsStalePart(it->path().filename().string())) stale.push_back(it->path());
    }
    for (auto it = fs::recursive_directory_iterator(_cacheRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && IsStalePart(it->path().filename().string())) stale.push_back(it->path());
    }
    for (const auto& path : stale) fs::remove(path, ec);
    return {};
  }

  // Asks with the cached copy's validators, so an unchanged catalog costs a 304. When the server cannot be
  // reached or answers with a server error, the last good catalog is used, and the files it names are taken
  // from the cache only.
  Result<std::string> ReadCatalog() override {
    std::string cachedText;
    Validators cached;
    const bool haveCached = LoadCachedCatalog(cachedText, cached);
    std::string bytes;
    Transfer t;
    t.keep = &bytes;
    t.limit = _settings.catalogLimit.bytes;
    t.acceptCompressed = true;
    if (haveCached) {
      t.ifNoneMatch = cached.etag;
      t.ifModifiedSince = cached.lastModified;
    }
    std::string url = _base + "/" + std::string(kCatalogFileName);
    std::string problem = Perform(url, t);
    if (problem.empty() && t.status == 304) {
      if (haveCached) return cachedText;
      problem = "the server answered HTTP 304 (not modified) though no cached copy was named";
    }
    if (problem.empty()) {
      _fresh = Fresh{bytes, {t.etag, t.lastModified, Sha256Hex(bytes)}};
      return bytes;
    }
    if (t.tooLarge)
      problem = "it is more than " + std::string(_settings.catalogLimit.name) + " (" +
                FormatByteSize(_settings.catalogLimit.bytes) + ")";
    std::string error = "catalog.json: download from " + WithoutCredentials(url) + " failed: " + problem;
    if (haveCached && Unreachable(t)) {
      _offline = error;
      return cachedText;
    }
    return Result<std::string>::Fail(error);
  }

  void KeepCatalog() override {
    if (!_fresh) return;
    auto ok = WriteFileAtomically(_cachedCatalog, _fresh->text);
    if (ok)
      ok = WriteFileAtomically(_cachedValidators, "etag: " + _fresh->validators.etag +
                                                      "\nlast-modified: " + _fresh->validators.lastModified +
                                                      "\nsha256: " + _fresh->validators.sha256 + "\n");
    if (!ok) Notice("the catalog could not be kept for starts without a network: " + ok.error());
    _fresh.reset();
  }

  std::string OfflineReason() const override { return _offline; }

  std::uint64_t BeginOperation() override { return _epoch.fetch_add(1) + 1; }
  bool Transfers() const override { return true; }

  Result<std::string> Read(const CatalogFile& file, ByteCounter& counter, const FetchTerms& terms) override {
    std::string bytes;
    if (auto ok = Get(file, &bytes, counter, terms); !ok) return Result<std::string>::Fail(ok.error());
    return bytes;
  }

  Result<void> Ensure(const CatalogFile& file, ByteCounter& counter, const FetchTerms& terms) override {
    return Get(file, nullptr, counter, terms);
  }

  std::string Location(const std::string& path) const override {
    return _base + "/" + PercentEncodePath(path);
  }

  std::vector<std::string> TakeNotices() override {
    std::lock_guard lock(_noticeMutex);
    return std::exchange(_notices, {});
  }

 private:
  struct Validators {
    std::string etag;
    std::string lastModified;
    std::string sha256;  // of the catalog they belong to
  };
  struct Fresh {
    std::string text;
    Validators validators;
  };

  // The last good catalog and its validators, when both are there and belong together.
  bool LoadCachedCatalog(std::string& text, Validators& validators) const {
    auto kept = ReadWholeFile(_cachedCatalog.string(), _settings.catalogLimit);
    auto lines = ReadWholeFile(_cachedValidators.string(),
                               FileLimit{std::uint64_t{64} * 1024, "the catalog validators limit"});
    if (!kept || !lines) return false;
    size_t begin = 0;
    while (begin < lines->size()) {
      size_t end = lines->find('\n', begin);
      if (end == std::string::npos) end = lines->size();
      std::string_view line(lines->data() + begin, end - begin);
      auto take = [&](std::string_view name, std::string& into) {
        if (line.rfind(name, 0) == 0) into = line.substr(name.size());
      };
      take("etag: ", validators.etag);
      take("last-modified: ", validators.lastModified);
      take("sha256: ", validators.sha256);
      begin = end + 1;
    }
    if (validators.sha256 != Sha256Hex(*kept)) return false;
    text = std::move(*kept);
    return true;
  }

  // The cached copy when it is whole, or else a fresh download. keep receives the bytes when set. A file
  // has one transfer at a time, however many jobs need it: the others wait for it and then read the cache,
  // or share its failure when it failed during their operation (a later operation tries again).
  Result<void> Get(const CatalogFile& file, std::string* keep, ByteCounter& counter,
                   const FetchTerms& terms) {
    if (auto problem = CheckDeclaredSize(file, _settings); !problem.empty())
      return Result<void>::Fail(file.path + ": " + problem);
    fs::path dest = _cacheRoot / file.path;
    for (;;) {
      int fd = ::open(dest.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
      const bool missing = fd < 0 && errno == ENOENT;
      std::string mismatch;
      if (fd >= 0) {
        auto ok = ReadVerified(fd, file, keep);
        ::close(fd);
        if (ok) {
          counter.Complete();
          return {};
        }
        mismatch = ok.error();
      }
      // Without the server only what the cache holds, verified, can be used.
      if (!_offline.empty())
        return Result<void>::Fail(file.path + ": " +
                                  (missing
                                       ? std::string("not in the cache")
                                       : "the cached copy does not match the catalog (" + mismatch + ")") +
                                  ", and the content server cannot be reached");
      std::unique_lock lock(_fetchMutex);
      FileFetch& fetch = _fetches[file.path];
      if (fetch.running) {
        if (!_fetchEnded.wait_until(lock, terms.deadline, [&] { return !fetch.running; }))
          return Result<void>::Fail(file.path + ": download from " + Location(file.path) +
                                    " failed: " + DeadlineText(terms));
        continue;  // it has arrived in the cache, or failed
      }
      if (!fetch.error.empty() && fetch.epoch >= terms.epoch) return Result<void>::Fail(fetch.error);
      fetch.running = true;
      lock.unlock();

      // A cached file that no longer matches its hash is thrown away and fetched again.
      std::error_code ec;
      if (!missing) fs::remove(dest, ec);
      Result<void> fetched = Fetch(file, dest, keep, counter, terms);
      lock.lock();
      fetch.running = false;
      fetch.error = fetched ? std::string() : fetched.error();
      fetch.epoch = _epoch.load();  // every operation begun by now has seen this transfer fail
      _fetchEnded.notify_all();
      return fetched;
    }
  }

  // Empties the temporary file and the digest, for a download that starts over.
  static bool Rewind(Transfer& t) {
    t.sha.emplace();
    if (t.keep != nullptr) t.keep->clear();
    t.received = 0;
    return std::fflush(t.out) == 0 && ::ftruncate(::fileno(t.out), 0) == 0 &&
           std::fseek(t.out, 0, SEEK_SET) == 0;
  }

  // Downloads into a temporary file beside the destination, verifies size and SHA-256, and only then renames
  // it into place: whatever goes wrong, no file at the destination path is ever partial or unverified. A
  // connection cut mid-file is taken up again with a Range request for the rest (the bytes so far stay in
  // the temporary file and in the digest); a server that answers it with the whole file starts it over.
  Result<void> Fetch(const CatalogFile& file, const fs::path& dest, std::string* keep, ByteCounter& counter,
                     const FetchTerms& terms) {
    constexpr int kMaxResumes = 3;
    std::string url = Location(file.path);
    auto fail = [&](const std::string& reason) {
      return Result<void>::Fail(file.path + ": download from " + WithoutCredentials(url) +
                                " failed: " + reason);
    };
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec)
      return fail("cannot create the cache folder " + dest.parent_path().string() + ": " + ec.message());
    static std::atomic<uint64_t> serial{0};
    fs::path temp = dest;
    temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));

    Transfer t;
    int out = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out >= 0) t.out = ::fdopen(out, "w+b");
    if (t.out == nullptr) {
      int error = errno;
      if (out >= 0) ::close(out);
      return fail("cannot write " + temp.string() + ": " + SystemError(error));
    }
    t.keep = keep;
    t.limit = file.size;
    t.counter = &counter;
    t.terms = terms;
    t.acceptCompressed = LowerExtension(file.path) == ".json";
    // One download, taken up after cuts; resumed tells whether some of its bytes came through a Range request.
    bool resumed = false;
    bool digestFailed = false;
    auto download = [&]() -> std::string {
      std::string problem;
      for (int resumes = 0;; ++resumes) {
        const uint64_t before = t.received;
        resumed = resumed || before > 0;
        problem = Perform(url, t);
        if (problem.empty() || resumes == kMaxResumes) break;
        if (t.wrongRange || (Cut(t) && t.compressed)) {
          // A compressed body cannot be taken up by offset, nor a part we did not ask for: start over.
          if (!Rewind(t)) break;
          continue;
        }
        const bool progressed = t.restarted ? t.received > 0 : t.received > before;
        if (!Cut(t) || !progressed || t.received >= file.size) break;
      }
      if (problem.empty() && t.received != file.size)
        problem = "the server sent " + std::to_string(t.received) + " bytes, the catalog says " +
                  std::to_string(file.size);
      if (problem.empty()) {
        std::string sha = t.sha->FinishHex();
        if (sha != file.sha256) {
          digestFailed = true;
          problem = "the downloaded bytes have SHA-256 " + sha + ", the catalog says " + file.sha256;
        }
      }
      return problem;
    };
    std::string problem = download();
    // Pieces that do not add up to the file (the rest came from another version, or a proxy joined them
    // wrongly): the whole file is asked for once more.
    if (digestFailed && resumed && Rewind(t)) {
      resumed = false;
      digestFailed = false;
      problem = download();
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

  void Notice(std::string text) {
    std::lock_guard lock(_noticeMutex);
    _notices.push_back(std::move(text));
  }

  // Runs one GET into t, following redirects itself, at most a few and never to another scheme: to the
  // root's own origin always, to another only when the settings allow it (and then it is noted). Returns the
  // reason it failed, or empty.
  std::string Perform(const std::string& url, Transfer& t) {
    constexpr int kMaxRedirects = 5;
    std::string current = url;
    for (int hop = 0;; ++hop) {
      std::string location;
      std::string problem = PerformOnce(current, t, location);
      if (!problem.empty() || location.empty()) return problem;
      if (hop == kMaxRedirects) return "more than " + std::to_string(kMaxRedirects) + " redirects";
      std::string origin = OriginOf(location);
      if (origin.empty()) return "the server redirected to an address that cannot be read";
      if (origin.rfind(_https ? "https://" : "http://", 0) != 0)
        return "the server redirected to another scheme (" + origin + "); redirects keep the root's scheme";
      if (origin != _origin) {
        if (!_settings.allowOtherOriginRedirects)
          return "the server redirected to another origin (" + origin +
                 "); such redirects are followed only when allowOtherOriginRedirects is set";
        Notice("the content server redirected " + current + " to another origin: " + location);
      }
      current = location;
    }
  }

  // One request, on the transfer engine. A redirect answer leaves its target in location.
  std::string PerformOnce(const std::string& url, Transfer& t, std::string& location) {
    using Clock = std::chrono::steady_clock;
    // What is left before the operation's deadline bounds this request, when it is less than a file may take.
    std::chrono::milliseconds connectTimeout = _settings.connectTimeout;
    std::chrono::milliseconds totalTimeout = _settings.totalTimeout;
    t.deadlineBound = false;
    if (t.terms.deadline != Clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(t.terms.deadline - Clock::now());
      if (left.count() <= 0) {
        t.code = CURLE_OPERATION_TIMEDOUT;
        t.deadlineBound = true;
        return DeadlineText(t.terms);
      }
      connectTimeout = std::min(connectTimeout, left);
      if (left < totalTimeout) {
        totalTimeout = left;
        t.deadlineBound = true;
      }
    }
    t.stopping = _stopping;
    t.status = 0;
    t.code = CURLE_OK;
    t.bodyStarted = false;
    t.restarted = false;
    t.wrongRange = false;
    t.resumeFrom = t.received;
    CURL* curl = Curl().easy_init();
    if (curl == nullptr) return "cannot start a transfer";
    t.curl = curl;
    char errorText[CURL_ERROR_SIZE] = {0};
    const char* protocols = _https ? "https" : "http";
    struct curl_slist* headers = nullptr;
    if (!t.ifNoneMatch.empty())
      headers = Curl().slist_append(headers, ("If-None-Match: " + t.ifNoneMatch).c_str());
    if (!t.ifModifiedSince.empty())
      headers = Curl().slist_append(headers, ("If-Modified-Since: " + t.ifModifiedSince).c_str());
    std::string range = t.resumeFrom > 0 ? std::to_string(t.resumeFrom) + "-" : std::string();
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    Curl().easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    // A part of a file is asked for as it is stored: a compressed part could not be joined to the rest.
    if (t.acceptCompressed && t.resumeFrom == 0) Curl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (headers != nullptr) Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!range.empty()) Curl().easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!_settings.caBundle.empty()) Curl().easy_setopt(curl, CURLOPT_CAINFO, _settings.caBundle.c_str());
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count()));
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, _settings.lowSpeedBytesPerSecond);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(_settings.lowSpeedTime.count()));
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = _engine.Perform(curl);
    long status = 0;
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    t.code = code;
    t.status = status;
    if (code == CURLE_OK && status >= 300 && status < 400 && status != 304) {
      char* target = nullptr;
      Curl().easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
      if (target != nullptr) location = target;
    }
    Curl().easy_cleanup(curl);
    Curl().slist_free_all(headers);
    t.curl = nullptr;
    if (code == CURLE_OK && status >= 300 && status < 400 && status != 304 && location.empty())
      return "the server answered HTTP " + std::to_string(status) + " with no Location";

    std::string detail = errorText[0] != 0 ? std::string(" (") + errorText + ")" : std::string();
    switch (code) {
      case CURLE_OK: return {};
      case CURLE_HTTP_RETURNED_ERROR: return "the server answered HTTP " + std::to_string(status);
      case CURLE_WRITE_ERROR:
        if (t.tooLarge) return "the server sent more than the " + std::to_string(t.limit) + " bytes expected";
        if (t.wrongRange) return "the server answered a Range request with another part of the file";
        return "cannot write the download: " + std::string(std::strerror(errno));
      case CURLE_ABORTED_BY_CALLBACK: return "cancelled: the asset client is shutting down";
      case CURLE_OPERATION_TIMEDOUT:
        if (t.deadlineBound)
          return DeadlineText(t.terms) + " (" + std::to_string(t.received) + " bytes had come)";
        return "timed out after " + std::to_string(t.received) + " bytes" + detail;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        return "the connection closed after " + std::to_string(t.received) + " bytes" + detail;
      default: return std::string(Curl().easy_strerror(code)) + detail;
    }
  }

  AssetSettings _settings;
  const std::atomic<bool>* _stopping;
  std::string _base;
  std::string _origin;
  bool _https = false;
  fs::path _cacheRoot;
  fs::path _cachedCatalog;
  fs::path _cachedValidators;
  std::optional<Fresh> _fresh;  // a catalog just downloaded, kept once the client has accepted it
  std::string _offline;         // why the server could not be reached, when the cached catalog is used
  TransferEngine _engine;
  // One transfer at a time per file (Get), and the last failure of each, with the epoch current when it
  // ended: the operations that had begun by then share it.
  struct FileFetch {
    bool running = false;
    std::uint64_t epoch = 0;
    std::string error;
  };
  std::atomic<std::uint64_t> _epoch{0};
  std::mutex _fetchMutex;
  std::condition_variable _fetchEnded;
  std::map<std::string, FileFetch> _fetches;
  std::mutex _noticeMutex;
  std::vector<std::string> _notices;
};

}  // namespace

fs::path DefaultCacheDirectory() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "pitchwalk";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "pitchwalk";
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / ("pitchwalk-cache-" + std::to_string(::geteuid()));
}

void FetchCatalogAhead(const AssetSettings&, std::function<void()> done) {
  const std::function<void()> now = std::move(done);
  now();
}

bool IsRemoteRoot(const std::string& root) {
  return root.rfind("http://", 0) == 0 || root.rfind("https://", 0) == 0;
}

Result<std::unique_ptr<FileSource>> MakeFileSource(const AssetSettings& settings,
                                                   const std::atomic<bool>* stopping) {
  using R = Result<std::unique_ptr<FileSource>>;
  if (settings.root.empty()) return R::Fail("no content root is set");
  if (IsRemoteRoot(settings.root)) {
    if (settings.cacheDirectory.empty())
      return R::Fail("the remote content root " + WithoutCredentials(settings.root) +
                     " needs a cache directory");
    if (auto curl = LoadCurl(); !curl) return R::Fail(curl.error());
    auto source = std::make_unique<RemoteSource>(settings, stopping);
    if (auto ok = source->OpenCache(); !ok) return R::Fail(ok.error());
    return std::unique_ptr<FileSource>(std::move(source));
  }
  if (settings.root.find("://") != std::string::npos)
    return R::Fail("the content root " + WithoutCredentials(settings.root) +
                   " is neither a directory nor an http(s) URL");
  int rootFd = ::open(settings.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return R::Fail("the content root " + settings.root + " is not a directory");
  return std::unique_ptr<FileSource>(std::make_unique<LocalSource>(settings, rootFd));
}

}  // namespace pw::assets_detail
