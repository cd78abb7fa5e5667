/*
 * Answers questions about a running experience by looking its components up in the world on each
 * call. Nothing is cached here, so an answer reflects the scene at that moment. A missing
 * component or an unset reference gives false, an empty value or zero, which lets callers ask
 * before the scene is built.
 */
#include "app/scenes/ExperienceProbes.h"

#include <utility>

#include "app/scenes/GateReport.h"
#include "loaders/FinalCardAssetManager.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "guidance/HotspotInfoUI.h"
#include "ui/UIManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/media/AudioPlayer.h"
#include "platform/scene/World.h"

namespace pw::app {

bool NarrationPlaying(World& world) {
  auto* panel = world.FindComponent<HotspotInfoUI>();
  if (!panel) return false;
  AudioPlayer* audio = panel->_audioSource.Get();
  return audio && audio->IsPlaying();
}

std::string ShownHotspot(World& world) {
  auto* panel = world.FindComponent<HotspotInfoUI>();
  return panel ? panel->_currentTitle.value_or(std::string()) : std::string();
}

bool FinalCardShown(World& world) {
  bool shown = false;
  world.VisitComponents<FinalCardAssetManager>([&shown](FinalCardAssetManager& loader) {
    // The alpha threshold keeps a card that is still fading from counting: 0.95 is not shown yet,
    // 0.9995 is.
    if (FinalCardRenderer* card = loader.Card())
      if (CanvasGroup* group = card->_canvasGroup.Get(); group && group->alpha >= 0.999f) shown = true;
    return !shown;
  });
  return shown;
}

std::optional<std::string> PathEndWithoutFinalCard(World& world) {
  auto* report = world.FindComponent<GateFailureReport>();
  return report ? report->PathEndWithoutFinalCard() : std::nullopt;
}

bool FieldPlaced(World& world) {
  auto* model = world.FindComponent<ARModelManager>();
  return model && model->IsModelAnchored();
}

float FieldScale(World& world) {
  auto* model = world.FindComponent<ARModelManager>();
  // The holder is read only while the model is anchored, so a field that exists but is not placed
  // still reports 0.
  FieldManager* holder = model && model->IsModelAnchored() ? model->_fieldManager.Get() : nullptr;
  SceneObject* field = holder ? holder->_field.Get() : nullptr;
  // The x axis alone stands for the whole size, which holds as long as the field is scaled evenly.
  return field ? field->LossyScale().x : 0.0f;
}

bool ReadinessGateOpened(World& world) {
  // The UI flow switches the tracking session on once the anchoring controller's gate has opened.
  auto* ui = world.FindComponent<UIManager>();
  SceneObject* tracking = ui ? ui->TrackingSession.Get() : nullptr;
  return tracking && tracking->ActiveSelf();
}

bool GateFailed(World& world) {
  const auto* report = world.FindComponent<GateFailureReport>();
  return report && report->Reported();
}

std::optional<Vec2> ButtonPoint(World& world, const std::string& name) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"reset", "Reset"}, {"close", "Close"}, {"half", "Half"}, {"full", "Full"}, {"play", "PlayButton"}};
  // A name outside the table is taken as the object's own name, so "PlayButton" finds the same
  // button as "play".
  std::string objectName = name;
  for (auto [key, value] : kNames)
    if (name == key) objectName = value;
  for (Button* b : world.FindComponents<Button>()) {
    if (b->Object().Name() != objectName) continue;
    // A button of the right name without a panel is passed over and the search goes on.
    if (auto* panel = b->Object().GetComponent<RectPanel>()) {
      Rect r = panel->ScreenRect();
      // The centre of the panel's rectangle: x 100 and width 40 give 120.
      return Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    }
  }
  return std::nullopt;
}

}  // namespace pw::app
