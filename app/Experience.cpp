/*
 * Builds the whole match scene in one pass, from the phone, the field model and the content
 * loaders to the guidance and the screens, and answers a few questions about the running scene.
 * Parts are handed to each other as Ref fields, so an object has to be made before whatever is
 * wired to it, and links back to earlier objects are set later in the build. After that, control
 * travels by events: button clicks reach the UI components, and the loaders and the visitor's
 * volume notify the anchoring and guidance components. The questions at the end only read the
 * world and answer false, or no point, when the object they ask about is absent.
 */
#include "app/Experience.h"

#include <memory>

#include "content/ArrowAssetManager.h"
#include "content/DistanceInfoAssetsManager.h"
#include "content/DownloadStatus.h"
#include "content/FinalCardAssetManager.h"
#include "content/HotspotAssetsManager.h"
#include "content/LoaderWiring.h"
#include "content/PlayerAssetManager.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/FieldManager.h"
#include "entry/LightEstimation.h"
#include "entry/ScaleManager.h"
#include "guidance/AudioManager.h"
#include "guidance/HotspotInfoUI.h"
#include "guidance/InstructionManager.h"
#include "guidance/Templates.h"
#include "markers/Templates.h"
#include "platform/ar/ARSession.h"
#include "platform/assets/AssetClient.h"
#include "platform/canvas/Canvas.h"
#include "platform/lighting/Light.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Camera.h"
#include "ui/UIManager.h"
#include "ui/widgets/OnboardManager.h"
#include "ui/widgets/VideoPlayer.h"

namespace pw::app {
namespace {

// The model's size: a 1:10 pitch of 105 x 68 m, lengthwise along field-space z.
constexpr float kPitchWidth = 6.8f;
constexpr float kPitchLength = 10.5f;

// ---- small authoring components ------------------------------------------------------------------------------

// Keeps the visitor's trigger volume with the phone: at the camera's position and heading, but upright, so a
// volume that reaches down to the floor stays under the visitor however the phone is tilted. Runs before the
// physics of the next frame reads it.
class FollowCamera : public Component {
 public:
  void OnFrame() override { Follow(); }
  // Takes the camera's pose at the start as well, so the volume does not begin at the pose it was
  // created with.
  void OnStarted() override { Follow(); }

 private:
  // Copies the camera's position whole but only the level part of its heading: a forward of (0.6,
  // -0.8, 0) becomes (0.6, 0, 0), which turns the rig without tilting it. Without a main camera
  // the rig stays where it was.
  void Follow() {
    Camera* camera = GetWorld().MainCamera();
    if (!camera) return;
    SceneObject& cam = camera->Object();
    Vec3 forward = cam.Forward();
    Object().SetPosition(cam.Position());
    // A phone pointing straight up or down has almost no level heading to turn to, so the last
    // rotation is kept; the position has been updated all the same.
    if (glm::length(Vec2(forward.x, forward.z)) > 1e-4f) Object().SetRotation(LookRotation({forward.x, 0, forward.z}));
  }
};

// Gives the field model its pitch picture, delivered with the match content under the key "field".
class FieldModel : public Component {
 public:
  Ref<Drawable> pitch;
  void OnStarted() override {
    if (auto* client = GetWorld().GetService<AssetClient>()) StartRoutine(LoadPicture(client));
  }
  // Gives the picture back to the client. The handle is not valid when no load was ever begun, for
  // instance because the world has no asset client, and then there is nothing to release.
  void OnDestroyed() override {
    if (auto* client = GetWorld().GetService<AssetClient>(); client && _handle.IsValid()) client->Release(_handle);
  }

 private:
  Routine LoadPicture(AssetClient* client) {
    // The handle is a member, not a local of the routine, because the picture stays in use after
    // the routine ends and OnDestroyed needs the handle to release it.
    _handle = client->LoadAssetAsync<Texture>("field");
    co_await _handle;
    if (_handle.Status() != AsyncOperationStatus::Succeeded) {
      // A failed load is only logged: the pitch keeps the plain white material it was built with,
      // and the match goes on without the picture.
      GetWorld().GetLog().Error("FieldModel: the pitch picture did not load: " + _handle.ExceptionText());
      co_return;
    }
    // The pitch is looked up again after the wait, since it may have gone while the picture was
    // loading. The loaded asset is shared as const and the material takes a non-const pointer,
    // hence the cast.
    if (Drawable* d = pitch.Get()) d->GetMaterial().SetMainTexture(std::const_pointer_cast<Texture>(_handle.SharedResult()));
  }
  AssetHandle<Texture> _handle;
};

// ---- helpers ---------------------------------------------------------------------------------------------------

std::shared_ptr<Material> Flat(const char* name, Color color, bool transparent = false) {
  // Makes a new material on each call, so changing one object's material does not recolour
  // another's.
  auto m = std::make_shared<Material>(name, "lit");
  m->SetColor(color);
  m->SetTransparent(transparent);
  return m;
}

std::shared_ptr<Sprite> SolidSprite(const char* name, Color color, int size = 32) {
  auto texture = Texture::Create(size, size);
  // SetPixels gets one colour per pixel, so the vector must hold size times size entries: 1024 for
  // the default of 32.
  std::vector<Color> pixels(static_cast<std::size_t>(size * size), color);
  (void)texture->SetPixels(pixels);
  texture->Apply();
  return std::make_shared<Sprite>(Sprite::Whole(texture, name));
}

BoxCollider& AddTrigger(SceneObject& o, Vec3 size, Vec3 centre = Vec3(0.0f)) {
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  box.center = centre;
  box.isTrigger = true;
  return box;
}

// The base of the screen parts: AddText and AddButton both start from a panel made here and add
// their components to its object. Without a background colour the panel only places its children.
RectPanel& AddPanel(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size,
                    std::optional<Color> background = std::nullopt) {
  SceneObject& o = a.Create(name, &parent);
  auto& p = o.AddComponent<RectPanel>();
  p.anchoredPosition = at;
  p.size = size;
  p.background = background;
  return p;
}

Text& AddText(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string text,
              float fontSize, Color color = {1, 1, 1, 1}) {
  RectPanel& p = AddPanel(a, name, parent, at, size);
  auto& t = p.Object().AddComponent<Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = color;
  return t;
}

// The object's name and the label are separate: ButtonPoint finds a button by its name ("Half"),
// while the visitor reads the label ("1:2"). The Image added here is also what the scale buttons
// hand to ScaleButtonStateManager, so a button without one would leave that reference empty.
Button& AddButton(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string label,
                  Color color) {
  RectPanel& p = AddPanel(a, name, parent, at, size, color);
  auto& b = p.Object().AddComponent<Button>();
  p.Object().AddComponent<Image>().color = color;
  AddText(a, "Label", p.Object(), {0, 0}, size, std::move(label), 22.0f);
  return b;
}

// The placement indicator: a ring on the floor whose collider, tagged "taphere", is what the visitor taps.
Template IndicatorTemplate() {
  // The tag and the collider sit together on the root, and the scale is on the ring child only, so
  // the collider keeps the size given here instead of being scaled by 0.6 once more.
  return [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PlacementIndicator");
    root.SetTag("taphere");
    AddTrigger(root, {0.6f, 0.1f, 0.6f});
    SceneObject& ring = a.Create("Ring", &root);
    ring.SetLocalScale(Vec3(0.6f));
    auto& d = ring.AddComponent<Drawable>();
    d.mesh = MeshKind::Ring;
    d.SetMaterial(Flat("Indicator", {1.0f, 1.0f, 1.0f, 0.9f}, true));
    return root;
  };
}

// A ring on the ground under a trigger volume two units high. With size 0.7 the box is 0.7 x 2 x
// 0.7 and centred at height 1, so it reaches from 0 to 2 above the mark. The returned template
// copies the name and tag pointers, not their text, so the strings must outlive it; string
// literals do.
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
  // Stands in when there is no resource store or it has no such material: white with alpha 0, so
  // the arrow markers still get a material.
  if (!transparent) transparent = Flat("TransparentMat", {1, 1, 1, 0}, true);

  // The phone: camera, and the visitor's own volume that walks with it.
  SceneObject& cameraObject = a.Create("AR Camera");
  cameraObject.SetTag("MainCamera");
  cameraObject.SetPosition({0.0f, 1.5f, 0.0f});
  cameraObject.SetRotation(AngleAxis(50.0f, kRight));
  cameraObject.AddComponent<Camera>();

  SceneObject& userRig = a.Create("UserRig");
  userRig.AddComponent<FollowCamera>();
  // The box is 3.2 high and centred 1.1 below the phone, so it spans from 2.7 below to 0.5 above
  // it. With the phone at 1.5 it reaches from -1.2 to 2.0, and it still touches the floor with the
  // phone held as high as 2.7. It hangs under the rig, so FollowCamera moves it and keeps it
  // upright.
  Player& player = world.Instantiate(UserPresenceTemplate([](SceneObject& o) {
    // From the floor to above the head, a little wider than a person.
    AddTrigger(o, {0.45f, 3.2f, 0.45f}, {0.0f, -1.1f, 0.0f});
    // The volume is moved by the rig, not by forces, so it takes part in the physics as a
    // kinematic body.
    o.AddComponent<KinematicBody>();
  }), &userRig);
  // The camera object has the same tag, so a search by "MainCamera" can meet either of the two.
  player.Object().SetTag("MainCamera");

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
  SceneObject& pitchObject = a.Create("Pitch", &field);
  // The stretch to 6.8 x 10.5 is on the child, so the field object itself stays at unit scale and
  // whatever else is placed under it is not distorted.
  pitchObject.SetLocalScale({kPitchWidth, 1.0f, kPitchLength});
  auto& pitch = pitchObject.AddComponent<Drawable>();
  pitch.mesh = MeshKind::Plane;
  // Plain white until FieldModel puts the delivered picture on it.
  pitch.SetMaterial(Flat("Pitch", {1.0f, 1.0f, 1.0f, 1.0f}));
  field.AddComponent<FieldModel>().pitch = Ref<Drawable>(pitch);
  field.SetActive(false);

  SceneObject& anchoring = a.Create("ARModelManager");
  // The four components on this object form a chain: FieldManager holds the field, ARModelManager
  // holds the FieldManager, and ScaleManager and FieldAnchorManager each hold the ARModelManager.
  // They are made in that order so that each reference has its target.
  auto& fieldManager = anchoring.AddComponent<FieldManager>();
  fieldManager._field = Ref<SceneObject>(field);
  auto& model = anchoring.AddComponent<ARModelManager>();
  model._fieldManager = Ref<FieldManager>(fieldManager);
  auto& scale = anchoring.AddComponent<ScaleManager>();
  scale._arModelManager = Ref<ARModelManager>(model);
  auto& targeting = anchoring.AddComponent<FieldAnchorManager>();
  targeting._modelManager = Ref<ARModelManager>(model);
  targeting._prefabIndicator = IndicatorTemplate();

  // The final-card channel exists before the card is made.
  world.Instantiate(FinalCardEventManagerTemplate());
  a.Create("AudioManager").AddComponent<AudioManager>();

  // Content loaders and their marker templates.
  SceneObject& loaders = a.Create("Loaders");
  // One FieldManager serves the four marker loaders and the guide arrow, so they all work on the
  // same field.
  Ref<FieldManager> fieldRef(fieldManager);
  auto& arrows = loaders.AddComponent<ArrowAssetManager>();
  arrows._fieldManager = fieldRef;
  arrows._arrowRendererPrefab =
      ArrowMarkerTemplate(transparent, nullptr, [](SceneObject& o) { AddTrigger(o, {0.18f, 0.3f, 0.18f}); });
  arrows._finalMarkPrefab = MarkTemplate("FinalMark", "final", {0.55f, 0.10f, 0.35f, 0.8f}, 0.7f);
  // The colour's alpha is 0, so the ring is not seen: the starting point is there for its trigger
  // volume.
  arrows._startingPointTriggerPrefab = MarkTemplate("StartingPoint", "startingTrigger", {0.2f, 0.9f, 0.4f, 0.0f}, 0.7f);
  auto& hotspots = loaders.AddComponent<HotspotAssetsManager>();
  hotspots._fieldManager = fieldRef;
  hotspots._hotspotRenderer = HotspotMarkerTemplate();
  hotspots._hotspotTriggerRenderer =
      HotspotTriggerTemplate([](SceneObject& o) { AddTrigger(o, {0.6f, 2.0f, 0.6f}, {0.0f, 1.0f, 0.0f}); });
  auto& players = loaders.AddComponent<PlayerAssetManager>();
  players._fieldManager = fieldRef;
  players._playerRendererPrefab = PlayerPortraitTemplate();
  auto& distances = loaders.AddComponent<DistanceInfoAssetsManager>();
  distances._fieldManager = fieldRef;
  distances._distanceRenderer = DistanceLabelTemplate();
  loaders.AddComponent<FinalCardAssetManager>()._finalCardRendererPrefab = FinalCardTemplate();

  // Guidance: the guide arrow, the narrated panel, the instruction overlay.
  GuideArrowManager& guide = world.Instantiate(GuideArrowManagerTemplate(fieldRef, GuideArrowTemplate(nullptr, [](SceneObject& o) {
    // Larger than the 0.18 x 0.3 x 0.18 volume of an arrow marker, which leaves some room for the
    // two to meet as the guide passes.
    AddTrigger(o, {0.35f, 0.6f, 0.35f});
    o.AddComponent<KinematicBody>();  // it glides: its exits from the arrow markers mark them
  })));
  world.Instantiate(HotspotInfoPanelTemplate(SolidSprite("Play", {0.2f, 0.8f, 0.3f, 1}),
                                             SolidSprite("Pause", {0.9f, 0.9f, 0.9f, 1})));
  InstructionManager& instructions =
      world.Instantiate(InstructionOverlayTemplate("Walk to the first arrow to start the match"));

  // The screens.
  SceneObject& canvas = a.Create("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<CanvasInput>();
  // Positions count from the middle of the 1136 x 640 canvas with y upward, so this opaque panel
  // at (0, 0) covers the whole screen while the match loads.
  RectPanel& intro = AddPanel(a, "Intro", canvas, {0, 0}, {1136, 640}, Color{0.05f, 0.12f, 0.08f, 1.0f});
  auto& introGroup = intro.Object().AddComponent<CanvasGroup>();
  AddText(a, "Title", intro.Object(), {0, 80}, {900, 80}, "pitchwalk", 56.0f);
  AddText(a, "Subtitle", intro.Object(), {0, 10}, {900, 40}, "Loading the match", 26.0f, {0.8f, 0.9f, 0.8f, 1});
  RectPanel& bar = AddPanel(a, "Download", intro.Object(), {0, -60}, {600, 14}, Color{0.2f, 0.25f, 0.2f, 1});
  auto& slider = bar.Object().AddComponent<Slider>();
  slider.fill = {0.4f, 0.9f, 0.5f, 1.0f};
  // Added only now because it needs the slider, though it sits on the loaders' object.
  loaders.AddComponent<DownloadStatus>()._downloadSlider = Ref<Slider>(slider);

  RectPanel& planeScreen = AddPanel(a, "PlaneDetection", canvas, UIManager::kPlaneDetectionHidden, {1136, 640});
  AddText(a, "Hint", planeScreen.Object(), {0, -250}, {1000, 50}, "Point the phone at the floor, then tap the ring",
          28.0f);
  SceneObject& video = a.Create("OnboardingVideo", &planeScreen.Object());
  auto& videoImage = video.AddComponent<RawImage>();
  auto& videoPlayer = video.AddComponent<VideoPlayer>();
  videoPlayer.clip = "onboarding";
  auto& onboard = video.AddComponent<OnboardManager>();
  onboard._videoPlayer = Ref<VideoPlayer>(videoPlayer);
  onboard._rawImage = Ref<RawImage>(videoImage);

  // Begins out of view: at -900 with a height of 640 its top edge is at -580, below the screen's
  // bottom edge at -320. UIManager gets the panel through ControlButtonsPanel.
  RectPanel& control = AddPanel(a, "ControlButtons", canvas, {0, -900}, {1136, 640});
  Button& reset = AddButton(a, "Reset", control.Object(), {-480, 270}, {140, 60}, "Reset", {0.2f, 0.3f, 0.6f, 1});
  Button& close = AddButton(a, "Close", control.Object(), {480, 270}, {140, 60}, "Close", {0.6f, 0.2f, 0.2f, 1});
  // A panel of its own, not part of ControlButtons, so the size buttons can be shown and hidden
  // apart from Reset and Close.
  RectPanel& sizes = AddPanel(a, "ScaleButtons", canvas, UIManager::kScaleButtonsHidden, {1136, 640});
  Button& half = AddButton(a, "Half", sizes.Object(), {480, -150}, {120, 60}, "1:2", {0.3f, 0.3f, 0.3f, 1});
  Button& full = AddButton(a, "Full", sizes.Object(), {480, -230}, {120, 60}, "1:1", {0.3f, 0.3f, 0.3f, 1});

  SceneObject& uiObject = a.Create("UIManager");
  auto& ui = uiObject.AddComponent<UIManager>();
  ui.IntroUICanvasGroup = Ref<CanvasGroup>(introGroup);
  ui.PlaneDetectionUI = Ref<RectPanel>(planeScreen);
  ui.ControlButtonsPanel = Ref<RectPanel>(control);
  ui.ScaleButtonsPanel = Ref<RectPanel>(sizes);
  ui.PlaneDetectionVideoPlayer = Ref<Component>(videoPlayer);
  // The session object was made inactive; this reference is how UIManager reaches it.
  ui.TrackingSession = Ref<SceneObject>(session);
  // Completes the anchoring set up earlier, which had to wait until the UIManager existed.
  model._uiManager = Ref<UIManager>(ui);
  auto& events = uiObject.AddComponent<UIEventsManager>();
  events._uiManager = Ref<UIManager>(ui);
  auto& scaleButtons = uiObject.AddComponent<ScaleButtonStateManager>();
  scaleButtons._fullSizeButton = Ref<Image>(full.Object().GetComponent<Image>());
  scaleButtons._halfSizeButton = Ref<Image>(half.Object().GetComponent<Image>());
  // Two sprites per button, yellow for the chosen size and grey for the other; the grey equals the
  // colour the buttons were made with.
  scaleButtons._fullSizeSelected = SolidSprite("FullSelected", {0.95f, 0.8f, 0.2f, 1});
  scaleButtons._fullSizeUnselected = SolidSprite("FullUnselected", {0.3f, 0.3f, 0.3f, 1});
  scaleButtons._halfSizeSelected = SolidSprite("HalfSelected", {0.95f, 0.8f, 0.2f, 1});
  scaleButtons._halfUnselected = SolidSprite("HalfUnselected", {0.3f, 0.3f, 0.3f, 1});

  // The buttons' bindings.
  reset.onClick.Add<&UIEventsManager::OnResetClicked>(&events);
  // Reset, Half and Full each have two listeners, one for the action and one for the look of the
  // size buttons. Dropping the second would leave the highlight on the wrong size. Close has no
  // look to update.
  reset.onClick.Add<&ScaleButtonStateManager::OnResetClicked>(&scaleButtons);
  close.onClick.Add<&UIEventsManager::OnCloseButtonClick>(&events);
  half.onClick.Add<&UIEventsManager::OnHalfScaleClicked>(&events);
  half.onClick.Add<&ScaleButtonStateManager::OnHalfSelected>(&scaleButtons);
  full.onClick.Add<&UIEventsManager::OnFullScaleClicked>(&events);
  full.onClick.Add<&ScaleButtonStateManager::OnFullSelected>(&scaleButtons);

  // The connections the authoring makes: loaders to the anchoring controller, the path to the guide arrow,
  // the visitor's notifications to the guide arrow and the instruction overlay.
  ConnectLoadersToAnchoring(model, &arrows, &hotspots, &players, &distances);
  // The guide arrow's path comes from the arrow loader, so the guide hears of it when that loader
  // completes.
  arrows.OnCompleted.Add<&GuideArrowManager::OnArrowsLoaded>(&guide);
  ConnectGuidance(player, guide, instructions);

  a.Create("ExitManager").AddComponent<ExitManager>();
}

// ---- questions the program asks --------------------------------------------------------------------------------

bool NarrationPlaying(World& world) {
  // False as well when there is no panel or its audio source is not set, so a caller need not
  // check for them first.
  auto* panel = world.FindComponent<HotspotInfoUI>();
  if (!panel) return false;
  AudioPlayer* audio = panel->_audioSource.Get();
  return audio && audio->IsPlaying();
}

bool FinalCardShown(World& world) {
  // Asks every loader for its card and wants it fully faded in: alpha 0.5 is not shown yet, while
  // 0.999 counts, since a fade summed in floats may stop just short of 1.
  for (auto* loader : world.FindComponents<FinalCardAssetManager>())
    if (FinalCardRenderer* card = loader->Card())
      if (CanvasGroup* group = card->_canvasGroup.Get(); group && group->alpha >= 0.999f) return true;
  return false;
}

bool FieldPlaced(World& world) {
  auto* model = world.FindComponent<ARModelManager>();
  return model && model->IsModelAnchored();
}

// Gives the middle of a button on the screen, for a caller that wants to tap it by name. The short
// names are mapped to object names, "half" to "Half"; any other name is used as it stands, so
// "Half" works too.
std::optional<Vec2> ButtonPoint(World& world, const std::string& name) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"reset", "Reset"}, {"close", "Close"}, {"half", "Half"}, {"full", "Full"}, {"play", "PlayButton"}};
  std::string objectName = name;
  // Compares with the name asked for, not with the replaced one, so one mapping cannot trigger
  // another.
  for (auto [key, value] : kNames)
    if (name == key) objectName = value;
  for (Button* b : world.FindComponents<Button>()) {
    if (b->Object().Name() != objectName) continue;
    if (auto* panel = b->Object().GetComponent<RectPanel>()) {
      Rect r = panel->ScreenRect();
      // The rectangle starts at a corner: x 20 and width 140 give a middle of 90.
      return Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    }
  }
  // Reached when no button has the name, or when those that have it carry no panel to measure.
  return std::nullopt;
}

}  // namespace pw::app
