/*
 * Looks up a card's TextInfo once, at creation, and later moves each given text into it.
 */
#include "guidance/InfoCard.h"

#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void InfoCard::OnCreated() {
  SceneObject* second = Object().Child(1);
  // A missing second child and a child without a TextInfo both leave the reference empty and log
  // the same error.
  _textInfo = Ref<TextInfo>(second ? second->GetComponent<TextInfo>() : nullptr);
  if (!_textInfo)
    GetWorld().GetLog().Error("InfoCard: \"" + Object().Name() + "\" has no TextInfo on its second child");
}

void InfoCard::SetCardInfoText(std::string info) {
  if (auto* textInfo = _textInfo.Get())
    textInfo->text = std::move(info);
  else
    GetWorld().GetLog().Error("InfoCard: SetCardInfoText on \"" + Object().Name() + "\" without a TextInfo");
}

}  // namespace pw
