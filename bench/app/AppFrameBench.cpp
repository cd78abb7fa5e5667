// The app's own frame, as a phone would run it: the real session and experience scene for match m0 on the
// sample content (x1) and on roots with 10 and 100 times its path points, hotspots, players and labels.
// After the readiness gate (and, with the visitor, once it has placed the field and walks), each iteration is
// one Session::Step; the counters give the median and 99th percentile frame time, the allocations per frame
// (mean, median, largest), and the share of quiet frames (nothing logged, nothing loading) with their largest
// allocation count. AppGate times a session from its creation until the gate opens. AppDraw draws the placed
// field headless with the light's shadows off and on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <filesystem>

#include "app/scenes/DeviceRoom.h"
#include "app/scenes/ExperienceProbes.h"
#include "bench/support/BenchMain.h"
#include "platform/render/PictureTaker.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"
#include "tests/support/FrameRun.h"

namespace {

using pw::testing::FrameRun;
using pw::testing::FrameSample;

std::string Root(int scale) {
  return scale == 1 ? std::string() : std::string(PW_BENCH_CONTENT) + "/content-x" + std::to_string(scale);
}

void AppFrame(benchmark::State& state, int scale, bool visitor) {
  FrameRun run(Root(scale), visitor);
  if (!run.Error().empty()) {
    state.SkipWithError(run.Error().c_str());
    return;
  }
  int guard = 0;
  while (!run.GateOpen() && ++guard < 6000) run.Step();
  if (!run.GateOpen()) {
    state.SkipWithError(run.GateFailure().c_str());
    return;
  }
  if (auto* v = run.Session().Visitor()) {
    while (v->GetState() == pw::sim::Visitor::State::Scanning && ++guard < 20000) run.Step();
    if (v->GetState() == pw::sim::Visitor::State::Scanning) {
      state.SkipWithError("the visitor did not place the field");
      return;
    }
  }
  for (int i = 0; i < 60; ++i) run.Step();
  std::vector<FrameSample> samples;
  samples.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    FrameSample s = run.Step();
    state.SetIterationTime(s.micros * 1e-6);
    samples.push_back(s);
  }
  std::vector<double> times;
  std::vector<double> allocations;
  double quiet = 0.0;
  double quietMax = 0.0;
  for (const auto& s : samples) {
    times.push_back(s.micros);
    allocations.push_back(static_cast<double>(s.allocations));
    if (s.quiet) {
      quiet += 1.0;
      quietMax = std::max(quietMax, static_cast<double>(s.allocations));
    }
  }
  auto at = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  double total = 0.0;
  for (double a : allocations) total += a;
  const double n = static_cast<double>(samples.size());
  state.counters["median_us"] = at(times, 0.5);
  state.counters["p99_us"] = at(times, 0.99);
  state.counters["allocs_mean"] = total / n;
  state.counters["allocs_median"] = at(allocations, 0.5);
  state.counters["allocs_max"] = at(allocations, 1.0);
  state.counters["quiet_share"] = quiet / n;
  state.counters["quiet_allocs_max"] = quietMax;
}

void AppGate(benchmark::State& state, int scale) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FrameRun run(Root(scale), false);
    int guard = 0;
    while (run.Error().empty() && !run.GateOpen() && ++guard < 6000) run.Step();
    const auto end = std::chrono::steady_clock::now();
    if (!run.Error().empty() || !run.GateOpen()) {
      state.SkipWithError(run.Error().empty() ? run.GateFailure().c_str() : run.Error().c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// The placed field drawn as the visitor sees it a second after placing it (1280x720, the simulated room
// behind, the canvas over it), with the light's shadows off and on, 1 or 4 samples: what shadows cost the
// app's own frame. Times are the drawing's, waited for; the CPU time counts the rasterizer's threads too.
void AppDraw(benchmark::State& state, bool shadows, int samples) {
  FrameRun run(Root(1), true);
  if (!run.Error().empty()) {
    state.SkipWithError(run.Error().c_str());
    return;
  }
  int guard = 0;
  pw::World& world = run.Session().GetWorld();
  while (!pw::app::FieldPlaced(world) && ++guard < 20000) run.Step();
  for (int i = 0; i < 60; ++i) run.Step();
  if (!pw::app::FieldPlaced(world)) {
    state.SkipWithError("the field was not placed");
    return;
  }
  pw::PictureOptions options;
  options.samples = samples;
  options.bandRows = 0;
  world.SetScreenSize({static_cast<float>(options.width), static_cast<float>(options.height)});
  auto taker = pw::PictureTaker::Create(world, std::filesystem::temp_directory_path().string(), options);
  if (!taker) {
    state.SkipWithError(taker.error().c_str());
    return;
  }
  (*taker)->SetRoom(pw::app::DescribeRoom(run.Session().Device().GetRoom()));
  (*taker)->GetSceneRenderer().SetShadows(shadows);
  if (auto first = (*taker)->Draw(); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto drawn = (*taker)->Draw();
    if (!drawn) state.SkipWithError(drawn.error().c_str());
  }
}

void Register() {
  for (int samples : {1, 4})
    for (bool shadows : {false, true}) {
      std::string name =
          "AppDraw/shadows:" + std::to_string(shadows ? 1 : 0) + "/samples:" + std::to_string(samples);
      benchmark::RegisterBenchmark(name.c_str(), AppDraw, shadows, samples)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  for (int scale : {1, 10, 100}) {
    for (bool visitor : {true, false}) {
      std::string name = "AppFrame/x" + std::to_string(scale) + (visitor ? "/visitor" : "/still");
      benchmark::RegisterBenchmark(name.c_str(), AppFrame, scale, visitor)
          ->UseManualTime()
          ->Iterations(1200)
          ->Unit(benchmark::kMicrosecond);
    }
    std::string gate = "AppGate/x" + std::to_string(scale);
    benchmark::RegisterBenchmark(gate.c_str(), AppGate, scale)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return pw::bench::Run(argc, argv);
}
