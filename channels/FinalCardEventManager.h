#pragma once
// The final-card channel: a singleton component carrying whether the user is inside the final area.
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class FinalCardEventManager : public Component {
 public:
  using FinalCardEventHandler = Delegate<void(bool)>;  // parameter: isUserInside

  // The registered instance: the first one created while none is alive. Empty once it has been destroyed.
  inline static Ref<FinalCardEventManager> Instance;

  // The channel's subscribers (add and remove directly); raised by CallOnUserInsideFinalCard.
  Event<bool> OnUserInsideFinalCard;

  // Calls every subscriber with isUserInside, in the order they subscribed; nothing when there is none.
  void CallOnUserInsideFinalCard(bool isUserInside) { OnUserInsideFinalCard.Raise(isUserInside); }

  // Registers this instance when no live one is registered; a later instance stays unregistered (and alive).
  void OnCreated() override {
    // A Ref to a destroyed instance reads as empty, so the first instance made after it registers again.
    if (!Instance) Instance = Ref<FinalCardEventManager>(this);
  }
  void OnDestroyed() override {
    if (Instance.Get() == this) Instance.Reset();
  }
};

}  // namespace pw
