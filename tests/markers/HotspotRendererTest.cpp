/*
 * Checks the hotspot marker and its trigger, which take the same record through Init but stand at
 * different points of the field. Both also offer the record's title, content and clip through
 * HotspotRecordView. They read the record at each call without keeping it alive, so once the test
 * drops its shared pointer the accessors fall back to empty values. An Init without a record must
 * leave the object as it was.
 */
#include <gtest/gtest.h>

#include <memory>

#include "markers/HotspotRecordView.h"
#include "markers/HotspotRenderer.h"
#include "markers/HotspotTriggerRenderer.h"
#include "markers/Templates.h"
#include "tests/markers/MarkersFixture.h"

namespace pw {
namespace {

class HotspotRendererTest : public testing::MarkersFixture {
 protected:
  HotspotRendererTest() : field(world->CreateObject("Field")) {
    record->name = "m0/hotspot/1";
    record->hotspotSprite = std::make_shared<Sprite>(Sprite::Whole(Texture::Create(4, 4), "corner"));
    record->title = "Corner";
    record->subtitle = "The corner that led to the goal.";
    // Both points have x 2, so it is z, 8 for the marker and 5 for the trigger, that tells them
    // apart in the pose checks.
    record->x = 2.0f;
    record->z = 8.0f;
    record->xTrigger = 2.0f;
    record->zTrigger = 5.0f;
    record->yRotation = 180.0f;
    record->audioClip = AudioClip::Silence("corner-voice", 480);
  }
  // The fixture holds the only lasting owner, which is what lets a reset in a test really free the
  // record. It is declared with its own initializer, so the constructor body can fill it.
  std::shared_ptr<HotspotData> record = std::make_shared<HotspotData>();
  SceneObject& field;
};

TEST_F(HotspotRendererTest, MarkerAndTriggerStandAtTheirOwnPoints) {
  // The loader attaches both before Init, so the local poses are field-space poses.
  HotspotRenderer& marker = world->Instantiate(HotspotMarkerTemplate(), &field);
  HotspotTriggerRenderer& trigger = world->Instantiate(HotspotTriggerTemplate(), &field);
  const Quat templateTurn = AngleAxis(45.0f, kWorldUp);
  // A turn set beforehand makes it visible that Init leaves the trigger's rotation alone, while
  // the marker is turned by yRotation.
  trigger.Object().SetLocalRotation(templateTurn);

  marker.Init(record);
  trigger.Init(record);

  EXPECT_EQ(marker.Object().LocalPosition(), Vec3(2.0f, 0.0f, -8.0f));
  Vec3 facing = marker.Object().Forward();  // turned 180 degrees
  EXPECT_NEAR(facing.x, 0.0f, 1e-5f);
  EXPECT_NEAR(facing.z, -1.0f, 1e-5f);
  EXPECT_EQ(marker.HotspotImage->sprite, record->hotspotSprite);

  EXPECT_EQ(trigger.Object().LocalPosition(), Vec3(2.0f, 0.0f, -5.0f));
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(trigger.Object().LocalRotation(), templateTurn)), 1.0f, 1e-6f);
  EXPECT_TRUE(trigger.Object().CompareTag("Hotspot"));
  EXPECT_TRUE(log->Contains("HotspotTriggerRenderer 2 5"));  // as authored, not negated
}

TEST_F(HotspotRendererTest, AccessorsReadThePresentRecordOnly) {
  HotspotTriggerRenderer& trigger = world->Instantiate(HotspotTriggerTemplate(), &field);
  HotspotRenderer& marker = world->Instantiate(HotspotMarkerTemplate(), &field);
  // Runs before either Init, through the common base, to show that both types answer with empty
  // values when no record was ever given. The casts give the list a single element type.
  for (HotspotRecordView* view :
       {static_cast<HotspotRecordView*>(&trigger), static_cast<HotspotRecordView*>(&marker)}) {
    EXPECT_EQ(view->GetTitle(), "");
    EXPECT_EQ(view->GetContent(), "");
    EXPECT_EQ(view->GetAudioClip(), nullptr);
  }

  trigger.Init(record);
  marker.Init(record);
  EXPECT_EQ(trigger.GetTitle(), "Corner");
  EXPECT_EQ(trigger.GetContent(), "The corner that led to the goal.");
  EXPECT_EQ(trigger.GetAudioClip(), record->audioClip);
  EXPECT_EQ(marker.GetTitle(), "Corner");

  record->subtitle.clear();  // read at each call: an empty subtitle is an empty content, record present
  EXPECT_EQ(trigger.GetContent(), "");
  EXPECT_TRUE(trigger.HasRecord());

  record.reset();  // the loader released its operation: the record is freed and reads as absent
  EXPECT_FALSE(trigger.HasRecord());
  EXPECT_EQ(trigger.GetTitle(), "");
  EXPECT_EQ(marker.GetContent(), "");
  EXPECT_EQ(trigger.GetAudioClip(), nullptr);
}

TEST_F(HotspotRendererTest, InitWithoutARecordLogsAndLeavesThePose) {
  HotspotTriggerRenderer& trigger = world->Instantiate(HotspotTriggerTemplate(), &field);
  // A position away from the origin, so that an untouched pose can be told from one reset to zero.
  trigger.Object().SetLocalPosition({1.0f, 2.0f, 3.0f});
  trigger.Init(nullptr);
  EXPECT_EQ(trigger.Object().LocalPosition(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(log->ContainsPrefix("HotspotTriggerRenderer HotspotTrigger: Init without"));
}

}  // namespace
}  // namespace pw
