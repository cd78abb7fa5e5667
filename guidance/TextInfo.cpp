/*
 * Copies the stored text to the Text label on its own object; while that label is missing, each
 * frame looks again but logs one error only.
 */
#include "guidance/TextInfo.h"

#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void TextInfo::OnFrame() {
  if (isTextSet || text.empty()) return;
  Text* label = Object().GetComponent<Text>();
  if (!label) {
    if (!_missingLabelReported)
      GetWorld().GetLog().Error("TextInfo: no Text label on \"" + Object().Name() + "\"");
    _missingLabelReported = true;
    return;
  }
  label->text = text;
  isTextSet = true;
}

}  // namespace pw
