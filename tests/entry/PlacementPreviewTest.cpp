// The placement preview on the simulated device: while the indicator shows, the footprint stands where a tap
// would put the field, at the scaling's size, and it goes when the field is placed.
#include <gtest/gtest.h>

#include "entry/PlacementPreview.h"
#include "entry/ScaleManager.h"
#include "tests/entry/FloorTargetingFixture.h"

namespace pw {
namespace {

using testing::kDt;

class PlacementPreviewTest : public testing::FloorTargetingFixture {
 protected:
  void SetUp() override {
    FloorTargetingFixture::SetUp();
    model->_firstArrowPosition = {1.5f, 0.0f, -2.5f};
    scaling = &model->Object().AddComponent<ScaleManager>();
    scaling->_arModelManager = Ref<ARModelManager>(*model);
    // Behind the targeting on its object, as the experience authors it.
    preview = &placer->Object().AddComponent<PlacementPreview>();
    preview->_targeting = Ref<FieldAnchorManager>(*placer);
    preview->_modelManager = Ref<ARModelManager>(*model);
    preview->_scaleManager = Ref<ScaleManager>(*scaling);
    footprint = &world->CreateObject("Footprint");
    firstArrow = &world->CreateObject("First arrow", footprint);
    footprint->SetActive(false);
    preview->_footprint = Ref<SceneObject>(*footprint);
    preview->_firstArrow = Ref<SceneObject>(*firstArrow);
    Look({0.5f, 1.4f, 0.2f}, {0.3f, 0.0f, -1.2f});
  }
  void FindFloorAndFootprint() {
    FindFloor();
    ASSERT_TRUE(StepUntil([&] { return footprint->ActiveSelf(); }, 10, kDt));
  }

  ScaleManager* scaling = nullptr;
  PlacementPreview* preview = nullptr;
  SceneObject* footprint = nullptr;
  SceneObject* firstArrow = nullptr;
};

void ExpectSamePose(const Mat4& actual, const Mat4& expected) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row)
      EXPECT_NEAR(actual[column][row], expected[column][row], 1e-4f) << column << row;
}

TEST_F(PlacementPreviewTest, TheFootprintStandsWhereTheTapPutsTheFieldAndGoesOnce) {
  Step(1, kDt);
  EXPECT_FALSE(footprint->ActiveSelf()) << "nothing found yet";
  FindFloorAndFootprint();
  // Turning the phone moves both the indicator and the footprint.
  Look(camera->Object().Position(), {0.1f, 0.0f, -1.0f});
  Step(1, kDt);
  const Mat4 previewed = footprint->LocalToWorld();
  EXPECT_NEAR(glm::distance(firstArrow->Position(), footprint->TransformPoint(model->_firstArrowPosition)),
              0.0f, 1e-5f);
  const Vec3 under = firstArrow->Position();
  EXPECT_NEAR(under.x, camera->Object().Position().x, 1e-4f) << "the first arrow under the visitor";
  EXPECT_NEAR(under.z, camera->Object().Position().z, 1e-4f);
  Tap(ScreenOf(Indicator()->Position()));
  ASSERT_TRUE(model->IsModelAnchored()) << ::testing::PrintToString(log->Texts());
  ExpectSamePose(field->LocalToWorld(), previewed);
  EXPECT_FALSE(footprint->ActiveSelf()) << "placed";
}

TEST_F(PlacementPreviewTest, AtHalfSizeTheFootprintIsHalfTheFieldAndStillBeginsUnderTheVisitor) {
  scaling->_currentScaleFactor = 0.5f;
  FindFloorAndFootprint();
  Step(1, kDt);
  EXPECT_NEAR(footprint->LossyScale().x, 0.5f, 1e-6f);
  EXPECT_NEAR(footprint->LossyScale().z, 0.5f, 1e-6f);
  // A field unit is half a metre: the footprint's corners are half as far from its origin.
  EXPECT_NEAR(glm::distance(footprint->TransformPoint({3.4f, 0.0f, 5.25f}), footprint->Position()),
              0.5f * glm::length(Vec3(3.4f, 0.0f, 5.25f)), 1e-4f);
  const Vec3 under = firstArrow->Position();
  EXPECT_NEAR(under.x, camera->Object().Position().x, 1e-4f);
  EXPECT_NEAR(under.z, camera->Object().Position().z, 1e-4f);
  EXPECT_NEAR(under.y, placer->hitCenter.pose.position.y, 1e-4f) << "on the floor";
}

}  // namespace
}  // namespace pw
