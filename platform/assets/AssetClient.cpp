#include "platform/assets/AssetClient.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/assets/WorkerPool.h"

namespace pw {
namespace {
std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}
}  // namespace

namespace assets_detail {

enum class OperationKind { Single, List, Download };

// One record of a load, or one file of a download.
struct Slot {
  // Set for a failure as well as a success, since both count towards the end of the operation. A
  // downloaded file arrives with neither a record nor an error, so an empty record alone does not
  // mean failure.
  bool arrived = false;
  std::shared_ptr<void> record;
  std::string error;
};

// The state behind an AssetOperation. Main thread only; workers never see it.
struct OperationState {
  OperationKind kind = OperationKind::Single;
  std::string typeName;
  std::string description;

  AsyncOperationStatus status = AsyncOperationStatus::None;
  bool done = false;
  // Kept apart from done because jobs may still be running when the owner lets go. Their late
  // arrivals check this flag and are dropped.
  bool released = false;
  float progress = 0.0f;
  std::string exception;
  std::shared_ptr<void> single;
  std::vector<std::shared_ptr<void>> list;
  std::vector<AssetOperation::CompletedCallback> completed;
  RecordCallback perRecord;

  std::vector<Slot> slots;
  std::vector<size_t> slotAssets;  // asset index of each slot (loads)
  size_t arrived = 0;
  // The first slot not yet handed to the list, while arrived counts slots in whatever order they
  // come. With slots 0 and 2 in and slot 1 missing, arrived is 2 and nextDelivery stays at 1.
  size_t nextDelivery = 0;

  // Downloads: bytes the workers have counted, out of the total of the files' catalog sizes.
  std::shared_ptr<std::atomic<uint64_t>> bytes;
  // Stays 0 for loads and for downloads of empty files; the drain then skips the progress
  // division.
  uint64_t totalBytes = 0;

  // What every read of a file for this operation is held to (its deadline).
  FetchTerms terms;
};

struct DecoderEntry {
  FileDecoder decode;
  std::type_index type = typeid(void);
};

// Copied on write: a job keeps the registry as it stood when its operation started.
struct Registry {
  std::unordered_map<std::string, RecordReader> readers;
  std::unordered_map<std::string, DecoderEntry> decoders;
};

// Decoded dependency files shared between records (two records on one picture), held as long as a record
// holds them. Workers only.
struct DecodedCache {
  // The type is stored beside the object because a void pointer no longer tells what it points to,
  // and a later job that reuses the object must pass its type on to the resolver.
  struct Held {
    std::weak_ptr<void> object;
    std::type_index type = typeid(void);
  };
  std::mutex mutex;
  std::unordered_map<std::string, Held> entries;
};

namespace {

// Joins in slot order, whatever order the jobs ended in. An empty result means that no slot
// failed, and Finish takes the status from exactly that, so a failed slot must carry a text.
std::string JoinErrors(const std::vector<Slot>& slots) {
  std::string out;
  for (const auto& s : slots) {
    if (s.error.empty()) continue;
    if (!out.empty()) out += "; ";
    out += s.error;
  }
  return out;
}

// Everything one record job needs, copied so the worker touches nothing of the client's.
struct RecordJob {
  std::shared_ptr<FileSource> source;
  std::shared_ptr<const Registry> registry;
  std::shared_ptr<DecodedCache> decoded;
  std::string key;
  std::string type;
  CatalogFile recordFile;
  std::vector<CatalogFile> dependencies;
  FetchTerms terms;
};

// An asset's type that no reader is registered for, in the words the content validator uses.
std::string UnknownTypeText(const Registry& registry, std::string_view type) {
  std::vector<std::string_view> known;
  for (const auto& [name, reader] : registry.readers) known.push_back(name);
  std::sort(known.begin(), known.end());
  return UnknownRecordTypeText(type, known);
}

Result<std::shared_ptr<void>> RunRecordJob(const RecordJob& job) {
  using R = Result<std::shared_ptr<void>>;
  std::string where = "asset " + Quote(job.key) + " (" + job.recordFile.path + "): ";
  auto reader = job.registry->readers.find(job.type);
  if (reader == job.registry->readers.end()) return R::Fail(where + UnknownTypeText(*job.registry, job.type));

  ByteCounter none(nullptr, 0);
  std::map<std::string, DependencyResolver::Entry> entries;
  for (const auto& dep : job.dependencies) {
    {
      std::lock_guard lock(job.decoded->mutex);
      auto it = job.decoded->entries.find(dep.path);
      if (it != job.decoded->entries.end()) {
        if (auto object = it->second.object.lock()) {
          entries[dep.path] = {object, it->second.type};
          continue;
        }
      }
    }
    auto bytes = job.source->Read(dep, none, job.terms);
    if (!bytes) return R::Fail("asset " + Quote(job.key) + ": dependency " + bytes.error());
    DependencyResolver::Entry entry;
    auto decoder = job.registry->decoders.find(LowerExtension(dep.path));
    if (decoder == job.registry->decoders.end()) {
      entry = {std::make_shared<RawFile>(RawFile{dep.path, std::move(*bytes)}), typeid(RawFile)};
    } else {
      auto object = decoder->second.decode(*bytes, dep.path);
      if (!object)
        return R::Fail("asset " + Quote(job.key) + ": dependency " + dep.path + ": " + object.error());
      if (!*object)
        return R::Fail("asset " + Quote(job.key) + ": dependency " + dep.path + ": the decoder gave nothing");
      entry = {std::move(*object), decoder->second.type};
    }
    {
      std::lock_guard lock(job.decoded->mutex);
      job.decoded->entries[dep.path] = {entry.object, entry.type};
    }
    entries[dep.path] = std::move(entry);
  }

  auto bytes = job.source->Read(job.recordFile, none, job.terms);
  if (!bytes) return R::Fail("asset " + Quote(job.key) + ": " + bytes.error());
  DependencyResolver resolver(job.key, job.recordFile.path, std::move(entries));
  auto record = reader->second(*bytes, resolver);
  if (!record) return R::Fail(where + record.error());
  if (!*record) return R::Fail(where + "the reader for " + Quote(job.type) + " gave nothing");
  return record;
}

}  // namespace
}  // namespace assets_detail

using assets_detail::OperationKind;
using assets_detail::OperationState;

// ---- AssetOperation -------------------------------------------------------------------------------------

std::string_view StatusName(AsyncOperationStatus status) {
  switch (status) {
    case AsyncOperationStatus::None: return "None";
    case AsyncOperationStatus::Succeeded: return "Succeeded";
    case AsyncOperationStatus::Failed: return "Failed";
  }
  return "None";
}

namespace {
const std::string kEmpty;
const std::vector<std::shared_ptr<void>> kNoRecords;
}  // namespace

// Release makes a handle invalid but leaves done, status and texts in the state. IsDone can
// therefore still be true for a released operation, while its results read as empty.
bool AssetOperation::IsValid() const {
  return _state != nullptr && !_state->released;
}
bool AssetOperation::IsDone() const {
  return _state != nullptr && _state->done;
}
AsyncOperationStatus AssetOperation::Status() const {
  return _state ? _state->status : AsyncOperationStatus::None;
}
float AssetOperation::Progress() const {
  return _state ? _state->progress : 0.0f;
}
const std::string& AssetOperation::ExceptionText() const {
  return _state ? _state->exception : kEmpty;
}
const std::string& AssetOperation::Description() const {
  return _state ? _state->description : kEmpty;
}
const std::string& AssetOperation::TypeName() const {
  return _state ? _state->typeName : kEmpty;
}

std::string AssetOperation::ResultText() const {
  if (!IsValid() || !_state->done) return {};
  switch (_state->kind) {
    case OperationKind::Single: return _state->single ? _state->typeName : std::string();
    case OperationKind::List:
      return "List<" + _state->typeName + ">(" + std::to_string(_state->list.size()) + ")";
    case OperationKind::Download: return {};
  }
  return {};
}

void AssetOperation::AddCompleted(CompletedCallback callback) const {
  if (!IsValid() || !callback) return;
  // A finished operation calls back at once, inside this call, because Finish has already passed
  // over the stored callbacks and would not run this one.
  if (_state->done) {
    callback(*this);
    return;
  }
  _state->completed.push_back(std::move(callback));
}

std::shared_ptr<void> AssetOperation::ResultObject() const {
  return IsValid() ? _state->single : nullptr;
}

const std::vector<std::shared_ptr<void>>& AssetOperation::ResultObjects() const {
  // The reference points into the operation's own list, which grows during drains and is emptied
  // by Release. Before the end it holds the records delivered so far, and after a failed load it
  // still holds those that succeeded.
  return IsValid() ? _state->list : kNoRecords;
}

// ---- DependencyResolver ---------------------------------------------------------------------------------

Result<std::shared_ptr<void>> DependencyResolver::Find(std::string_view path) const {
  auto it = _entries.find(std::string(path));
  if (it == _entries.end()) return Result<std::shared_ptr<void>>::Fail(NotADependency(path));
  return it->second.object;
}

std::string DependencyResolver::NotADependency(std::string_view path) const {
  return "\"" + std::string(path) + "\" is not a dependency of asset \"" + _assetKey + "\"";
}

// ---- AssetClient ----------------------------------------------------------------------------------------

AssetClient::AssetClient(AssetSettings settings)
    : _settings(std::move(settings)),
      _catalogError("the content catalog has not been opened"),
      _registry(std::make_shared<assets_detail::Registry>()),
      _decoded(std::make_shared<assets_detail::DecodedCache>()),
      _queue(std::make_unique<assets_detail::CompletionQueue>()) {
  // The setting is held within 2 to 4 threads: 1 becomes 2 and 8 becomes 4.
  _pool = std::make_unique<assets_detail::WorkerPool>(std::clamp(_settings.workerThreads, 2, 4));
}

// Jobs hold a raw pointer to the queue and post to it when they end, so the workers must be joined
// before the queue goes. Outcomes still queued are dropped without running, and their operations
// stay unfinished.
AssetClient::~AssetClient() {
  _stopping = true;
  _pool.reset();  // joins the workers; a running transfer sees _stopping and gives up
  _queue.reset();
}

Result<void> AssetClient::OpenCatalog() {
  auto source = assets_detail::MakeFileSource(_settings, &_stopping);
  if (!source) {
    _catalogError = source.error();
    return Result<void>::Fail(_catalogError);
  }
  auto text = (*source)->ReadCatalog();
  if (!text) {
    _catalogError = text.error();
    return Result<void>::Fail(_catalogError);
  }
  auto catalog = Catalog::Parse(*text);
  if (!catalog) {
    _catalogError = catalog.error();
    return Result<void>::Fail(_catalogError);
  }
  (*source)->KeepCatalog();
  _offlineReason = (*source)->OfflineReason();
  _source = std::move(source.value());
  _catalog = std::make_unique<Catalog>(std::move(catalog.value()));
  PassNotices();
  // Asset indices, verified paths and budgets belong to the catalog they came from.
  _heldRefusal.reset();
  _records.clear();
  _verified.clear();
  _catalogError.clear();
  return {};
}

// A reader registered again under the same name replaces the old one for later loads. Jobs already
// started hold the previous registry and read it without a lock, which is why the shared object
// must not be edited in place.
void AssetClient::RegisterReader(std::string typeName, RecordReader reader) {
  auto next = std::make_shared<assets_detail::Registry>(*_registry);
  next->readers[std::move(typeName)] = std::move(reader);
  _registry = std::move(next);
}

void AssetClient::RegisterFileDecoder(const std::string& extension, FileDecoder decoder) {
  RegisterDecoder(extension, std::move(decoder), typeid(void));
}

void AssetClient::RegisterDecoder(const std::string& extension, FileDecoder decoder, std::type_index type) {
  // "png" and ".png" both become "x.png" here. LowerExtension also makes the lookup key from a
  // dependency's path, so registration and lookup agree on the form of the key.
  std::string ext = LowerExtension("x" + (extension.starts_with('.') ? extension : "." + extension));
  auto next = std::make_shared<assets_detail::Registry>(*_registry);
  next->decoders[ext] = {std::move(decoder), type};
  _registry = std::move(next);
}

const std::string* AssetClient::TypeNameOf(std::type_index type) const {
  auto it = _typeNames.find(type);
  return it == _typeNames.end() ? nullptr : &it->second;
}

AssetOperation AssetClient::UnregisteredType(std::string_view cppType, std::string_view keys) {
  auto state = std::make_shared<OperationState>();
  state->description = "load " + std::string(keys);
  return Finished(state, AsyncOperationStatus::Failed,
                  "no record type is registered for the C++ type " + std::string(cppType) + " (keys " +
                      std::string(keys) + ")");
}

// An operation whose outcome was known when it was asked for: it has ended at once.
AssetOperation AssetClient::Finished(std::shared_ptr<OperationState> state, AsyncOperationStatus status,
                                     std::string exception) {
  // The state does not enter the running list, so no drain visits it. The caller gets a handle
  // that is already done, and a callback added to it runs immediately.
  state->status = status;
  state->exception = std::move(exception);
  state->progress = 1.0f;
  state->done = true;
  return AssetOperation(std::move(state));
}

namespace {

// What a download of one key takes: the assets that carry it, the files of those that are not refused (each
// once, in catalog order), and the refusals of the others.
struct KeyFiles {
  std::size_t records = 0;
  std::vector<CatalogFile> files;
  std::vector<std::string> refusals;
};

KeyFiles FilesOfKey(const Catalog& catalog, std::string_view key) {
  KeyFiles out;
  std::set<std::string> seen;
  for (const auto& asset : catalog.Assets()) {
    if (!asset.Carries(key)) continue;
    ++out.records;
    if (!asset.refusal.empty()) {
      out.refusals.push_back(asset.refusal);
      continue;
    }
    auto add = [&](const std::string& path) {
      if (seen.insert(path).second) out.files.push_back(*catalog.FindFile(path));
    };
    add(asset.file);
    for (const auto& dep : asset.dependencies) add(dep);
  }
  return out;
}

}  // namespace

void AssetClient::HoldLoadsTo(std::string key) {
  _heldKey = std::move(key);
  _heldRefusal.reset();
}

const std::string* AssetClient::HeldRefusal(const CatalogAsset& asset) {
  if (_heldKey.empty() || !_catalog || !asset.Carries(_heldKey)) return nullptr;
  if (!_heldRefusal) {
    const KeyFiles content = FilesOfKey(*_catalog, _heldKey);
    _heldRefusal = DownloadBudgetRefusal(_heldKey, content.records, content.files, _settings);
  }
  return _heldRefusal->empty() ? nullptr : &*_heldRefusal;
}

AssetOperation AssetClient::LoadAsset(std::string_view typeName, std::string_view key) {
  auto state = std::make_shared<OperationState>();
  state->kind = OperationKind::Single;
  state->typeName = std::string(typeName);
  state->description = "load " + state->typeName + " " + std::string(key);
  if (!_catalog)
    return Finished(state, AsyncOperationStatus::Failed, "load of " + Quote(key) + ": " + _catalogError);
  if (_registry->readers.count(state->typeName) == 0)
    return Finished(state, AsyncOperationStatus::Failed,
                    "load of " + Quote(key) + ": no reader is registered for record type " + Quote(typeName));

  const auto& assets = _catalog->Assets();
  bool anyCarries = false;
  const CatalogAsset* unknownType = nullptr;  // the first asset carrying the key whose type has no reader
  for (size_t i = 0; i < assets.size(); ++i) {
    if (!assets[i].Carries(key)) continue;
    anyCarries = true;
    if (assets[i].type != typeName) {
      if (!unknownType && _registry->readers.count(assets[i].type) == 0) unknownType = &assets[i];
      continue;
    }
    if (const std::string* refusal = HeldRefusal(assets[i]))
      return Finished(state, AsyncOperationStatus::Failed, *refusal);
    state->slots.resize(1);
    state->slotAssets = {i};
    _running.push_back(state);
    BeginFetching(*state);
    StartRecordJob(state, 0, i);
    return AssetOperation(state);
  }
  std::string reason = anyCarries
                           ? "no asset of type " + state->typeName + " carries the key " + std::string(key)
                           : "no asset carries the key " + std::string(key);
  // A misspelt type is the likely reason: say so.
  if (unknownType)
    reason += " (asset " + Quote(unknownType->key) + " carries it, but its type is not known: " +
              assets_detail::UnknownTypeText(*_registry, unknownType->type) + ")";
  return Finished(state, AsyncOperationStatus::Failed, reason);
}

AssetOperation AssetClient::LoadAssets(std::string_view typeName, const std::vector<std::string>& keys,
                                       RecordCallback perRecord) {
  auto state = std::make_shared<OperationState>();
  state->kind = OperationKind::List;
  state->typeName = std::string(typeName);
  std::string keyText = KeyListText(keys);
  state->description = "load " + state->typeName + " " + keyText;
  state->perRecord = std::move(perRecord);
  if (!_catalog)
    return Finished(state, AsyncOperationStatus::Failed, "load of " + keyText + ": " + _catalogError);
  if (keys.empty())
    return Finished(state, AsyncOperationStatus::Failed, "a load of " + state->typeName + " got no keys");
  if (_registry->readers.count(state->typeName) == 0)
    return Finished(state, AsyncOperationStatus::Failed,
                    "load of " + keyText + ": no reader is registered for record type " + Quote(typeName));

  const auto& assets = _catalog->Assets();
  bool anyCarries = false;
  for (size_t i = 0; i < assets.size(); ++i) {
    if (!assets[i].CarriesAll(keys)) continue;
    anyCarries = true;
    // An asset of a type no reader knows (a misspelt "PlayerDatas") is taken too, so that its load fails
    // naming it, rather than passing it over without a word.
    if (assets[i].type == typeName || _registry->readers.count(assets[i].type) == 0)
      state->slotAssets.push_back(i);
  }
  if (state->slotAssets.empty()) {
    std::string reason = anyCarries ? "no asset of type " + state->typeName + " carries the keys " + keyText
                                    : "no asset carries the keys " + keyText;
    return Finished(state, AsyncOperationStatus::Failed, reason);
  }
  for (size_t i : state->slotAssets)
    if (const std::string* refusal = HeldRefusal(assets[i]))
      return Finished(state, AsyncOperationStatus::Failed, *refusal);
  if (state->slotAssets.size() > _settings.maxRecordsPerKey)
    return Finished(state, AsyncOperationStatus::Failed,
                    "load of " + keyText + ": " + std::to_string(state->slotAssets.size()) +
                        " assets carry the keys, more than the limit of " +
                        std::to_string(_settings.maxRecordsPerKey) + " records per key");
  state->slots.resize(state->slotAssets.size());
  _running.push_back(state);
  BeginFetching(*state);
  for (size_t s = 0; s < state->slotAssets.size(); ++s) StartRecordJob(state, s, state->slotAssets[s]);
  return AssetOperation(state);
}

void AssetClient::BeginFetching(OperationState& state) {
  state.terms.deadline = std::chrono::steady_clock::now() + _settings.downloadDeadline;
  state.terms.deadlineLength = _settings.downloadDeadline;
  state.terms.epoch = _source ? _source->BeginOperation() : 0;
}

void AssetClient::StartRecordJob(const std::shared_ptr<OperationState>& state, size_t slot,
                                 size_t assetIndex) {
  const CatalogAsset& asset = _catalog->Assets()[assetIndex];
  // Known outcomes still travel through the queue, so a record always arrives during a drain.
  if (!asset.refusal.empty()) {
    _queue->Post([this, state, slot, error = asset.refusal] { OnSlotArrived(state, slot, nullptr, error); });
    return;
  }
  auto cached = _records.find(assetIndex);
  if (cached != _records.end()) {
    if (auto record = cached->second.lock()) {
      _queue->Post([this, state, slot, record] { OnSlotArrived(state, slot, record, {}); });
      return;
    }
  }
  assets_detail::RecordJob job;
  job.source = _source;
  job.registry = _registry;
  job.decoded = _decoded;
  job.key = asset.key;
  job.type = asset.type;
  job.recordFile = *_catalog->FindFile(asset.file);
  for (const auto& dep : asset.dependencies) job.dependencies.push_back(*_catalog->FindFile(dep));
  job.terms = state->terms;
  auto* queue = _queue.get();
  std::vector<CatalogFile> needs = job.dependencies;
  needs.push_back(job.recordFile);
  const assets_detail::FetchTerms terms = job.terms;
  Dispatch(
      needs,
      [this, queue, state, slot, assetIndex, job = std::move(job)] {
        Result<std::shared_ptr<void>> record = Result<std::shared_ptr<void>>::Fail("");
        try {
          record = assets_detail::RunRecordJob(job);
        } catch (const std::exception& e) {
          record = Result<std::shared_ptr<void>>::Fail(
              "asset " + Quote(job.key) + " (" + job.recordFile.path + "): the reader failed: " + e.what());
        } catch (...) {
          record = Result<std::shared_ptr<void>>::Fail("asset " + Quote(job.key) + " (" +
                                                       job.recordFile.path + "): the reader failed");
        }
        if (record) {
          queue->Post([this, state, slot, assetIndex, object = std::move(record.value())] {
            _records[assetIndex] = object;
            OnSlotArrived(state, slot, object, {});
          });
        } else {
          queue->Post(
              [this, state, slot, error = record.error()] { OnSlotArrived(state, slot, nullptr, error); });
        }
      },
      terms);
}

std::string DownloadBudgetRefusal(std::string_view key, std::size_t records,
                                  std::span<const CatalogFile> files, const AssetSettings& settings) {
  const std::string where = "download of " + Quote(key) + ": ";
  if (records > settings.maxRecordsPerKey)
    return where + std::to_string(records) + " assets carry the key, more than the limit of " +
           std::to_string(settings.maxRecordsPerKey) + " records per key";
  uint64_t declared = 0;
  for (const auto& f : files) {
    if (f.size > settings.maxFileBytes)
      return where + f.path + ": the catalog declares " + std::to_string(f.size) +
             " bytes, more than the single-file limit (" + FormatByteSize(settings.maxFileBytes) + ")";
    declared += f.size;
  }
  if (declared > settings.maxKeyBytes)
    return where + "the catalog declares " + std::to_string(declared) +
           " bytes for the key, more than the per-key limit (" + FormatByteSize(settings.maxKeyBytes) + ")";
  return {};
}

AssetOperation AssetClient::DownloadDependenciesAsync(std::string_view key) {
  auto state = std::make_shared<OperationState>();
  state->kind = OperationKind::Download;
  state->description = "download " + std::string(key);
  std::string where = "download of " + Quote(key) + ": ";
  if (!_catalog) return Finished(state, AsyncOperationStatus::Failed, where + _catalogError);

  auto [records, files, refusals] = FilesOfKey(*_catalog, key);
  if (records == 0)
    return Finished(state, AsyncOperationStatus::Failed,
                    where + "no asset carries the key " + std::string(key));
  // The budgets are checked against the catalog before anything is fetched.
  if (std::string refusal = DownloadBudgetRefusal(key, records, files, _settings); !refusal.empty())
    return Finished(state, AsyncOperationStatus::Failed, refusal);
  bool allVerified = std::all_of(files.begin(), files.end(),
                                 [&](const CatalogFile& f) { return _verified.count(f.path) != 0; });
  if (refusals.empty() && allVerified) return Finished(state, AsyncOperationStatus::Succeeded, {});

  state->bytes = std::make_shared<std::atomic<uint64_t>>(0);
  for (const auto& f : files) state->totalBytes += f.size;
  state->slots.resize(files.size() + refusals.size());
  _running.push_back(state);
  BeginFetching(*state);
  for (size_t r = 0; r < refusals.size(); ++r) {
    _queue->Post([this, state, slot = files.size() + r, error = where + refusals[r]] {
      OnSlotArrived(state, slot, nullptr, error);
    });
  }
  auto* queue = _queue.get();
  for (size_t i = 0; i < files.size(); ++i) {  // NOLINT(modernize-loop-convert): the index is the file's slot
    Dispatch(
        {files[i]},
        [this, queue, state, slot = i, file = files[i], source = _source, bytes = state->bytes, where,
         terms = state->terms] {
          assets_detail::ByteCounter counter(bytes.get(), file.size);
          Result<void> ok = source->Ensure(file, counter, terms);
          counter.Complete();  // a failed file counts as passed, so progress still reaches the whole
          if (ok) {
            queue->Post([this, state, slot, path = file.path] {
              _verified.insert(path);
              OnSlotArrived(state, slot, nullptr, {});
            });
          } else {
            queue->Post([this, state, slot, error = where + ok.error()] {
              OnSlotArrived(state, slot, nullptr, error);
            });
          }
        },
        state->terms);
  }
  return AssetOperation(state);
}

// Drops the operation's results and callbacks, and returns false for an empty handle or a second
// release. Jobs already dispatched are not cancelled; their outcomes are ignored on arrival.
// Records that the caller holds elsewhere stay alive.
bool AssetClient::Release(const AssetOperation& operation) {
  auto& state = operation._state;
  if (!state || state->released) return false;
  state->released = true;
  state->single.reset();
  state->list.clear();
  state->completed.clear();
  state->perRecord = nullptr;
  for (auto& slot : state->slots) slot.record.reset();
  std::erase(_running, state);
  return true;
}

void AssetClient::OnSlotArrived(const std::shared_ptr<OperationState>& state, size_t slot,
                                std::shared_ptr<void> record, std::string error) {
  // A slot is filled once, and nothing reaches an operation that was released or has ended. This
  // check lets jobs post without knowing what became of their operation.
  if (state->released || state->done || slot >= state->slots.size() || state->slots[slot].arrived) return;
  auto& s = state->slots[slot];
  s.arrived = true;
  s.record = std::move(record);
  s.error = std::move(error);
  ++state->arrived;
  // Listed once per drain however many slots arrive, so a batch of ten records gives one delivery
  // pass and one check for the end.
  if (std::find(_touched.begin(), _touched.end(), state) == _touched.end()) _touched.push_back(state);
}

void AssetClient::DeliverRecords(const std::shared_ptr<OperationState>& state) {
  if (state->kind != OperationKind::List) return;
  // In catalog order: a record waits for the ones before it, so every run places records the same way.
  while (!state->released && state->nextDelivery < state->slots.size() &&
         state->slots[state->nextDelivery].arrived) {
    // The index moves on before the callback runs, and a failed slot is passed over instead of
    // blocking the rest. If slots 0 and 2 are in, only 0 is delivered; when slot 1 then arrives
    // with an error, it is skipped and 2 follows.
    auto& slot = state->slots[state->nextDelivery++];
    if (!slot.record) continue;
    state->list.push_back(slot.record);
    if (state->perRecord) {
      auto callback = state->perRecord;  // the callback may release the operation
      callback(slot.record);
    }
  }
}

void AssetClient::Finish(const std::shared_ptr<OperationState>& state) {
  std::string errors = assets_detail::JoinErrors(state->slots);
  if (state->kind == OperationKind::Single) state->single = state->slots[0].record;
  for (auto& slot : state->slots) slot.record.reset();  // the results hold them now
  // One failed slot makes the whole operation failed, but the records that did load stay in the
  // list.
  state->status = errors.empty() ? AsyncOperationStatus::Succeeded : AsyncOperationStatus::Failed;
  state->exception = std::move(errors);
  state->progress = 1.0f;
  state->done = true;
  std::erase(_running, state);
  // The callbacks are moved out first because one of them may call Release, which clears the
  // stored list during this loop. As done is already set, a callback added from inside another
  // runs at once.
  auto callbacks = std::move(state->completed);
  state->completed.clear();
  AssetOperation handle(state);
  for (auto& callback : callbacks) {
    if (state->released) break;
    callback(handle);
  }
}

void AssetClient::PassNotices() {
  if (!_source) return;
  for (const std::string& notice : _source->TakeNotices())
    if (_settings.onNotice) _settings.onNotice(notice);
}

int AssetClient::DrainCompletions() {
  if (!_queue) return 0;
  // Takes what is queued now. Anything posted while this drain runs, such as a cached record
  // requested from a callback, waits for the next drain.
  auto items = _queue->TakeAll();
  for (auto& item : items) item();
  PassNotices();

  for (const auto& state : _running) {
    if (state->kind != OperationKind::Download || state->totalBytes == 0) continue;
    // Below 1 until the end, which alone says "done".
    float p = static_cast<float>(static_cast<double>(state->bytes->load()) /
                                 static_cast<double>(state->totalBytes));
    // With 600 of 1000 bytes counted this gives 0.6. The maximum keeps progress from going back,
    // and the cap leaves 1 to Finish, even when all bytes are in but an outcome is still queued.
    state->progress = std::max(state->progress, std::min(p, 0.999f));
  }

  // Moved out so that a drain called from inside a callback works on a list of its own. The loops
  // run one after the other, so record callbacks for all touched operations come before their
  // completion callbacks.
  auto touched = std::move(_touched);
  _touched.clear();
  for (const auto& state : touched) DeliverRecords(state);
  for (const auto& state : touched) {
    // Released and done are checked again because the callbacks just run may have released this
    // operation or finished it through a nested drain.
    if (!state->released && !state->done && state->arrived == state->slots.size()) Finish(state);
  }
  return static_cast<int>(items.size());
}

bool AssetClient::WaitForWork(std::chrono::milliseconds timeout) {
  if (!_queue->Empty()) return true;
  // With an empty queue and no running operation there is nothing to wait for, so it returns false
  // at once instead of using up the timeout.
  if (_running.empty()) return false;
  return _queue->WaitNonEmpty(timeout);
}

bool AssetClient::WaitForIdle(std::chrono::milliseconds timeout) {
  // A source that fetches asynchronously cannot be waited for on the main thread: it is idle or it is not.
  if (_source && _source->FetchesAsynchronously()) return !_source->Busy();
  return _pool->WaitIdle(timeout);
}

void AssetClient::Dispatch(const std::vector<CatalogFile>& needs, std::function<void()> job,
                           const assets_detail::FetchTerms& terms) {
  if (_source && _source->FetchesAsynchronously()) {
    _source->FetchThenRun(needs, std::move(job));
    return;
  }
  // A job that may have to fetch several files fetches them in parallel first, one worker each (as many at
  // once as there are workers, and so connections), and runs on the worker that brought the last; then it
  // reads them from the cache, or meets the failure of their transfer. Files verified in this run are there.
  std::vector<CatalogFile> fetch;
  if (_source && _source->Transfers())
    for (const CatalogFile& file : needs)
      if (_verified.count(file.path) == 0) fetch.push_back(file);
  if (fetch.size() < 2) {
    _pool->Post(std::move(job));
    return;
  }
  struct Waiting {
    std::atomic<size_t> left;
    std::function<void()> job;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->left = fetch.size();
  waiting->job = std::move(job);
  for (const CatalogFile& file : fetch) {
    _pool->Post([waiting, file, terms, source = _source] {
      assets_detail::ByteCounter none(nullptr, 0);
      (void)source->Ensure(file, none, terms);
      if (waiting->left.fetch_sub(1) == 1) waiting->job();
    });
  }
}

}  // namespace pw
