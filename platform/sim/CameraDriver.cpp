/*
 * Turns a list of timed camera poses into a pose for any moment. The list is filled from
 * trajectory text, checked line by line, or from a script's calls; both ways keep it sorted by
 * time, which the binary search in PoseAt relies on. Playback changes nothing, so moments may be
 * asked for in any order.
 */
#include "platform/sim/CameraDriver.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/TextParse.h"

namespace pw::sim {

Pose TimedPoseDriver::PoseAt(double seconds) const {
  if (_poses.empty()) return {};
  // Negated so that a NaN time also gives the first pose. Past this check and the next, the time
  // lies strictly inside the list, so next and the pose before it both exist.
  if (!(seconds > _poses.front().time)) return _poses.front().pose;
  if (seconds >= _poses.back().time) return _poses.back().pose;
  auto next = std::upper_bound(_poses.begin(), _poses.end(), seconds,
                               [](double t, const TimedPose& p) { return t < p.time; });
  const TimedPose& b = *next;
  const TimedPose& a = *(next - 1);
  double span = b.time - a.time;
  // With poses at 2 and 4 seconds, a time of 3 gives u = (3 - 2) / 2 = 0.5.
  float u = span > 0.0 ? static_cast<float>((seconds - a.time) / span) : 1.0f;
  Pose out;
  out.position = glm::mix(a.pose.position, b.pose.position, u);
  out.rotation = glm::normalize(glm::slerp(a.pose.rotation, b.pose.rotation, u));
  return out;
}

Result<std::unique_ptr<TrajectoryDriver>> TrajectoryDriver::Parse(const std::string& text,
                                                                  const std::string& source) {
  using R = Result<std::unique_ptr<TrajectoryDriver>>;
  auto driver = std::make_unique<TrajectoryDriver>();
  double firstTime = 0.0;
  FieldLines lines(text);
  while (lines.Next()) {
    const int lineNo = lines.LineNumber();
    const auto& f = lines.Fields();
    if (f.size() != 8)
      return R::Fail(
          Where(source, lineNo,
                "expected 8 values (timestamp tx ty tz qx qy qz qw), found " + std::to_string(f.size())));
    double v[8];
    for (std::size_t i = 0; i < 8; ++i) {
      const bool position = i >= 1 && i <= 3;  // tx ty tz
      auto n = position ? ParsePosition(f[i]) : ParseFinite(f[i]);
      if (!n) return R::Fail(Where(source, lineNo, position ? PositionProblem(f[i]) : NumberProblem(f[i])));
      v[i] = *n;
    }
    double norm = std::sqrt(v[4] * v[4] + v[5] * v[5] + v[6] * v[6] + v[7] * v[7]);
    if (std::fabs(norm - 1.0) > 1e-3)
      return R::Fail(Where(source, lineNo,
                           "the quaternion is not of unit length (length " + std::to_string(norm) + ")"));
    if (driver->_poses.empty()) firstTime = v[0];
    // Times are kept relative to the first pose: stamps 100.0 and 100.5 become 0 and 0.5.
    double t = v[0] - firstTime;
    if (!driver->_poses.empty() && !(t > driver->_poses.back().time))
      return R::Fail(Where(source, lineNo, "the timestamp does not increase"));
    TimedPose p;
    p.time = t;
    p.pose.position = {static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
    // The quaternion's constructor takes w first while the line has it last, hence v[7] in front.
    p.pose.rotation = glm::normalize(Quat(static_cast<float>(v[7]), static_cast<float>(v[4]),
                                          static_cast<float>(v[5]), static_cast<float>(v[6])));
    driver->_poses.push_back(p);
  }
  if (driver->_poses.empty())
    return R::Fail(Where(source, lines.LineNumber(), "the trajectory holds no pose"));
  return R(std::move(driver));
}

Result<std::unique_ptr<TrajectoryDriver>> TrajectoryDriver::Load(const std::string& path, FileLimit limit) {
  auto text = ReadWholeFile(path, limit);
  if (!text) return Result<std::unique_ptr<TrajectoryDriver>>::Fail(text.error());
  return Parse(*text, path);
}

ScriptedDriver& ScriptedDriver::At(double time, const Pose& pose) {
  // Out-of-order points are kept sorted rather than refused: a script is code, not outside input.
  TimedPose p{time, pose};
  // A point at a time already present goes after the earlier one. Between other points this makes
  // a jump: the path blends toward the first, then carries on from the second.
  auto it = std::upper_bound(_poses.begin(), _poses.end(), time,
                             [](double t, const TimedPose& q) { return t < q.time; });
  _poses.insert(it, p);
  return *this;
}

// The view is aimed at lookAt only at the waypoint itself; between waypoints PoseAt blends the
// rotations, so it can drift off a shared point.
ScriptedDriver& ScriptedDriver::LookFrom(double time, const Vec3& position, const Vec3& lookAt) {
  return At(time, Pose{position, LookRotation(lookAt - position, kWorldUp)});
}

}  // namespace pw::sim
