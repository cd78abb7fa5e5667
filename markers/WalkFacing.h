#pragma once
// Turns the player portraits and distance labels on the field so that what they show reads the right way round
// from the walk. A player record gives a place and no heading: the portrait is turned to face the walk. A label
// record gives its heading, which is kept: the label is given a half turn when the walk would read it upside
// down. Which way the walk sees a marker comes from the path's point nearest to it and the walking direction
// there (WalkViewDirection).
//
// It turns what stands on the field when the path has loaded and again each time more markers have (the
// loaders' completions, connected by the authoring), so the order in which the loads end does not matter, and
// turning again changes nothing. It logs nothing and moves nothing the physics sees.
#include <optional>
#include <vector>

#include "content/Records.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

// Where the walk passes a point of the field: the nearest point of the path (the polyline through its points,
// in field space, walked in order) and the walking direction there, both on the floor (y 0). The direction is
// zero on a path of one point.
struct PathPlace {
  Vec3 point{0.0f};
  Vec3 direction{0.0f};
};
std::optional<PathPlace> NearestOnPath(const std::vector<Vec3>& path, const Vec3& position);

// The floor direction in which the walk looks at a marker at `position`: halfway between the sight from the
// path's nearest point and the walking direction, so that what faces it reads as the visitor comes along and as
// they pass; the walking direction for a marker on the path, the sight alone where the two cancel (a marker
// behind the start). Zero when neither says anything.
Vec3 WalkViewDirection(const PathPlace& place, const Vec3& position);

class WalkFacing : public Component {
 public:
  Ref<SceneObject> _field;  // authoring data: the field whose portraits and labels are turned

  // The path (the arrow loader's completion); then turns what stands on the field.
  void OnArrowsLoaded(const ArrowsData& arrowsData);
  // More markers stand on the field (the player and label loaders' completions).
  void OnMarkersLoaded();

 private:
  void TurnMarkers();
  std::vector<Vec3> _path;
};

}  // namespace pw
