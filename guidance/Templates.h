#pragma once
// Default templates of the guidance pieces, for the app's authoring, and the connections a build makes:
//   guide arrow       root "GuideArrow" tagged "guide" (+ trigger volume); child 0 "Arrow": Drawable{Arrow}
//   guide manager     root "GuideArrowManager": GuideArrowManager with the field controller and the arrow
//                     template set
//   user presence     root "UserPresence": HotspotEventManager + Player (+ trigger volume), the Player's
//                     _hotspotEventManager set to the one beside it; put it under the camera's object
//   hotspot panel     root "HotspotInfo": Canvas + HotspotInfoUI; child 0 "PlayPauseEventManager" (the
//                     play/pause channel); child 1 "Panel": RectPanel + CanvasGroup at alpha 0 + AudioPlayer,
//                     with "Title", "Content" (Text), "Progress" (Slider) and "PlayButton" (RectPanel +
//                     Image + Button + PlayButtonStateManager, the press connected to OnPlayClicked)
//   instructions      root "Instructions": Canvas + InstructionManager; child 0 "Overlay": RectPanel +
//                     CanvasGroup at alpha 0 with child "Text" (Text)
//
// Trigger volumes need physics, which these templates leave to the app: addVolume, when given, is called with
// each object that must carry a volume (the guide arrow's root, the user presence's root) while the template
// is being built, so the volume exists before the components' created and enabled steps.
#include <functional>
#include <memory>
#include <string>

#include "guidance/GuideArrowManager.h"
#include "guidance/HotspotInfoUI.h"
#include "guidance/InstructionManager.h"
#include "guidance/Player.h"
#include "platform/media/Material.h"
#include "platform/media/Sprite.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;

using AddVolume = std::function<void(SceneObject&)>;

// The guide arrow's default colour.
inline constexpr Color kGuideArrowColor{0.18f, 0.72f, 0.95f, 1.0f};

// arrowMaterial: the drawn arrow's material (a new blue one when null).
Template GuideArrowTemplate(std::shared_ptr<Material> arrowMaterial = nullptr, AddVolume addVolume = {});
TemplateOf<GuideArrowManager> GuideArrowManagerTemplate(const Ref<FieldManager>& fieldManager,
                                                        Template guideArrow);
TemplateOf<Player> UserPresenceTemplate(AddVolume addVolume = {});
// The two pictures of the play/pause button (either may be null: the button then shows nothing).
TemplateOf<HotspotInfoUI> HotspotInfoPanelTemplate(std::shared_ptr<Sprite> playSprite = nullptr,
                                                   std::shared_ptr<Sprite> pauseSprite = nullptr);
TemplateOf<InstructionManager> InstructionOverlayTemplate(
    std::string text = "Walk to the first arrow to start");

}  // namespace pw
