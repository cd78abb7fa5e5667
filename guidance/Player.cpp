/*
 * Reduces each trigger callback to the other volume's object and dispatches on its tag. Exits
 * first split by cause, since only a volume that was walked out of may send a hotspot event.
 * Hotspots go through the authored channel reference, the final card through a registered
 * instance, and the guide arrow and the starting point through this component's own events.
 */
#include "guidance/Player.h"

#include "channels/HotspotEventManager.h"
#include "channels/Tags.h"
#include "markers/FinalCardRenderer.h"
#include "markers/HotspotRenderer.h"
#include "markers/HotspotTriggerRenderer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void Player::OnTriggerEntered(Collider& other) {
  OnVolumeEntered(other.Object());
}

void Player::OnTriggerStayed(Collider& other) {
  OnVolumeStayed(other.Object());
}

void Player::OnVolumeStayed(SceneObject& other) {
  if (other.CompareTag(tags::kGuide)) OnGuideArrowStayed.Raise();
}

void Player::OnTriggerExited(Collider& other) {
  // The callback's argument does not carry the cause, so it is asked of the world while the exit
  // is being handled.
  if (CurrentExitCause(GetWorld()) == TriggerExitCause::Removed)
    OnVolumeRemoved(other.Object());
  else
    OnVolumeExited(other.Object());
}

void Player::OnVolumeEntered(SceneObject& other) {
  GetWorld().GetLog().Info("Player: OnTriggerEnter " + other.Tag());
  if (other.CompareTag(tags::kHotspot)) {
    SendHotspotEvent(true, other);
  } else if (other.CompareTag(tags::kFinal)) {
    CallFinalCard(true);
  } else if (other.CompareTag(tags::kGuide)) {
    OnGuideArrowEvent.Raise();
  } else if (other.CompareTag(tags::kStartingTrigger)) {
    OnReachedStartingEvent.Raise();
  }
}

void Player::OnVolumeExited(SceneObject& other) {
  GetWorld().GetLog().Info("Player: OnTriggerExit " + other.Tag());
  if (other.CompareTag(tags::kHotspot)) {
    SendHotspotEvent(false, other);
  } else if (other.CompareTag(tags::kFinal)) {
    CallFinalCard(false);
  }
}

void Player::OnVolumeRemoved(SceneObject& other) {
  // The text matches the one for a walked exit, so the log alone does not tell the two apart.
  GetWorld().GetLog().Info("Player: OnTriggerExit " + other.Tag());
  if (other.CompareTag(tags::kFinal)) CallFinalCard(false);
}

void Player::SendHotspotEvent(bool near, SceneObject& other) {
  Log& log = GetWorld().GetLog();
  // Both lookups come before anything is sent: if either fails, the starting notification is not
  // raised either.
  auto* trigger = other.GetComponent<HotspotTriggerRenderer>();
  if (!trigger) {
    log.Error("Player: the \"Hotspot\" volume \"" + other.Name() + "\" has no HotspotTriggerRenderer");
    return;
  }
  HotspotEventManager* channel = _hotspotEventManager.Get();
  if (!channel) {
    log.Error("Player: _hotspotEventManager is not set; the hotspot event of \"" + other.Name() +
              "\" is lost");
    return;
  }
  std::string title = trigger->GetTitle();
  std::string content = trigger->GetContent();
  std::shared_ptr<AudioClip> clip = trigger->GetAudioClip();
  HotspotEventData data(near, std::move(title), std::move(content), std::move(clip));
  channel->SendHotspotReachedEvent(data);
  // Raised after the hotspot channel has been told. Entering and then leaving one hotspot raises
  // it twice; if the first dismisses the instruction overlay, the second finds it hidden and is
  // only remembered there.
  OnReachedStartingEvent.Raise();
}

void Player::CallFinalCard(bool isUserInside) {
  // Looked up on every call, so a channel registered after this component was created is still
  // found.
  if (auto* channel = FinalCardEventManager::Instance.Get())
    channel->CallOnUserInsideFinalCard(isUserInside);
  else
    GetWorld().GetLog().Error("Player: no FinalCardEventManager is registered; the final card is not told");
}

}  // namespace pw
