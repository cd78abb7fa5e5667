// One fixed physics step over a floor of 10,000 standing trigger volumes (flat boxes on a 100 x 100 grid, one
// metre apart) with 3 moving volumes walking circles across it, as the user's volume, the guide arrow and a
// second visitor would. The same volumes go through Bullet's btDbvtBroadphase with the same work per step:
// move the 3 moving proxies, then compute the overlapping pairs. Ours also runs the exact shape tests and the
// enter/stay/exit bookkeeping that Bullet's broadphase leaves to later stages.
//
//   physics_bench --benchmark_filter=Step
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include "bench/support/BenchMain.h"
#include "platform/physics/PhysicsCore.h"

namespace pw {
namespace {

constexpr int kGrid = 100;
constexpr int kMovers = 3;
constexpr float kStepSeconds = 0.02f;
constexpr int kWarmUpSteps = 200;  // lets Bullet move its standing proxies to its fixed tree and optimise it

OrientedBox FloorTile(int i, int j) {
  return OrientedBox{glm::vec3(static_cast<float>(i) - 49.5f, 0.05f, static_cast<float>(j) - 49.5f),
                     glm::quat(1, 0, 0, 0), glm::vec3(0.3f, 0.05f, 0.3f)};
}

// Mover m at step s: a 0.5 x 1.8 x 0.5 m box walking a circle of radius 10 (m + 1) m at 1.4 m/s, turned along
// its path.
OrientedBox Mover(int m, std::int64_t s) {
  const float radius = 10.0f * static_cast<float>(m + 1);
  const float angle = 1.4f * kStepSeconds * static_cast<float>(s) / radius + static_cast<float>(m);
  const glm::vec3 centre(radius * std::cos(angle), 0.9f, radius * std::sin(angle));
  return OrientedBox{centre, glm::angleAxis(-angle, glm::vec3(0, 1, 0)), glm::vec3(0.25f, 0.9f, 0.25f)};
}

void BM_Step_PhysicsCore(benchmark::State& state) {
  PhysicsCore core;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      VolumeDesc desc;
      desc.shape = FloorTile(i, j);
      desc.isTrigger = true;
      desc.user.id = static_cast<std::uint64_t>(i * kGrid + j);
      (void)core.AddVolume(desc);
    }
  }
  std::vector<VolumeHandle> movers;
  for (int m = 0; m < kMovers; ++m) {
    VolumeDesc desc;
    desc.shape = Mover(m, 0);
    desc.isTrigger = true;
    desc.isMoving = true;
    movers.push_back(*core.AddVolume(desc));
  }
  std::int64_t step = 0;
  for (; step < kWarmUpSteps; ++step) {
    for (int m = 0; m < kMovers; ++m)
      (void)core.SetShape(movers[static_cast<std::size_t>(m)], Mover(m, step));
    core.Step();
  }
  std::int64_t pairs = 0;
  std::int64_t events = 0;
  for (auto _ : state) {
    for (int m = 0; m < kMovers; ++m)
      (void)core.SetShape(movers[static_cast<std::size_t>(m)], Mover(m, step));
    const std::vector<TriggerEvent>& stepEvents = core.Step();
    benchmark::DoNotOptimize(stepEvents.data());
    pairs += static_cast<std::int64_t>(core.OverlappingPairCount());
    events += static_cast<std::int64_t>(stepEvents.size());
    ++step;
  }
  state.counters["pairs"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
  state.counters["events"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Step_PhysicsCore);

btVector3 ToBt(const glm::vec3& v) {
  return btVector3(v.x, v.y, v.z);
}

void BM_Step_BulletDbvt(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  // Standing proxies do not pair with each other, as in ours: static group, masked off from itself.
  const int staticGroup = btBroadphaseProxy::StaticFilter;
  const int staticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      const Aabb b = BoundsOf(Shape{FloorTile(i, j)});
      broadphase.createProxy(ToBt(b.min), ToBt(b.max), BOX_SHAPE_PROXYTYPE, nullptr, staticGroup, staticMask,
                             &dispatcher);
    }
  }
  std::vector<btBroadphaseProxy*> movers;
  for (int m = 0; m < kMovers; ++m) {
    const Aabb b = BoundsOf(Shape{Mover(m, 0)});
    movers.push_back(broadphase.createProxy(ToBt(b.min), ToBt(b.max), BOX_SHAPE_PROXYTYPE, nullptr,
                                            btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter,
                                            &dispatcher));
  }
  auto moveAll = [&](std::int64_t s) {
    for (int m = 0; m < kMovers; ++m) {
      const Aabb b = BoundsOf(Shape{Mover(m, s)});
      broadphase.setAabb(movers[static_cast<std::size_t>(m)], ToBt(b.min), ToBt(b.max), &dispatcher);
    }
  };
  std::int64_t step = 0;
  for (; step < kWarmUpSteps; ++step) {
    moveAll(step);
    broadphase.calculateOverlappingPairs(&dispatcher);
  }
  std::int64_t pairs = 0;
  for (auto _ : state) {
    moveAll(step);
    broadphase.calculateOverlappingPairs(&dispatcher);
    pairs += broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    ++step;
  }
  state.counters["pairs"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
  for (btBroadphaseProxy* proxy : movers) broadphase.destroyProxy(proxy, &dispatcher);
}
BENCHMARK(BM_Step_BulletDbvt);

// The tap ray: from a camera 1.5 m above the floor, down and ahead onto the grid of 10,000 volumes.
void BM_Raycast_PhysicsCore(benchmark::State& state) {
  PhysicsCore core;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      VolumeDesc desc;
      desc.shape = FloorTile(i, j);
      desc.isTrigger = true;
      (void)core.AddVolume(desc);
    }
  }
  // A step after the loading step, as in a running scene: the standing volumes then have their wide tree.
  core.Step();
  core.Step();
  RayQuery query;
  std::int64_t hits = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const float a = 0.01f * static_cast<float>(n++ % 628);
    query.ray = Ray{glm::vec3(0, 1.5f, 0), glm::vec3(std::cos(a), -0.5f, std::sin(a))};
    const std::optional<RayHit> hit = core.Raycast(query);
    hits += hit ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Raycast_PhysicsCore);

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
