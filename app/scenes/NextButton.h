#pragma once
// The walk's "Next" on a phone without AR: a button at the bottom of the screen that asks the walk on the
// screen (ScreenWalk) for its next stage. It shows while the walk stands at a stage, dimmed and out of reach while
// it walks, and not at all while the field is being placed or once the walk is complete.
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {
class ScreenWalk;
class CanvasGroup;
}  // namespace pw

namespace pw::app {

class NextButton : public Component {
 public:
  static constexpr float kDimmed = 0.4f;

  ScreenWalk* walk = nullptr;  // authoring data
  Ref<CanvasGroup> group;      // authoring data: the button's opacity and reach

  void OnNext();  // the button's press
  void OnStarted() override { Show(); }
  void OnFrame() override { Show(); }

 private:
  void Show();
};

}  // namespace pw::app
