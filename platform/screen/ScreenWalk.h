#pragma once
// The visitor's walk on a phone without augmented reality: the main camera is the visitor's eye over the
// field on the screen, and the visitor asks to walk on instead of walking.
//
// It places the field itself: at eye height it looks down at the floor ahead until the placement indicator
// shows, and taps it as a person would (a moment after it shows, again if nothing happened). Once the field
// is placed it stands at the start of the path and turns to face what it follows; each Next (a tap on the screen that is not a button's, or the
// page's "Next") walks it along the path, following what it is given to follow (the guide arrow) at walking
// pace, until a new stage shows (a hotspot's panel: its name changes) or the walk is complete (the final card).
// The trigger volumes on the field meet the visitor's volume on the way, as on the floor of a room, so the walk
// raises the same events in the same order as a walk in AR. A placement reset (the indicator shows again) puts
// it back to placing.
//
// The view: while placing it looks at the floor; once placed it turns to the visitor's own look over
// lookBlendSeconds: the phone's orientation (DeviceOrientation's alpha, beta and gamma and the screen's angle), taken
// relative to the heading of the walk when it was first known after the placement, so the walk's turns and the
// phone's turns add up; or, without an orientation, a look ahead and down at the field. A one-finger drag
// turns and tilts the look on top (a drag across the screen's height turns it by the camera's field of view).
//
// What it knows of the experience comes through its hooks, which the program gives it. It moves the camera in
// the device phase (its frame hook), after the device's own step. Main thread only.
#include <functional>
#include <string>

#include "platform/core/Math.h"

namespace pw {

class World;
class SceneObject;

struct ScreenWalkHooks {
  std::function<SceneObject*()> placementIndicator;  // the indicator while it shows, else nullptr
  std::function<SceneObject*()> walkTarget;          // what a walk follows, once placed (nullptr: not shown)
  std::function<std::string()> stage;                // the stage shown now; empty: none
  std::function<bool()> isWalkComplete;
  std::function<bool(Vec2)> isButtonAt;  // whether a tap at this screen point is a button's
};

// The phone's rotation in this system's world (y up, +z ahead) from DeviceOrientation's angles (degrees: alpha
// about the earth's up, beta about the device's x, gamma about its y) and the screen's angle (degrees, counter-
// clockwise from the device's natural orientation): the view looks out of the back of the screen, with the
// screen's top as its up. The earth's north is +z and east +x.
Quat ScreenOrientationRotation(float alpha, float beta, float gamma, float screenAngle);

class ScreenWalk {
 public:
  enum class State { Placing, Standing, Walking, Done };

  ScreenWalk(World& world, ScreenWalkHooks hooks);
  ~ScreenWalk();
  ScreenWalk(const ScreenWalk&) = delete;
  ScreenWalk& operator=(const ScreenWalk&) = delete;

  float walkSpeed = 1.2f;  // metres per second
  float eyeHeight = 1.5f;
  float lookBlendSeconds = 1.0f;  // from the floor look to the visitor's, once placed (0: at once)
  static constexpr float kFloorPitch = 50.0f;  // degrees down while placing
  static constexpr float kLookPitch = 25.0f;   // degrees down without an orientation

  // Walks on to the next stage; only while standing after the placement (ignored otherwise).
  void Next();
  // A tap on the screen (pixels, bottom-left origin): a button's is a touch there, any other is Next.
  void Tap(Vec2 point);
  // A drag of the look by this many pixels (x right, y up).
  void Drag(Vec2 pixels);
  // The phone's orientation now; angles that are not finite are ignored.
  void SetDeviceOrientation(float alpha, float beta, float gamma, float screenAngle);

  State GetState() const { return _state; }
  int StagesReached() const { return _stagesReached; }
  // The view's heading (degrees, 0 along +z, positive toward +x) and tilt (degrees, positive down).
  float ViewYaw() const;
  float ViewPitch() const;
  // Where the walk stands, for the line that ends a run that ran out of time.
  std::string Where() const;

  void Update(float dt);  // the device-phase step

 private:
  SceneObject* Camera() const;
  void Place();
  void Walk(float dt);
  void Turn(const Vec3& direction, float dt);
  Quat View() const;
  Quat Look() const;
  std::string Stage() const { return _hooks.stage ? _hooks.stage() : std::string(); }

  World& _world;
  ScreenWalkHooks _hooks;
  int _hook = 0;
  State _state = State::Placing;
  double _time = 0.0;
  bool _started = false;
  Vec3 _position{0.0f};
  float _heading = 0.0f;  // the walk's heading, degrees
  double _placedAt = -1.0;
  bool _facePath = false;  // just placed: turning toward what the walk follows
  double _indicatorSeenAt = -1.0;
  double _lastTapAt = -10.0;
  std::string _stage;  // the stage the walk stood at when it set out
  int _stagesReached = 0;
  Vec3 _lastTarget{0.0f};
  double _stuckSince = -1.0;
  double _backOffUntil = -1.0;
  // The look.
  Vec2 _drag{0.0f};  // yaw, pitch (degrees)
  bool _hasOrientation = false;
  Quat _orientation = IdentityQuat();
  bool _referencePending = true;
  float _orientationYaw0 = 0.0f;
};

}  // namespace pw
