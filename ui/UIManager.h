#pragma once
// The experience's screen flow. For now the smallest piece the anchoring controller needs: the routine it starts
// when the content is ready (it shows the tracking session's object, which starts tracking) and the two
// scene-wide events. The full flow (intro, plane detection screen, panels) grows here.
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class UIManager : public Component {
 public:
  // Restart the experience; raised at the start of a reset.
  inline static Event<> RestartAR;
  // The plane-detection screen has gone.
  inline static Event<> OnOnboardUIHidden;

  Ref<SceneObject> TrackingSession;

  // Started by the anchoring controller when every content kind has loaded, hosted by it.
  Routine OnAssetsLoadingCompleted();
};

}  // namespace pw
