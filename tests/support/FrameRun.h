#pragma once
// The program's own session stepped frame by frame, for measuring a frame: its time, the allocations it made
// (through the binary's counting operator new, tests/support/AllocationCounter.cpp) and whether anything
// happened in it (a log line, an asset operation, a scene load). Used by the frame benchmark and the
// zero-allocation test.
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/session/Session.h"
#include "platform/assets/AssetClient.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/World.h"
#include "tests/support/AllocationCounter.h"
#include "ui/UIManager.h"

namespace pw::testing {

// Swallows the run's log, counting the lines and keeping the first error line (its first 500 bytes). It
// allocates only to keep that line.
class CountingLog : public std::streambuf {
 public:
  std::size_t Lines() const { return _lines; }
  const std::string& FirstError() const { return _firstError; }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) Put(static_cast<char>(c));
    return c == traits_type::eof() ? 0 : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
    return n;
  }

 private:
  void Put(char c) {
    if (c != '\n') {
      if (_length < _line.size()) _line[_length++] = c;
      return;
    }
    ++_lines;
    constexpr std::string_view kError = "[error] ";
    const std::string_view line(_line.data(), _length);
    if (_firstError.empty() && line.substr(0, kError.size()) == kError) _firstError = line;
    _length = 0;
  }

  std::size_t _lines = 0;
  std::array<char, 500> _line{};
  std::size_t _length = 0;
  std::string _firstError;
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

  // Why the readiness gate has not opened, for a benchmark that waited for it in vain: the run's first error
  // line (a match over its budget names the budget), or that none was logged.
  std::string GateFailure() const {
    const std::string& reason = _log.FirstError();
    return "the readiness gate did not open: " +
           (reason.empty() ? std::string("no error was logged") : reason);
  }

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
