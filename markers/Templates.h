#pragma once
// Default templates of the field markers, for the app's authoring. Each builds the shape the markers expect:
//   arrow marker     root: ArrowRenderer (+ trigger volume); child 0 "Arrow": Drawable{Arrow} with the arrow
//                    material (yellow by default, shared by every marker of the template until recoloured)
//   distance label   root: DistanceRenderer; child 0 "Label": Text display lying on the field
//   hotspot marker   root: HotspotRenderer; child 0 "Picture": Image display; child 1 "Board": Drawable{Quad};
//                    child 2 "Post"; picture and board face along the root's back axis, toward the trigger
//                    that the marker's heading points at
//   hotspot trigger  root tagged "Hotspot": HotspotTriggerRenderer (+ trigger volume)
//   player portrait  root: PlayerRenderer; child 0 "Frame" whose child 1 "Surface" is the portrait surface
//                    (Drawable{Quad}; child 0 "Board" is its backing); child 1 "Name": Text display
//   final card       root: Canvas + FinalCardRenderer; child 0 "Panel": RectPanel + CanvasGroup at alpha 0,
//                    with "Picture" (Image), "Title" and "Content" (Text)
//
// Trigger volumes need physics, which these templates leave to the app: addVolume, when given, is called with
// each object that must carry a volume (the arrow marker's root, the hotspot trigger's root) while the
// template is being built, so the volume exists before the markers' created and enabled steps.
#include <functional>
#include <memory>

#include "markers/ArrowRenderer.h"
#include "markers/DistanceRenderer.h"
#include "markers/FinalCardRenderer.h"
#include "markers/HotspotRenderer.h"
#include "markers/HotspotTriggerRenderer.h"
#include "markers/PlayerRenderer.h"
#include "platform/media/Material.h"
#include "platform/scene/Template.h"

namespace pw {

using AddVolume = std::function<void(SceneObject&)>;

// The drawn arrow's default template colour, before a marker is first marked or unmarked.
inline constexpr Color kArrowTemplateColor{0.96f, 0.84f, 0.18f, 1.0f};

// arrowMaterial: the drawn arrow's template material (a new yellow one when null).
TemplateOf<ArrowRenderer> ArrowMarkerTemplate(std::shared_ptr<Material> transparent,
                                              std::shared_ptr<Material> arrowMaterial = nullptr,
                                              AddVolume addVolume = {});
TemplateOf<DistanceRenderer> DistanceLabelTemplate();
// boardMaterial: the board behind the picture (a new white one when null).
TemplateOf<HotspotRenderer> HotspotMarkerTemplate(std::shared_ptr<Material> boardMaterial = nullptr);
TemplateOf<HotspotTriggerRenderer> HotspotTriggerTemplate(AddVolume addVolume = {});
TemplateOf<PlayerRenderer> PlayerPortraitTemplate();
TemplateOf<FinalCardRenderer> FinalCardTemplate();
// An object carrying the final-card channel (the app puts it in the experience scene before the card loads).
Template FinalCardEventManagerTemplate();

}  // namespace pw
