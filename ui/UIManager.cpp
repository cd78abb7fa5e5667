#include "ui/UIManager.h"

#include "platform/ar/ARPlaneManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void UIManager::OnEnabled() {
  InstructionManagerChannels::OnInstructionUICompleted.Add<&UIManager::OnInstructionCompleted>(this);
  ARModelManagerChannels::onModelAnchored.Add<&UIManager::OnModelAnchored>(this);
}

// Removes the same pairs OnEnabled added; the channels are static and would otherwise keep calling
// this object.
void UIManager::OnDisabled() {
  InstructionManagerChannels::OnInstructionUICompleted.Remove<&UIManager::OnInstructionCompleted>(this);
  ARModelManagerChannels::onModelAnchored.Remove<&UIManager::OnModelAnchored>(this);
}

Routine UIManager::Slide(Ref<RectPanel> panel, Vec2 to, float duration) {
  RectPanel* p = panel.Get();
  if (!p) {
    co_await WaitSeconds{duration};  // a panel the layout left out: the step still takes its time
    co_return;
  }
  // A panel with an opacity group takes taps only while it stands shown: none while it moves or is away. It
  // fades out as it leaves, so a hidden place that a wide screen still shows in part stays empty.
  CanvasGroup* group = p->Object().GetComponent<CanvasGroup>();
  const bool showing = to == kShown;
  if (group) {
    group->interactable = false;
    if (showing) group->alpha = 1.0f;
  }
  if (group && !showing) {
    const Vec2 from = p->anchoredPosition;
    const float alpha = group->alpha;
    Ref<RectPanel> moved(p);
    Ref<CanvasGroup> faded(group);
    // Made outside the co_await: GCC 12 miscompiles a capturing lambda inside a co_await expression.
    TweenHandle leaving = GetWorld().Tweens().Float(Ref<RefTarget>(p), 0.0f, 1.0f, duration,
                                                    [moved, faded, from, to, alpha](float f) {
                                                      if (RectPanel* m = moved.Get())
                                                        m->anchoredPosition = glm::mix(from, to, f);
                                                      if (CanvasGroup* g = faded.Get())
                                                        g->alpha = alpha * (1.0f - f);
                                                    });
    co_await leaving;
  } else {
    co_await SlideTo(*p, to, duration);
  }
  if (group && showing) group->interactable = true;
}

Routine UIManager::HideIntroUI() {
  if (CanvasGroup* intro = IntroUICanvasGroup.Get()) {
    co_await FadeTo(*intro, 0.0f, 2.5f);
  } else {
    co_await WaitSeconds{2.5f};
  }
}

Routine UIManager::ShowOnboardUI() {
  co_await Slide(PlaneDetectionUI, kShown, 0.1f);
  // Detection waits for the slide, so it does not start before the panel is in place.
  TogglePlaneDetection(true);
}

Routine UIManager::HideOnboardUI() {
  GetWorld().GetLog().Info("HideOnboardUI");
  co_await Slide(PlaneDetectionUI, kPlaneDetectionHidden, 0.6f);
  OnOnboardUIHidden.Raise();
}

Routine UIManager::ShowControlButtonsPanel() {
  co_await Slide(ControlButtonsPanel, kShown, 0.5f);
}
Routine UIManager::ShowScaleButtonsPanel() {
  co_await Slide(ScaleButtonsPanel, kShown, 0.1f);
}
Routine UIManager::HideScaleButtonsPanel() {
  co_await Slide(ScaleButtonsPanel, kScaleButtonsHidden, 0.5f);
}

Routine UIManager::OnAssetsLoadingCompleted() {
  if (SceneObject* session = TrackingSession.Get()) session->SetActive(true);  // tracking starts
  // Counting from here, detection turns on at about 1.0 + 2.5 + 0.1 = 3.6 s, and the control panel
  // is in place at about 4.1 s.
  co_await WaitSeconds{1.0f};
  co_await HideIntroUI();
  co_await ShowOnboardUI();
  co_await ShowControlButtonsPanel();
}

void UIManager::OnModelAnchored() {
  GetWorld().GetLog().Info("OnModelAnchored");
  StartTransition(OnModelAnchoredUIChanges());
}

RoutineHandle UIManager::StartTransition(Routine transition) {
  // Stopped before the new one starts, so two transitions never move the same panels at once.
  StopRoutine(_transition);
  _transition = StartRoutine(std::move(transition));
  return _transition;
}

Routine UIManager::OnModelAnchoredUIChanges() {
  co_await HideOnboardUI();
  co_await ShowScaleButtonsPanel();
  co_await ShowControlButtonsPanel();  // already in place: nothing moves, but the step still lasts 0.5 s
}

Routine UIManager::RestartOnboarding() {
  RoutineHandle reset = StartTransition(ResetARExperience());
  co_await reset;
}

Routine UIManager::ResetARExperience() {
  isModelAnchored = false;
  TogglePlaneDetection(true);
  RestartAR.Raise();  // every subscriber has run before the next step
  co_await HideScaleButtonsPanel();
  co_await Slide(PlaneDetectionUI, kShown, 0.5f);
}

void UIManager::TogglePlaneDetection(bool isEnable) {
  ARPlaneManager* planes = PlaneDetector ? PlaneDetector : GetWorld().GetService<ARPlaneManager>();
  if (!planes) return;
  // The setter is called just on a change, but every tracked plane's object is set each time.
  if (isEnable != planes->IsDetectionEnabled()) planes->SetDetectionEnabled(isEnable);
  for (ARPlane* plane : planes->Trackables()) plane->Object().SetActive(isEnable);
}

}  // namespace pw
