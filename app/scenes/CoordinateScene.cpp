#include "app/scenes/CoordinateScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/scenes/SceneKit.h"
#include "channels/Tags.h"
#include "coordinates/GuideArrow.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/Templates.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/ExitManager.h"
#include "entry/FieldAnchorManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSession.h"
#include "platform/core/DataDirectory.h"
#include "platform/core/FileRead.h"
#include "platform/lighting/Light.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Camera.h"
#include "ui/UIEventsManager.h"
#include "ui/UIManager.h"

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
// other path point 0.2 above the field, passes through each path arrow's volume on its way. Each push moves
// the arrow by about one and a half steps of the path (the distance between neighbouring entries), and it
// comes to rest near the odd entries, about a step from the path arrows on the even ones: so on a path
// sampled more coarsely than the shipped one (a file in metres of a real pitch) the volume grows with the
// step, kGuideVolumeSteps of them across, or the arrow would jump past the path arrows without marking them.
constexpr float kGuideVolumeSize = 0.5f;
constexpr float kGuideVolumeSteps = 2.5f;

// The typical distance between neighbouring entries of the file's path, on the floor plan: the median, so
// that one long gap does not make every volume huge. 0 for a file that cannot be read or a path shorter
// than two entries.
float TypicalPathStep(const Root* root) {
  if (!root || root->arrow_coordinates.size() < 2) return 0.0f;
  const auto& path = root->arrow_coordinates;
  std::vector<float> steps;
  steps.reserve(path.size() - 1);
  for (std::size_t i = 1; i < path.size(); ++i) {
    const float dx = path[i].GetX() - path[i - 1].GetX();
    const float dz = path[i].GetZ() - path[i - 1].GetZ();
    const float step = std::sqrt(dx * dx + dz * dz);
    if (std::isfinite(step)) steps.push_back(step);
  }
  if (steps.empty()) return 0.0f;
  auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return *middle;
}

// Hands the trigger events of the guide arrow's visible child to the GuideArrow on its parent, so that the
// arrow is pushed by what meets its visible part and knows the path arrows it stands in.
class GuideArrowVolume : public Component {
 public:
  void OnTriggerEntered(Collider& other) override {
    if (GuideArrow* arrow = Arrow()) arrow->OnTriggerEnteredBy(other.Object());
  }
  void OnTriggerStayed(Collider& other) override {
    if (GuideArrow* arrow = Arrow()) arrow->OnTriggerStayedBy(other.Object());
  }
  void OnTriggerExited(Collider& other) override {
    if (GuideArrow* arrow = Arrow()) arrow->OnTriggerExitedBy(other.Object());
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
VolumeHook CoordinateVolumes(float pathStep) {
  const float guideSize = std::max(kGuideVolumeSize, kGuideVolumeSteps * pathStep);
  return [base = DefaultTriggerVolumes(), guideSize](SceneObject& root) {
    if (!root.GetComponent<GuideArrow>()) return base(root);
    SceneObject* visible = root.Child(0);
    if (!visible) return;
    visible->SetTag(tags::kGuide);
    AddTrigger(*visible, Vec3(guideSize) / visible->LocalScale());
    visible->AddComponent<KinematicBody>();
    visible->AddComponent<GuideArrowVolume>();
  };
}

// The program's file, or else the shipped sample. The provider reads it when it starts and logs what is wrong
// with it, if anything.
CoordinateFileSource SceneFile(World& world) {
  if (auto* source = world.GetService<CoordinateFileSource>()) return *source;
  CoordinateFileSource sample{SampleCoordinateFilePath(), ""};
  if (auto text = ReadWholeFile(sample.name, kCoordinateFileLimit))
    sample.text = std::move(*text);
  else
    world.GetLog().Error("Coordinates: " + text.error());
  // Read once here, for the volumes' sizes and the provider; a sample that does not read is left to the
  // provider, which logs why.
  if (auto read = ReadCoordinateFile(sample.text, sample.name))
    sample.root = std::make_shared<const Root>(std::move(*read));
  return sample;
}

}  // namespace

std::string SampleCoordinateFilePath() {
  return (ShippedDataDirectory() / "coordinates" / "sample.json").string();
}

Result<CoordinateFileSource> LoadCoordinateFile(const std::string& path) {
  CoordinateFileSource source{path, ""};
  auto text = ReadWholeFile(path, kCoordinateFileLimit);
  if (!text) return Result<CoordinateFileSource>::Fail(text.error());
  source.text = std::move(*text);
  auto read = ReadCoordinateFile(source.text, source.name);
  if (!read) return Result<CoordinateFileSource>::Fail(read.error());
  source.root = std::make_shared<const Root>(std::move(read.value()));
  return source;
}

void CoordinateAnchoring::OnEnabled() {
  ARModelManager::onModelAnchored.Add<&CoordinateAnchoring::OnModelAnchored>(this);
}
void CoordinateAnchoring::OnDisabled() {
  ARModelManager::onModelAnchored.Remove<&CoordinateAnchoring::OnModelAnchored>(this);
}

void CoordinateAnchoring::OnModelAnchored() {
  ARModelManager* model = _modelManager.Get();
  ModelProvider* provider = _modelProvider.Get();
  if (!model || !provider) {
    GetWorld().GetLog().Error(
        "CoordinateAnchoring: no anchoring controller or model provider to hand the anchor to");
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
  userVolume.SetTag(tags::kMainCamera);
  UserVolume& userVolumeSize = AddUserVolume(userVolume, {});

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
  const float pathStep = TypicalPathStep(file.root.get());
  CoordinateScene pipeline = BuildCoordinateScene(world, std::move(file.text), std::move(file.name),
                                                  DefaultCoordinateTemplates(CoordinateVolumes(pathStep)));
  handOver._modelProvider = Ref<ModelProvider>(pipeline.modelProvider);
  // The visitor's volume follows the built field's scale.
  userVolumeSize.field = [provider = Ref<ModelProvider>(pipeline.modelProvider)]() -> SceneObject* {
    return provider && provider->IsModelAnchored() ? provider->_footballGround.Get() : nullptr;
  };
  pipeline.modelProvider->_readCoordinates = std::move(file.root);

  // The screen: Reset and Close. Made after floor targeting, so that in the frame of a tap on Reset the
  // targeting has already seen the field anchored (and ignored the tap) before the restart clears it.
  SceneObject& canvas = a.Create("Canvas");
  auto& screen = canvas.AddComponent<Canvas>();
  screen.sortOrder = kControlsOrder;  // above the tracking message
  screen.minimumUnitPoints = kReadableUnitPoints;
  canvas.AddComponent<CanvasInput>();
  RectPanel& control = FillParent(AddPanel(a, "ControlButtons", canvas, UIManager::kShown, {1136, 640}));
  auto [reset, close] = AddResetAndClose(a, control.Object());

  SceneObject& uiObject = a.Create("UIManager");
  auto& ui = uiObject.AddComponent<UIManager>();
  ui.ControlButtonsPanel = Ref<RectPanel>(control);
  auto& events = uiObject.AddComponent<UIEventsManager>();
  events._uiManager = Ref<UIManager>(ui);
  reset.onClick.Add<&UIEventsManager::OnResetClicked>(&events);
  close.onClick.Add<&UIEventsManager::OnCloseButtonClick>(&events);

  // A placed field whose anchor is lost hides until it returns; when it does not return in time, the placement
  // is reset as the Reset button does it (the field goes, and the next tap builds a new one).
  model._trackingLostMessage = Ref<SceneObject>(AddTrackingLostMessage(a));
  model.OnPlacementLost.Add<&UIEventsManager::OnResetClicked>(&events);

  a.Create("ExitManager").AddComponent<ExitManager>();
}

bool CoordinateWalkComplete(World& world) {
  auto* provider = world.FindComponent<ModelProvider>();
  auto* guide = world.FindComponent<GuideArrow>();
  // A build that failed part-way (a path too short for the guide arrow's start, say) is no walk to finish,
  // whatever the guide arrow's index says.
  if (!provider || !guide || !provider->IsModelAnchored() || !provider->IsFieldBuilt()) return false;
  const auto& root = provider->root();
  SceneObject* field = provider->_footballGround.Get();
  // A field hidden while its anchor is not tracked is no walk's end either.
  if (!root || root->arrow_coordinates.empty() || !field || field->IsDestroyPending() ||
      !field->ActiveInHierarchy())
    return false;
  // The arrow must be guiding on this field (after a restart it keeps the index of the last walk).
  if (guide->arrowCoordinates != &root->arrow_coordinates || !guide->Object().IsDescendantOf(*field))
    return false;
  if (guide->index < static_cast<int>(root->arrow_coordinates.size())) return false;
  Camera* camera = world.MainCamera();
  if (!camera) return false;
  // Where the walk ends: beside the last path point, or on the guide arrow where it stopped. The arrow
  // comes to rest about two steps of the path short of the last point, which on a coarsely sampled path (a
  // file in metres of a real pitch) is farther than kNearPathEnd.
  // Both reaches are in the field's units, measured on its floor plan: they scale with the field.
  const CoordinateData& last = root->arrow_coordinates.back();
  const Vec3 here = field->InverseTransformPoint(camera->Object().Position());
  auto within = [&here](Vec3 p, float reach) {
    return glm::length(Vec2(p.x - here.x, p.z - here.z)) <= reach;
  };
  return within({last.GetX(), 0.0f, last.GetZ()}, kNearPathEnd) ||
         within(field->InverseTransformPoint(guide->Object().Position()), kOnTheGuideArrow);
}

}  // namespace pw::app
