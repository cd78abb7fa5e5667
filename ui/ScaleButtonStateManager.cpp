/*
 * Swaps preassigned sprites on two images so that one size shows as selected and the other does
 * not, skipping an image whose reference is empty.
 */
#include "ui/ScaleButtonStateManager.h"

#include "platform/canvas/Canvas.h"

namespace pw {

// The half-size image keeps its authored picture until the first press.
void ScaleButtonStateManager::OnStarted() {
  if (Image* full = _fullSizeButton.Get()) full->sprite = _fullSizeSelected;
}

void ScaleButtonStateManager::OnHalfSelected() {
  if (Image* full = _fullSizeButton.Get()) full->sprite = _fullSizeUnselected;
  if (Image* half = _halfSizeButton.Get()) half->sprite = _halfSizeSelected;
}

void ScaleButtonStateManager::OnFullSelected() {
  if (Image* full = _fullSizeButton.Get()) full->sprite = _fullSizeSelected;
  if (Image* half = _halfSizeButton.Get()) half->sprite = _halfUnselected;
}

}  // namespace pw
