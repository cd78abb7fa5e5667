#pragma once
// The user's presence in the field: a component on the object that carries the user's trigger volume and
// moves with the device. Every volume that enters or leaves the user's volume becomes a notification by the
// other volume's tag (exact, case-sensitive):
//
//   tag                on entering                              on leaving
//   "Hotspot"          hotspot event, near = true               hotspot event, near = false
//   "final"            final card channel, user inside = true   final card channel, user inside = false
//   "guide"            OnGuideArrowEvent                        nothing
//   "startingTrigger"  OnReachedStartingEvent                   nothing
//
// A hotspot event reads the HotspotTriggerRenderer on the other object, sends one HotspotEventData through
// _hotspotEventManager and then raises OnReachedStartingEvent, entering and leaving alike. Any other tag
// causes only the log line.
//
// A volume that stops being active while it touches the user's (the field hidden by a restart) was not left
// by walking: its exit is logged and tells the final card channel that the user is no longer inside, but it
// sends no hotspot event and no starting notification, so what a restart leaves behind does not depend on
// the order in which the restart's listeners run. Misauthoring (no channel reference, no HotspotTriggerRenderer on a "Hotspot"
// volume, no registered final card channel) logs an error and ends that event's handling.
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class Collider;
class HotspotEventManager;
class SceneObject;

class Player : public Component {
 public:
  Ref<HotspotEventManager> _hotspotEventManager;  // authoring data
  // Listeners connected by the authoring: GuideArrowManager::MoveArrow and
  // InstructionManager::OnStartingPointReached.
  Event<> OnGuideArrowEvent;
  Event<> OnReachedStartingEvent;

  // The reactions to another volume entering or leaving the user's volume; the trigger handlers forward
  // here with the other volume's object.
  void OnVolumeEntered(SceneObject& other);
  void OnVolumeExited(SceneObject& other);
  void OnVolumeRemoved(SceneObject& other);

  void OnTriggerEntered(Collider& other) override;
  void OnTriggerExited(Collider& other) override;

 private:
  void SendHotspotEvent(bool near, SceneObject& other);
  void CallFinalCard(bool isUserInside);
};

}  // namespace pw
