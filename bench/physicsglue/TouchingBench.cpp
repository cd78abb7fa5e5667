// One fixed physics step through the scene glue with N trigger volumes standing inside one moving volume:
// N pairs stay touching, and every step delivers N stays to both sides. Compare the time per pair between
// N = 2,000 and N = 20,000; it should hardly change.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/BenchMain.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

void BM_StepWithManyTouchingTriggers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world;
  auto physics = std::make_unique<PhysicsSystem>(world);
  // The visitor's volume exists first (the camera comes before any content), so it is the first side of
  // every pair.
  SceneObject& visitor = world.CreateObject("visitor");
  auto& body = visitor.AddComponent<BoxCollider>();
  body.size = Vec3(10.0f);
  body.isTrigger = true;
  visitor.AddComponent<KinematicBody>();
  for (int i = 0; i < n; ++i) {
    SceneObject& o = world.CreateObject("hotspot " + std::to_string(i));
    o.SetPosition(Vec3(static_cast<float>(i % 100) * 0.01f, 0.0f, static_cast<float>(i / 100) * 0.01f));
    auto& box = o.AddComponent<BoxCollider>();
    box.size = Vec3(0.1f);
    box.isTrigger = true;
  }
  physics->FixedStep();  // every pair begins
  float x = 0.0f;
  for (auto _ : state) {
    x = x > 0.5f ? 0.0f : x + 0.001f;  // moves a little, still over all of them
    visitor.SetPosition(Vec3(x, 0.0f, 0.0f));
    physics->FixedStep();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["pairs"] = static_cast<double>(n);
  physics.reset();
}
BENCHMARK(BM_StepWithManyTouchingTriggers)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
