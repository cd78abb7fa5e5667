// One WebXR frame as the page's glue hands it over: a list of doubles (the bytes taken 8 at a time). A list
// that does not hold what it declares is refused with a text; an accepted one drives the camera, the planes
// and the anchors, and raycasts give finite hits, nearest first.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/webxr/WebXrDevice.h"

PW_FUZZ_TARGET(webxrframe) {
  std::vector<double> numbers(size / sizeof(double));
  if (!numbers.empty()) std::memcpy(numbers.data(), data, numbers.size() * sizeof(double));
  pw::World world;
  pw::SceneObject& cameraObject = world.CreateObject("camera");
  cameraObject.SetTag("MainCamera");
  cameraObject.AddComponent<pw::Camera>();
  pw::WebXrGlue glue;
  glue.createAnchor = [](int, int, std::int64_t, const pw::xr::XrTransform&) {};
  glue.deleteAnchor = [](std::int64_t) {};
  pw::WebXrDevice device(world, glue);
  device.SetTrackingEnabled(true);
  device.SetDetectionEnabled(true);
  device.Begin(numbers.size() % 2 == 0);
  auto read = device.ReadFrame(numbers.data(), numbers.size());
  if (!read) {
    pw::fuzz::Refused(read.error());
    PW_FUZZ_CHECK(read.error().rfind("WebXR frame: ", 0) == 0,
                  "the error does not say what: " + read.error());
    world.DestroyAll();
    return 0;
  }
  world.Step(0.02f);
  const pw::Vec3 at = cameraObject.Position();
  PW_FUZZ_CHECK(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z),
                "a camera position not finite");
  const pw::Vec2 screen = world.ScreenSize();
  std::vector<pw::ARRaycastHit> hits;
  for (const pw::Vec2& point : {screen * 0.5f, screen * 0.25f}) {
    device.Raycast(point, hits, pw::TrackableType::Planes);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      PW_FUZZ_CHECK(std::isfinite(hits[i].distance), "a hit distance not finite");
      PW_FUZZ_CHECK(i == 0 || hits[i - 1].distance <= hits[i].distance, "hits not nearest first");
    }
    if (!hits.empty() && hits[0].Plane()) device.Anchors().AttachAnchor(*hits[0].Plane(), hits[0].pose);
  }
  world.Step(0.02f);
  world.DestroyAll();
  return 0;
}
