#include "app/scenes/Experience.h"
#include "app/scenes/FieldModel.h"
#include "app/scenes/GateReport.h"
#include "app/scenes/Icons.h"
#include "app/scenes/PitchModel.h"
#include "app/scenes/SceneKit.h"
#include "channels/Tags.h"
#include "content/MatchKeys.h"
#include "entry/ExitManager.h"
#include "ui/ScaleButtonStateManager.h"
#include "ui/UIEventsManager.h"

#include <cmath>
#include <memory>
#include <vector>

#include "app/scenes/GuidanceWiring.h"
#include "app/scenes/LoaderWiring.h"
#include "app/scenes/NextButton.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/FieldGestures.h"
#include "entry/FieldManager.h"
#include "entry/LightEstimation.h"
#include "entry/PlacementPreview.h"
#include "entry/ScaleManager.h"
#include "guidance/AudioManager.h"
#include "guidance/HotspotInfoUI.h"
#include "guidance/InstructionManager.h"
#include "guidance/Templates.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/FontAssetManager.h"
#include "loaders/DownloadStatus.h"
#include "loaders/FinalCardAssetManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "markers/Templates.h"
#include "markers/WalkFacing.h"
#include "platform/ar/ARSession.h"
#include "platform/assets/AssetClient.h"
#include "platform/canvas/Canvas.h"
#include "platform/lighting/Light.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Camera.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/webxr/WebXrDevice.h"
#include "ui/UIManager.h"
#include "ui/widgets/OnboardManager.h"
#include "ui/widgets/VideoPlayer.h"

namespace pw::app {
namespace {

// A marker's boards stand in the light: they cast their shadows on the pitch but take none, which would hardly
// show on them and costs a slow device a lookup for every pixel of a board near the camera.
void TakeNoShadows(SceneObject& root) {
  std::vector<Drawable*> drawn;
  root.GetComponentsInChildren(drawn, true);
  for (Drawable* d : drawn) d->receiveShadows = false;
}

// The player portraits of the markers' template on stands that meet the pitch: the board (its backing, the
// quad behind the picture) in a frame.
TemplateOf<PlayerRenderer> StandingPortraitTemplate() {
  TemplateOf<PlayerRenderer> portrait = PlayerPortraitTemplate();
  return {[build = std::move(portrait.build)](Authoring& a) -> SceneObject& {
    SceneObject& root = build(a);
    std::vector<SceneObject*> boards;
    for (const auto& child : root.Children())
      for (const auto& part : child->Children())
        if (part->Name() == "Board") boards.push_back(part.get());
    for (SceneObject* board : boards) AddBoardStand(a, root, *board);
    TakeNoShadows(root);
    return root;
  }};
}

// The hotspots' boards and posts, taking no shadows.
TemplateOf<HotspotRenderer> HotspotBoardTemplate() {
  TemplateOf<HotspotRenderer> marker = HotspotMarkerTemplate();
  return {[build = std::move(marker.build)](Authoring& a) -> SceneObject& {
    SceneObject& root = build(a);
    TakeNoShadows(root);
    return root;
  }};
}

// The path's arrow markers: a drawn arrow lies flat on the pitch and casts no shadow worth a slow device's
// cost, so it casts none.
TemplateOf<ArrowRenderer> FlatArrowMarkerTemplate(std::shared_ptr<Material> transparent,
                                                  AddVolume addVolume) {
  TemplateOf<ArrowRenderer> marker =
      ArrowMarkerTemplate(std::move(transparent), nullptr, std::move(addVolume));
  return {[build = std::move(marker.build)](Authoring& a) -> SceneObject& {
    SceneObject& root = build(a);
    std::vector<Drawable*> drawn;
    root.GetComponentsInChildren(drawn, true);
    for (Drawable* d : drawn) d->castShadows = false;
    return root;
  }};
}

Template MarkTemplate(const char* name, const char* tag, Color color, float size) {
  return [=](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create(name);
    root.SetTag(tag);
    AddTrigger(root, {size, 2.0f, size}, {0.0f, 1.0f, 0.0f});
    SceneObject& mark = a.Create("Mark", &root);
    mark.SetLocalScale({size, 1.0f, size});
    auto& d = mark.AddComponent<Drawable>();
    d.mesh = MeshKind::Ring;
    d.SetMaterial(Flat(name, color, true));
    return root;
  };
}

}  // namespace

// ---- the scene -----------------------------------------------------------------------------------------------

void BuildExperienceScene(Authoring& a) {
  World& world = a.GetWorld();
  ResourceStore* resources = world.GetService<ResourceStore>();
  std::shared_ptr<Material> transparent = resources ? resources->FindMaterial("TransparentMat") : nullptr;
  if (!transparent) transparent = Flat("TransparentMat", {1, 1, 1, 0}, true);

  // On a phone without AR the field is placed on the screen and walked by Next: the texts say so.
  ScreenWalk* screenWalk = world.GetService<ScreenWalk>();
  const bool onScreen = screenWalk != nullptr;

  // The phone: camera, and the visitor's own volume that walks with it.
  CreatePhoneCamera(a);

  SceneObject& userRig = a.Create("UserRig");
  userRig.AddComponent<FollowCamera>();
  Player& player =
      world.Instantiate(UserPresenceTemplate([](SceneObject& o) { AddUserVolume(o, {}); }), &userRig);
  player.Object().SetTag(tags::kMainCamera);

  // Tracking starts when the session object is shown, once the content is in.
  SceneObject& session = a.Create("AR Session");
  session.AddComponent<ARSession>();
  session.SetActive(false);

  SceneObject& lightObject = a.Create("Directional Light");
  auto& light = lightObject.AddComponent<Light>();
  light.intensity = 1.0f;
  lightObject.SetRotation(LookRotation({0.3f, -1.0f, 0.4f}));
  lightObject.AddComponent<LightEstimation>();

  // The field model: a 1:10 pitch at the origin, unrotated, unit scale, hidden until placed.
  SceneObject& field = a.Create("Field");
  field.AddComponent<ColliderFrame>();  // the markers' volumes move with the field and its anchor, as one
  Drawable& pitch = BuildPitchModel(a, field);
  field.AddComponent<FieldModel>().pitch = Ref<Drawable>(pitch);
  field.SetActive(false);

  SceneObject& anchoring = a.Create("ARModelManager");
  auto& fieldManager = anchoring.AddComponent<FieldManager>();
  fieldManager._field = Ref<SceneObject>(field);
  auto& model = anchoring.AddComponent<ARModelManager>();
  model._fieldManager = Ref<FieldManager>(fieldManager);
  // In AR the field is fitted to the phone's own floor as its tracking finds it.
  if (dynamic_cast<WebXrDevice*>(world.GetService<ARSessionService>()))
    model._fieldSize = {kPitchWidth, kPitchLength};
  auto& scale = anchoring.AddComponent<ScaleManager>();
  scale._arModelManager = Ref<ARModelManager>(model);
  auto& targeting = anchoring.AddComponent<FieldAnchorManager>();
  targeting._modelManager = Ref<ARModelManager>(model);
  targeting._prefabIndicator = IndicatorTemplate();
  auto& gestures = anchoring.AddComponent<FieldGestures>();
  gestures._modelManager = Ref<ARModelManager>(model);
  // Behind the targeting, so it sees the frame's hit: where a tap would place the field, and how large.
  auto& preview = anchoring.AddComponent<PlacementPreview>();
  preview._targeting = Ref<FieldAnchorManager>(targeting);
  preview._modelManager = Ref<ARModelManager>(model);
  preview._scaleManager = Ref<ScaleManager>(scale);
  const FieldFootprint footprint = BuildFieldFootprint(a);
  preview._footprint = Ref<SceneObject>(*footprint.root);
  preview._firstArrow = Ref<SceneObject>(*footprint.firstArrow);
  // The visitor's volume follows the placed field's scale (the anchor's, which the size buttons set).
  player.Object().GetComponent<UserVolume>()->field = [anchored = Ref<ARModelManager>(model),
                                                       placed = Ref<SceneObject>(field)]() -> SceneObject* {
    return anchored && anchored->IsModelAnchored() ? placed.Get() : nullptr;
  };

  // The final-card channel exists before the card is made.
  world.Instantiate(FinalCardEventManagerTemplate());
  a.Create("AudioManager").AddComponent<AudioManager>();

  // Content loaders and their marker templates; each loads the match of the link the scene was opened with.
  const DeepLinkManager* link = DeepLinkManager::Instance.Get();
  const std::string matchId = link ? link->matchId : std::string();
  // The match's loads are held to its download's budget, so that a match over it is refused however its
  // files come (the download's own failure stops nothing).
  if (AssetClient* client = world.GetService<AssetClient>()) client->HoldLoadsTo(matchId);
  SceneObject& loaders = a.Create("Loaders");
  Ref<FieldManager> fieldRef(fieldManager);
  auto& arrows = loaders.AddComponent<ArrowAssetManager>();
  arrows.matchId = matchId;
  arrows._fieldManager = fieldRef;
  arrows._arrowRendererPrefab = FlatArrowMarkerTemplate(transparent, [](SceneObject& o) {
    AddTrigger(o, {0.18f, 0.3f, 0.18f});
  });
  arrows._finalMarkPrefab = MarkTemplate("FinalMark", tags::kFinal, {0.55f, 0.10f, 0.35f, 0.8f}, 0.7f);
  arrows._startingPointTriggerPrefab =
      MarkTemplate("StartingPoint", tags::kStartingTrigger, {0.2f, 0.9f, 0.4f, 0.0f}, 0.7f);
  auto& hotspots = loaders.AddComponent<HotspotAssetsManager>();
  hotspots.matchId = matchId;
  hotspots._fieldManager = fieldRef;
  hotspots._hotspotRenderer = HotspotBoardTemplate();
  hotspots._hotspotTriggerRenderer = HotspotTriggerTemplate([](SceneObject& o) {
    AddTrigger(o, {kHotspotTriggerSide, 2.0f, kHotspotTriggerSide}, {0.0f, 1.0f, 0.0f});
  });
  auto& players = loaders.AddComponent<PlayerAssetManager>();
  players.matchId = matchId;
  players._fieldManager = fieldRef;
  players._playerRendererPrefab = StandingPortraitTemplate();
  auto& distances = loaders.AddComponent<DistanceInfoAssetsManager>();
  distances.matchId = matchId;
  distances._fieldManager = fieldRef;
  distances._distanceRenderer = DistanceLabelTemplate();
  // The portraits and labels turn to face the walk once the path and they have loaded, whichever is last.
  auto& facing = loaders.AddComponent<WalkFacing>();
  facing._field = Ref<SceneObject>(field);
  arrows.OnCompleted.Add<&WalkFacing::OnArrowsLoaded>(&facing);
  players.OnCompleted.Add<&WalkFacing::OnMarkersLoaded>(&facing);
  distances.OnCompleted.Add<&WalkFacing::OnMarkersLoaded>(&facing);
  auto& card = loaders.AddComponent<FinalCardAssetManager>();
  card.matchId = matchId;
  card._finalCardRendererPrefab = FinalCardTemplate();
  loaders.AddComponent<FontAssetManager>().matchId = matchId;

  // Guidance: the guide arrow, the narrated panel, the instruction overlay.
  GuideArrowManager& guide = world.Instantiate(GuideArrowManagerTemplate(
      fieldRef, GuideArrowTemplate(nullptr, [](SceneObject& o) {
        AddTrigger(o, {0.35f, 0.6f, 0.35f});
        o.AddComponent<KinematicBody>();  // it glides: its exits from the arrow markers mark them
      })));
  world.Instantiate(HotspotInfoPanelTemplate(PlayIcon(), PauseIcon()));
  InstructionManager& instructions = world.Instantiate(
      InstructionOverlayTemplate(onScreen ? "Tap Next to walk to the first moment of the match"
                                          : "Walk to the first arrow to start the match"));
  // Readable for 2 s even when the visitor already stands on the starting point at placement.
  instructions._minimumReadableSeconds = 2.0f;

  // The screens.
  // Each screen fills the screen's safe area and lays out against its edges; on a phone the reference area is
  // larger than the screen (its units stay readable), the panels narrower than they are authored.
  SceneObject& canvas = a.Create("Canvas");
  canvas.AddComponent<Canvas>().minimumUnitPoints = kReadableUnitPoints;
  canvas.AddComponent<CanvasInput>();
  RectPanel& intro =
      FillParent(AddPanel(a, "Intro", canvas, {0, 0}, {1136, 640}, Color{0.05f, 0.12f, 0.08f, 1.0f}));
  auto& introGroup = intro.Object().AddComponent<CanvasGroup>();
  FitWidth(AddText(a, "Title", intro.Object(), {0, 80}, {900, 80}, "pitchwalk", 56.0f), 40.0f);
  FitWidth(AddText(a, "Subtitle", intro.Object(), {0, 10}, {900, 40}, "Loading the match", 26.0f,
                   {0.8f, 0.9f, 0.8f, 1}),
           40.0f);
  RectPanel& bar = FitWidth(
      AddPanel(a, "Download", intro.Object(), {0, -60}, {600, 14}, Color{0.2f, 0.25f, 0.2f, 1}), 80.0f);
  auto& slider = bar.Object().AddComponent<Slider>();
  slider.fill = {0.4f, 0.9f, 0.5f, 1.0f};
  auto& download = loaders.AddComponent<DownloadStatus>();
  download.matchId = matchId;
  download._downloadSlider = Ref<Slider>(slider);

  RectPanel& planeScreen =
      FillParent(AddPanel(a, "PlaneDetection", canvas, UIManager::kPlaneDetectionHidden, {1136, 640}));
  // Away, it is out of sight: a screen wider than 16:9 would show the hint's end beside the field.
  planeScreen.Object().AddComponent<CanvasGroup>().alpha = 0.0f;
  // At the bottom, in two lines where the screen is narrow.
  Text& hint = AddText(
      a, "Hint", planeScreen.Object(), {0, 80}, {1000, 80},
      onScreen ? "The field is laid out on your screen" : "Point the phone at the floor, then tap the ring",
      28.0f);
  FitWidth(Pin(hint, {0.5f, 0.0f}), 40.0f);
  // The video plays in a small frame above the hint, clear of the camera's view of the floor.
  RectPanel& videoFrame =
      Pin(AddPanel(a, "OnboardingVideo", planeScreen.Object(), {0, 200}, {240, 135}), {0.5f, 0.0f});
  SceneObject& video = videoFrame.Object();
  auto& videoImage = video.AddComponent<RawImage>();
  videoImage.texture = OnboardingHintFrames().front();
  auto& videoPlayer = video.AddComponent<VideoPlayer>();
  videoPlayer.clip = "onboarding";
  videoPlayer.frames = OnboardingHintFrames();
  videoPlayer.framesPerSecond = kOnboardingHintFramesPerSecond;
  videoPlayer.targetImage = Ref<RawImage>(videoImage);
  auto& onboard = video.AddComponent<OnboardManager>();
  onboard._videoPlayer = Ref<VideoPlayer>(videoPlayer);
  onboard._rawImage = Ref<RawImage>(videoImage);
  onboard._readyTint = Color::White();  // the hint's frames show as drawn

  // Over every panel while tracking is lost (the screen's buttons stay above it).
  model._trackingLostMessage = Ref<SceneObject>(AddTrackingLostMessage(a));

  SceneObject& controls = a.Create("Controls");
  auto& controlsCanvas = controls.AddComponent<Canvas>();
  controlsCanvas.sortOrder = kControlsOrder;
  controlsCanvas.minimumUnitPoints = kReadableUnitPoints;
  RectPanel& control = FillParent(AddPanel(a, "ControlButtons", controls, {0, -900}, {1136, 640}));
  auto [reset, close] = AddResetAndClose(a, control.Object());
  RectPanel& sizes =
      FillParent(AddPanel(a, "ScaleButtons", controls, UIManager::kScaleButtonsHidden, {1136, 640}));
  auto& sizesGroup = sizes.Object().AddComponent<CanvasGroup>();  // out of sight and of reach until placed
  sizesGroup.alpha = 0.0f;
  sizesGroup.interactable = false;
  // Under Close, at the top right.
  Button& half = AddButton(a, "Half", sizes.Object(), {-88, -130}, {120, 60}, "1:2", {0.3f, 0.3f, 0.3f, 1});
  Button& full = AddButton(a, "Full", sizes.Object(), {-88, -210}, {120, 60}, "1:1", {0.3f, 0.3f, 0.3f, 1});
  Pin(half, {1.0f, 1.0f});
  Pin(full, {1.0f, 1.0f});
  // On the screen, the walk's Next at the bottom, under the hotspots' panel.
  if (screenWalk) {
    Button& next = AddButton(a, "Next", controls, {0, 50}, {200, 60}, "Next", {0.11f, 0.42f, 0.2f, 1});
    Pin(next, {0.5f, 0.0f});
    auto& nextButton = next.Object().AddComponent<NextButton>();
    nextButton.walk = screenWalk;
    nextButton.group = Ref<CanvasGroup>(next.Object().AddComponent<CanvasGroup>());
    next.onClick.Add<&NextButton::OnNext>(&nextButton);
  }

  SceneObject& uiObject = a.Create("UIManager");
  auto& ui = uiObject.AddComponent<UIManager>();
  ui.IntroUICanvasGroup = Ref<CanvasGroup>(introGroup);
  ui.PlaneDetectionUI = Ref<RectPanel>(planeScreen);
  ui.ControlButtonsPanel = Ref<RectPanel>(control);
  ui.ScaleButtonsPanel = Ref<RectPanel>(sizes);
  ui.PlaneDetectionVideoPlayer = Ref<Component>(videoPlayer);
  ui.TrackingSession = Ref<SceneObject>(session);
  model._uiManager = Ref<UIManager>(ui);
  auto& events = uiObject.AddComponent<UIEventsManager>();
  events._uiManager = Ref<UIManager>(ui);
  auto& scaleButtons = uiObject.AddComponent<ScaleButtonStateManager>();
  scaleButtons._fullSizeButton = Ref<Image>(full.Object().GetComponent<Image>());
  scaleButtons._halfSizeButton = Ref<Image>(half.Object().GetComponent<Image>());
  scaleButtons._fullSizeSelected = SolidSprite("FullSelected", {0.95f, 0.8f, 0.2f, 1});
  scaleButtons._fullSizeUnselected = SolidSprite("FullUnselected", {0.3f, 0.3f, 0.3f, 1});
  scaleButtons._halfSizeSelected = SolidSprite("HalfSelected", {0.95f, 0.8f, 0.2f, 1});
  scaleButtons._halfUnselected = SolidSprite("HalfUnselected", {0.3f, 0.3f, 0.3f, 1});

  // The buttons' bindings.
  reset.onClick.Add<&UIEventsManager::OnResetClicked>(&events);
  reset.onClick.Add<&ScaleButtonStateManager::OnResetClicked>(&scaleButtons);
  close.onClick.Add<&UIEventsManager::OnCloseButtonClick>(&events);
  half.onClick.Add<&UIEventsManager::OnHalfScaleClicked>(&events);
  half.onClick.Add<&ScaleButtonStateManager::OnHalfSelected>(&scaleButtons);
  full.onClick.Add<&UIEventsManager::OnFullScaleClicked>(&events);
  full.onClick.Add<&ScaleButtonStateManager::OnFullSelected>(&scaleButtons);
  // A pinch is a press of a size button; the field turns until the visitor follows the guide arrow on from
  // where it stopped first.
  gestures.OnPinchIn.Add<&Button::Press>(&half);
  gestures.OnPinchOut.Add<&Button::Press>(&full);
  gestures.walkStarted = [walking = Ref<GuideArrowManager>(guide)] {
    return walking && walking->index > GuideArrowManager::kStageLength;
  };
  // A floor smaller than the field at 1:1 gets it at 1:2, as the 1:2 button gives it.
  model.OnFloorSmallerThanField.Add<&UIEventsManager::OnHalfScaleClicked>(&events);
  model.OnFloorSmallerThanField.Add<&ScaleButtonStateManager::OnHalfSelected>(&scaleButtons);
  // A placement whose anchor did not come back is reset as the reset button does.
  model.OnPlacementLost.Add<&UIEventsManager::OnResetClicked>(&events);
  model.OnPlacementLost.Add<&ScaleButtonStateManager::OnResetClicked>(&scaleButtons);

  // The connections the authoring makes: loaders to the anchoring controller, the path to the guide arrow,
  // the visitor's notifications to the guide arrow and the instruction overlay.
  ConnectLoadersToAnchoring(model, &arrows, &hotspots, &players, &distances);
  ReportGateFailures(loaders, &arrows, &hotspots, &players, &distances, &card);
  arrows.OnCompleted.Add<&GuideArrowManager::OnArrowsLoaded>(&guide);
  ConnectGuidance(player, guide, instructions);

  a.Create("ExitManager").AddComponent<ExitManager>();
}

}  // namespace pw::app
