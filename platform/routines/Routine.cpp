#include "platform/routines/Routine.h"

#include "platform/scene/World.h"

namespace pw {

std::unique_ptr<RoutineWait> Routine::promise_type::MakeWait() const {
  auto w = spare ? std::move(spare) : std::make_unique<RoutineWait>();
  w->anyFrame = false;
  w->createdFrame = world ? world->Frame() : 0;
  return w;
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  auto w = MakeWait();
  w->ready = [](World&) { return true; };
  return {this, std::move(w)};
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitSeconds s) {
  auto w = MakeWait();
  // Game time; the small tolerance absorbs the rounding of summed frame times (ten frames of 0.1 s are 1 s).
  double until = (world ? world->Time() : 0.0) + static_cast<double>(s.seconds) - 1e-6;
  w->ready = [until](World& wd) { return wd.Time() >= until; };
  return {this, std::move(w)};
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitUntil u) {
  auto w = MakeWait();
  w->ready = [c = std::move(u.condition)](World&) { return !c || c(); };
  return {this, std::move(w)};
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(RoutineHandle h) {
  auto w = MakeWait();
  w->anyFrame = true;
  w->ready = [h](World& wd) { return !wd.IsRoutineRunning(h); };
  return {this, std::move(w)};
}

bool Routine::promise_type::ChildAwaiter::await_suspend(Handle parentHandle) {
  Handle nested = routine.handle();
  if (!nested) return false;
  nested.promise().world = parent->world;
  // The nested routine's first step runs at once; when it ends at once, the parent goes on without waiting.
  if (StartRoutineStep(nested, *parent->world)) return false;
  parentHandle.promise().child = nested;
  return true;
}

namespace {

void Resume(Routine::Handle h) {
  h.resume();
  if (h.promise().failure) {
    // Rethrown to the scheduler, which logs it and ends the routine.
    std::rethrow_exception(std::exchange(h.promise().failure, nullptr));
  }
}

}  // namespace

bool StartRoutineStep(Routine::Handle h, World& world) {
  h.promise().world = &world;
  Resume(h);
  return h.done();
}

bool TickRoutine(Routine::Handle h, World& world) {
  auto& p = h.promise();
  if (h.done()) return true;
  if (p.child) {
    // The nested routine goes first; the parent resumes in the same pass once it has ended.
    if (!TickRoutine(p.child, world)) return false;
    p.child = {};
    Resume(h);
    return h.done();
  }
  if (p.wait) {
    if (!p.wait->anyFrame && world.Frame() <= p.wait->createdFrame) return false;
    if (p.wait->ready && !p.wait->ready(world)) return false;
    p.wait->ready = nullptr;
    p.spare = std::move(p.wait);
    Resume(h);
    return h.done();
  }
  // Suspended on nothing we know (should not happen): resume it so it cannot hang forever.
  Resume(h);
  return h.done();
}

}  // namespace pw
