#pragma once
// The coordinate pipeline's default authoring: the templates its placers copy, the guide arrow object, and
// the whole scene content of the coordinate-file scene (provider, channels, placers, guide arrow), wired.
//
//   CoordinateScene scene = BuildCoordinateScene(world, fileText, "sample.json",
//                                                DefaultCoordinateTemplates(addVolume));
//   ...  // later, for every anchor the floor targeting places:
//   scene.modelProvider->OnUserAnchored(anchor);
//
// Template structures (what the components expect of them):
//   field         "FootballGround", standing at the origin, unrotated, unit scale, the frame of its markers'
//                 volumes (ColliderFrame); child "Pitch" (a plane)
//   hotspot       Hotspot; child 0 "Marker" (ring), child 1 "Picture" (quad: the picture surface)
//   path arrow    Arrow; child 0 "Arrow" (the surface whose colour shows the marked state)
//   player frame  PlayerFrame; child 0 "Frame" with child 0 "Board" and child 1 "Quad" (the picture), whose
//                 child 0 "NamePlate" has child 0 "Name" (the Text label)
//   distance      Distance; child 0 "Label" / child 0 "Board" / child 0 "Plate" / child 0 "Text" (the Text)
//   guide arrow   GuideArrow; child 0 "Arrow" (the visible arrow, hidden until the first path arrives)
// Nothing here reads a resource: pictures and "PlayerMat" come from the world's ResourceStore at build time.
#include <functional>
#include <string>

#include "coordinates/Arrow.h"
#include "coordinates/Distance.h"
#include "coordinates/Hotspot.h"
#include "coordinates/PlayerFrame.h"
#include "platform/scene/Template.h"

namespace pw {

class ModelProvider;
class FieldEventManager;
class DistanceAnnotationEventManager;
class NearArrowEventManager;
class HotspotManager;
class ArrowManager;
class NewPlayerManager;
class DistanceAnnotationManager;
class GuideArrow;

// The trigger-volume hook: called with the root object of every item that reacts to trigger volumes (each
// hotspot, each path arrow, the guide arrow) while it is being built, so that the program adds its volume
// (a collider of the physics service, whose component on that object then forwards the trigger events to
// the item's reactions). An empty hook adds no volumes: the items are placed all the same but never react.
using VolumeHook = std::function<void(SceneObject&)>;

// A hook that gives each item a trigger box on its root, sized by kind: a hotspot 0.6 across, a path arrow
// 0.15, the guide arrow 0.4. The user's own volume (on the camera, tagged "MainCamera", with a kinematic
// body) is the program's to add.
VolumeHook DefaultTriggerVolumes();

Template FootballGroundTemplate();
TemplateOf<Hotspot> HotspotTemplate(VolumeHook addVolume = {});
TemplateOf<Arrow> ArrowTemplate(VolumeHook addVolume = {});
TemplateOf<PlayerFrame> PlayerFrameTemplate();
TemplateOf<Distance> DistanceTemplate();

// The templates and the volume hook one coordinate scene uses; any of them may be replaced, or left empty to
// make the placer that copies it fail at its first item.
struct CoordinateTemplates {
  Template field;
  TemplateOf<Hotspot> hotspot;
  TemplateOf<Arrow> arrow;
  TemplateOf<PlayerFrame> playerFrame;
  TemplateOf<Distance> distance;
  VolumeHook addVolume;  // also given the guide arrow object
};
CoordinateTemplates DefaultCoordinateTemplates(VolumeHook addVolume = {});

// Makes the guide arrow object (top level, with its visible first child hidden) for the given provider.
GuideArrow& CreateGuideArrow(World& world, ModelProvider* modelProvider, const VolumeHook& addVolume = {});

// The components of one coordinate scene, all wired to each other.
struct CoordinateScene {
  ModelProvider* modelProvider = nullptr;
  FieldEventManager* fieldEventManager = nullptr;
  DistanceAnnotationEventManager* distanceAnnotationEventManager = nullptr;
  NearArrowEventManager* nearArrowEventManager = nullptr;
  HotspotManager* hotspotManager = nullptr;
  ArrowManager* arrowManager = nullptr;
  NewPlayerManager* newPlayerManager = nullptr;
  DistanceAnnotationManager* distanceAnnotationManager = nullptr;
  GuideArrow* guideArrow = nullptr;
};

// Builds the coordinate-file scene content into the world (or into the scene being built, when called from
// a scene builder): a root "CoordinatePipeline" holding the provider, the channels and the four placers, and
// the top-level guide arrow object. Every reference is set before any component is created or enabled; the
// provider reads fileText on its start step (the next frame), so anchoring works from the frame after.
CoordinateScene BuildCoordinateScene(World& world, std::string fileText, std::string fileName,
                                     const CoordinateTemplates& templates = DefaultCoordinateTemplates());

}  // namespace pw
