#pragma once
// Where the asset client gets file bytes: a local directory, or an HTTP(S) root through a download cache.
// Called on worker threads (and, for the catalog, once on the main thread; in the browser, main thread only). Every file is checked against the
// catalog's size and SHA-256 before its bytes are handed on.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/AssetSettings.h"
#include "platform/assets/Catalog.h"
#include "platform/core/Result.h"

namespace pw::assets_detail {

// Bytes of one file counted into a download's progress; never more than the file's catalog size, so a
// refetch or a failure cannot push the total past the whole.
class ByteCounter {
 public:
  ByteCounter(std::atomic<uint64_t>* total, uint64_t limit) : _total(total), _limit(limit) {}
  void Add(uint64_t n) {
    uint64_t room = _limit - _added;
    if (n > room) n = room;
    _added += n;
    if (_total != nullptr && n > 0) _total->fetch_add(n, std::memory_order_relaxed);
  }
  void Complete() { Add(_limit); }

 private:
  std::atomic<uint64_t>* _total;
  uint64_t _limit;
  uint64_t _added = 0;
};

// What one operation's reads are held to: every file it needs must have arrived by its deadline (the
// settings' downloadDeadline from the operation's start), and a file whose transfer failed during it is not
// transferred again for it (its epoch: BeginOperation's number for it).
struct FetchTerms {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::chrono::milliseconds deadlineLength{0};  // for the message
  std::uint64_t epoch = 0;
};

// "did not finish within its deadline of 120 s" and the like.
std::string DeadlineText(const FetchTerms& terms);

class FileSource {
 public:
  virtual ~FileSource() = default;
  // The catalog's text. Not verified by hash (the catalog is the root of trust).
  virtual Result<std::string> ReadCatalog() = 0;
  // The catalog ReadCatalog gave has been parsed and is in use: a remote root keeps it (with its
  // validators) as the last good catalog, for the next start's revalidation and for starts without a network.
  virtual void KeepCatalog() {}
  // Not empty when the server could not be reached and the last good catalog came from the cache: why. Files
  // then come from the cache only.
  virtual std::string OfflineReason() const { return {}; }
  // An operation that will read files begins: the epoch its reads carry in their FetchTerms. Any thread.
  virtual std::uint64_t BeginOperation() { return 0; }
  // The file's bytes, verified.
  virtual Result<std::string> Read(const CatalogFile& file, ByteCounter& counter,
                                   const FetchTerms& terms = {}) = 0;
  // The file is present and whole (remote: in the cache, fetched when missing or no longer matching).
  virtual Result<void> Ensure(const CatalogFile& file, ByteCounter& counter,
                              const FetchTerms& terms = {}) = 0;
  // Whether reading a file may mean a transfer (a remote root): its files are then fetched in parallel, one
  // job each, before the job that reads them runs.
  virtual bool Transfers() const { return false; }
  // Where a file lives, for error texts: a filesystem path or a URL.
  virtual std::string Location(const std::string& path) const = 0;
  // What happened that is worth telling but did not fail (a redirect to another origin), since the last call.
  // Any thread.
  virtual std::vector<std::string> TakeNotices() { return {}; }

  // A source that fetches asynchronously (the browser's, which has no worker threads) says so; the client
  // then hands each job to FetchThenRun with the files it reads instead of to a worker. FetchThenRun gets
  // the files (fetched, checked and kept in memory), then runs the job on the main thread, where Read and
  // Ensure answer from what was fetched. Busy: fetches are still out.
  virtual bool FetchesAsynchronously() const { return false; }
  virtual void FetchThenRun(const std::vector<CatalogFile>& files, std::function<void()> job) {
    (void)files;
    const std::function<void()> run = std::move(job);  // the job is the source's to keep until it runs
    run();
  }
  virtual bool Busy() const { return false; }
};

bool IsRemoteRoot(const std::string& root);

// The browser's source reads the catalog asynchronously: this fetches the root's catalog ahead, and done runs
// (on the main thread) once it has arrived, so that the source's ReadCatalog then answers at once from it;
// the browser's own failures (no answer, CORS) are told as the native source tells its own. Elsewhere
// ReadCatalog reads as it is called, and done runs at once.
void FetchCatalogAhead(const AssetSettings& settings, std::function<void()> done);

// Where downloads are kept by default: $XDG_CACHE_HOME/pitchwalk, else $HOME/.cache/pitchwalk, else
// pitchwalk-cache-UID in the temporary directory. Whichever it is, it must be private to the user (checked
// every time a remote root is opened).
std::filesystem::path DefaultCacheDirectory();

// stopping: set by the client when it shuts down, so running transfers give up at once.
Result<std::unique_ptr<FileSource>> MakeFileSource(const AssetSettings& settings,
                                                   const std::atomic<bool>* stopping);

// Opens a catalog path (already checked to be a plain relative path) beneath the root directory rootFd, for
// reading. No symbolic link may lead out of the root: the kernel resolves the path beneath it (openat2 with
// RESOLVE_BENEATH); on a kernel without openat2, or with kernelResolves false, the path is walked one
// component at a time and no component may be a symbolic link at all. A link out of the root fails with
// "leaves the content root" and nothing else. A FIFO is opened without waiting for a writer, so that the
// type check after it can refuse it.
Result<int> OpenBeneath(int rootFd, const std::string& relative, bool kernelResolves = true);

// "size is 12 bytes, the catalog says 14" / "SHA-256 is ..., the catalog says ...", or empty when it matches.
std::string CheckBytes(const CatalogFile& file, uint64_t size, const std::string& sha256);

}  // namespace pw::assets_detail
