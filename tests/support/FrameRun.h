#pragma once
// The program's own session stepped frame by frame, for measuring a frame: its time, the allocations it made
// (through the binary's counting operator new, tests/support/AllocationCounter.cpp) and whether anything
// happened in it (a log line, an asset operation, a scene load). Used by the frame benchmark and the
// zero-allocation test.
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "app/session/Session.h"
#include "platform/assets/AssetClient.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/World.h"
#include "tests/support/AllocationCounter.h"
#include "ui/UIManager.h"

namespace pw::testing {

// Swallows the run's log, counting the lines.
class CountingLog : public std::streambuf {
 public:
  std::size_t Lines() const { return _lines; }

 protected:
  int overflow(int c) override {
    if (c == '\n') ++_lines;
    return c == traits_type::eof() ? 0 : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) _lines += s[i] == '\n';
    return n;
  }

 private:
  std::size_t _lines = 0;
};

struct FrameSample {
  double micros = 0.0;
  std::size_t allocations = 0;
  // Nothing was logged, no asset operation ran, no scene load was pending and no trigger pair began or ended.
  bool quiet = false;
};

class FrameRun {
 public:
  // A session of the experience on `content` (empty: the embedded sample) for the match the link names.
  FrameRun(const std::string& content, bool visitor, std::string link = app::kDefaultLink) : _out(&_log) {
    app::RunOptions options;
    options.link = std::move(link);
    options.content = content;
    auto created = app::Session::Create(options, _out, app::Session::Settings{visitor});
    if (!created) {
      _error = created.error();
      return;
    }
    _session = std::move(*created);
    _session->Start();
  }
  ~FrameRun() {
    if (_session) _session->StopLogging();
  }

  const std::string& Error() const { return _error; }
  app::Session& Session() { return *_session; }
  World& GetWorld() { return _session->GetWorld(); }

  // The readiness gate has opened: the tracking session has been switched on by the UI flow.
  bool GateOpen() {
    auto* ui = GetWorld().FindComponent<UIManager>();
    SceneObject* tracking = ui ? ui->TrackingSession.Get() : nullptr;
    return tracking && tracking->ActiveSelf();
  }

  FrameSample Step(float deltaTime = 1.0f / 60.0f) {
    const std::size_t lines = _log.Lines();
    const std::uint64_t pairChanges = PairChanges();
    const bool busy = _session->Assets().RunningOperations() > 0 || GetWorld().HasPendingSceneLoad();
    const std::size_t before = AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    _session->Step(deltaTime);
    const auto end = std::chrono::steady_clock::now();
    FrameSample s;
    s.allocations = AllocationCount() - before;
    s.micros = std::chrono::duration<double, std::micro>(end - start).count();
    s.quiet = !busy && _log.Lines() == lines && _session->Assets().RunningOperations() == 0 &&
              !GetWorld().HasPendingSceneLoad() && PairChanges() == pairChanges;
    return s;
  }

 private:
  std::uint64_t PairChanges() {
    auto* physics = GetWorld().GetService<PhysicsSystem>();
    return physics ? physics->PairChangeCount() : 0;
  }

  CountingLog _log;
  std::ostream _out;
  std::string _error;
  std::unique_ptr<app::Session> _session;
};

}  // namespace pw::testing
