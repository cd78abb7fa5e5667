#include "platform/screen/ScreenWalk.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"

namespace pw {
namespace {

constexpr int kTapFinger = 0;
constexpr double kSeeBeforeTapping = 0.6;  // seconds the indicator shows before the tap
constexpr double kTapAgainAfter = 1.5;
constexpr float kTurnDegreesPerSecond = 120.0f;
constexpr float kArrived = 0.08f;      // metres from the target
constexpr double kStuckSeconds = 2.0;  // standing on a target that does not move on
constexpr double kBackOffSeconds = 1.0;

float HeadingOf(const Vec3& direction) {
  return glm::degrees(std::atan2(direction.x, direction.z));
}

float TiltOf(const Vec3& direction) {
  const float length = glm::length(direction);
  return length > 0.0f ? glm::degrees(std::asin(std::clamp(-direction.y / length, -1.0f, 1.0f))) : 0.0f;
}

}  // namespace

Quat ScreenOrientationRotation(float alpha, float beta, float gamma, float screenAngle) {
  // The earth's frame (x east, y north, z up, right-handed): the device's frame is turned by alpha about z,
  // then beta about its x, then gamma about its y; the screen's content is turned back by its angle about z.
  const glm::quat device = glm::angleAxis(glm::radians(alpha), glm::vec3(0, 0, 1)) *
                           glm::angleAxis(glm::radians(beta), glm::vec3(1, 0, 0)) *
                           glm::angleAxis(glm::radians(gamma), glm::vec3(0, 1, 0)) *
                           glm::angleAxis(glm::radians(-screenAngle), glm::vec3(0, 0, 1));
  const glm::vec3 look = device * glm::vec3(0, 0, -1);  // out of the back of the screen
  const glm::vec3 top = device * glm::vec3(0, 1, 0);
  // East, up, north: this system's x, y, z.
  return LookRotation({look.x, look.z, look.y}, {top.x, top.z, top.y});
}

ScreenWalk::ScreenWalk(World& world, ScreenWalkHooks hooks) : _world(world), _hooks(std::move(hooks)) {
  _hook = _world.AddFrameHook(FramePhase::Device, [this](float dt) { Update(dt); });
}

ScreenWalk::~ScreenWalk() {
  _world.RemoveFrameHook(_hook);
}

SceneObject* ScreenWalk::Camera() const {
  pw::Camera* camera = _world.MainCamera();
  return camera ? &camera->Object() : nullptr;
}

void ScreenWalk::Next() {
  if (_state != State::Standing) return;
  _state = State::Walking;
  _facePath = false;
  _stage = Stage();
  _stuckSince = -1.0;
  _backOffUntil = -1.0;
}

void ScreenWalk::Tap(Vec2 point) {
  if (_hooks.isButtonAt && _hooks.isButtonAt(point)) {
    Input& input = _world.GetInput();
    input.TouchDown(kTapFinger, point);
    input.TouchUp(kTapFinger);
    return;
  }
  Next();
}

void ScreenWalk::Drag(Vec2 pixels) {
  if (_state == State::Placing || !std::isfinite(pixels.x) || !std::isfinite(pixels.y)) return;
  const pw::Camera* camera = _world.MainCamera();
  const float height = std::max(1.0f, _world.ScreenSize().y);
  const float degreesPerPixel = (camera ? camera->fieldOfView : 60.0f) / height;
  // The scene follows the finger: a drag to the right turns the look to the left, a drag up tilts it down.
  _drag.x = std::remainder(_drag.x - pixels.x * degreesPerPixel, 360.0f);
  _drag.y = std::clamp(_drag.y + pixels.y * degreesPerPixel, -80.0f, 80.0f);
}

void ScreenWalk::SetDeviceOrientation(float alpha, float beta, float gamma, float screenAngle) {
  if (!std::isfinite(alpha) || !std::isfinite(beta) || !std::isfinite(gamma) || !std::isfinite(screenAngle))
    return;
  _orientation = ScreenOrientationRotation(alpha, beta, gamma, screenAngle);
  _hasOrientation = true;
}

Quat ScreenWalk::Look() const {
  if (_hasOrientation) {
    const float yaw = _heading + _drag.x - _orientationYaw0;
    return glm::normalize(AngleAxis(yaw, kWorldUp) * _orientation * AngleAxis(_drag.y, kRight));
  }
  return glm::normalize(AngleAxis(_heading + _drag.x, kWorldUp) *
                        AngleAxis(std::clamp(kLookPitch + _drag.y, -80.0f, 80.0f), kRight));
}

Quat ScreenWalk::View() const {
  const Quat floor = AngleAxis(_heading, kWorldUp) * AngleAxis(kFloorPitch, kRight);
  if (_state == State::Placing || _placedAt < 0.0) return floor;
  const double into = _time - _placedAt;
  const auto blend =
      lookBlendSeconds > 0.0f ? static_cast<float>(std::clamp(into / lookBlendSeconds, 0.0, 1.0)) : 1.0f;
  return glm::normalize(glm::slerp(floor, Look(), blend));
}

float ScreenWalk::ViewYaw() const {
  return HeadingOf(View() * kForward);
}
float ScreenWalk::ViewPitch() const {
  return TiltOf(View() * kForward);
}

std::string ScreenWalk::Where() const {
  std::ostringstream out;
  out.precision(3);
  out << std::fixed;
  switch (_state) {
    case State::Placing: out << "the field is not placed yet"; break;
    case State::Standing:
      out << "the visitor waits for Next at (" << _position.x << ", " << _position.z << ") after "
          << _stagesReached << " stages";
      break;
    case State::Walking:
      out << "the visitor is walking to the next stage, at (" << _position.x << ", " << _position.z << ")";
      break;
    case State::Done: out << "the walk is complete"; break;
  }
  return out.str();
}

void ScreenWalk::Place() {
  SceneObject* indicator = _hooks.placementIndicator ? _hooks.placementIndicator() : nullptr;
  pw::Camera* camera = _world.MainCamera();
  if (!indicator || !camera) {
    _indicatorSeenAt = -1.0;
    return;
  }
  const Vec3 screen = camera->WorldToScreenPoint(indicator->Position());
  if (!camera->IsOnScreen(screen)) {
    _indicatorSeenAt = -1.0;
    return;
  }
  if (_indicatorSeenAt < 0.0) _indicatorSeenAt = _time;
  if (_time - _indicatorSeenAt < kSeeBeforeTapping || _time - _lastTapAt < kTapAgainAfter) return;
  Input& input = _world.GetInput();
  input.TouchDown(kTapFinger, {screen.x, screen.y});
  input.TouchUp(kTapFinger);
  _lastTapAt = _time;
}

void ScreenWalk::Turn(const Vec3& direction, float dt) {
  if (glm::length(Vec2(direction.x, direction.z)) < 1e-4f) return;
  const float delta = std::remainder(HeadingOf(direction) - _heading, 360.0f);
  const float most = kTurnDegreesPerSecond * dt;
  _heading = std::remainder(_heading + std::clamp(delta, -most, most), 360.0f);
}

void ScreenWalk::Walk(float dt) {
  SceneObject* target = _hooks.walkTarget ? _hooks.walkTarget() : nullptr;
  if (!target) return;
  const Vec3 at = target->Position();
  const Vec3 flat{at.x - _position.x, 0.0f, at.z - _position.z};
  const float distance = glm::length(flat);
  if (glm::length(at - _lastTarget) > 0.02f) {
    _lastTarget = at;
    _stuckSince = -1.0;
  }
  const Vec3 direction = distance > 1e-4f ? flat / distance : Vec3(0.0f);
  if (_backOffUntil > _time) {
    // Stepping back out of the target, so that coming into it again asks it to move on.
    _position -= direction * walkSpeed * 0.5f * dt;
    return;
  }
  if (distance < kArrived) {
    // On the target. It moves on when the visitor comes into it; one reached while it still glided stays:
    // step back and come again.
    if (_stuckSince < 0.0) _stuckSince = _time;
    if (_time - _stuckSince > kStuckSeconds) {
      _backOffUntil = _time + kBackOffSeconds;
      _stuckSince = -1.0;
    }
    return;
  }
  _position += direction * std::min(distance, walkSpeed * dt);
  Turn(direction, dt);
}

void ScreenWalk::Update(float dt) {
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  _time += dt;
  SceneObject* camera = Camera();
  if (!camera) return;
  if (!_started) {
    _started = true;
    const Vec3 p = camera->Position();
    _position = {p.x, eyeHeight, p.z};
    _heading = HeadingOf(camera->Forward());
  }

  SceneObject* indicator = _hooks.placementIndicator ? _hooks.placementIndicator() : nullptr;
  SceneObject* target = _hooks.walkTarget ? _hooks.walkTarget() : nullptr;
  if (_hooks.isWalkComplete && _hooks.isWalkComplete()) {
    _state = State::Done;
  } else if (indicator || !target) {
    if (_state != State::Placing) {
      // Placed anew after a reset: the look starts again from the floor.
      _placedAt = -1.0;
      _referencePending = true;
    }
    _state = State::Placing;
    Place();
  } else {
    if (_state == State::Placing) {
      _state = State::Standing;
      _placedAt = _time;
      _stage = Stage();
      _drag = Vec2(0.0f);
      _facePath = true;
    }
    if (_state == State::Standing && _facePath) {
      // Just placed: the visitor turns to face the way the path goes.
      const Vec3 way = target->Position() - _position;
      Turn(way, dt);
      _facePath = std::fabs(std::remainder(HeadingOf(way) - _heading, 360.0f)) > 0.5f;
    }
    if (_state == State::Walking) {
      Walk(dt);
      const std::string stage = Stage();
      if (!stage.empty() && stage != _stage) {
        _state = State::Standing;
        _stage = stage;
        ++_stagesReached;
      }
    }
  }
  // The look's heading is the walk's when the phone's orientation is first known after the placement.
  if (_hasOrientation && _referencePending && _placedAt >= 0.0) {
    _orientationYaw0 = HeadingOf(_orientation * kForward);
    _referencePending = false;
  }
  _position.y = eyeHeight;
  camera->SetPositionAndRotation(_position, View());
}

}  // namespace pw
