#include "markers/Templates.h"

#include <utility>

#include "channels/Tags.h"
#include "markers/HotspotTriggerRenderer.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/CanvasAuthoring.h"
#include "platform/media/Drawable.h"
#include "platform/scene/SceneObject.h"

namespace pw {
namespace {

// The drawn path arrow, in field units: markers stand about 0.26 apart and every fifth is drawn.
constexpr float kDrawnArrowSize = 0.4f;
// The hotspot's picture, one field unit tall before this scale, at its picture's aspect.
constexpr float kHotspotPictureHeight = 0.4f;
constexpr float kHotspotPictureCentre = 0.5f;

// Field pieces are lit like the field they lie on.
std::shared_ptr<Material> SolidMaterial(const char* name, Color color) {
  auto material = std::make_shared<Material>(name, "lit");
  material->SetColor(color);
  return material;
}

Drawable& AddQuad(SceneObject& object, std::shared_ptr<Material> material) {
  Drawable& quad = object.AddComponent<Drawable>();
  quad.mesh = MeshKind::Quad;
  quad.SetMaterial(std::move(material));
  return quad;
}

}  // namespace

TemplateOf<ArrowRenderer> ArrowMarkerTemplate(std::shared_ptr<Material> transparent,
                                              std::shared_ptr<Material> arrowMaterial, AddVolume addVolume) {
  if (!arrowMaterial) arrowMaterial = SolidMaterial("ArrowMat", kArrowTemplateColor);
  return {[transparent = std::move(transparent), arrowMaterial = std::move(arrowMaterial),
           addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("ArrowMarker");
    ArrowRenderer& marker = root.AddComponent<ArrowRenderer>();
    marker._transparentMaterial = transparent;
    if (addVolume) addVolume(root);
    SceneObject& arrow = a.Create("Arrow", &root);
    arrow.SetLocalScale(Vec3(kDrawnArrowSize));
    Drawable& drawn = arrow.AddComponent<Drawable>();
    drawn.mesh = MeshKind::Arrow;
    drawn.SetMaterial(arrowMaterial);
    return root;
  }};
}

TemplateOf<DistanceRenderer> DistanceLabelTemplate() {
  return {[](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("DistanceLabel");
    DistanceRenderer& renderer = root.AddComponent<DistanceRenderer>();
    SceneObject& label = a.Create("Label", &root);
    label.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});  // lying on the field, readable from above
    label.SetLocalPosition({0.0f, 0.01f, 0.0f});
    Text& text = label.AddComponent<Text>();
    text.fontSize = 30.0f;
    renderer._distanceText = Ref<Text>(text);
    return root;
  }};
}

TemplateOf<HotspotRenderer> HotspotMarkerTemplate(std::shared_ptr<Material> boardMaterial) {
  if (!boardMaterial) boardMaterial = SolidMaterial("HotspotBoardMat", Color::White());
  return {[boardMaterial = std::move(boardMaterial)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("HotspotMarker");
    HotspotRenderer& renderer = root.AddComponent<HotspotRenderer>();
    // The marker's forward axis points at its trigger, where the visitor stands to listen: the picture and its
    // board are turned to face that way (a display is read looking along its own forward axis), the board
    // just behind the picture as seen from the trigger, and a post holds them up.
    const Quat towardTrigger = AngleAxis(180.0f, kWorldUp);
    SceneObject& picture = a.Create("Picture", &root);
    picture.SetLocalPosition({0.0f, kHotspotPictureCentre, 0.0f});
    picture.SetLocalRotation(towardTrigger);
    picture.SetLocalScale(Vec3(kHotspotPictureHeight));
    renderer.HotspotImage = Ref<Image>(picture.AddComponent<Image>());
    SceneObject& board = a.Create("Board", &root);
    board.SetLocalPosition({0.0f, kHotspotPictureCentre, -0.01f});
    board.SetLocalRotation(towardTrigger);
    // Wide enough for a 16:10 picture with a margin; a narrower picture leaves more margin at its sides.
    board.SetLocalScale({kHotspotPictureHeight * 1.6f + 0.05f, kHotspotPictureHeight + 0.05f, 1.0f});
    AddQuad(board, boardMaterial);
    SceneObject& post = a.Create("Post", &root);
    const float postHeight = kHotspotPictureCentre - kHotspotPictureHeight * 0.5f;
    post.SetLocalPosition({0.0f, postHeight * 0.5f, -0.02f});
    post.SetLocalScale({0.03f, postHeight, 0.03f});
    Drawable& postDrawn = post.AddComponent<Drawable>();
    postDrawn.mesh = MeshKind::Box;
    postDrawn.SetMaterial(SolidMaterial("HotspotPostMat", Color(0.3f, 0.3f, 0.32f, 1.0f)));
    return root;
  }};
}

TemplateOf<HotspotTriggerRenderer> HotspotTriggerTemplate(AddVolume addVolume) {
  return {[addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("HotspotTrigger");
    root.SetTag(tags::kHotspot);
    root.AddComponent<HotspotTriggerRenderer>();
    if (addVolume) addVolume(root);
    return root;
  }};
}

TemplateOf<PlayerRenderer> PlayerPortraitTemplate() {
  auto board = SolidMaterial("PlayerBoardMat", Color(0.1f, 0.1f, 0.12f, 1.0f));
  return {[board](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PlayerPortrait");
    PlayerRenderer& renderer = root.AddComponent<PlayerRenderer>();
    SceneObject& frame = a.Create("Frame", &root);
    frame.SetLocalPosition({0.0f, 0.42f, 0.0f});
    SceneObject& backing = a.Create("Board", &frame);
    backing.SetLocalPosition({0.0f, 0.0f, 0.01f});
    backing.SetLocalScale(Vec3(0.44f));
    AddQuad(backing, board);
    SceneObject& surface = a.Create("Surface", &frame);
    surface.SetLocalScale(Vec3(0.4f));
    AddQuad(surface, nullptr);  // RenderPlayerImage gives it "PlayerMat"
    SceneObject& name = a.Create("Name", &root);
    name.SetLocalPosition({0.0f, 0.12f, 0.0f});
    Text& text = name.AddComponent<Text>();
    text.fontSize = 12.0f;
    renderer.PlayerName = Ref<Text>(text);
    return root;
  }};
}

TemplateOf<FinalCardRenderer> FinalCardTemplate() {
  return {[](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("FinalCard");
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.sortOrder = 10;  // above the experience's own screens
    canvas.minimumUnitPoints = kReadableUnitPoints;
    FinalCardRenderer& card = root.AddComponent<FinalCardRenderer>();
    SceneObject& panelObject = a.Create("Panel", &root);
    // In the middle, as wide and as tall as the screen allows (a phone held sideways is about as tall as it).
    RectPanel& panel = FitWidth(AddPanel(panelObject, {0.0f, 0.0f}, {520.0f, 460.0f}), 24.0f);
    panel.fillMargin.y = 0.0f;
    panel.background = Color(0.05f, 0.06f, 0.1f, 0.92f);
    CanvasGroup& group = panelObject.AddComponent<CanvasGroup>();
    group.alpha = 0.0f;  // hidden until the user reaches the end of the path
    card._canvasGroup = Ref<CanvasGroup>(group);

    SceneObject& picture = a.Create("Picture", &panelObject);
    AddPanel(picture, {0.0f, 110.0f}, {320.0f, 200.0f});  // a 16:10 card picture
    card.playerCard = Ref<Image>(picture.AddComponent<Image>());

    SceneObject& titleObject = a.Create("Title", &panelObject);
    FitWidth(AddPanel(titleObject, {0.0f, -40.0f}, {480.0f, 80.0f}), 40.0f);  // room for a title of two lines
    Text& titleText = titleObject.AddComponent<Text>();
    titleText.fontSize = 32.0f;
    card.title = Ref<Text>(titleText);

    SceneObject& contentObject = a.Create("Content", &panelObject);
    FitWidth(AddPanel(contentObject, {0.0f, -155.0f}, {480.0f, 130.0f}), 40.0f);
    Text& contentText = contentObject.AddComponent<Text>();
    contentText.fontSize = 22.0f;
    card.content = Ref<Text>(contentText);
    return root;
  }};
}

Template FinalCardEventManagerTemplate() {
  return [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("FinalCardEventManager");
    root.AddComponent<FinalCardEventManager>();
    return root;
  };
}

}  // namespace pw
