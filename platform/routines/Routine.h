#pragma once
// Resumable routines as C++20 coroutines.
//
// A Routine is lazy: StartRoutine (on a hosting component) runs its first step at once, and the scheduler
// resumes it on the main thread once per frame when what it awaits holds:
//   co_await NextFrame{};                 the next frame
//   co_await WaitSeconds{1.0f};           game time (never ends in the frame it began)
//   co_await WaitUntil{[this] { ... }};   a condition, checked once per frame from the next frame on
//   co_await OtherRoutine(args);          a nested routine: started at once, stopped with its parent
//   co_await handle;                      a routine started elsewhere (RoutineHandle) has ended
//   co_await tween;                       a tween has ended; stopping the routine cancels the tween
//   co_await operation;                   anything with IsDone() (an asset operation) has ended
// Routines are member functions taking their parameters by value; no capturing coroutine lambdas, and
// co_await as a plain statement (GCC 12 miscompiles some captured lambdas inside co_await expressions).
#include "platform/routines/Coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace pw {

class World;

struct NextFrame {};
struct WaitSeconds {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> condition;
};

struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// Something a routine can wait on: the scheduler asks Ready() once per frame.
struct RoutineWait {
  std::uint64_t createdFrame = 0;
  bool anyFrame = false;  // may end in the frame it was created (child routines, already-ended things)
  std::function<bool(World&)> ready;
};

template <typename T>
concept HasIsDone = requires(const T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    World* world = nullptr;
    std::unique_ptr<RoutineWait> wait;  // what a suspended routine waits for
    // The last wait that ended, kept for the next one, so that a routine waiting frame after frame does not
    // allocate a wait each time.
    mutable std::unique_ptr<RoutineWait> spare;
    Handle child;  // the nested routine it waits for (owned by the awaiting expression)
    std::exception_ptr failure;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { failure = std::current_exception(); }

    struct WaitAwaiter {
      promise_type* promise;
      std::unique_ptr<RoutineWait> wait;
      bool await_ready() const noexcept { return false; }
      void await_suspend(Handle) noexcept { promise->wait = std::move(wait); }
      void await_resume() const noexcept {}
    };

    WaitAwaiter await_transform(NextFrame);
    WaitAwaiter await_transform(WaitSeconds w);
    WaitAwaiter await_transform(WaitUntil w);
    WaitAwaiter await_transform(RoutineHandle h);

    template <HasIsDone T>
    WaitAwaiter await_transform(const T& operation) {
      auto w = MakeWait();
      w->ready = [copy = operation](World&) { return copy.IsDone(); };
      return {this, std::move(w)};
    }

    // Anything with its own operator co_await (a tween gives an awaiter that cancels it when the routine is
    // stopped while waiting).
    template <typename A>
    requires requires(A a) { a.operator co_await(); }
    A&& await_transform(A&& awaitable) { return std::forward<A>(awaitable); }

    struct ChildAwaiter;
    ChildAwaiter await_transform(Routine&& nested);

    std::unique_ptr<RoutineWait> MakeWait() const;
  };

  Routine() = default;
  explicit Routine(Handle h) : _handle(h) {}
  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  Handle handle() const { return _handle; }
  Handle Release() { return std::exchange(_handle, {}); }
  explicit operator bool() const { return static_cast<bool>(_handle); }

 private:
  void Reset() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
  Handle _handle;
};

// Waiting on a nested routine: it starts at once and is owned by the awaiting expression, so destroying the
// parent (stopping it) destroys the nested routine too.
struct Routine::promise_type::ChildAwaiter {
  Routine routine;
  promise_type* parent;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Handle parentHandle);
  void await_resume() const noexcept {}
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& nested) {
  return ChildAwaiter{std::move(nested), this};
}

// Resumes a routine tree one step where what it waits for holds. Returns true when the routine has ended.
// Used by the scheduler only.
bool TickRoutine(Routine::Handle h, World& world);
// Runs the first step of a routine (at once) in a world.
bool StartRoutineStep(Routine::Handle h, World& world);

}  // namespace pw
