#pragma once
// The asset-delivery client: loads records and downloads files from a content root (a local directory or an
// HTTP(S) base URL with a download cache), on a few worker threads of its own.
//
// It knows nothing of what the records mean. A reader registered per record type name turns a record file's
// bytes into an object; a decoder registered per file extension turns a dependency file (a picture, a clip)
// into an object, and a dependency with no decoder arrives as a RawFile.
//
// Main thread only, except that readers and decoders run on the workers. Results reach the main thread
// through one queue that DrainCompletions empties (the world calls it once per frame): per-record callbacks,
// then the ends of the operations that finished, with their completion callbacks.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/AssetSettings.h"
#include "platform/assets/Catalog.h"
#include "platform/core/Result.h"

namespace pw {

namespace assets_detail {
class WorkerPool;
class CompletionQueue;
class FileSource;
struct FetchTerms;
struct DecodedCache;
struct Registry;
}  // namespace assets_detail

// A dependency file that no decoder was registered for: its bytes as they are.
struct RawFile {
  std::string path;
  std::string bytes;
};

// What a reader gets for the dependencies of its asset: each one's decoded object. Worker thread.
class DependencyResolver {
 public:
  struct Entry {
    std::shared_ptr<void> object;
    std::type_index type = typeid(void);  // the decoder's object type; typeid(void) when it did not say
  };

  DependencyResolver(std::string assetKey, std::string recordFile, std::map<std::string, Entry> entries)
      : _assetKey(std::move(assetKey)), _recordFile(std::move(recordFile)), _entries(std::move(entries)) {}

  const std::string& AssetKey() const { return _assetKey; }
  const std::string& RecordFile() const { return _recordFile; }
  bool Has(std::string_view path) const { return _entries.find(std::string(path)) != _entries.end(); }

  // The decoded object of a dependency, or an error naming the path when the asset does not depend on it.
  Result<std::shared_ptr<void>> Find(std::string_view path) const;

  // Typed: also an error when the dependency decoded to another type (a RawFile where a picture was expected,
  // because no decoder is registered for its extension).
  template <typename T>
  Result<std::shared_ptr<T>> Get(std::string_view path) const {
    auto it = _entries.find(std::string(path));
    if (it == _entries.end()) return Result<std::shared_ptr<T>>::Fail(NotADependency(path));
    if (it->second.type != typeid(T) && it->second.type != typeid(void))
      return Result<std::shared_ptr<T>>::Fail("\"" + std::string(path) +
                                              "\" did not decode to the expected kind of object");
    return std::static_pointer_cast<T>(it->second.object);
  }

 private:
  std::string NotADependency(std::string_view path) const;

  std::string _assetKey;
  std::string _recordFile;
  std::map<std::string, Entry> _entries;
};

// Builds one record from its file's bytes; an error text names what was wrong (field, line). Worker thread.
using RecordReader =
    std::function<Result<std::shared_ptr<void>>(const std::string& bytes, const DependencyResolver&)>;
// Decodes one dependency file; path is its catalog path, for error texts. Worker thread.
using FileDecoder =
    std::function<Result<std::shared_ptr<void>>(const std::string& bytes, std::string_view path)>;
// Called on the main thread for each record of a list as it arrives.
using RecordCallback = std::function<void(const std::shared_ptr<void>& record)>;

// Why a download of `key` is over its budget, judged from the catalog before anything is fetched: `records`
// assets carry the key, and `files` (each once) are their record files and dependencies. The text is the
// download's own ("download of \"m0\": 1004 assets carry the key, more than the limit of 1000 records per
// key"), so that the content validator refuses a match in the words its download would; empty when it is
// within the budget.
std::string DownloadBudgetRefusal(std::string_view key, std::size_t records,
                                  std::span<const CatalogFile> files, const AssetSettings& settings);

class AssetClient {
 public:
  explicit AssetClient(AssetSettings settings);
  // Stops the workers: running transfers are cancelled, and nothing more is delivered.
  ~AssetClient();
  AssetClient(const AssetClient&) = delete;
  AssetClient& operator=(const AssetClient&) = delete;

  // Reads (or, for a remote root, fetches) and parses catalog.json. Blocks; call it once at start-up. Until
  // it has succeeded every operation fails with the reason it did not.
  Result<void> OpenCatalog();
  bool IsOpen() const { return _catalog != nullptr; }
  // Remote roots: not empty when the content server could not be reached (no network, a server error) and
  // the last good catalog, kept in the cache, was opened instead; says why. Every file then comes from the
  // cache, verified against that catalog, and a file the cache lacks fails naming it.
  const std::string& OfflineReason() const { return _offlineReason; }
  const Catalog* GetCatalog() const { return _catalog.get(); }
  const AssetSettings& Settings() const { return _settings; }

  // Registration, before the loads that need it. A later registration under the same name replaces the
  // earlier one for operations started after it.
  void RegisterReader(std::string typeName, RecordReader reader);
  void RegisterFileDecoder(const std::string& extension,
                           FileDecoder decoder);  // ".png"; ASCII case-insensitive

  // Typed registration: also lets LoadAssetAsync<T> and LoadAssetsAsync<T> find the type name for T, and the
  // resolver check the type of a decoded dependency.
  template <typename T>
  void RegisterReader(
      std::string typeName,
      std::function<Result<std::shared_ptr<T>>(const std::string&, const DependencyResolver&)> reader) {
    _typeNames[std::type_index(typeid(T))] = typeName;
    RegisterReader(std::move(typeName),
                   RecordReader([reader = std::move(reader)](
                                    const std::string& bytes,
                                    const DependencyResolver& deps) -> Result<std::shared_ptr<void>> {
                     auto made = reader(bytes, deps);
                     if (!made) return Result<std::shared_ptr<void>>::Fail(made.error());
                     return std::shared_ptr<void>(std::move(made.value()));
                   }));
  }
  template <typename T>
  void RegisterFileDecoder(
      const std::string& extension,
      std::function<Result<std::shared_ptr<T>>(const std::string&, std::string_view)> decoder) {
    RegisterDecoder(
        extension,
        FileDecoder([decoder = std::move(decoder)](const std::string& bytes,
                                                   std::string_view path) -> Result<std::shared_ptr<void>> {
          auto made = decoder(bytes, path);
          if (!made) return Result<std::shared_ptr<void>>::Fail(made.error());
          return std::shared_ptr<void>(std::move(made.value()));
        }),
        typeid(T));
  }

  // Holds every later load that takes an asset carrying `key` to the budget of that key's download (the
  // records that carry it, their files' sizes): such a load fails with the download's own refusal, whether
  // the download has run or not. A program that opens one match calls it with the match id before its loads
  // start, so that its loads refuse a match over its budget as its download (and the content validator) do.
  void HoldLoadsTo(std::string key);

  // Loads the first asset, in catalog order, of the type that carries the key.
  AssetOperation LoadAsset(std::string_view typeName, std::string_view key);
  // Loads every asset of the type that carries all the keys, in catalog order. perRecord runs on the main
  // thread for each record as it arrives, in catalog order, before the operation ends. When some records fail
  // the operation ends Failed and keeps the records that loaded.
  AssetOperation LoadAssets(std::string_view typeName, const std::vector<std::string>& keys,
                            RecordCallback perRecord);
  // Makes sure every file the assets carrying the key depend on (their record files and dependencies) is
  // present and whole: fetched into the cache for a remote root, verified for a local one. Holds no records.
  // Content already verified in this run makes an operation that has ended at once.
  AssetOperation DownloadDependenciesAsync(std::string_view key);

  template <typename T>
  AssetHandle<T> LoadAssetAsync(std::string_view key) {
    const std::string* name = TypeNameOf(typeid(T));
    if (name == nullptr) return AssetHandle<T>(UnregisteredType(typeid(T).name(), key));
    return AssetHandle<T>(LoadAsset(*name, key));
  }
  template <typename T>
  AssetListHandle<T> LoadAssetsAsync(const std::vector<std::string>& keys,
                                     std::function<void(const T&)> perRecord) {
    const std::string* name = TypeNameOf(typeid(T));
    if (name == nullptr) return AssetListHandle<T>(UnregisteredType(typeid(T).name(), KeyListText(keys)));
    RecordCallback erased;
    if (perRecord) {
      erased = [perRecord = std::move(perRecord)](const std::shared_ptr<void>& record) {
        perRecord(*static_cast<const T*>(record.get()));
      };
    }
    return AssetListHandle<T>(LoadAssets(*name, keys, std::move(erased)));
  }

  // Ends the operation's hold on its records; a record is freed once no operation holds it. A released
  // operation that is still running delivers nothing more. False when it was invalid or already released.
  bool Release(const AssetOperation& operation);
  template <typename H>
  bool Release(const H& handle) {
    return Release(handle.Operation());
  }

  // Runs, on the calling (main) thread, everything the workers have finished: per-record callbacks, then the
  // ends of operations with their completion callbacks. Returns how many worker results it took.
  int DrainCompletions();
  // Blocks until a worker result waits to be drained, or the timeout passes. False at once when no operation
  // is running. For tests and tools that have no frame loop.
  bool WaitForWork(std::chrono::milliseconds timeout);
  // Blocks until the workers have nothing queued or running, so that everything they were asked to do has its
  // result waiting to be drained (or the timeout passes; false then). A headless run calls it before each
  // frame while operations run, so what a frame delivers does not depend on the machine's speed.
  bool WaitForIdle(std::chrono::milliseconds timeout);
  // Operations started and not yet ended.
  size_t RunningOperations() const { return _running.size(); }

 private:
  void RegisterDecoder(const std::string& extension, FileDecoder decoder, std::type_index type);
  // The refusal of the held key's budget when the asset carries that key and it is over; else null.
  const std::string* HeldRefusal(const CatalogAsset& asset);
  void PassNotices();
  const std::string* TypeNameOf(std::type_index type) const;
  AssetOperation UnregisteredType(std::string_view cppType, std::string_view keys);
  AssetOperation Finished(std::shared_ptr<assets_detail::OperationState> state, AsyncOperationStatus status,
                          std::string exception);
  void StartRecordJob(const std::shared_ptr<assets_detail::OperationState>& state, size_t slot,
                      size_t assetIndex);
  void OnSlotArrived(const std::shared_ptr<assets_detail::OperationState>& state, size_t slot,
                     std::shared_ptr<void> record, std::string error);
  void DeliverRecords(const std::shared_ptr<assets_detail::OperationState>& state);
  void Finish(const std::shared_ptr<assets_detail::OperationState>& state);
  // A job that reads the given files: to a worker, or, with a source that fetches asynchronously, to the
  // source, which runs it once the files are there.
  void Dispatch(const std::vector<CatalogFile>& needs, std::function<void()> job,
                const assets_detail::FetchTerms& terms);
  // The operation's terms for what it fetches: its deadline and its epoch. Called as it starts its jobs.
  void BeginFetching(assets_detail::OperationState& state);

  AssetSettings _settings;
  std::unique_ptr<Catalog> _catalog;
  std::string _catalogError;
  std::string _offlineReason;
  std::string _heldKey;
  std::optional<std::string> _heldRefusal;  // worked out on first use, for the open catalog
  std::atomic<bool> _stopping{false};
  std::shared_ptr<assets_detail::FileSource> _source;
  std::shared_ptr<const assets_detail::Registry> _registry;
  std::unordered_map<std::type_index, std::string> _typeNames;
  std::shared_ptr<assets_detail::DecodedCache> _decoded;
  // Records alive in some operation, by asset index: a second load of the same asset shares the record.
  std::unordered_map<size_t, std::weak_ptr<void>> _records;
  // Files verified during this run (a download of them has nothing left to do).
  std::set<std::string> _verified;
  std::vector<std::shared_ptr<assets_detail::OperationState>> _running;
  std::vector<std::shared_ptr<assets_detail::OperationState>> _touched;
  // The queue outlives the pool: workers post to it until they are joined.
  std::unique_ptr<assets_detail::CompletionQueue> _queue;
  std::unique_ptr<assets_detail::WorkerPool> _pool;
};

}  // namespace pw
