#include "markers/WalkFacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "markers/DistanceRenderer.h"
#include "markers/PlayerRenderer.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"

namespace pw {
namespace {

// A marker nearer the path than this (field units) stands on it: the walk sees it straight ahead.
constexpr float kOnPath = 0.05f;

Vec3 Flat(const Vec3& v) {
  return {v.x, 0.0f, v.z};
}

Vec3 FlatDirection(const Vec3& v) {
  const Vec3 flat = Flat(v);
  const float length = glm::length(flat);
  return length > 1e-6f ? flat / length : Vec3(0.0f);
}

float Yaw(const Vec3& flatDirection) {
  return glm::degrees(std::atan2(flatDirection.x, flatDirection.z));
}

// The way a display reads, on the floor: an upright one is read looking along its forward axis, one lying on
// the field with the tops of its letters away from the reader.
Vec3 ReadingDirection(const Quat& display) {
  const Vec3 forward = display * kForward;
  return FlatDirection(std::fabs(forward.y) < 0.7f ? forward : display * kWorldUp);
}

// The rotation of `object` in the field's frame.
Quat RotationInField(const SceneObject& object, const SceneObject& field) {
  return glm::normalize(glm::inverse(field.Rotation()) * object.Rotation());
}

}  // namespace

std::optional<PathPlace> NearestOnPath(const std::vector<Vec3>& path, const Vec3& position) {
  if (path.empty()) return std::nullopt;
  const Vec3 p = Flat(position);
  PathPlace best{Flat(path.front()), Vec3(0.0f)};
  float bestDistance = std::numeric_limits<float>::infinity();
  if (path.size() == 1) return best;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Vec3 a = Flat(path[i]), b = Flat(path[i + 1]);
    const Vec3 ab = b - a;
    const float length2 = glm::dot(ab, ab);
    if (!(length2 > 1e-12f)) continue;  // a point given twice
    const float t = std::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f);
    const Vec3 q = a + ab * t;
    const float d = glm::length(p - q);
    if (d < bestDistance) {
      bestDistance = d;
      best = {q, ab / std::sqrt(length2)};
    }
  }
  return best;
}

Vec3 WalkViewDirection(const PathPlace& place, const Vec3& position) {
  const Vec3 offset = Flat(position) - place.point;
  if (glm::length(offset) < kOnPath) return place.direction;
  const Vec3 sight = FlatDirection(offset);
  const Vec3 view = FlatDirection(sight + place.direction);
  return view == Vec3(0.0f) ? sight : view;
}

void WalkFacing::OnArrowsLoaded(const ArrowsData& arrowsData) {
  _path.clear();
  for (const ArrowData& r : arrowsData.arrowDatas) _path.push_back(FieldPoint(r.x, 0.0f, r.z));
  TurnMarkers();
}

void WalkFacing::OnMarkersLoaded() {
  TurnMarkers();
}

void WalkFacing::TurnMarkers() {
  SceneObject* field = _field.Get();
  if (!field || _path.empty()) return;
  for (int i = 0; i < field->ChildCount(); ++i) {
    SceneObject& marker = *field->Child(i);
    const auto place = NearestOnPath(_path, marker.LocalPosition());
    if (!place) continue;
    const Vec3 view = WalkViewDirection(*place, marker.LocalPosition());
    if (view == Vec3(0.0f)) continue;

    if (auto* portrait = marker.GetComponent<PlayerRenderer>()) {
      // The portrait's face is its name display's reading direction, in the portrait's own frame.
      Vec3 face = kForward;
      if (Text* name = portrait->PlayerName.Get())
        face = ReadingDirection(glm::inverse(marker.Rotation()) * name->Object().Rotation());
      if (face == Vec3(0.0f)) face = kForward;
      marker.SetLocalRotation(AngleAxis(Yaw(view) - Yaw(face), kWorldUp));
    } else if (auto* label = marker.GetComponent<DistanceRenderer>()) {
      // The record's heading stays; a half turn when the walk would read the label upside down.
      Text* text = label->_distanceText.Get();
      const Vec3 reads = ReadingDirection(RotationInField(text ? text->Object() : marker, *field));
      if (glm::dot(reads, view) < 0.0f)
        marker.SetLocalRotation(glm::normalize(AngleAxis(180.0f, kWorldUp) * marker.LocalRotation()));
    }
  }
}

}  // namespace pw
