#pragma once
// Value types of the tracking service: trackable ids, the kinds of trackable a raycast may hit, poses.
// The service hands out values and scene-object references only; there is nothing to acquire or release.
#include <compare>
#include <cstdint>
#include <string>

#include "platform/core/Math.h"

namespace pw {

// Names one trackable (plane, anchor) for as long as the session runs; 0 is no trackable.
struct TrackableId {
  std::uint64_t value = 0;

  bool IsValid() const { return value != 0; }
  std::string ToString() const;  // 16 hex digits
  friend auto operator<=>(const TrackableId&, const TrackableId&) = default;
};

// What a raycast may hit, as bits of a mask. The four plane kinds together are kPlanes (15).
enum class TrackableType : std::uint32_t {
  None = 0,
  PlaneWithinPolygon = 1,   // inside the plane's boundary polygon
  PlaneWithinBounds = 2,    // inside the bounding box of the polygon
  PlaneWithinInfinity = 4,  // on the plane's infinite extension
  PlaneEstimated = 8,       // on a surface the device estimates without a tracked plane
  Planes = 15,
  FeaturePoint = 16,  // never hit by this service's raycasts
  All = 31,
};

constexpr TrackableType operator|(TrackableType a, TrackableType b) {
  return static_cast<TrackableType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr TrackableType operator&(TrackableType a, TrackableType b) {
  return static_cast<TrackableType>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool HasAny(TrackableType mask, TrackableType bits) {
  return (mask & bits) != TrackableType::None;
}

// A position and a rotation in world space.
struct Pose {
  Vec3 position{0.0f};
  Quat rotation = IdentityQuat();

  Vec3 Forward() const { return rotation * kForward; }
  Vec3 Up() const { return rotation * kWorldUp; }
  Vec3 Right() const { return rotation * kRight; }
};

enum class TrackingState { None, Limited, Tracking };

enum class PlaneAlignment { None, HorizontalUp, HorizontalDown, Vertical, NotAxisAligned };

}  // namespace pw
