#pragma once
// Coordinates: y is up, forward is +z, right is +x (left-handed). A positive turn about the vertical axis turns
// +z toward +x. Angles are degrees at the interfaces, quaternions inside.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pw {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

// The magnitude no position read from outside may pass, in metres of the room (or units of a model at full
// size, one to the metre), on every axis: records, the coordinate file, the room, a trajectory and WebXR
// frames refuse a value beyond it, naming where it stood, and so does a visitor script's screen point, in
// pixels. Any room is far inside it, and within it the distances, lengths and products of positions that the
// scene, the physics and the camera work out stay finite as floats.
inline constexpr float kMaxRoomCoordinate = 1e4f;

// Whether a position's coordinate lies within the bound.
inline bool WithinRoom(double coordinate) {
  return coordinate >= -static_cast<double>(kMaxRoomCoordinate) &&
         coordinate <= static_cast<double>(kMaxRoomCoordinate);
}

// A ray: an origin and a direction (unit length where a camera makes it; the physics accepts any length).
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};
};

inline Quat IdentityQuat() {
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Euler angles in degrees, applied z, then x, then y (roll, pitch, yaw), as a camera-style rig expects.
Quat QuatFromEuler(const Vec3& degrees);
Vec3 EulerFromQuat(const Quat& q);  // degrees, each in [0, 360)

// A turn about one axis by degrees. In our left-handed frame a positive turn about +y takes +z toward +x.
Quat AngleAxis(float degrees, const Vec3& axis);

// The rotation whose forward (+z) points along `forward`, with up as close to `up` as possible.
// A zero forward gives the identity; a forward parallel to up picks a stable up.
Quat LookRotation(const Vec3& forward, const Vec3& up = kWorldUp);

}  // namespace pw
