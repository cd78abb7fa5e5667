#include "guidance/Templates.h"

#include <utility>

#include "channels/HotspotEventManager.h"
#include "channels/Tags.h"
#include "guidance/PlayButtonStateManager.h"
#include "guidance/PlayPauseEventManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/CanvasAuthoring.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/Drawable.h"
#include "platform/scene/SceneObject.h"

namespace pw {

Template GuideArrowTemplate(std::shared_ptr<Material> arrowMaterial, AddVolume addVolume) {
  // Made here and not inside the lambda, so arrows built from one template share a single
  // material. A material passed in keeps its own colour.
  if (!arrowMaterial) {
    arrowMaterial = std::make_shared<Material>("GuideArrowMat", "unlit-texture");
    arrowMaterial->SetColor(kGuideArrowColor);
  }
  return [arrowMaterial = std::move(arrowMaterial),
          addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("GuideArrow");
    root.SetTag(tags::kGuide);
    // Player reads the tag from the volume's own object, so tag and volume both belong on the
    // root. The 0.3 scale goes on the child, which leaves the volume at its given size.
    if (addVolume) addVolume(root);
    SceneObject& arrow = a.Create("Arrow", &root);
    arrow.SetLocalScale(Vec3(0.3f));
    Drawable& drawn = arrow.AddComponent<Drawable>();
    drawn.mesh = MeshKind::Arrow;
    drawn.SetMaterial(arrowMaterial);
    return root;
  };
}

TemplateOf<GuideArrowManager> GuideArrowManagerTemplate(const Ref<FieldManager>& fieldManager,
                                                        Template guideArrow) {
  return {[fieldManager, guideArrow = std::move(guideArrow)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("GuideArrowManager");
    GuideArrowManager& manager = root.AddComponent<GuideArrowManager>();
    manager._fieldManager = fieldManager;
    manager._guideArrowPrefab = guideArrow;
    return root;
  }};
}

TemplateOf<Player> UserPresenceTemplate(AddVolume addVolume) {
  return {[addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("UserPresence");
    HotspotEventManager& channel = root.AddComponent<HotspotEventManager>();
    Player& player = root.AddComponent<Player>();
    // Without this link SendHotspotEvent logs an error and drops the event; the channel is added
    // first so that there is something to point at.
    player._hotspotEventManager = Ref<HotspotEventManager>(channel);
    if (addVolume) addVolume(root);
    return root;
  }};
}

TemplateOf<HotspotInfoUI> HotspotInfoPanelTemplate(std::shared_ptr<Sprite> playSprite,
                                                   std::shared_ptr<Sprite> pauseSprite) {
  return {[playSprite = std::move(playSprite),
           pauseSprite = std::move(pauseSprite)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("HotspotInfo");
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.sortOrder = 5;
    canvas.minimumUnitPoints = kReadableUnitPoints;
    HotspotInfoUI& ui = root.AddComponent<HotspotInfoUI>();

    SceneObject& channel = a.Create("PlayPauseEventManager", &root);
    channel.AddComponent<PlayPauseEventManager>();

    SceneObject& panelObject = a.Create("Panel", &root);
    // At the bottom of the screen, above a row kept free for a button there (the walk's Next on a screen),
    // as wide as the screen allows.
    // (At most 680 wide: beside it the size buttons keep a column of their own on a phone held sideways.)
    RectPanel& panel =
        FitWidth(Pin(AddPanel(panelObject, {0.0f, 210.0f}, {680.0f, 220.0f}), {0.5f, 0.0f}), 24.0f);
    panel.background = Color(0.05f, 0.06f, 0.1f, 0.88f);
    CanvasGroup& group = panelObject.AddComponent<CanvasGroup>();
    group.alpha = 0.0f;  // hidden until a hotspot is reached
    ui._cgHotspotInfo = Ref<CanvasGroup>(group);
    ui._audioSource = Ref<AudioPlayer>(panelObject.AddComponent<AudioPlayer>());

    Text& title = AddText(a, "Title", panelObject, {0.0f, 75.0f}, {640.0f, 40.0f}, "", 30.0f);
    FitWidth(title, 40.0f);
    ui._tmpTitle = Ref<Text>(title);
    Text& content = AddText(a, "Content", panelObject, {0.0f, 5.0f}, {640.0f, 90.0f}, "", 20.0f);
    FitWidth(content, 40.0f);
    content.align = TextAlign::Left;
    ui._tmpContent = Ref<Text>(content);

    SceneObject& progress = a.Create("Progress", &panelObject);
    RectPanel& track = FitWidth(AddPanel(progress, {40.0f, -80.0f}, {540.0f, 12.0f}), 140.0f);
    track.background = Color(0.25f, 0.27f, 0.32f, 1.0f);  // the whole length, under the part played
    Slider& slider = progress.AddComponent<Slider>();
    slider.fill = Color(0.35f, 0.8f, 0.95f, 1.0f);
    ui._audioProgressbar = Ref<Slider>(slider);

    SceneObject& buttonObject = a.Create("PlayButton", &panelObject);
    Pin(AddPanel(buttonObject, {50.0f, -80.0f}, {56.0f, 56.0f}), {0.0f, 0.5f});  // at the panel's left
    Image& image = buttonObject.AddComponent<Image>();
    Button& button = buttonObject.AddComponent<Button>();
    button.label = "Play or pause the narration";
    PlayButtonStateManager& state = buttonObject.AddComponent<PlayButtonStateManager>();
    state._buttonImage = Ref<Image>(image);
    state._playSprite = playSprite;
    state._pauseSprite = pauseSprite;
    button.onClick.Add<&PlayButtonStateManager::OnPlayClicked>(&state);
    return root;
  }};
}

TemplateOf<InstructionManager> InstructionOverlayTemplate(std::string text) {
  return {[text = std::move(text)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("Instructions");
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.sortOrder = 4;
    canvas.minimumUnitPoints = kReadableUnitPoints;
    InstructionManager& manager = root.AddComponent<InstructionManager>();
    SceneObject& overlay = a.Create("Overlay", &root);
    // At the top, between the screen's corner buttons and clear of the hotspots' panel at the bottom; on a tall
    // screen lower down, below the column of buttons at the right that a narrow screen leaves no room beside.
    RectPanel& panel =
        FitWidth(Pin(AddPanel(overlay, {0.0f, -50.0f}, {680.0f, 80.0f}), {0.5f, 1.0f}), 340.0f);
    panel.whenTall = RectPanel::Place{{0.5f, 1.0f}, {0.0f, -300.0f}, {24.0f, -1.0f}};
    panel.background = Color(0.05f, 0.06f, 0.1f, 0.8f);
    CanvasGroup& group = overlay.AddComponent<CanvasGroup>();
    group.alpha = 0.0f;  // shown once the onboarding panel has gone
    manager.InstructionUICanvasGroup = Ref<CanvasGroup>(group);
    FitWidth(AddText(a, "Text", overlay, {0.0f, 0.0f}, {660.0f, 70.0f}, text, 26.0f), 40.0f);
    return root;
  }};
}

}  // namespace pw
