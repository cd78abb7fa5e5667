#pragma once
// Weak references to scene objects and components. A Ref reads as empty once its target has been destroyed
// (at the end-of-frame flush), so "the registered one has been destroyed" has an answer without owning it.
#include <memory>

namespace pw {

class RefTarget {
 public:
  RefTarget() : _token(std::make_shared<char>(0)) {}
  RefTarget(const RefTarget&) = delete;
  RefTarget& operator=(const RefTarget&) = delete;
  virtual ~RefTarget() = default;

  std::weak_ptr<char> Token() const { return _token; }
  bool IsAlive() const { return _token != nullptr; }

 protected:
  // Runs in the end-of-frame flush, just before the target is freed: every Ref to it now reads as empty.
  void Expire() { _token.reset(); }
  friend class World;

 private:
  std::shared_ptr<char> _token;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) {  // NOLINT(google-explicit-constructor): a raw target converts to its reference
    if (target) {
      _ptr = target;
      _token = target->Token();
    }
  }
  Ref(T& target) : Ref(&target) {}  // NOLINT(google-explicit-constructor)
  template <typename U>
  Ref(const Ref<U>& other) : _ptr(other.Get()), _token(other.RawToken()) {}  // NOLINT

  T* Get() const { return _token.expired() ? nullptr : _ptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    _ptr = nullptr;
    _token.reset();
  }
  // Same target (both empty counts as equal).
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  const std::weak_ptr<char>& RawToken() const { return _token; }

 private:
  T* _ptr = nullptr;
  std::weak_ptr<char> _token;
};

}  // namespace pw
