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

// A tint the authoring gives is the one applied, once, when the video is ready.
TEST_F(OnboardManagerTest, TheAuthoredTintIsAppliedOnce) {
  image->color = Color(0.3f, 0.3f, 0.3f, 1.0f);
  manager->_readyTint = Color::White();
  player->Prepare();
  Step(7, 0.1f);
  EXPECT_EQ(image->color, Color::White());
  image->color = Color(0.3f, 0.3f, 0.3f, 1.0f);
  Step(3, 0.1f);
  EXPECT_EQ(image->color, Color(0.3f, 0.3f, 0.3f, 1.0f));
}

// A clip of frames shows on its image once prepared, frame after frame at its rate, looping; stopped, it
// holds the frame it was on.
TEST_F(OnboardManagerTest, AClipOfFramesPlaysOnItsImageAndLoops) {
  std::vector<std::shared_ptr<Texture>> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(Texture::Create(2, 2));
  player->frames = frames;
  player->framesPerSecond = 4.0f;
  player->targetImage = Ref<RawImage>(image);
  player->Play();
  Step(4, 0.1f);
  EXPECT_EQ(image->texture, nullptr) << "not prepared yet";
  Step(1, 0.1f);  // prepared: the first frame
  ASSERT_TRUE(player->IsPlaying());
  EXPECT_EQ(image->texture, frames[0]);
  std::vector<std::size_t> seen;
  for (int i = 0; i < 16; ++i) {
    Step(1, 0.1f);
    for (std::size_t k = 0; k < frames.size(); ++k)
      if (image->texture == frames[k] && (seen.empty() || seen.back() != k)) seen.push_back(k);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2, 0})) << "four frames a second for 1.6 s";
  player->Stop();
  const std::shared_ptr<Texture> held = image->texture;
  Step(10, 0.1f);
  EXPECT_EQ(image->texture, held);
}

}  // namespace
}  // namespace pw
