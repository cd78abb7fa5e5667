/*
 * Checks how scale presses change the scale factor and the placed anchor, how the two size buttons
 * swap pictures, and when the scale label takes a new text. The scale cases raise the same static
 * events for presses and restarts that ScaleManager answers to, while the button and label cases
 * call their components directly and step the world where a frame is needed.
 */
#include <gtest/gtest.h>

#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "entry/ScaleInfo.h"
#include "entry/ScaleManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/canvas/Canvas.h"
#include "tests/support/WorldFixture.h"
#include "ui/ScaleButtonStateManager.h"
#include "ui/UIEventsManager.h"
#include "ui/UIManager.h"

namespace pw {
namespace {

// The three pointers are borrowed from objects the world owns, so they must not be used once
// TearDownWorld has run.
class ScaleTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    SceneObject& holder = world->CreateObject("Model");
    model = &holder.AddComponent<ARModelManager>();
    scale = &holder.AddComponent<ScaleManager>();
    scale->_arModelManager = Ref<ARModelManager>(model);
    anchor = &world->CreateObject("Anchor").AddComponent<ARAnchor>();
    // Hands the model its anchor, so that a press has something to scale.
    model->OnUserAnchored(anchor);
  }
  // Ends the world while the fixture is still whole; the base destructor's second call only resets
  // empty pointers.
  void TearDown() override { TearDownWorld(); }
  float AnchorScale() const { return anchor->Object().LocalScale().x; }
  ARModelManager* model = nullptr;
  ScaleManager* scale = nullptr;
  ARAnchor* anchor = nullptr;
};

TEST_F(ScaleTest, StateTable) {
  struct Step {
    float press;  // 0: restart
    float factorAfter;
  } steps[] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 1.0f},
               {0.5f, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.5f}};
  for (const auto& s : steps) {
    if (s.press == 0.0f)
      UIManager::RestartAR.Raise();
    else
      UIEventsManager::OnScaleClicked.Raise(s.press);
    EXPECT_FLOAT_EQ(scale->_currentScaleFactor, s.factorAfter) << s.press;
  }
}

TEST_F(ScaleTest, HalfTwiceAppliesHalfTwiceAndLogsEachTime) {
  UIEventsManager::OnScaleClicked.Raise(0.5f);
  UIEventsManager::OnScaleClicked.Raise(0.5f);
  EXPECT_FLOAT_EQ(AnchorScale(), 0.5f);
  EXPECT_EQ(log->Count("OnSCaleButtonClicked scaleFactor 0.5"), 2);
  EXPECT_EQ(log->Count("scale 0.5 y 0.5 z0.5"), 2);
  UIEventsManager::OnScaleClicked.Raise(0.25f);
  // The refused press is still logged, but the anchor keeps its 0.5.
  EXPECT_TRUE(log->Contains("OnSCaleButtonClicked scaleFactor 0.25"));
  EXPECT_FLOAT_EQ(AnchorScale(), 0.5f);
}

TEST_F(ScaleTest, ButtonPicturesFollowThePresses) {
  // The pictures are compared by shared_ptr, so each call gives a distinct one even though the
  // texture is null and the rectangles are equal.
  auto sprite = [](const char* name) { return std::make_shared<Sprite>(nullptr, Rect{0, 0, 1, 1}, name); };
  SceneObject& panel = world->CreateObject("SizePanel");
  auto& full = world->CreateObject("Full", &panel).AddComponent<Image>();
  auto& half = world->CreateObject("Half", &panel).AddComponent<Image>();
  auto halfAuthored = sprite("half-authored");
  half.sprite = halfAuthored;
  auto& buttons = panel.AddComponent<ScaleButtonStateManager>();
  buttons._fullSizeButton = Ref<Image>(full);
  buttons._halfSizeButton = Ref<Image>(half);
  buttons._fullSizeSelected = sprite("fs");
  buttons._fullSizeUnselected = sprite("fu");
  buttons._halfSizeSelected = sprite("hs");
  buttons._halfUnselected = sprite("hu");
  Step();
  EXPECT_EQ(full.sprite, buttons._fullSizeSelected);
  // The first frame sets only the full-size picture; the half-size one keeps its authored sprite
  // until a press.
  EXPECT_EQ(half.sprite, halfAuthored);
  buttons.OnHalfSelected();
  EXPECT_EQ(full.sprite, buttons._fullSizeUnselected);
  EXPECT_EQ(half.sprite, buttons._halfSizeSelected);
  buttons.OnResetClicked();
  EXPECT_EQ(full.sprite, buttons._fullSizeSelected);
  // Reset shows the unselected picture here, not the authored one.
  EXPECT_EQ(half.sprite, buttons._halfUnselected);
}

TEST_F(ScaleTest, ScaleInfoShowsANonEmptyTextFromTheNextFrame) {
  SceneObject& label = world->CreateObject("Label");
  auto& text = label.AddComponent<Text>();
  text.text = "authored";
  auto& info = label.AddComponent<ScaleInfo>();
  Step();
  info.SetScaleInfo("1:2");
  // The new text waits for the next frame, so the label is still unchanged here.
  EXPECT_EQ(text.text, "authored");
  Step();
  EXPECT_EQ(text.text, "1:2");
  info.SetScaleInfo("");
  Step();
  // An empty text is ignored and does not clear the label.
  EXPECT_EQ(text.text, "1:2");
}

}  // namespace
}  // namespace pw
