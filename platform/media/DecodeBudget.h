#pragma once
// What decoded objects may take together: the bytes of one client's pictures, or the samples of its clips. A
// decoder takes an object's share from the file's header, before anything is decoded, and refuses a file that
// does not fit; the share comes back when the last reference to the object goes. Thread-safe (the asset
// workers decode in parallel).
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace pw {

class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t bytes) : _bytes(bytes) {}
  // Takes cost bytes; false, taking nothing, when that would pass the budget.
  bool Take(std::uint64_t cost);
  void Give(std::uint64_t cost) { _used.fetch_sub(cost, std::memory_order_relaxed); }
  std::uint64_t Bytes() const { return _bytes; }
  std::uint64_t Used() const { return _used.load(std::memory_order_relaxed); }

 private:
  std::uint64_t _bytes;
  std::atomic<std::uint64_t> _used{0};
};

// One decode's share of a budget (or of none): given back when it goes, on every path that fails, unless the
// decoded object took it over (Hold).
class BudgetShare {
 public:
  explicit BudgetShare(std::shared_ptr<DecodeBudget> budget) : _budget(std::move(budget)) {}
  ~BudgetShare() {
    if (_budget && _taken != 0) _budget->Give(_taken);
  }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

  // Takes cost from the budget; false, taking nothing, when it does not fit. Always true without a budget.
  bool Take(std::uint64_t cost) {
    if (!_budget) return true;
    if (!_budget->Take(cost)) return false;
    _taken += cost;
    return true;
  }
  const DecodeBudget* Budget() const { return _budget.get(); }

  // The object, sharing its ownership with the share: the share is given back when its last reference goes.
  template <typename T>
  std::shared_ptr<T> Hold(std::shared_ptr<T> object) {
    if (!_budget || _taken == 0 || !object) return object;
    T* raw = object.get();
    return std::shared_ptr<T>(raw, [object = std::move(object), budget = std::move(_budget),
                                    taken = std::exchange(_taken, 0)](T*) mutable {
      object.reset();
      budget->Give(taken);
    });
  }

 private:
  std::shared_ptr<DecodeBudget> _budget;
  std::uint64_t _taken = 0;
};

inline bool DecodeBudget::Take(std::uint64_t cost) {
  std::uint64_t used = _used.load(std::memory_order_relaxed);
  do {
    if (cost > _bytes || used > _bytes - cost) return false;
  } while (!_used.compare_exchange_weak(used, used + cost, std::memory_order_relaxed));
  return true;
}

}  // namespace pw
