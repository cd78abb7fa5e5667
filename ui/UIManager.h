#pragma once
// The experience's screen flow: an intro screen while the content loads; a plane-detection screen that asks
// the visitor to find the floor and tap the indicator; the experience with its control and size panels; and
// the restart back to plane detection. It raises the scene-wide events RestartAR and OnOnboardUIHidden.
//
// A placement and a restart are transitions of the same screens; the last one asked for wins: starting one
// stops the other where it stands (its slides are cancelled there, and a placement stopped that way never
// reports the onboarding panel hidden), and the new one moves every panel from where it is to where its
// state puts it.
#include "channels/Channels.h"
#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;
class CanvasGroup;
class RectPanel;
class ARPlaneManager;

class UIManager : public Component, public UIManagerChannels {
 public:
  // Authoring data.
  Ref<CanvasGroup> IntroUICanvasGroup;
  // The panels the flow slides. One that carries a CanvasGroup takes taps only while it stands shown (not
  // while it slides or is away), and fades out as it leaves.
  Ref<RectPanel> PlaneDetectionUI;           // shown at (0, 0), hidden at (-1136, 0)
  ARPlaneManager* PlaneDetector = nullptr;   // the tracking service's plane detection
  Ref<RectPanel> ControlButtonsPanel;        // shown at (0, 0)
  Ref<RectPanel> ScaleButtonsPanel;          // shown at (0, 0), hidden at (268, 0)
  Ref<Component> PlaneDetectionVideoPlayer;  // plays as the layout sets it up; the flow does not drive it
  Ref<SceneObject> TrackingSession;          // activated when the content is ready

  bool isModelAnchored = false;  // set when the instruction overlay reports completion; nothing depends on it

  static constexpr Vec2 kShown{0.0f, 0.0f};
  static constexpr Vec2 kPlaneDetectionHidden{-1136.0f, 0.0f};
  static constexpr Vec2 kScaleButtonsHidden{268.0f, 0.0f};

  // Started by the anchoring controller when every content kind has loaded, hosted by it.
  Routine OnAssetsLoadingCompleted();
  // Started by the reset button (UIEventsManager), hosted by it.
  Routine RestartOnboarding();
  Routine ShowOnboardUI();
  Routine HideOnboardUI();

  void OnModelAnchored();
  void OnInstructionCompleted() { isModelAnchored = true; }

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  Routine OnModelAnchoredUIChanges();
  Routine ShowControlButtonsPanel();
  Routine ShowScaleButtonsPanel();
  Routine HideScaleButtonsPanel();
  Routine HideIntroUI();
  Routine ResetARExperience();
  Routine Slide(Ref<RectPanel> panel, Vec2 to, float duration);
  void TogglePlaneDetection(bool isEnable);
  // The placement's or the restart's screen changes, whichever was asked for last; hosted by this component.
  RoutineHandle StartTransition(Routine transition);

  RoutineHandle _transition;
};

}  // namespace pw
