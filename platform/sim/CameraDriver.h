#pragma once
// Camera drivers: where the simulated phone is at a moment of device time. The device moves the main camera
// object to the driver's pose at the start of every frame (device phase).
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ARTypes.h"
#include "platform/core/FileRead.h"
#include "platform/core/Result.h"

namespace pw::sim {

class CameraDriver {
 public:
  virtual ~CameraDriver() = default;
  virtual Pose PoseAt(double seconds) const = 0;
};

// One timed pose of a recorded or scripted path.
struct TimedPose {
  double time = 0.0;
  Pose pose;
};

// Poses at times, played back by time: before the first the first, after the last the last, and between two
// the position interpolated linearly and the rotation spherically.
class TimedPoseDriver : public CameraDriver {
 public:
  TimedPoseDriver() = default;
  explicit TimedPoseDriver(std::vector<TimedPose> poses) : _poses(std::move(poses)) {}
  Pose PoseAt(double seconds) const override;
  const std::vector<TimedPose>& Poses() const { return _poses; }

 protected:
  std::vector<TimedPose> _poses;  // by increasing time
};

// A recorded trajectory in the TUM format: one pose a line, "timestamp tx ty tz qx qy qz qw", '#' comments,
// timestamps in seconds and increasing. Playback time 0 is the first timestamp. Positions are world metres
// (y up), rotations unit quaternions (checked to 1e-3, then normalised).
class TrajectoryDriver : public TimedPoseDriver {
 public:
  static Result<std::unique_ptr<TrajectoryDriver>> Parse(const std::string& text, const std::string& source);
  static Result<std::unique_ptr<TrajectoryDriver>> Load(const std::string& path,
                                                        FileLimit limit = kTrajectoryFileLimit);
  double Duration() const { return _poses.empty() ? 0.0 : _poses.back().time; }
};

// A scripted path: poses or waypoints over time, added in increasing time. A waypoint looks from its position
// toward a point, with world up.
class ScriptedDriver : public TimedPoseDriver {
 public:
  ScriptedDriver& At(double time, const Pose& pose);
  ScriptedDriver& LookFrom(double time, const Vec3& position, const Vec3& lookAt);
};

}  // namespace pw::sim
