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
// While the guide arrow's volume stays inside the user's, OnGuideArrowStayed is raised on every physics step
// (logging nothing). The authoring connects it to the guide arrow's MoveArrow too, which drops it while the
// arrow glides: so it counts only when the arrow has come to rest inside the user's volume, as it does when it
// glides no farther than the user walks (a field at half size, a low frame rate, a slow walker). Without it
// the walk stalled there: the user stood in the arrow's volume and could not walk into it again.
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
  // Raised on every physics step while a volume tagged "guide" stays inside the user's; connected by the
  // authoring to GuideArrowManager::MoveArrow.
  Event<> OnGuideArrowStayed;

  // The reactions to another volume entering or leaving the user's volume; the trigger handlers forward
  // here with the other volume's object.
  void OnVolumeEntered(SceneObject& other);
  void OnVolumeStayed(SceneObject& other);
  void OnVolumeExited(SceneObject& other);
  void OnVolumeRemoved(SceneObject& other);

  void OnTriggerEntered(Collider& other) override;
  void OnTriggerStayed(Collider& other) override;
  void OnTriggerExited(Collider& other) override;

 private:
  void SendHotspotEvent(bool near, SceneObject& other);
  void CallFinalCard(bool isUserInside);
};

}  // namespace pw
