#pragma once
// A player frame of the coordinate pipeline: made by NewPlayerManager for one player entry of the image list,
// it stands 0.1 above the field at the entry's point and heading and shows the player's picture on a quad and
// the player's name on a label.
//
// Template structure: child 0 of the frame has at least two children; its child 1 is the quad (a Drawable),
// and the quad's first child's first child carries the name label (a Text). The quad gets its own copy of the
// "PlayerMat" material of the world's ResourceStore, with the entry's picture (resource name of imageURL) as
// its main texture; a picture that is not there leaves the copy without a texture.
#include "coordinates/CoordinateData.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class PlayerFrame : public Component {
 public:
  static constexpr const char* kMaterialName = "PlayerMat";

  const CoordinateData* _cd = nullptr;  // the entry, owned by the provider's document; none until Init
  Ref<SceneObject> _playerImageQuad;    // child 0, child 1; found when the frame is created
  Ref<Text> _playerName;                // on child 0, child 1, child 0, child 0; none when that has no Text

  // Keeps the entry, then SetLocationAndRotation, RenderPlayerImage, RenderPlayerName.
  void Init(const CoordinateData& cd);
  void SetLocationAndRotation();
  // Fails when the quad or its Drawable is missing, or when "PlayerMat" names something other than a
  // material.
  void RenderPlayerImage();
  // The entry's playerName, or "no name" when it is absent or empty; fails without a name label.
  void RenderPlayerName();

  // Finds the quad and the label ("playerName is null" without a label, else "PlayerName is valid " and the
  // placeholder text "Text").
  void OnCreated() override;
};

}  // namespace pw
