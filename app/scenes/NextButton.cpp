/*
 * Sets a button's opacity and reach from the walk's state, at the start and on each frame, and
 * passes presses on to the walk.
 */
#include "app/scenes/NextButton.h"

#include "platform/canvas/Canvas.h"
#include "platform/screen/ScreenWalk.h"

namespace pw::app {

void NextButton::OnNext() {
  if (walk) walk->Next();
}

void NextButton::Show() {
  CanvasGroup* g = group.Get();
  if (!g || !walk) return;
  const ScreenWalk::State state = walk->GetState();
  g->alpha = state == ScreenWalk::State::Standing  ? 1.0f
             : state == ScreenWalk::State::Walking ? kDimmed
                                                   : 0.0f;
  // Standing alone takes presses; while Walking the button still shows, at 0.4.
  g->interactable = state == ScreenWalk::State::Standing;
}

}  // namespace pw::app
