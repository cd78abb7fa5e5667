// A recorded camera path (timestamp tx ty tz qx qy qz qw a line). Accepted poses are finite, times increase,
// rotations are unit quaternions.
#include <cmath>

#include "fuzz/FuzzTarget.h"
#include "platform/core/Math.h"
#include "platform/sim/CameraDriver.h"

PW_FUZZ_TARGET(trajectory) {
  auto driver = pw::sim::TrajectoryDriver::Parse(pw::fuzz::Text(data, size), "t.tum");
  if (!driver) {
    pw::fuzz::Refused(driver.error());
    PW_FUZZ_CHECK(driver.error().rfind("t.tum:", 0) == 0,
                  "the error does not start FILE:LINE: " + driver.error());
    return 0;
  }
  const double duration = (*driver)->Duration();
  PW_FUZZ_CHECK(std::isfinite(duration) && duration >= 0.0, "a duration that is not finite");
  for (double t : {0.0, duration * 0.5, duration}) {
    const pw::Pose pose = (*driver)->PoseAt(t);
    for (float v : {pose.position.x, pose.position.y, pose.position.z})
      PW_FUZZ_CHECK(pw::WithinRoom(v), "a position outside the room");
    PW_FUZZ_CHECK(std::fabs(glm::length(pose.rotation) - 1.0f) < 1e-3f,
                  "a rotation of other than unit length");
  }
  return 0;
}
