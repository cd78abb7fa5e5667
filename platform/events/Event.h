#pragma once
// Comparable delegates and event channels.
//
// A delegate binds a free function or an object's method. Two delegates are equal when they call the same
// function on the same object, so removal can find "the same callback" again. The thunk is one function
// generated per bound method; never link with identical-code folding (--icf=all), which could merge the
// thunks of two empty methods and make them compare equal.
//
// An Event keeps a list of delegates: Add appends (a callback added twice is called twice), Remove takes out
// the last equal occurrence, Raise calls the callbacks in order, synchronously, and does nothing when the list
// is empty. A raise walks the list as it stood when the raise began, so a handler may remove itself.
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace pw {

template <typename Signature>
class Delegate;

template <typename... Args>
class Delegate<void(Args...)> {
 public:
  using Thunk = void (*)(void* instance, Args... args);

  Delegate() = default;

  template <auto Method, typename T>
  static Delegate Bind(T* instance) {
    Delegate d;
    d._instance = static_cast<void*>(instance);
    d._thunk = [](void* self, Args... args) {
      (static_cast<T*>(self)->*Method)(std::forward<Args>(args)...);
    };
    return d;
  }

  template <auto Function>
  static Delegate Bind() {
    Delegate d;
    d._thunk = [](void*, Args... args) { Function(std::forward<Args>(args)...); };
    return d;
  }

  // A callable with an identity of its own: it compares equal only to copies of this delegate.
  static Delegate FromCallable(std::function<void(Args...)> callable) {
    Delegate d;
    d._callable = std::make_shared<std::function<void(Args...)>>(std::move(callable));
    d._instance = d._callable.get();
    d._thunk = [](void* self, Args... args) {
      (*static_cast<std::function<void(Args...)>*>(self))(std::forward<Args>(args)...);
    };
    return d;
  }

  void operator()(Args... args) const {
    if (_thunk) _thunk(_instance, std::forward<Args>(args)...);
  }

  explicit operator bool() const { return _thunk != nullptr; }
  bool operator==(const Delegate& other) const {
    return _thunk == other._thunk && _instance == other._instance;
  }
  const void* Instance() const { return _instance; }

 private:
  Thunk _thunk = nullptr;
  void* _instance = nullptr;
  std::shared_ptr<std::function<void(Args...)>> _callable;  // keeps a FromCallable target alive
};

template <typename... Args>
class Event {
 public:
  using Handler = Delegate<void(Args...)>;

  void Add(Handler handler) { Writable().push_back(std::move(handler)); }

  // Takes out the last equal occurrence; removing one that is not there changes nothing.
  void Remove(const Handler& handler) {
    if (!_handlers) return;
    for (auto it = _handlers->rbegin(); it != _handlers->rend(); ++it) {
      if (*it == handler) {
        const auto at = std::distance(_handlers->begin(), std::next(it).base());
        auto& list = Writable();
        list.erase(list.begin() + at);
        return;
      }
    }
  }

  template <auto Method, typename T>
  void Add(T* instance) {
    Add(Handler::template Bind<Method>(instance));
  }
  template <auto Method, typename T>
  void Remove(T* instance) {
    Remove(Handler::template Bind<Method>(instance));
  }
  template <auto Function>
  void Add() {
    Add(Handler::template Bind<Function>());
  }
  template <auto Function>
  void Remove() {
    Remove(Handler::template Bind<Function>());
  }

  void Raise(Args... args) const {
    if (Empty()) return;
    // Handlers may add or remove themselves during the raise: the raise holds on to the list as it began, and
    // a change made meanwhile goes to a copy.
    const std::shared_ptr<const std::vector<Handler>> snapshot = _handlers;
    for (auto& handler : *snapshot) handler(args...);
  }

  bool Empty() const { return !_handlers || _handlers->empty(); }
  std::size_t Count() const { return _handlers ? _handlers->size() : 0; }
  void Clear() { _handlers.reset(); }
  // How often a handler bound to this instance is listed (tests check that subscribers left).
  std::size_t CountFor(const void* instance) const {
    std::size_t n = 0;
    if (_handlers)
      for (auto& h : *_handlers) n += h.Instance() == instance;
    return n;
  }

 private:
  // The list to change: this one while no raise holds it, else a copy.
  std::vector<Handler>& Writable() {
    if (!_handlers)
      _handlers = std::make_shared<std::vector<Handler>>();
    else if (_handlers.use_count() > 1)
      _handlers = std::make_shared<std::vector<Handler>>(*_handlers);
    return *_handlers;
  }
  // Shared with the raises under way, so a raise copies nothing.
  std::shared_ptr<std::vector<Handler>> _handlers;
};

}  // namespace pw
