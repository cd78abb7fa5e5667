/*
 * Switches a scale factor between 1.0 and 0.5 on click events and hands it to the model manager as
 * a uniform scale. Both channel subscriptions are made on enabling and dropped on disabling. A
 * restart resets the factor without calling the model.
 */
#include "entry/ScaleManager.h"

#include "channels/Channels.h"
#include "entry/ARModelManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void ScaleManager::OnEnabled() {
  UIEventsManagerChannels::OnScaleClicked.Add<&ScaleManager::OnScaleButtonClicked>(this);
  UIManagerChannels::RestartAR.Add<&ScaleManager::ResetScale>(this);
}

void ScaleManager::OnDisabled() {
  UIEventsManagerChannels::OnScaleClicked.Remove<&ScaleManager::OnScaleButtonClicked>(this);
  UIManagerChannels::RestartAR.Remove<&ScaleManager::ResetScale>(this);
}

void ScaleManager::OnScaleButtonClicked(float scaleFactor) {
  GetWorld().GetLog().Info("OnSCaleButtonClicked scaleFactor " + FormatNumber(scaleFactor));
  // Exact comparison works here because both values are exact in binary. A click on 0.5 while
  // already at 0.5 matches neither branch.
  if (scaleFactor == 0.5f && _currentScaleFactor == 1.0f)
    _currentScaleFactor = 0.5f;
  else if (scaleFactor == 1.0f && _currentScaleFactor == 0.5f)
    _currentScaleFactor = 1.0f;
  // Any other factor changes nothing; the current one is applied again in every case.
  if (ARModelManager* model = _arModelManager.Get()) model->ChangeAnchorScale(Vec3(_currentScaleFactor));
}

}  // namespace pw
