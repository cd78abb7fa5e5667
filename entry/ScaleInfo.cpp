/*
 * Each frame, copies a non-empty stored string onto the Text component that was found on the same
 * object at start.
 */
#include "entry/ScaleInfo.h"

#include "platform/canvas/Canvas.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void ScaleInfo::OnStarted() {
  _text = Ref<Text>(Object().GetComponent<Text>());
}

void ScaleInfo::OnFrame() {
  if (_scaleInfo.empty()) return;
  if (Text* t = _text.Get()) t->text = _scaleInfo;
}

}  // namespace pw
