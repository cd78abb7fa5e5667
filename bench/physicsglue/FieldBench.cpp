// One fixed physics step of a placed field, through the scene glue, next to Bullet doing the same work in the
// same run. The field: 10,000 standing trigger volumes (small flat boxes on a 100 x 100 grid, 0.1 m apart,
// like a match's markers at 100 times the content) under an anchor, in the field's own frame (ColliderFrame);
// the visitor's volume walking a circle in the world, and a guide arrow gliding over the field (both
// kinematic). Per step the two kinematic volumes move; in the "moving" rows the anchor's pose also changes a
// little, as a phone's tracking refines it every frame.
//
// Bullet: a btCollisionWorld over btDbvtBroadphase with the same boxes as static objects, asleep and left out
// of the per-step bounds update (setForceUpdateAllAabbs(false)), and the two kinematic objects; a step moves
// those and runs performDiscreteCollisionDetection (broadphase, then the exact box tests of the pairs). Its
// "moving" row moves every box as the anchor moves, which is what a world without frames has to do.
//
//   physicsglue_bench --benchmark_filter=Field
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

constexpr int kGrid = 100;
constexpr float kSpacing = 0.1f;
constexpr float kStepSeconds = 0.02f;
constexpr int kWarmUpSteps = 100;

Vec3 GridPoint(int i, int j) {
  return {(static_cast<float>(i) - 49.5f) * kSpacing, 0.02f, (static_cast<float>(j) - 49.5f) * kSpacing};
}
const Vec3 kMarkerSize(0.06f, 0.04f, 0.06f);
const Vec3 kVisitorSize(0.45f, 3.2f, 0.45f);
const Vec3 kGuideSize(0.35f, 0.6f, 0.35f);

// The visitor at step s: a circle of 3 m radius at 1.4 m/s, 1.5 m up (its volume reaches the floor).
Vec3 VisitorAt(std::int64_t s) {
  const float angle = 1.4f * kStepSeconds * static_cast<float>(s) / 3.0f;
  return {3.0f * std::cos(angle), 1.5f, 3.0f * std::sin(angle)};
}
// The guide arrow at step s, in the field: gliding along a line across it and back.
Vec3 GuideAt(std::int64_t s) {
  const float t = std::fmod(0.01f * static_cast<float>(s), 8.0f);
  return {-4.0f + (t < 4.0f ? t : 8.0f - t) * 2.0f, 0.3f, 0.5f};
}
// The anchor's pose at step s: a few millimetres and a tenth of a degree of drift, as tracking refines it.
Vec3 AnchorPositionAt(std::int64_t s) {
  const float a = 0.05f * static_cast<float>(s);
  return {0.003f * std::sin(a), 0.0f, 0.002f * std::cos(a)};
}
Quat AnchorRotationAt(std::int64_t s) {
  return AngleAxis(0.1f * std::sin(0.03f * static_cast<float>(s)), kWorldUp);
}

struct GlueField {
  World world;
  std::unique_ptr<PhysicsSystem> physics = std::make_unique<PhysicsSystem>(world);
  SceneObject* anchor = nullptr;
  SceneObject* visitor = nullptr;
  SceneObject* guide = nullptr;

  GlueField() {
    anchor = &world.CreateObject("anchor");
    SceneObject& field = world.CreateObject("field", anchor);
    field.AddComponent<ColliderFrame>();
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        SceneObject& marker = world.CreateObject("marker", &field);
        marker.SetLocalPosition(GridPoint(i, j));
        auto& box = marker.AddComponent<BoxCollider>();
        box.size = kMarkerSize;
        box.isTrigger = true;
      }
    }
    guide = &world.CreateObject("guide", &field);
    guide->AddComponent<KinematicBody>();
    auto& guideBox = guide->AddComponent<BoxCollider>();
    guideBox.size = kGuideSize;
    guideBox.isTrigger = true;
    visitor = &world.CreateObject("visitor");
    visitor->AddComponent<KinematicBody>();
    auto& visitorBox = visitor->AddComponent<BoxCollider>();
    visitorBox.size = kVisitorSize;
    visitorBox.center = Vec3(0.0f, -1.1f, 0.0f);
    visitorBox.isTrigger = true;
  }
  ~GlueField() { physics.reset(); }

  void Step(std::int64_t s, bool anchorMoves) {
    visitor->SetPosition(VisitorAt(s));
    guide->SetLocalPosition(GuideAt(s));
    if (anchorMoves) anchor->SetPositionAndRotation(AnchorPositionAt(s), AnchorRotationAt(s));
    physics->FixedStep();
  }
};

void BM_FieldStep_Glue(benchmark::State& state) {
  const bool anchorMoves = state.range(0) != 0;
  GlueField field;
  std::int64_t step = 0;
  for (; step < kWarmUpSteps; ++step) field.Step(step, anchorMoves);
  const std::uint64_t changesBefore = field.physics->PairChangeCount();
  for (auto _ : state) field.Step(step++, anchorMoves);
  if (field.physics->PairChangeCount() == changesBefore) {
    state.SkipWithError("no pair began or ended: the volumes do not meet");
    return;
  }
  state.counters["pair_changes_per_step"] =
      benchmark::Counter(static_cast<double>(field.physics->PairChangeCount() - changesBefore),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FieldStep_Glue)->ArgName("anchor_moves")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

btVector3 ToBt(const Vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
btTransform BtPose(const Quat& q, const Vec3& p) {
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBt(p));
}

struct BulletField {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btBoxShape markerShape{ToBt(kMarkerSize * 0.5f)};
  btBoxShape visitorShape{ToBt(kVisitorSize * 0.5f)};
  btBoxShape guideShape{ToBt(kGuideSize * 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> markers;
  btCollisionObject visitor;
  btCollisionObject guide;

  BulletField() {
    world.setForceUpdateAllAabbs(false);
    // Standing objects pair only with the moving ones, as in the glue.
    const int staticGroup = btBroadphaseProxy::StaticFilter;
    const int staticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        auto marker = std::make_unique<btCollisionObject>();
        marker->setCollisionShape(&markerShape);
        marker->setWorldTransform(BtPose(IdentityQuat(), GridPoint(i, j)));
        marker->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
        marker->setActivationState(ISLAND_SLEEPING);
        world.addCollisionObject(marker.get(), staticGroup, staticMask);
        markers.push_back(std::move(marker));
      }
    }
    for (btCollisionObject* o : {&visitor, &guide}) {
      o->setCollisionShape(o == &visitor ? &visitorShape : &guideShape);
      o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o->setActivationState(DISABLE_DEACTIVATION);
      world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }
  }
  ~BulletField() {
    for (auto& marker : markers) world.removeCollisionObject(marker.get());
    world.removeCollisionObject(&visitor);
    world.removeCollisionObject(&guide);
  }

  // The number of pairs whose boxes touch after the step.
  int Step(std::int64_t s, bool anchorMoves) {
    const Quat turn = anchorMoves ? AnchorRotationAt(s) : IdentityQuat();
    const Vec3 shift = anchorMoves ? AnchorPositionAt(s) : Vec3(0.0f);
    visitor.setWorldTransform(BtPose(IdentityQuat(), VisitorAt(s) + Vec3(0.0f, -1.1f, 0.0f)));
    guide.setWorldTransform(BtPose(turn, shift + turn * GuideAt(s)));
    if (anchorMoves) {
      int k = 0;
      for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
          markers[static_cast<std::size_t>(k++)]->setWorldTransform(
              BtPose(turn, shift + turn * GridPoint(i, j)));
      world.setForceUpdateAllAabbs(true);
    }
    world.performDiscreteCollisionDetection();
    world.setForceUpdateAllAabbs(false);
    int touching = 0;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
      touching += dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0 ? 1 : 0;
    return touching;
  }
};

void BM_FieldStep_Bullet(benchmark::State& state) {
  const bool anchorMoves = state.range(0) != 0;
  BulletField field;
  std::int64_t step = 0;
  for (; step < kWarmUpSteps; ++step) field.Step(step, anchorMoves);
  std::int64_t touching = 0;
  for (auto _ : state) touching += field.Step(step++, anchorMoves);
  if (touching == 0) {
    state.SkipWithError("no pair touched: the volumes do not meet");
    return;
  }
  state.counters["touching_pairs"] =
      benchmark::Counter(static_cast<double>(touching), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FieldStep_Bullet)->ArgName("anchor_moves")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pw
