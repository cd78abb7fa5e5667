#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/BenchMain.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/AllocationCounter.h"

namespace pw {
namespace {

// The centre raycast of floor targeting, against the floor and table planes of the built-in room.
void BM_CentreRaycast(benchmark::State& state) {
  World world;
  SceneObject& cam = world.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& camera = cam.AddComponent<Camera>();
  cam.SetPosition({2.0f, 2.2f, 1.2f});
  cam.LookAt({2.0f, 0.0f, 2.0f});
  sim::SimDevice device(world, sim::Room::Default());
  device.SetTrackingEnabled(true);
  device.SetDetectionEnabled(true);
  for (int i = 0; i < 300; ++i) world.Step(0.02f);
  static std::vector<ARRaycastHit> hits;
  Vec3 centre = camera.ViewportToScreenPoint({0.5f, 0.5f, 0.0f});
  device.Raycast({centre.x, centre.y}, hits, TrackableType::Planes);  // the first call may grow the list
  std::size_t before = testing::AllocationCount();
  for (auto _ : state) {
    device.Raycast({centre.x, centre.y}, hits, TrackableType::Planes);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["allocations"] = static_cast<double>(testing::AllocationCount() - before);
  state.counters["planes"] = static_cast<double>(device.Trackables().size());
  state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_CentreRaycast);

// One fixed physics step through the glue: N standing trigger boxes on a grid, three moving user volumes.
// A standing volume whose object and collider are as they were costs a few compares, so the step stays close
// to the core's own; with `fieldMoves` the grid's parent is nudged every step, and every standing shape is
// rebuilt (and the core's standing tree with it), the cost of a step that moves the whole field.
void PhysicsStepThroughGlue(benchmark::State& state, bool fieldMoves) {
  World world;
  PhysicsSystem physics(world);
  struct Counter : Component {
    int* n;
    explicit Counter(int* c) : n(c) {}
    void OnTriggerEntered(Collider&) override { ++*n; }
    void OnTriggerStayed(Collider&) override { ++*n; }
  };
  int events = 0;
  const int side = static_cast<int>(state.range(0));
  SceneObject& field = world.CreateObject("field");
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      SceneObject& o = world.CreateObject("trigger", &field);
      o.SetLocalPosition({static_cast<float>(i) * 0.5f, 0.0f, static_cast<float>(j) * 0.5f});
      auto& box = o.AddComponent<BoxCollider>();
      box.size = Vec3(0.3f);
      box.isTrigger = true;
    }
  std::vector<SceneObject*> users;
  for (int k = 0; k < 3; ++k) {
    SceneObject& u = world.CreateObject("user");
    u.AddComponent<KinematicBody>();
    u.AddComponent<SphereCollider>().radius = 0.3f;
    u.AddComponent<Counter>(&events);
    users.push_back(&u);
  }
  float t = 0.0f;
  int step = 0;
  // The users go back and forth along the grid's rows, so however long the run, each stays over the grid
  // and is in about as many pairs.
  const float span = static_cast<float>(side - 1) * 0.5f;
  auto along = [span](float d) { return span - std::fabs(span - std::fmod(d, 2.0f * span)); };
  for (auto _ : state) {
    t += 0.02f;
    for (std::size_t k = 0; k < users.size(); ++k)
      users[k]->SetPosition({along(t * (1.0f + static_cast<float>(k))), 0.0f, static_cast<float>(k) * 2.0f});
    if (fieldMoves) field.SetPosition({0.0f, static_cast<float>(++step % 2) * 0.01f, 0.0f});
    physics.FixedStep();
  }
  state.counters["volumes"] = static_cast<double>(physics.ColliderCount());
  state.counters["events"] = static_cast<double>(events);
  state.counters["pairs_per_step"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

void BM_PhysicsStepThroughGlue(benchmark::State& state) {
  PhysicsStepThroughGlue(state, false);
}
BENCHMARK(BM_PhysicsStepThroughGlue)->Arg(32)->Arg(100);

void BM_PhysicsStepThroughGlueFieldMoving(benchmark::State& state) {
  PhysicsStepThroughGlue(state, true);
}
BENCHMARK(BM_PhysicsStepThroughGlueFieldMoving)->Arg(100);

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
