/*
 * Builds in code the object trees the placers copy, and the scene that wires those placers to the
 * provider and its channels. A template function makes no object itself: it returns a callable
 * that creates a fresh tree, with its own materials, when it is run against an Authoring.
 * DefaultCoordinateTemplates bundles these callables, and BuildCoordinateScene hands them to the
 * components that use them. Components find their parts by child index, so the order and depth in
 * which children are created here is a contract with them.
 */
#include "coordinates/Templates.h"

#include <memory>
#include <utility>

#include "coordinates/ArrowManager.h"
#include "coordinates/DistanceAnnotationEventManager.h"
#include "coordinates/DistanceAnnotationManager.h"
#include "coordinates/FieldEventManager.h"
#include "coordinates/GuideArrow.h"
#include "coordinates/HotspotManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/NearArrowEventManager.h"
#include "coordinates/NewPlayerManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/media/Drawable.h"
#include "platform/physics/Collider.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

// A drawn child with a material of its own colour (lit unless told otherwise).
SceneObject& AddShape(Authoring& a, SceneObject& parent, std::string name, MeshKind mesh, Color color,
                      std::string shader = "lit") {
  SceneObject& o = a.Create(std::move(name), &parent);
  Drawable& d = o.AddComponent<Drawable>();
  d.mesh = mesh;
  // The name was moved into the object above, so it is read back from there: "Marker" gives
  // "MarkerMat".
  auto material = std::make_shared<Material>(o.Name() + "Mat", std::move(shader));
  material->SetColor(color);
  d.SetMaterial(std::move(material));
  return o;
}

constexpr Color kPitchGreen{0.16f, 0.52f, 0.22f, 1.0f};
constexpr Color kMarkerYellow{0.98f, 0.82f, 0.2f, 1.0f};
constexpr Color kArrowWhite{0.92f, 0.92f, 0.92f, 1.0f};
constexpr Color kBoardDark{0.1f, 0.12f, 0.16f, 1.0f};
constexpr Color kGuideBlue{0.2f, 0.6f, 1.0f, 1.0f};
// What lies on the pitch is drawn this far above it, so the two never fight over the same depth.
constexpr float kAbovePitch = 0.005f;

}  // namespace

// Tells the kinds apart by the component on the root, so a template has to add its component
// before it calls the hook.
VolumeHook DefaultTriggerVolumes() {
  return [](SceneObject& root) {
    float size = 0.0f;
    if (root.GetComponent<Hotspot>())
      size = 0.6f;
    else if (root.GetComponent<Arrow>())
      size = 0.15f;
    else if (root.GetComponent<GuideArrow>())
      size = 0.4f;
    // A root with none of the three components keeps size 0 and gets no box.
    if (size <= 0.0f) return;
    BoxCollider& box = root.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = Vec3(size);
  };
}

Template FootballGroundTemplate() {
  return [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("FootballGround");
    root.AddComponent<ColliderFrame>();  // its markers' volumes move with it, as one
    SceneObject& pitch = AddShape(a, root, "Pitch", MeshKind::Plane, kPitchGreen);
    // The scale sits on the child, so the root keeps unit scale and items hung under it are not
    // stretched. Twice 3.5 gives 7.0, twice 5.4 gives 10.8.
    pitch.SetLocalScale({7.0f, 1.0f, 10.8f});  // the sample's field space spans about ±3.5 by ±5.4
    return root;
  };
}

TemplateOf<Hotspot> HotspotTemplate(VolumeHook addVolume) {
  // The hook is moved into the callable, which therefore owns its copy and can run long after the
  // caller's hook is gone.
  return {[addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("Hotspot");
    root.AddComponent<Hotspot>();
    SceneObject& marker = AddShape(a, root, "Marker", MeshKind::Ring, kMarkerYellow);
    marker.SetLocalPosition({0.0f, kAbovePitch, 0.0f});
    marker.SetLocalScale(Vec3(0.5f));
    SceneObject& picture = AddShape(a, root, "Picture", MeshKind::Quad, Color::White(), "unlit-texture");
    picture.SetLocalPosition({0.0f, 0.45f, 0.0f});
    picture.SetLocalScale({0.6f, 0.4f, 1.0f});
    // Calling an empty std::function throws, hence the test. The hook comes after AddComponent
    // because it may look at the component to choose a size.
    if (addVolume) addVolume(root);
    return root;
  }};
}

TemplateOf<Arrow> ArrowTemplate(VolumeHook addVolume) {
  return {[addVolume = std::move(addVolume)](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PathArrow");
    root.AddComponent<Arrow>();
    SceneObject& surface = AddShape(a, root, "Arrow", MeshKind::Arrow, kArrowWhite);
    surface.SetLocalPosition({0.0f, kAbovePitch, 0.0f});
    surface.SetLocalScale(Vec3(0.15f));
    if (addVolume) addVolume(root);
    return root;
  }};
}

TemplateOf<PlayerFrame> PlayerFrameTemplate() {
  return {[](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PlayerFrame");
    root.AddComponent<PlayerFrame>();
    SceneObject& frame = a.Create("Frame", &root);
    // Created before the quad so that the quad becomes child 1 of the frame, where PlayerFrame
    // looks for it. With a unit box, the board reaches from 0 to 0.6 in height and its front face
    // lies at z 0.02 - 0.01 = 0.01.
    SceneObject& board = AddShape(a, frame, "Board", MeshKind::Box, kBoardDark);
    board.SetLocalPosition({0.0f, 0.3f, 0.02f});  // its front face just behind the picture and the name
    board.SetLocalScale({0.42f, 0.6f, 0.02f});
    SceneObject& quad = AddShape(a, frame, "Quad", MeshKind::Quad, Color::White(), "unlit-texture");
    quad.SetLocalPosition({0.0f, 0.34f, 0.0f});
    quad.SetLocalScale({0.36f, 0.44f, 1.0f});
    SceneObject& plate = a.Create("NamePlate", &quad);
    // Measured in the quad's scaled space: -0.62 * 0.44 is about -0.27, so the name sits near 0.34
    // - 0.27 = 0.07 above the frame's base, below the picture's lower edge at 0.12.
    plate.SetLocalPosition({0.0f, -0.62f, 0.0f});
    // These factors undo the quad's own scale (0.36 * 1/0.36 = 1), so a change to one needs the
    // same change to the other.
    plate.SetLocalScale(
        {1.0f / 0.36f, 1.0f / 0.44f, 1.0f});  // the name keeps its proportions under the picture
    SceneObject& name = a.Create("Name", &plate);
    Text& text = name.AddComponent<Text>();
    text.fontSize = 10.0f;
    return root;
  }};
}

TemplateOf<Distance> DistanceTemplate() {
  return {[](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("Distance");
    root.AddComponent<Distance>();
    SceneObject& label = a.Create("Label", &root);
    label.SetLocalPosition({0.0f, 0.02f, 0.0f});
    label.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});  // lies flat on the pitch, readable from above
    // Board and Plate draw nothing; they keep the text at the depth where it is expected, and
    // inherit the label's tilt.
    SceneObject& board = a.Create("Board", &label);
    SceneObject& plate = a.Create("Plate", &board);
    SceneObject& textObject = a.Create("Text", &plate);
    Text& text = textObject.AddComponent<Text>();
    text.fontSize = 16.0f;
    return root;
  }};
}

CoordinateTemplates DefaultCoordinateTemplates(VolumeHook addVolume) {
  CoordinateTemplates t;
  t.field = FootballGroundTemplate();
  t.hotspot = HotspotTemplate(addVolume);
  t.arrow = ArrowTemplate(addVolume);
  t.playerFrame = PlayerFrameTemplate();
  t.distance = DistanceTemplate();
  // Moved last, because the hotspot and arrow templates above still needed copies of the hook.
  t.addVolume = std::move(addVolume);
  return t;
}

GuideArrow& CreateGuideArrow(World& world, ModelProvider* modelProvider, const VolumeHook& addVolume) {
  // Filled in while Instantiate runs the builder, so it is set by the time it is dereferenced
  // below.
  GuideArrow* guide = nullptr;
  world.Instantiate([&](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("GuideArrow");
    guide = &root.AddComponent<GuideArrow>();
    // Set inside the builder, so that the reference is in place before the component's first
    // lifecycle step.
    guide->modelProvider = Ref<ModelProvider>(modelProvider);
    SceneObject& visible = AddShape(a, root, "Arrow", MeshKind::Arrow, kGuideBlue);
    visible.SetLocalScale(Vec3(0.2f));
    visible.SetActive(false);  // shown by the provider when the arrow registers with the first path
    if (addVolume) addVolume(root);
    return root;
  });
  return *guide;
}

CoordinateScene BuildCoordinateScene(World& world, std::string fileText, std::string fileName,
                                     const CoordinateTemplates& templates) {
  CoordinateScene s;
  // Capturing by reference is sound because the builder runs within this call. It moves the file
  // strings out, so it can run only once.
  world.Instantiate([&](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("CoordinatePipeline");

    // The channels come first, since the provider and the path placer below take references to
    // them.
    SceneObject& channels = a.Create("FieldEvents", &root);
    s.fieldEventManager = &channels.AddComponent<FieldEventManager>();
    s.distanceAnnotationEventManager = &channels.AddComponent<DistanceAnnotationEventManager>();
    s.nearArrowEventManager = &channels.AddComponent<NearArrowEventManager>();

    SceneObject& providerObject = a.Create("ModelProvider", &root);
    ModelProvider& provider = providerObject.AddComponent<ModelProvider>();
    provider._prefabFootballGround = templates.field;
    // TextResource takes the name first and the text second, the reverse of this function's
    // parameters. Both are strings, so a swap would still compile.
    provider._zentraCoordinates = TextResource{std::move(fileName), std::move(fileText)};
    provider._fieldEventManager = Ref<FieldEventManager>(s.fieldEventManager);
    provider._distanceAnnotationEventManager =
        Ref<DistanceAnnotationEventManager>(s.distanceAnnotationEventManager);
    s.modelProvider = &provider;

    HotspotManager& hotspots = a.Create("HotspotManager", &root).AddComponent<HotspotManager>();
    hotspots._hotspotPrefab = templates.hotspot;
    // The placers get the provider so that they can hang their items under its current field.
    hotspots._modelProvider = Ref<ModelProvider>(provider);
    s.hotspotManager = &hotspots;

    ArrowManager& arrows = a.Create("ArrowManager", &root).AddComponent<ArrowManager>();
    arrows._arrowPrefab = templates.arrow;
    arrows._modelProvider = Ref<ModelProvider>(provider);
    arrows._nearArrowEventManager = Ref<NearArrowEventManager>(s.nearArrowEventManager);
    s.arrowManager = &arrows;

    NewPlayerManager& players = a.Create("NewPlayerManager", &root).AddComponent<NewPlayerManager>();
    players._modelProvider = Ref<ModelProvider>(provider);
    players._playerFramePrefab = templates.playerFrame;
    s.newPlayerManager = &players;

    DistanceAnnotationManager& distances =
        a.Create("DistanceAnnotationManager", &root).AddComponent<DistanceAnnotationManager>();
    distances._modelProvider = Ref<ModelProvider>(provider);
    distances._distancePrefab = templates.distance;
    s.distanceAnnotationManager = &distances;

    // Created without the pipeline root as parent. This is the only use of templates.addVolume
    // here: the hotspot and arrow templates captured their own copies, so replacing that member
    // alone changes just the guide arrow's volume.
    s.guideArrow = &CreateGuideArrow(a.GetWorld(), &provider, templates.addVolume);
    return root;
  });
  return s;
}

}  // namespace pw
