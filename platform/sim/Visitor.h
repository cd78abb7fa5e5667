#pragma once
// The scripted visitor: a walker that behaves as a person would. It looks at the floor until the placement
// indicator shows, taps it, walks toward its target at about 1.2 m/s with a little sway, stops to listen
// while something narrates, and walks on until the walk is complete. A script can add taps, button presses
// and waits at given times.
//
// It moves the main camera's object in the device phase and touches the screen through Input, exactly as a
// person's phone would (or, made with Moves::ScriptOnly, leaves the camera to something else, a recorded
// walk, and only carries out its script: taps, presses and the device's own events, at their times); what it knows of the experience (what to tap, what to walk toward, when to listen,
// when it is done) comes through its hooks, which the program gives it, so the simulation stays ignorant of
// the experience's objects and components.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/FileRead.h"
#include "platform/core/Math.h"
#include "platform/core/Result.h"

namespace pw {
class World;
class SceneObject;
}  // namespace pw

namespace pw::sim {

struct VisitorScriptStep {
  enum class Kind { Tap, Press, Wait, LoseAnchor, RestoreAnchor };
  double time = 0.0;  // seconds of simulated time
  Kind kind = Kind::Wait;
  Vec2 point{0.0f};      // Tap: screen pixels, origin bottom-left
  std::string button;    // Press: a button name the hooks know (reset, half, full, play, close)
  double seconds = 0.0;  // Wait: how long the visitor stands still
};

// One step a line: "TIME tap X Y", "TIME press NAME", "TIME wait SECONDS", and the device's own events
// "TIME lose-anchor" (every anchor stops being tracked) and "TIME restore-anchor" (the lost ones are tracked
// again), for which the world's tracking service must be the simulated device; '#' starts a comment.
Result<std::vector<VisitorScriptStep>> ParseVisitorScript(const std::string& text, const std::string& source);
Result<std::vector<VisitorScriptStep>> LoadVisitorScript(const std::string& path,
                                                         FileLimit limit = kScriptFileLimit);

struct VisitorHooks {
  std::function<bool()> isListening;                                   // a narration plays: stand and listen
  std::function<bool()> isWalkComplete;                                // the walk has reached its end
  std::function<std::optional<Vec2>(const std::string&)> buttonPoint;  // a named button's screen point
  // What the visitor looks for: the placement indicator to tap while scanning, and what it walks toward once
  // placed. Either may answer nothing (not shown now); without a hook there is nothing to find.
  std::function<SceneObject*()> placementIndicator;
  std::function<SceneObject*()> walkTarget;
  // How the line that says where a walk stopped names the walk target ("walking toward its target at ...").
  std::string walkTargetName = "its target";
};

class Visitor {
 public:
  enum class State { Scanning, Walking, Listening, Waiting, Following, Done };
  // Walks: looks for the floor, taps, walks. ScriptOnly: the camera is moved by something else (the state
  // stays Following until the walk is complete); the script's steps are carried out all the same.
  enum class Moves { Walks, ScriptOnly };

  Visitor(World& world, VisitorHooks hooks, std::vector<VisitorScriptStep> script = {},
          Moves moves = Moves::Walks);
  ~Visitor();
  Visitor(const Visitor&) = delete;
  Visitor& operator=(const Visitor&) = delete;

  float walkSpeed = 1.2f;  // metres per second
  float eyeHeight = 1.5f;
  float swayAmplitude = 0.03f;
  float swayHertz = 0.9f;

  State GetState() const { return _state; }
  // Where the walk stands and why, for the line that ends a run that ran out of time.
  std::string Where() const;
  const std::vector<Vec3>& Track() const {
    return _track;
  }  // floor positions walked, one a tenth of a second
  int Taps() const { return _taps; }
  int Placements() const { return _placements; }

  void Update(float dt);  // the device-phase step

 private:
  SceneObject* Camera() const;
  SceneObject* Indicator() const;
  SceneObject* WalkTarget() const;
  void RunScript();
  void Tap(Vec2 point);
  void Scan(float dt);
  void Walk(float dt);
  void Face(const Vec3& direction, float pitchDegrees, float dt);

  World& _world;
  VisitorHooks _hooks;
  std::vector<VisitorScriptStep> _script;
  Moves _moves = Moves::Walks;
  std::size_t _nextStep = 0;
  int _hook = 0;
  State _state = State::Scanning;
  double _time = 0.0;
  double _waitUntil = 0.0;
  double _indicatorSeenAt = -1.0;
  double _lastTapAt = -10.0;
  bool _touchDown = false;
  int _taps = 0;
  int _placements = 0;
  bool _placed = false;
  float _yaw = 0.0f;
  float _pitch = 50.0f;
  double _stuckSince = -1.0;
  Vec3 _lastTarget{0.0f};
  double _backOffUntil = -1.0;
  std::vector<Vec3> _track;
  double _lastTrackAt = -1.0;
  double _swayApplied = 0.0;
};

}  // namespace pw::sim
