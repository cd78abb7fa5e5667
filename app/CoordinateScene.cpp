#include "app/CoordinateScene.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "app/SceneKit.h"
#include "coordinates/GuideArrow.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/Templates.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldAnchorManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSession.h"
#include "platform/lighting/Light.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Camera.h"
#include "ui/UIManager.h"

#ifndef PW_DATA_DIR
#define PW_DATA_DIR "data"
#endif

namespace pw::app {
namespace {

// Plane detection from the first frame: the coordinate scene has no content to load, so the floor can be
// looked for at once (the match experience switches it on only when its content is in).
class StartPlaneDetection : public Component {
 public:
  void OnStarted() override {
    if (auto* planes = GetWorld().GetService<ARPlaneManager>()) planes->SetDetectionEnabled(true);
  }
};

// The guide arrow's volume, across, in metres: wide enough that the arrow, gliding half-way toward every
// other path point 0.2 above the field, passes through each path arrow's volume on its way.
constexpr float kGuideVolumeSize = 0.5f;

// Hands the trigger events of the guide arrow's visible child to the GuideArrow on its parent, so that the
// arrow is pushed by what meets its visible part.
class GuideArrowVolume : public Component {
 public:
  void OnTriggerEntered(Collider& other) override {
    if (GuideArrow* arrow = Arrow()) arrow->OnTriggerEnteredBy(other.Object());
  }
  void OnTriggerStayed(Collider& other) override {
    if (GuideArrow* arrow = Arrow()) arrow->OnTriggerStayedBy(other.Object());
  }

 private:
  GuideArrow* Arrow() const {
    SceneObject* parent = Object().Parent();
    return parent ? parent->GetComponent<GuideArrow>() : nullptr;
  }
};

// The pipeline's trigger volumes: the defaults for hotspots and path arrows; the guide arrow's goes on its
// visible child instead of its root. The arrow's root stays active when a restart takes it off the field
// (it waits there for the next path), and a volume on it would stand in the way of the next tap on the
// placement indicator; the visible child is hidden then, and its volume with it. The child carries the tag
// "guide", for the same reason: the visitor looks for it only while the arrow guides. Its volume moves (a
// kinematic body), since a path arrow is marked when an object tagged "guide" leaves it and two volumes that
// stand still never meet; the user's volume pushes the arrow through it.
VolumeHook CoordinateVolumes() {
  return [base = DefaultTriggerVolumes()](SceneObject& root) {
    if (!root.GetComponent<GuideArrow>()) return base(root);
    SceneObject* visible = root.Child(0);
    if (!visible) return;
    visible->SetTag("guide");
    AddTrigger(*visible, Vec3(kGuideVolumeSize) / visible->LocalScale());
    visible->AddComponent<KinematicBody>();
    visible->AddComponent<GuideArrowVolume>();
  };
}

// The whole text of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;
  text = content.str();
  return true;
}

// The program's file, or else the shipped sample. The provider reads it when it starts and logs what is wrong
// with it, if anything.
CoordinateFileSource SceneFile(World& world) {
  if (auto* source = world.GetService<CoordinateFileSource>()) return *source;
  CoordinateFileSource sample{SampleCoordinateFilePath(), ""};
  if (!ReadWholeFile(sample.name, sample.text))
    world.GetLog().Error("Coordinates: " + sample.name + ": the coordinate file cannot be read");
  return sample;
}

}  // namespace

std::string SampleCoordinateFilePath() { return std::string(PW_DATA_DIR) + "/coordinates/sample.json"; }

Result<CoordinateFileSource> LoadCoordinateFile(const std::string& path) {
  CoordinateFileSource source{path, ""};
  if (!ReadWholeFile(path, source.text))
    return Result<CoordinateFileSource>::Fail(path + ": the coordinate file cannot be read");
  auto read = ReadCoordinateFile(source.text, source.name);
  if (!read) return Result<CoordinateFileSource>::Fail(read.error());
  source.root = std::make_shared<const Root>(std::move(read.value()));
  return source;
}

void CoordinateAnchoring::OnEnabled() { ARModelManager::onModelAnchored.Add<&CoordinateAnchoring::OnModelAnchored>(this); }
void CoordinateAnchoring::OnDisabled() {
  ARModelManager::onModelAnchored.Remove<&CoordinateAnchoring::OnModelAnchored>(this);
}

void CoordinateAnchoring::OnModelAnchored() {
  ARModelManager* model = _modelManager.Get();
  ModelProvider* provider = _modelProvider.Get();
  if (!model || !provider) {
    GetWorld().GetLog().Error("CoordinateAnchoring: no anchoring controller or model provider to hand the anchor to");
    return;
  }
  provider->OnUserAnchored(model->_currentAnchor.Get());
}

void BuildCoordinateExperienceScene(Authoring& a) {
  World& world = a.GetWorld();

  // The phone: camera, and the visitor's own volume that walks with it (the guide arrow's pusher).
  CreatePhoneCamera(a);
  SceneObject& userRig = a.Create("UserRig");
  userRig.AddComponent<FollowCamera>();
  SceneObject& userVolume = a.Create("UserVolume", &userRig);
  userVolume.SetTag("MainCamera");
  AddUserVolume(userVolume);

  // Tracking runs from the start.
  SceneObject& session = a.Create("AR Session");
  session.AddComponent<ARSession>();
  session.AddComponent<StartPlaneDetection>();

  SceneObject& lightObject = a.Create("Directional Light");
  lightObject.AddComponent<Light>().intensity = 1.0f;
  lightObject.SetRotation(LookRotation({0.3f, -1.0f, 0.4f}));

  // Floor targeting and the anchor's hand-over. Made before the pipeline, so that the ARModelManager hears
  // the restart before the provider (see the header).
  SceneObject& anchoring = a.Create("ARModelManager");
  auto& model = anchoring.AddComponent<ARModelManager>();
  auto& targeting = anchoring.AddComponent<FieldAnchorManager>();
  targeting._modelManager = Ref<ARModelManager>(model);
  targeting._prefabIndicator = IndicatorTemplate();
  auto& handOver = anchoring.AddComponent<CoordinateAnchoring>();
  handOver._modelManager = Ref<ARModelManager>(model);

  CoordinateFileSource file = SceneFile(world);
  CoordinateScene pipeline =
      BuildCoordinateScene(world, std::move(file.text), std::move(file.name), DefaultCoordinateTemplates(CoordinateVolumes()));
  handOver._modelProvider = Ref<ModelProvider>(pipeline.modelProvider);
  pipeline.modelProvider->_readCoordinates = std::move(file.root);

  // The screen: Reset and Close. Made after floor targeting, so that in the frame of a tap on Reset the
  // targeting has already seen the field anchored (and ignored the tap) before the restart clears it.
  SceneObject& canvas = a.Create("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<CanvasInput>();
  RectPanel& control = AddPanel(a, "ControlButtons", canvas, UIManager::kShown, {1136, 640});
  Button& reset = AddButton(a, "Reset", control.Object(), {-480, 270}, {140, 60}, "Reset", {0.2f, 0.3f, 0.6f, 1});
  Button& close = AddButton(a, "Close", control.Object(), {480, 270}, {140, 60}, "Close", {0.6f, 0.2f, 0.2f, 1});

  SceneObject& uiObject = a.Create("UIManager");
  auto& ui = uiObject.AddComponent<UIManager>();
  ui.ControlButtonsPanel = Ref<RectPanel>(control);
  auto& events = uiObject.AddComponent<UIEventsManager>();
  events._uiManager = Ref<UIManager>(ui);
  reset.onClick.Add<&UIEventsManager::OnResetClicked>(&events);
  close.onClick.Add<&UIEventsManager::OnCloseButtonClick>(&events);

  a.Create("ExitManager").AddComponent<ExitManager>();
}

bool CoordinateWalkComplete(World& world) {
  auto* provider = world.FindComponent<ModelProvider>();
  auto* guide = world.FindComponent<GuideArrow>();
  if (!provider || !guide || !provider->IsModelAnchored()) return false;
  const auto& root = provider->root();
  SceneObject* field = provider->_footballGround.Get();
  if (!root || root->arrow_coordinates.empty() || !field || field->IsDestroyPending()) return false;
  // The arrow must be guiding on this field (after a restart it keeps the index of the last walk).
  if (guide->arrowCoordinates != &root->arrow_coordinates || !guide->Object().IsDescendantOf(*field)) return false;
  if (guide->index < static_cast<int>(root->arrow_coordinates.size())) return false;
  Camera* camera = world.MainCamera();
  if (!camera) return false;
  const CoordinateData& last = root->arrow_coordinates.back();
  Vec3 end = field->TransformPoint({last.GetX(), 0.0f, last.GetZ()});
  Vec3 here = camera->Object().Position();
  return glm::length(Vec2(end.x - here.x, end.z - here.z)) <= kNearPathEnd;
}

}  // namespace pw::app
