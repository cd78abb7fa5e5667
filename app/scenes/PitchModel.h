#pragma once
// The field model's own pieces, authored for the experience scene: the pitch with its built-in picture
// (stripes of mown grass and the markings, until content gives the pitch a picture of its own), the run-off
// around it with a low board at its edge, the two goals (posts, crossbar and net), the corner flags, and the
// shadow catcher on the floor under it all (the soft contact shadow of the whole field, and the shadows its
// boards, portraits and arrows cast beyond it). Sizes are field units: the 1:10 model of a 105 x 68 m pitch,
// lengthwise along field-space z. Nothing here has a collider: the walk meets only the markers' volumes.
#include <memory>

#include "content/MatchKeys.h"
#include "platform/media/Drawable.h"
#include "platform/media/Texture.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Template.h"

namespace pw::app {

inline constexpr float kPitchWidth = kFieldWidth;    // along x (the field content is authored for)
inline constexpr float kPitchLength = kFieldLength;  // along z
// The run-off between the touchlines and the board, and the board's own height.
inline constexpr float kRunOff = 0.3f;
inline constexpr float kBoardHeight = 0.04f;

// Builds the pieces under `field` and returns the pitch, whose picture content may replace.
Drawable& BuildPitchModel(Authoring& a, SceneObject& field);

// The field's footprint for the placement preview, in field space, hidden: the pitch's outline and a mark
// for the first arrow (its child `firstArrow`, which the preview moves to the path's start), faint.
struct FieldFootprint {
  SceneObject* root = nullptr;
  SceneObject* firstArrow = nullptr;
};
FieldFootprint BuildFieldFootprint(Authoring& a);

// Gives a board that a marker holds up (a portrait's) a frame round its edge and a stand under it that meets
// the pitch with a foot, so it stands on the field, with its shadow beneath. `board` is a quad (one unit
// square, facing -z) somewhere under `root`, which stands on the pitch at y = 0.
void AddBoardStand(Authoring& a, SceneObject& root, SceneObject& board);

// The pitch's built-in picture (rows bottom-up, the far end, +z, at the top): made once per process.
std::shared_ptr<Texture> BuiltInPitchPicture();

}  // namespace pw::app
