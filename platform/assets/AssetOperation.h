#pragma once
// Handles to the asset client's operations. An operation is started by AssetClient (load one record, load a
// list of records, download files) and ends Succeeded or Failed. Everything here is main-thread only: the
// state a handle reads changes only while AssetClient::DrainCompletions runs, once per frame.
//
// Handles are cheap to copy; copies share one operation. A handle does not keep the records alive once the
// operation has been released (AssetClient::Release), and its destruction releases nothing by itself.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

enum class AsyncOperationStatus { None, Succeeded, Failed };

// "None", "Succeeded", "Failed".
std::string_view StatusName(AsyncOperationStatus status);

namespace assets_detail {
struct OperationState;
}

class AssetOperation {
 public:
  using CompletedCallback = std::function<void(const AssetOperation&)>;

  AssetOperation() = default;

  // Refers to an operation that has not been released.
  bool IsValid() const;
  bool IsDone() const;
  // None until the operation has ended, then Succeeded or Failed.
  AsyncOperationStatus Status() const;
  // 0 to 1, never falling; 1 once the operation has ended (also when it failed).
  float Progress() const;
  // Why the operation failed, naming the key, the file and the reason; empty when it has not failed.
  const std::string& ExceptionText() const;
  // The result's text form, as log lines show it: the record type for one record ("NoteData"), the list
  // for a list of records ("List<NoteData>(3)"); empty when there is no result.
  std::string ResultText() const;
  // What was asked for, e.g. "load NoteData [note, A1]".
  const std::string& Description() const;
  // The record type the operation loads; empty for downloads.
  const std::string& TypeName() const;

  // Called once, on the main thread, when the operation ends; at once when it has already ended.
  // A released operation calls nothing.
  void AddCompleted(CompletedCallback callback) const;

  // Type-erased results. One record: ResultObject (null unless Succeeded). A list: the records that loaded,
  // in catalog order, also when the operation failed because others did not.
  std::shared_ptr<void> ResultObject() const;
  const std::vector<std::shared_ptr<void>>& ResultObjects() const;

  bool operator==(const AssetOperation& other) const { return _state == other._state; }

 private:
  friend class AssetClient;
  explicit AssetOperation(std::shared_ptr<assets_detail::OperationState> state) : _state(std::move(state)) {}

  std::shared_ptr<assets_detail::OperationState> _state;
};

// What the typed handles share: the operation and its state, forwarded.
class OperationView {
 public:
  OperationView() = default;
  explicit OperationView(AssetOperation operation) : _operation(std::move(operation)) {}

  bool IsValid() const { return _operation.IsValid(); }
  bool IsDone() const { return _operation.IsDone(); }
  AsyncOperationStatus Status() const { return _operation.Status(); }
  float Progress() const { return _operation.Progress(); }
  const std::string& ExceptionText() const { return _operation.ExceptionText(); }
  std::string ResultText() const { return _operation.ResultText(); }
  const AssetOperation& Operation() const { return _operation; }

 protected:
  AssetOperation _operation;
};

// An operation that loads one record of type T.
template <typename T>
class AssetHandle : public OperationView {
 public:
  AssetHandle() = default;
  explicit AssetHandle(AssetOperation operation) : OperationView(std::move(operation)) {}

  // The loaded record; null unless the operation succeeded and has not been released.
  const T* Result() const { return static_cast<const T*>(_operation.ResultObject().get()); }
  std::shared_ptr<const T> SharedResult() const {
    return std::static_pointer_cast<const T>(_operation.ResultObject());
  }

  void AddCompleted(std::function<void(const AssetHandle<T>&)> callback) const {
    _operation.AddCompleted(
        [callback = std::move(callback)](const AssetOperation& op) { callback(AssetHandle<T>(op)); });
  }
};

// An operation that loads every record of type T carrying all keys of a list.
template <typename T>
class AssetListHandle : public OperationView {
 public:
  AssetListHandle() = default;
  explicit AssetListHandle(AssetOperation operation) : OperationView(std::move(operation)) {}

  // The records that have arrived, in catalog order (partial when the operation failed).
  std::vector<const T*> Result() const {
    std::vector<const T*> out;
    for (const auto& p : _operation.ResultObjects()) out.push_back(static_cast<const T*>(p.get()));
    return out;
  }

  void AddCompleted(std::function<void(const AssetListHandle<T>&)> callback) const {
    _operation.AddCompleted(
        [callback = std::move(callback)](const AssetOperation& op) { callback(AssetListHandle<T>(op)); });
  }
};

}  // namespace pw
