#include "coordinates/ModelProvider.h"

#include <cmath>
#include <exception>
#include <utility>

#include "channels/Channels.h"
#include "coordinates/DistanceAnnotationEventManager.h"
#include "coordinates/FieldEventManager.h"
#include "coordinates/PipelineSupport.h"
#include "platform/ar/ARAnchor.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/Camera.h"
#include "platform/scene/World.h"

namespace pw {

void ModelProvider::OnEnabled() {
  UIManagerChannels::RestartAR.Add<&ModelProvider::ClearSession>(this);
}
void ModelProvider::OnDisabled() {
  UIManagerChannels::RestartAR.Remove<&ModelProvider::ClearSession>(this);
}

void ModelProvider::OnStarted() {
  Log& log = GetWorld().GetLog();
  if (_readCoordinates) {
    _root = *_readCoordinates;
    return;
  }
  if (!_zentraCoordinates) {
    log.Error("ModelProvider: _zentraCoordinates is not set, so there is no coordinate document");
    return;
  }
  Result<Root> read = ReadCoordinateFile(_zentraCoordinates->text, _zentraCoordinates->name);
  if (!read) {
    log.Error(read.error());  // names the file, the position, the JSON path and the problem
    return;
  }
  _root = std::move(read.value());
}

void ModelProvider::OnUserAnchored(ARAnchor* arAnchor) {
  _isModelAnchored = true;
  _isFieldBuilt = false;
  _currentAnchor = Ref<ARAnchor>(arAnchor);
  // The whole anchoring is one step: a failure anywhere in it ends it there and is logged as an error.
  GetWorld().Guard([&] {
    BuildModel();
    SceneObject* field = _footballGround.Get();
    if (!field) FailStep("ModelProvider: the field object is gone before it could be anchored");
    ARAnchor* anchor = _currentAnchor.Get();
    if (!anchor) FailStep("ModelProvider: OnUserAnchored was given no anchor, so the field stays unanchored");
    SceneObject& anchorObject = anchor->Object();
    field->SetParent(&anchorObject, true);
    field->SetPositionAndRotation(anchorObject.Position(), anchorObject.Rotation());
    MoveUnderCamera();
    _isFieldBuilt = true;
  });
}

void ModelProvider::BuildModel() {
  PrepareField();
  SendAddHotspotEvent();
  SendAddArrowsEvent();  // the guide arrow takes its start pose here, before any player frame exists
  SendAddPlayerEvents();
  SendAddDistanceInfo();
}

void ModelProvider::PrepareField() {
  if (!_prefabFootballGround) FailStep("ModelProvider: _prefabFootballGround is not set");
  SceneObject& field = GetWorld().Instantiate(_prefabFootballGround);
  _footballGround = Ref<SceneObject>(field);
  field.SetActive(true);
}

const Root& ModelProvider::Document() const {
  if (!_root) FailStep("ModelProvider: no coordinate document was read, so the field gets no items");
  return *_root;
}

FieldEventManager& ModelProvider::FieldChannel() const {
  FieldEventManager* channel = _fieldEventManager.Get();
  if (!channel) FailStep("ModelProvider: _fieldEventManager is not set");
  return *channel;
}

void ModelProvider::SendAddHotspotEvent() {
  const Root& document = Document();
  FieldChannel().SendAddHotspotsEvent(document.hotspotasset);
}

void ModelProvider::SendAddArrowsEvent() {
  const Root& document = Document();
  FieldChannel().SendAddArrowsEvent(document.arrow_coordinates);
}

void ModelProvider::SendAddPlayerEvents() {
  GetWorld().GetLog().Info("ModelProvider: SendAddPlayerEvents");
  const Root& document = Document();
  FieldChannel().SendAddPlayersEvent(document.image_coordinates);
}

void ModelProvider::SendAddDistanceInfo() {
  const Root& document = Document();
  DistanceAnnotationEventManager* channel = _distanceAnnotationEventManager.Get();
  if (!channel) FailStep("ModelProvider: _distanceAnnotationEventManager is not set");
  channel->SendAddDistanceAnnotations(document.image_coordinates);  // the same list the players receive
}

void ModelProvider::MoveUnderCamera() {
  Log& log = GetWorld().GetLog();
  log.Info("MoveUnderCamera");
  // Guarded: a failure is an info line and the field keeps the pose the anchoring gave it.
  auto fail = [&log](const std::string& why) { log.Info("moveundercamera exception " + why); };
  try {
    if (!_root) return fail("there is no coordinate document");
    if (_root->arrow_coordinates.empty()) return fail("the path (arrow_coordinates) is empty");
    SceneObject* field = _footballGround.Get();
    if (!field) return fail("there is no field object");
    Camera* camera = GetWorld().MainCamera();
    if (!camera) return fail("there is no main camera");
    const CoordinateData& first = _root->arrow_coordinates.front();
    const float x0 = static_cast<float>(first.x);
    const float z0 = static_cast<float>(first.z);
    const Vec3 local = field->LocalPosition();
    const Vec3 cameraLocal = field->InverseTransformPoint(camera->Object().Position());
    if (!std::isfinite(cameraLocal.x) || !std::isfinite(cameraLocal.z))
      return fail("the field's frame cannot be inverted");
    log.Info("camerasLocal x,z " + FormatNumber(cameraLocal.x) + " " + FormatNumber(cameraLocal.z));
    // The first path point stands at (x0, 0, -z0) on the field: slide the field by the camera's offset minus
    // that point, so the point comes to lie under the camera; the height stays.
    field->SetLocalPosition({local.x - x0 + cameraLocal.x, local.y, local.z + z0 + cameraLocal.z});
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ModelProvider::AttachChild(SceneObject& child) {
  SceneObject* field = _footballGround.Get();
  if (!field || field->IsDestroyPending()) return;  // a field a restart has destroyed takes no more items
  child.SetParent(field, true);
}

void ModelProvider::AttachGuidanceArrow(SceneObject& gameObject) {
  _guidanceArrow = Ref<SceneObject>(gameObject);
  AttachChild(gameObject);
  SceneObject* visible = gameObject.Child(0);
  if (!visible)
    FailStep("ModelProvider: the guide arrow \"" + gameObject.Name() + "\" has no visible first child");
  visible->SetActive(true);
}

void ModelProvider::ChangeModelScale(Vec3 scale) {
  Log& log = GetWorld().GetLog();
  log.Info("ModelProvider: ChangeModeScale");
  log.Info("scale " + FormatNumber(scale.x) + " y " + FormatNumber(scale.y) + " z" + FormatNumber(scale.z));
  ARAnchor* anchor = _currentAnchor.Get();
  if (!anchor || anchor->Object().IsDestroyPending()) {
    log.Error("ModelProvider: ChangeModeScale without an anchor changes nothing");
    return;
  }
  anchor->Object().SetLocalScale(scale);
}

void ModelProvider::ClearSession() {
  if (SceneObject* arrow = _guidanceArrow.Get()) {
    if (SceneObject* visible = arrow->Child(0)) visible->SetActive(false);
    arrow->SetParent(nullptr, true);  // off the field, so that it survives the field's destruction
  }
  _isModelAnchored = false;
  _isFieldBuilt = false;
  if (SceneObject* field = _footballGround.Get()) GetWorld().Destroy(*field);
  if (ARAnchor* anchor = _currentAnchor.Get()) GetWorld().Destroy(anchor->Object());
}

}  // namespace pw
