#pragma once
// The tween service: animates a value (an opacity, an anchored position, a local position) to a target over a
// duration with an easing (out-quad by default). Tweens advance once per frame in launch order, so when several
// drive one target the later one prevails. A tween ends when it reaches its target, when it is cancelled, or
// when its target is destroyed; a routine can wait for that end (co_await handle), and stopping the routine
// while it waits cancels the tween where it stands.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Ref.h"

namespace pw {

enum class Ease { Linear, OutQuad, InOutQuad };
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float ApplyEase(Ease ease, float t);

class TweenService;

class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(TweenService* service, std::uint64_t id) : _service(service), _id(id) {}
  bool IsActive() const;
  bool IsDone() const { return !IsActive(); }
  void Cancel() const;

  // Waiting on a tween from a routine. The awaiter cancels the tween if the routine is destroyed while waiting.
  struct Awaiter {
    TweenService* service;
    std::uint64_t id;
    bool waiting = false;
    Awaiter(TweenService* s, std::uint64_t i) : service(s), id(i) {}
    Awaiter(Awaiter&& o) noexcept : service(o.service), id(o.id), waiting(o.waiting) { o.service = nullptr; }
    Awaiter(const Awaiter&) = delete;
    ~Awaiter();
    bool await_ready() const;
    void await_suspend(Routine::Handle h);
    void await_resume() { waiting = false; }
  };
  Awaiter operator co_await() const { return Awaiter(_service, _id); }

 private:
  TweenService* _service = nullptr;
  std::uint64_t _id = 0;
};

class TweenService {
 public:
  // The general form: interpolates from -> to and hands each value to apply. The tween dies with its target.
  TweenHandle Float(Ref<RefTarget> target, float from, float to, float duration,
                    std::function<void(float)> apply, Ease ease = kDefaultEase);
  TweenHandle Vector2(Ref<RefTarget> target, Vec2 from, Vec2 to, float duration,
                      std::function<void(Vec2)> apply, Ease ease = kDefaultEase);

  bool IsActive(std::uint64_t id) const;
  void Cancel(std::uint64_t id);
  // Every tween launched from now on lasts this fraction of the duration asked for (1 by default; less where
  // the visitor asks for reduced motion, so fades and slides are short).
  void SetDurationScale(float scale) { _durationScale = scale >= 0.0f ? scale : 1.0f; }
  std::size_t ActiveCount() const;
  // Step 5 of the frame, after the routines: each live tween in launch order moves dt further.
  void Advance(float dt);

 private:
  struct Entry {
    std::uint64_t id;
    Ref<RefTarget> target;
    float duration;
    float elapsed = 0.0f;
    Ease ease;
    // Takes the eased fraction 0..1; shared, so that a step holds on to it without copying the callable.
    std::shared_ptr<const std::function<void(float)>> apply;
    bool dead = false;
  };
  TweenHandle Launch(Ref<RefTarget> target, float duration, Ease ease,
                     std::function<void(float)> applyFraction);
  float _durationScale = 1.0f;

  std::vector<Entry> _tweens;
  std::uint64_t _nextId = 1;
};

}  // namespace pw
