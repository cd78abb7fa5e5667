/*
 * Keeps running tweens in a list and moves them on once per Advance, handing each eased fraction
 * to its callback. Float and Vector2 wrap the caller's apply in a function of that fraction and go
 * through Launch, which returns a handle holding the service and an id. Entries are only marked
 * dead while callbacks may run, and the list is cleaned at the end of Advance.
 */
#include "platform/tween/Tween.h"

#include <algorithm>

#include "platform/scene/World.h"

namespace pw {

// At t = 0.25 Linear gives 0.25, OutQuad 0.4375 and InOutQuad 0.125; all three start at 0 and end
// at 1.
float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
  }
  return t;
}

bool TweenHandle::IsActive() const {
  return _service && _service->IsActive(_id);
}
void TweenHandle::Cancel() const {
  if (_service) _service->Cancel(_id);
}

TweenHandle::Awaiter::~Awaiter() {
  // Destroyed while still waiting: the routine was stopped, so the fade stops where it stands.
  if (service && waiting) service->Cancel(id);
}

bool TweenHandle::Awaiter::await_ready() const {
  return !service || !service->IsActive(id);
}

// The wait asks the service by id and keeps no pointer to the entry, which may move or be erased.
// A cancelled tween ends the wait just as a finished one does.
void TweenHandle::Awaiter::await_suspend(Routine::Handle h) {
  waiting = true;
  auto& promise = h.promise();
  auto wait = promise.MakeWait();
  TweenService* s = service;
  std::uint64_t tweenId = id;
  wait->ready = [s, tweenId](World&) { return !s->IsActive(tweenId); };
  promise.wait = std::move(wait);
}

TweenHandle TweenService::Launch(Ref<RefTarget> target, float duration, Ease ease,
                                 std::function<void(float)> applyFraction) {
  std::uint64_t id = _nextId++;
  // The scale is applied at launch, so changing it later leaves running tweens alone. A duration
  // of 0 finishes in its first step.
  _tweens.push_back(Entry{id, std::move(target), std::max(duration * _durationScale, 0.0f), 0.0f, ease,
                          std::make_shared<const std::function<void(float)>>(std::move(applyFraction))});
  return TweenHandle(this, id);
}

TweenHandle TweenService::Float(Ref<RefTarget> target, float from, float to, float duration,
                                std::function<void(float)> apply, Ease ease) {
  return Launch(std::move(target), duration, ease,
                [from, to, apply = std::move(apply)](float f) { apply(from + (to - from) * f); });
}

TweenHandle TweenService::Vector2(Ref<RefTarget> target, Vec2 from, Vec2 to, float duration,
                                  std::function<void(Vec2)> apply, Ease ease) {
  return Launch(std::move(target), duration, ease,
                [from, to, apply = std::move(apply)](float f) { apply(from + (to - from) * f); });
}

bool TweenService::IsActive(std::uint64_t id) const {
  return std::any_of(_tweens.begin(), _tweens.end(), [id](const Entry& e) { return e.id == id && !e.dead; });
}

std::size_t TweenService::ActiveCount() const {
  return static_cast<std::size_t>(
      std::count_if(_tweens.begin(), _tweens.end(), [](const Entry& e) { return !e.dead; }));
}

void TweenService::Cancel(std::uint64_t id) {
  // Marks without erasing, because a callback may cancel during Advance and erasing would shift
  // the entries under its loop.
  for (auto& e : _tweens)
    if (e.id == id) e.dead = true;
}

void TweenService::Advance(float dt) {
  // Index loop: an apply callback may launch a new tween (it starts advancing next frame).
  std::size_t count = _tweens.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (_tweens[i].dead) continue;
    if (!_tweens[i].target) {
      _tweens[i].dead = true;
      continue;
    }
    _tweens[i].elapsed += dt;
    // A zero duration counts as done, which also keeps it out of the division on the next line.
    // The last step passes exactly 1, however far elapsed has overshot.
    bool done = _tweens[i].duration <= 0.0f || _tweens[i].elapsed >= _tweens[i].duration - 1e-6f;
    float fraction = done ? 1.0f : ApplyEase(_tweens[i].ease, _tweens[i].elapsed / _tweens[i].duration);
    auto apply = _tweens[i].apply;  // the vector may grow while it runs
    (*apply)(fraction);
    if (done) _tweens[i].dead = true;
  }
  std::erase_if(_tweens, [](const Entry& e) { return e.dead; });
}

}  // namespace pw
