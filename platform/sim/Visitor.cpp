/*
 * Reads a visitor script into steps ordered by time and plays them while moving the main camera's
 * object as a walking person would. Creating a Visitor hooks Update into the world's device phase;
 * each call adds dt to _time, carries out the steps now due, records the track and then settles on
 * one state. When the visitor walks by itself, the checks run in a fixed order (complete, waiting,
 * scanning, listening, walking), and of these states just scanning and walking move the camera.
 * Scripted taps and scanning taps go through the same Tap, so they share the count and the time of
 * the last tap.
 */
#include "platform/sim/Visitor.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/scene/Camera.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/TextParse.h"

namespace pw::sim {

// The first bad line ends the parse with an error, so a caller gets the whole script or none of
// it. A text without any steps gives an empty script, which is valid.
Result<std::vector<VisitorScriptStep>> ParseVisitorScript(const std::string& text,
                                                          const std::string& source) {
  std::vector<VisitorScriptStep> steps;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Captures number by reference, so the message names the line being read at the moment of
  // failure, as in "walk.txt:3: times must not go back".
  auto fail = [&](const std::string& why) {
    return Result<std::vector<VisitorScriptStep>>::Fail(source + ":" + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    // The cut falls at the first '#' even inside a word: "2 press play#1" presses "play".
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string timeText, action;
    if (!(words >> timeText)) continue;  // blank or comment
    VisitorScriptStep step;
    // Every number must also fit a float: 1e39 seconds or pixels would turn into infinity on the way.
    auto time = ParseFinite(timeText);
    if (!time || *time < 0) return fail("\"" + timeText + "\" is not a time in seconds");
    step.time = *time;
    // RunScript stops at the first step that is not due yet, so a step earlier than its
    // predecessor would run late. Equal times pass and run in file order.
    if (!steps.empty() && step.time < steps.back().time) return fail("times must not go back");
    if (!(words >> action))
      return fail("a time without an action (tap, press, wait, lose-anchor or restore-anchor)");
    if (action == "tap") {
      step.kind = VisitorScriptStep::Kind::Tap;
      std::string xText, yText;
      auto x = words >> xText ? ParseFinite(xText) : std::nullopt;
      auto y = words >> yText ? ParseFinite(yText) : std::nullopt;
      if (!x || !y) return fail("tap needs a screen point: X Y in pixels");
      // A point far off any screen would send the camera's ray out of the room.
      for (const std::string& coordinate : {xText, yText})
        if (!ParsePosition(coordinate))
          return fail("tap at '" + coordinate + "': a screen point lies within " +
                      std::to_string(static_cast<int>(kMaxRoomCoordinate)) +
                      " pixels of the screen's corner");
      step.point = {static_cast<float>(*x), static_cast<float>(*y)};
    } else if (action == "press") {
      step.kind = VisitorScriptStep::Kind::Press;
      // The name is not checked here; when the step runs, a name for which the hook gives no point
      // makes no tap.
      if (!(words >> step.button)) return fail("press needs a button name");
    } else if (action == "wait") {
      step.kind = VisitorScriptStep::Kind::Wait;
      std::string secondsText;
      auto seconds = words >> secondsText ? ParseFinite(secondsText) : std::nullopt;
      if (!seconds || *seconds < 0) return fail("wait needs a number of seconds");
      step.seconds = *seconds;
    } else if (action == "lose-anchor") {
      step.kind = VisitorScriptStep::Kind::LoseAnchor;
    } else if (action == "restore-anchor") {
      step.kind = VisitorScriptStep::Kind::RestoreAnchor;
    } else {
      return fail("unknown action \"" + action + "\" (tap, press, wait, lose-anchor or restore-anchor)");
    }
    std::string extra;
    if (words >> extra) return fail("unexpected \"" + extra + "\" at the end of the line");
    steps.push_back(step);
  }
  return steps;
}

Result<std::vector<VisitorScriptStep>> LoadVisitorScript(const std::string& path, FileLimit limit) {
  auto text = ReadWholeFile(path, limit);
  if (!text) return Result<std::vector<VisitorScriptStep>>::Fail(text.error());
  return ParseVisitorScript(*text, path);
}

// The frame hook captures this, so the visitor must stay at its address, and the world must
// outlive it because the destructor takes the hook out again.
Visitor::Visitor(World& world, VisitorHooks hooks, std::vector<VisitorScriptStep> script, Moves moves)
    : _world(world), _hooks(std::move(hooks)), _script(std::move(script)), _moves(moves) {
  _track.reserve(6000);  // ten minutes of walking, a point a tenth of a second: the track grows in place
  _hook = _world.AddFrameHook(FramePhase::Device, [this](float dt) { Update(dt); });
}

Visitor::~Visitor() {
  _world.RemoveFrameHook(_hook);
}

SceneObject* Visitor::Camera() const {
  pw::Camera* camera = _world.MainCamera();
  return camera ? &camera->Object() : nullptr;
}

SceneObject* Visitor::Indicator() const {
  return _hooks.placementIndicator ? _hooks.placementIndicator() : nullptr;
}

SceneObject* Visitor::WalkTarget() const {
  return _hooks.walkTarget ? _hooks.walkTarget() : nullptr;
}

std::string Visitor::Where() const {
  const SceneObject* cam = Camera();
  Vec3 p = cam ? cam->Position() : Vec3(0.0f);
  std::ostringstream out;
  out.precision(3);
  out << std::fixed;
  switch (_state) {
    case State::Scanning:
      out << "the visitor is still looking for the placement indicator (" << _taps << " taps so far)";
      break;
    case State::Walking:
      out << "the visitor is walking toward " << _hooks.walkTargetName << " at (" << _lastTarget.x << ", "
          << _lastTarget.z << ") from (" << p.x << ", " << p.z << ")";
      break;
    case State::Listening:
      out << "the visitor is listening to a narration at (" << p.x << ", " << p.z << ")";
      break;
    case State::Waiting:
      out << "the visitor is waiting, as the script asked, at (" << p.x << ", " << p.z << ")";
      break;
    case State::Following:
      out << "the camera follows the recorded walk, at (" << p.x << ", " << p.z << ") (" << _taps
          << " taps so far)";
      break;
    case State::Done: out << "the walk is complete"; break;
  }
  return out.str();
}

// A scripted tap sets _lastTapAt too, so Scan holds its own next tap back for 1.5 seconds after
// it.
void Visitor::Tap(Vec2 point) {
  Input& input = _world.GetInput();
  input.TouchDown(0, point);
  input.TouchUp(0);  // a short tap: it begins in one frame and ends in the next
  ++_taps;
  _lastTapAt = _time;
}

// Several steps can run in one frame, and each runs once, since _nextStep moves on before the step
// is carried out. The 1e-9 forgives a sum of frame times that ends a hair below the step's time.
void Visitor::RunScript() {
  while (_nextStep < _script.size() && _script[_nextStep].time <= _time + 1e-9) {
    const auto& step = _script[_nextStep++];
    switch (step.kind) {
      case VisitorScriptStep::Kind::Tap: Tap(step.point); break;
      case VisitorScriptStep::Kind::Press:
        if (_hooks.buttonPoint)
          if (auto p = _hooks.buttonPoint(step.button)) Tap(*p);
        break;
      // The later end wins: a wait of 5 at time 10 lasts until 15, and a wait of 1 at time 12 does
      // not shorten it. Script steps that fall due during a wait still run.
      case VisitorScriptStep::Kind::Wait: _waitUntil = std::max(_waitUntil, _time + step.seconds); break;
      case VisitorScriptStep::Kind::LoseAnchor:
      case VisitorScriptStep::Kind::RestoreAnchor: {
        auto* device = dynamic_cast<SimDevice*>(_world.GetService<ARSessionService>());
        if (!device) {
          _world.GetLog().Error(
              "Visitor: the script's anchor steps need the simulated device; there is none");
          break;
        }
        if (step.kind == VisitorScriptStep::Kind::LoseAnchor)
          device->LoseAnchors();
        else
          device->RestoreAnchors();
        break;
      }
    }
  }
}

void Visitor::Face(const Vec3& direction, float pitchDegrees, float dt) {
  SceneObject* cam = Camera();
  if (!cam) return;
  // A direction with no horizontal part keeps the present yaw; atan2(0, 0) would give 0 and swing
  // the head round to +z.
  if (glm::length(Vec2(direction.x, direction.z)) > 1e-4f) {
    float targetYaw = glm::degrees(std::atan2(direction.x, direction.z));
    // Brings the difference into -180..180 so the head turns the short way: from 170 to -170 the
    // plain difference is -340, the remainder 20. It also lets _yaw run past 360 without harm.
    float delta = std::remainder(targetYaw - _yaw, 360.0f);
    float maxTurn = 120.0f * dt;  // a person turns their head at a bounded pace
    _yaw += std::clamp(delta, -maxTurn, maxTurn);
  }
  _pitch += std::clamp(pitchDegrees - _pitch, -60.0f * dt, 60.0f * dt);
  cam->SetRotation(AngleAxis(_yaw, kWorldUp) * AngleAxis(_pitch, kRight));
}

void Visitor::Scan(float dt) {
  SceneObject* cam = Camera();
  if (!cam) return;
  // Look down at the floor in front and sweep slowly from side to side, as people do to find it.
  float sweep = 15.0f * static_cast<float>(std::sin(_time * 0.6));
  _pitch += std::clamp(50.0f - _pitch, -60.0f * dt, 60.0f * dt);
  // The sweep goes into the rotation but not into _yaw; stored there it would add up frame after
  // frame.
  cam->SetRotation(AngleAxis(_yaw + sweep, kWorldUp) * AngleAxis(_pitch, kRight));

  SceneObject* indicator = Indicator();
  pw::Camera* camera = _world.MainCamera();
  if (!indicator || !camera) {
    _indicatorSeenAt = -1.0;
    return;
  }
  Vec3 screen = camera->WorldToScreenPoint(indicator->Position());
  if (!camera->IsOnScreen(screen)) {
    _indicatorSeenAt = -1.0;
    return;
  }
  // Set when the indicator comes on screen and put back to -1 whenever it is lost, so the 0.6
  // seconds must be unbroken. Seen first at 3.0 it is tapped at about 3.6, and again at about 5.1
  // if it is still there.
  if (_indicatorSeenAt < 0.0) _indicatorSeenAt = _time;
  // A person takes a moment to see the indicator, then taps it; if nothing happens they tap again.
  if (_time - _indicatorSeenAt >= 0.6 && _time - _lastTapAt >= 1.5) Tap(Vec2(screen.x, screen.y));
}

void Visitor::Walk(float dt) {
  SceneObject* cam = Camera();
  SceneObject* guide = WalkTarget();
  if (!cam || !guide) return;
  Vec3 here = cam->Position();
  Vec3 target = guide->Position();
  Vec3 flat{target.x - here.x, 0.0f, target.z - here.z};
  float distance = glm::length(flat);
  // Shifts of up to 2 cm count as standing still. _lastTarget stays put meanwhile, so a slow drift
  // adds up until it passes the limit and restarts the stuck timer.
  if (glm::length(target - _lastTarget) > 0.02f) {
    _lastTarget = target;
    _stuckSince = -1.0;
  }
  Vec3 direction = distance > 1e-4f ? flat / distance : Vec3(0.0f);

  // One second at half speed covers about 0.6 m with the default walkSpeed, well outside the 0.08
  // m that counts as arrived.
  if (_backOffUntil > _time) {
    // Stepping back out of the target so that walking into it again asks it to move on.
    cam->SetPosition(here - direction * walkSpeed * 0.5f * dt);
    return;
  }
  if (distance < 0.08f) {
    // Standing on the target. It moves on when the visitor walks into it; if it has not for a while (it was
    // reached while still gliding), step back and come again.
    if (_stuckSince < 0.0) _stuckSince = _time;
    if (_time - _stuckSince > 2.0) {
      _backOffUntil = _time + 1.0;
      _stuckSince = -1.0;
    }
    Face(direction, 40.0f, dt);
    return;
  }
  // Capped at the distance left, so a long frame cannot carry the visitor past the target.
  float step = std::min(distance, walkSpeed * dt);
  Vec3 side{direction.z, 0.0f, -direction.x};
  float sway = swayAmplitude * static_cast<float>(std::sin(_time * 2.0 * 3.14159265358979 * swayHertz));
  Vec3 next = here + direction * step;
  // The position already holds the sway of earlier steps, so just the change is added: from 0.02
  // to 0.03 moves the camera 0.01 sideways. Adding the full sway each frame would push it off its
  // line.
  next += side * (sway - static_cast<float>(_swayApplied));
  _swayApplied = sway;
  next.y = eyeHeight;
  cam->SetPosition(next);
  Face(direction, 40.0f, dt);
}

void Visitor::Update(float dt) {
  _time += dt;
  // Runs before the state is chosen, so a wait that starts in this frame already holds in this
  // frame, and scripts go on in ScriptOnly mode and after the walk is complete.
  RunScript();
  SceneObject* cam = Camera();
  // The track is empty only until the first sample is taken just below, so this sets the starting
  // pose once: a camera lower than 0.5 m is raised to eye height, and _yaw starts from where the
  // camera looks.
  if (cam && _track.empty() && _moves == Moves::Walks) {
    Vec3 p = cam->Position();
    if (p.y < 0.5f) cam->SetPosition({p.x, eyeHeight, p.z});
    _yaw = cam->EulerAngles().y;
  }
  if (cam && _time - _lastTrackAt >= 0.1) {
    Vec3 p = cam->Position();
    _track.push_back({p.x, 0.0f, p.z});
    _lastTrackAt = _time;
  }
  // Wait steps have no effect on this path, because _waitUntil is not looked at.
  if (_moves == Moves::ScriptOnly) {
    _state = _hooks.isWalkComplete && _hooks.isWalkComplete() ? State::Done : State::Following;
    return;
  }

  bool indicatorShown = Indicator() != nullptr;
  bool guideShown = WalkTarget() != nullptr;
  if (_hooks.isWalkComplete && _hooks.isWalkComplete()) {
    _state = State::Done;
    return;
  }
  if (_waitUntil > _time) {
    _state = State::Waiting;
    return;
  }
  // The indicator takes precedence over a walk target shown at the same time. If both are gone,
  // the visitor scans but _placed stays set, so a target that comes back is not counted as a new
  // placement.
  if (indicatorShown || !guideShown) {
    if (_placed && indicatorShown) _placed = false;  // a restart: find the floor again
    _state = State::Scanning;
    Scan(dt);
    return;
  }
  if (!_placed) {
    _placed = true;
    ++_placements;
  }
  if (_hooks.isListening && _hooks.isListening()) {
    _state = State::Listening;
    return;
  }
  _state = State::Walking;
  Walk(dt);
}

}  // namespace pw::sim
