/*
 * Watches a running world and writes a picture the first time each awaited state is seen, then
 * draws a map of the field when the run ends. AfterFrame polls the scene's components and keeps
 * flags and start times between calls, so it has to run once per frame. Finish reads the markers
 * still in the scene and the visitor's track, so it has to run before the world is torn down.
 * Failures do not stop the walk: the first one is kept for Problem.
 */
#include "app/session/Pictures.h"

#include <filesystem>

#include "app/scenes/DeviceRoom.h"
#include "app/scenes/ExperienceProbes.h"
#include "app/scenes/FieldMap.h"
#include "channels/Tags.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "guidance/GuideArrowManager.h"
#include "guidance/HotspotInfoUI.h"
#include "markers/ArrowRenderer.h"
#include "platform/canvas/Canvas.h"
#include "platform/media/Drawable.h"
#include "platform/render/PictureTaker.h"
#include "platform/scene/Camera.h"
#include "platform/scene/World.h"
#include "platform/sim/Visitor.h"

namespace pw::app {
namespace {

// Drops the height; x goes across the map and z up it.
Vec2 Flat(const Vec3& v) {
  return {v.x, v.z};
}

}  // namespace

Result<std::unique_ptr<WalkPictures>> WalkPictures::Create(World& world, const std::string& directory,
                                                           const sim::Room& room, bool shadows) {
  std::error_code ec;
  // A folder that already exists is no error, and the error_code form reports filesystem errors
  // without throwing.
  std::filesystem::create_directories(directory, ec);
  auto taker = PictureTaker::Create(world, directory);
  if (!taker) return Result<std::unique_ptr<WalkPictures>>::Fail("pictures: " + taker.error());
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<WalkPictures> pictures(new WalkPictures());
  pictures->_taker = std::move(*taker);
  pictures->_taker->SetRoom(DescribeRoom(room));
  pictures->_taker->GetSceneRenderer().SetShadows(shadows);
  pictures->_directory = directory;
  return pictures;
}

// Defined here because the header only forward-declares PictureTaker, and unique_ptr needs the
// complete type to delete it.
WalkPictures::~WalkPictures() = default;

void WalkPictures::Take(const std::string& name) {
  auto written = _taker->Take(name);
  // Later failures do not replace the first message.
  if (!written && _problem.empty()) _problem = written.error();
}

void WalkPictures::AfterFrame(World& world) {
  if (!_floorFound) {
    SceneObject* indicator = world.FindWithTag(tags::kTapHere);
    Camera* camera = world.MainCamera();
    if (indicator && camera && camera->IsOnScreen(camera->WorldToScreenPoint(indicator->Position()))) {
      _floorFound = true;
      Take("floor-found");
    }
  }
  // A negative _placedAt means no placement is being timed. Removing the field restarts the wait:
  // placed at 12.0, removed at 12.5 and placed again at 20.0, it is pictured at 21.0.
  if (FieldPlaced(world)) {
    if (_placedAt < 0.0) _placedAt = world.Time();
    // Once the plane-detection screen has slid away and the overlay has come in.
    if (!_placedTaken && world.Time() - _placedAt >= 1.0) {
      // Set before the picture is taken, so a failed write is not tried again every frame.
      _placedTaken = true;
      Take("field-placed");
    }
  } else {
    _placedAt = -1.0;
  }
  if (auto* panel = world.FindComponent<HotspotInfoUI>(); panel && panel->_currentTitle) {
    CanvasGroup* group = panel->_cgHotspotInfo.Get();
    // Waits until the panel has all but fully faded in. Titles are the key, so a reopened hotspot,
    // or another with the same title, gets no second picture.
    if (group && group->alpha >= 0.999f && !_hotspotsTaken.count(*panel->_currentTitle)) {
      _hotspotsTaken.insert(*panel->_currentTitle);
      // The title is already in the set, so the numbers start at 1 and follow the order of first
      // opening, not the content's order.
      Take("hotspot-" + std::to_string(_hotspotsTaken.size()));
    }
  }
  // Half a second into the first loss of the field's anchor: the message over the view without the field.
  if (auto* model = world.FindComponent<ARModelManager>(); model && model->IsTrackingLost()) {
    // Timed like the placement: tracking that returns resets the clock, so two losses of 0.3
    // seconds do not add up to a picture.
    if (_lostAt < 0.0) _lostAt = world.Time();
    if (!_lostTaken && world.Time() - _lostAt >= 0.5) {
      _lostTaken = true;
      Take("tracking-lost");
    }
  } else {
    _lostAt = -1.0;
  }
  if (!_finalTaken && FinalCardShown(world)) {
    _finalTaken = true;
    Take("final-card");
  }
}

void WalkPictures::Finish(World& world, const sim::Visitor* visitor) {
  auto* model = world.FindComponent<ARModelManager>(true);
  FieldManager* fieldManager = model ? model->_fieldManager.Get() : nullptr;
  SceneObject* field = fieldManager ? fieldManager->_field.Get() : nullptr;
  // Without a field there is nothing to map; no file is written and no problem is recorded.
  if (!field) return;
  FieldMapData map;
  map.title = "The walk on the field (field units, z up the picture)";
  if (auto* arrows = world.FindComponent<ArrowAssetManager>(true)) {
    for (auto& ref : arrows->populatedArrows) {
      ArrowRenderer* arrow = ref.Get();
      if (!arrow) continue;
      SceneObject& o = arrow->Object();
      // Every arrow adds its point to the path, while hidden or inactive ones are skipped below,
      // so the line stays complete where no arrow is drawn.
      map.path.push_back(Flat(o.LocalPosition()));
      if (!arrow->isVisibleArrow || !o.ActiveSelf()) continue;
      bool marked = false;
      // The marked state is read from the colour of the first child's material by exact
      // comparison, so a marked arrow drawn in any other shade would count as unmarked.
      if (SceneObject* drawn = o.Child(0))
        if (auto* d = drawn->GetComponent<Drawable>(); d && d->CurrentMaterial())
          marked = d->CurrentMaterial()->GetColor() == kArrowMarkedColor;
      Vec3 forward = o.LocalRotation() * kForward;
      map.arrows.push_back({Flat(o.LocalPosition()), Flat(forward), marked});
    }
  }
  if (auto* guide = world.FindComponent<GuideArrowManager>(true))
    if (SceneObject* g = guide->_guideArrow.Get())
      map.guideArrow = FieldMapArrow{Flat(g->LocalPosition()), Flat(g->LocalRotation() * kForward), false};
  if (auto* hotspots = world.FindComponent<HotspotAssetsManager>(true)) {
    // Local positions are used as field units without conversion, which holds only while the
    // markers' parents add no offset, turn or scale of their own to the field's.
    for (auto& m : hotspots->PlacedMarkers())
      if (auto* r = m.Get()) map.hotspots.push_back({Flat(r->Object().LocalPosition()), r->GetTitle()});
    for (auto& t : hotspots->PlacedTriggers())
      if (auto* r = t.Get()) map.triggers.push_back({Flat(r->Object().LocalPosition()), ""});
  }
  if (auto* players = world.FindComponent<PlayerAssetManager>(true))
    for (auto& p : players->PlacedPortraits())
      if (auto* r = p.Get())
        map.players.push_back(
            {Flat(r->Object().LocalPosition()), r->playerData ? r->playerData->playerName : ""});
  if (auto* labels = world.FindComponent<DistanceInfoAssetsManager>(true))
    for (auto& l : labels->PlacedLabels())
      if (auto* r = l.Get()) {
        Text* text = r->Object().GetComponentInChildren<Text>(true);
        map.labels.push_back({Flat(r->Object().LocalPosition()), text ? text->text : ""});
      }
  if (visitor) {
    // The track is in world space and needs converting. One matrix, the field's pose at the end,
    // serves all points: with an unturned field at x = 2 and scale 0.5, world x = 3 becomes field
    // x = 2.
    Mat4 worldToField = field->WorldToLocal();
    for (const Vec3& p : visitor->Track()) map.track.push_back(ToFieldPlane(worldToField, p));
  }
  auto written = WriteFieldMap(_directory + "/field-map.png", map);
  if (!written && _problem.empty()) _problem = written.error();
}

}  // namespace pw::app
