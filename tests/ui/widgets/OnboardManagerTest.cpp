/*
 * Checks that OnboardManager tints its image once the video player is prepared, and does so a
 * single time. The fixture assembles player, image and manager on an inactive object and activates
 * it last, with preparation set to take 0.5 s. The manager's test flag is expected to be true
 * until the tint and false after it.
 */
#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "tests/support/WorldFixture.h"
#include "ui/widgets/OnboardManager.h"

namespace pw {
namespace {

class OnboardManagerTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    SceneObject& screen = world->CreateObject("Onboarding video");
    screen.SetActive(false);  // set up as the authoring would, before the player's OnEnabled
    player = &screen.AddComponent<VideoPlayer>();
    player->playOnAwake = false;
    player->preparationSeconds = 0.5f;
    image = &screen.AddComponent<RawImage>();
    manager = &screen.AddComponent<OnboardManager>();
    manager->_videoPlayer = Ref<VideoPlayer>(player);
    manager->_rawImage = Ref<RawImage>(image);
    screen.SetActive(true);
  }
  VideoPlayer* player = nullptr;
  RawImage* image = nullptr;
  OnboardManager* manager = nullptr;
};

TEST_F(OnboardManagerTest, VideoNeverPreparedLeavesTheTint) {
  // Five seconds pass, but with playOnAwake off and no Prepare call the player never becomes
  // ready.
  Step(50, 0.1f);
  EXPECT_TRUE(manager->test);
  EXPECT_EQ(image->color, Color(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(OnboardManagerTest, TintsOnceWhenPreparedAndNeverAgain) {
  player->Prepare();
  Step(4, 0.1f);
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_TRUE(manager->test);
  Step(2, 0.1f);  // 0.5 s of preparation have passed; the manager sees it the same frame or the next
  ASSERT_TRUE(player->IsPrepared());
  Step(1, 0.1f);
  EXPECT_FALSE(manager->test);
  EXPECT_EQ(image->color, Color(1.0f, 0.0f, 1.0f, 1.0f));
  // A marker colour shows whether a later frame writes the tint again.
  image->color = Color(0.5f, 0.5f, 0.5f, 1.0f);
  Step(5, 0.1f);
  EXPECT_EQ(image->color, Color(0.5f, 0.5f, 0.5f, 1.0f));
}

}  // namespace
}  // namespace pw
