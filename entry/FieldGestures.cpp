#include "entry/FieldGestures.h"

#include <cmath>

#include "entry/ARModelManager.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"

namespace pw {

void FieldGestures::OnFrame() {
  const Input& input = GetWorld().GetInput();
  ARModelManager* model = _modelManager.Get();
  // The first two fingers on the screen, of those that have not ended.
  Vec2 fingers[2];
  int held = 0;
  for (int i = 0; i < input.TouchCount() && held < 2; ++i)
    if (const Touch touch = input.GetTouch(i); touch.phase != TouchPhase::Ended)
      fingers[held++] = touch.position;
  if (!model || !model->IsModelAnchored() || held < 2) {
    End();
    return;
  }
  const Vec2 between = fingers[1] - fingers[0];
  const float distance = glm::length(between);
  const float angle = glm::degrees(std::atan2(between.y, between.x));
  if (!_active) {
    _active = true;
    _startDistance = distance;
    _lastAngle = angle;
    _turned = 0.0f;
    _pinched = false;
    return;
  }
  const float delta = std::remainder(angle - _lastAngle, 360.0f);
  _lastAngle = angle;
  if (delta != 0.0f && !(walkStarted && walkStarted())) {
    // Counter-clockwise on the screen, as seen from above the floor, is a negative turn about the up axis.
    model->TurnField(-delta);
    _turned -= delta;
  }
  if (!_pinched && _startDistance > 0.0f) {
    const float ratio = distance / _startDistance;
    if (ratio < 1.0f / kPinchRatio) {
      _pinched = true;
      OnPinchIn.Raise();
    } else if (ratio > kPinchRatio) {
      _pinched = true;
      OnPinchOut.Raise();
    }
  }
}

void FieldGestures::End() {
  if (!_active) return;
  _active = false;
  if (_turned != 0.0f)
    GetWorld().GetLog().Info("FieldGestures: the field turned " + FormatNumber(_turned) +
                             " degrees about its anchor");
}

}  // namespace pw
