// The WebXR device as the page's glue feeds it: frames of numbers in WebXR's frame become the camera, raycast
// hits of the right kind nearest first, anchors that are lost and come back, light estimates, and touches; a
// list that does not hold what it declares is refused and the last good frame kept.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/shell/Input.h"
#include "platform/webxr/WebXrDevice.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

constexpr float kEps = 1e-4f;
// Used for both the projection's aspect, 400 / 800 = 0.5, and the framebuffer size, so the two
// agree in each frame.
const glm::ivec2 kScreen{400, 800};

// A pose in WebXR's terms: position and orientation (x, y, z, w).
struct XrPose {
  Vec3 p{0.0f};
  Quat q = IdentityQuat();
};

XrPose Looking(Vec3 at, float pitchDegrees) {  // right-handed: a negative pitch about +x looks down
  // With -60 degrees the forward direction (0, 0, -1) becomes about (0, -0.87, -0.5).
  return {at, glm::angleAxis(glm::radians(pitchDegrees), Vec3(1, 0, 0))};
}

std::vector<double> Matrix(const XrPose& pose) {
  // The rotation applies first and the translation after it; the other order would swing the
  // position around the origin. glm stores columns one after another, so the position ends up in
  // elements 12 to 14.
  Mat4 m = glm::translate(Mat4(1.0f), pose.p) * glm::mat4_cast(pose.q);
  const float* f = glm::value_ptr(m);
  return std::vector<double>(f, f + 16);
}

// One frame as the glue lays it out.
struct FrameList {
  XrPose viewer;
  bool hasViewer = true;
  std::vector<XrPose> centre;
  bool planesGiven = false;
  struct Plane {
    int id;
    XrPose pose;
    std::vector<Vec2> outline;  // x, z of WebXR's plane space
  };
  std::vector<Plane> planes;
  struct Anchor {
    // As the anchor test below uses them, state 0 is an anchor still being made, 1 tracked, 2 no
    // longer tracked and 3 one that could not be made.
    int id, state;
    XrPose pose;
  };
  std::vector<Anchor> anchors;
  int lightFlags = 0;
  Vec3 lightDirection{0.0f}, lightIntensity{0.0f};
  std::vector<double> harmonics = std::vector<double>(27, 0.0);
  struct Select {
    bool start;
    int source;
    Vec3 origin, direction;
  };
  std::vector<Select> selects;
  struct Tap {
    int source;
    Vec3 origin, direction;
    std::vector<XrPose> hits;
  };
  std::vector<Tap> taps;
  std::optional<float> floor;  // the 'local-floor' space's height, where the browser gives it

  std::vector<double> Numbers() const {
    std::vector<double> out{1000.0, hasViewer ? 1.0 : 0.0};
    auto pose = [&](const XrPose& x) {
      out.insert(out.end(), {x.p.x, x.p.y, x.p.z, x.q.x, x.q.y, x.q.z, x.q.w});
    };
    auto vec = [&](const Vec3& v) { out.insert(out.end(), {v.x, v.y, v.z}); };
    auto matrix = [&](const XrPose& x) {
      auto m = Matrix(x);
      out.insert(out.end(), m.begin(), m.end());
    };
    pose(viewer);
    Mat4 projection =
        glm::perspective(glm::radians(60.0f), float(kScreen.x) / float(kScreen.y), 0.1f, 100.0f);
    const float* pf = glm::value_ptr(projection);
    out.insert(out.end(), pf, pf + 16);
    out.insert(out.end(), {7.0, double(kScreen.x), double(kScreen.y)});
    out.push_back(double(centre.size()));
    for (auto& c : centre) matrix(c);
    out.insert(out.end(), {planesGiven ? 1.0 : 0.0, double(planes.size())});
    for (auto& p : planes) {
      out.insert(out.end(), {double(p.id), 0.0});
      pose(p.pose);
      out.push_back(double(p.outline.size()));
      for (auto& q : p.outline) out.insert(out.end(), {q.x, q.y});
    }
    out.push_back(double(anchors.size()));
    for (auto& a : anchors) {
      out.insert(out.end(), {double(a.id), double(a.state)});
      pose(a.pose);
    }
    out.push_back(lightFlags);
    vec(lightDirection);
    vec(lightIntensity);
    out.insert(out.end(), harmonics.begin(), harmonics.end());
    out.push_back(double(selects.size()));
    for (auto& s : selects) {
      out.insert(out.end(), {s.start ? 1.0 : 0.0, double(s.source)});
      vec(s.origin);
      vec(s.direction);
    }
    out.push_back(double(taps.size()));
    for (auto& t : taps) {
      out.push_back(t.source);
      vec(t.origin);
      vec(t.direction);
      out.push_back(double(t.hits.size()));
      for (auto& h : t.hits) matrix(h);
    }
    out.insert(out.end(), {floor ? 1.0 : 0.0, floor ? double(*floor) : 0.0});
    return out;
  }
};

// A floor plane 1.5 m below WebXR's origin: a square of 2 m with its corners cut 0.4 m.
FrameList::Plane Floor() {
  // The pose gives a position alone and keeps the identity rotation. The cut corners lie beyond
  // |x| + |z| = 1.6: (0.9, 0.9) sums to 1.8 and is inside the bounds but outside the outline.
  return {11,
          {{0.0f, -1.5f, 0.0f}},
          {{1, -0.6f}, {1, 0.6f}, {0.6f, 1}, {-0.6f, 1}, {-1, 0.6f}, {-1, -0.6f}, {-0.6f, -1}, {0.6f, -1}}};
}

class WebXrDeviceTest : public testing::WorldFixture {
 protected:
  WebXrDeviceTest() {
    SceneObject& camera = world->CreateObject("camera");
    camera.SetTag("MainCamera");
    camera.AddComponent<Camera>();
    WebXrGlue glue;
    // The two callbacks stand in for the browser and just record what the device asks for. No
    // anchor comes of it until a test lists the id in a later frame.
    glue.createAnchor = [this](int list, int index, std::int64_t id, const xr::XrTransform&) {
      made.push_back({list, index, id});
    };
    glue.deleteAnchor = [this](std::int64_t id) { deleted.push_back(id); };
    device = std::make_unique<WebXrDevice>(*world, std::move(glue));
    device->SetTrackingEnabled(true);
    device->SetDetectionEnabled(true);
  }
  // The objects in the world go while the device still exists, and the device goes while the world
  // still exists, so neither is left referring to the other.
  ~WebXrDeviceTest() override {
    world->DestroyAll();
    device.reset();
  }

  // Reads one frame and then steps the world, after which the tests look at the result. The ASSERT
  // leaves this helper but not the calling test, which goes on with its failure already recorded.
  void Feed(const FrameList& frame) {
    auto numbers = frame.Numbers();
    auto read = device->ReadFrame(numbers.data(), numbers.size());
    ASSERT_TRUE(read) << read.error();
    world->Step(0.02f);
  }
  Camera& MainCamera() { return *world->MainCamera(); }

  struct Made {
    int list, index;
    std::int64_t id;
  };
  std::vector<Made> made;
  std::vector<std::int64_t> deleted;
  // Declared after the two lists its callbacks write to, so that it is also destroyed before them.
  std::unique_ptr<WebXrDevice> device;
};

TEST_F(WebXrDeviceTest, ViewerPoseAndProjectionDriveTheMainCamera) {
  device->Begin(true);
  FrameList frame;
  frame.viewer = {{1.0f, 1.6f, 2.0f}, glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0))};  // looks along -x
  Feed(frame);
  Camera& camera = MainCamera();
  EXPECT_NEAR(glm::distance(camera.Object().Position(), Vec3(1.0f, 1.6f, -2.0f)), 0.0f, kEps);
  EXPECT_NEAR(glm::distance(camera.Object().Forward(), Vec3(-1.0f, 0.0f, 0.0f)), 0.0f, kEps);
  EXPECT_NEAR(camera.fieldOfView, 60.0f, 1e-3f);
  EXPECT_EQ(world->ScreenSize(), Vec2(kScreen));
  EXPECT_EQ(device->Framebuffer(), 7u);
  EXPECT_EQ(device->CameraTrackingState(), TrackingState::Tracking);
  // A frame without a viewer pose: the device has lost its own pose; the camera stays where it was.
  frame.hasViewer = false;
  Feed(frame);
  EXPECT_EQ(device->CameraTrackingState(), TrackingState::None);
  EXPECT_NEAR(glm::distance(camera.Object().Position(), Vec3(1.0f, 1.6f, -2.0f)), 0.0f, kEps);
  frame.hasViewer = true;
  Feed(frame);
  EXPECT_EQ(device->CameraTrackingState(), TrackingState::Tracking);
}

// Where a hit of WebXR's room lands in ours, and what kind of hit it is.
TEST_F(WebXrDeviceTest, CentreHitsLandInOurFrameAsTheKindWebXrTells) {
  struct Case {
    const char* name;
    bool planeDetection;
    Vec3 hitXr;
    TrackableType mask;
    TrackableType kind;  // None: no hit
    bool onPlane;        // the hit names the floor plane (or a stand-in)
  } cases[] = {
      {"inside the outline",
       true,
       {0.2f, -1.5f, -0.3f},
       TrackableType::Planes,
       TrackableType::PlaneWithinPolygon,
       true},
      {"in a cut corner",
       true,
       {0.9f, -1.5f, -0.9f},
       TrackableType::Planes,
       TrackableType::PlaneWithinBounds,
       true},
      {"beyond the plane",
       true,
       {3.0f, -1.5f, -0.5f},
       TrackableType::Planes,
       TrackableType::PlaneWithinInfinity,
       true},
      {"off every plane",
       true,
       {0.0f, -0.7f, -0.5f},
       TrackableType::Planes,
       TrackableType::PlaneEstimated,
       false},
      {"estimated not asked",
       true,
       {0.0f, -0.7f, -0.5f},
       TrackableType::PlaneWithinPolygon,
       TrackableType::None,
       false},
      {"polygon only asked, in the corner",
       true,
       {0.9f, -1.5f, -0.9f},
       TrackableType::PlaneWithinPolygon,
       TrackableType::None,
       false},
      {"without plane detection",
       false,
       {0.2f, -1.5f, -0.3f},
       TrackableType::Planes,
       TrackableType::PlaneWithinInfinity,
       true},
      {"without plane detection, estimated only",
       false,
       {0.2f, -1.5f, -0.3f},
       TrackableType::PlaneEstimated,
       TrackableType::PlaneEstimated,
       false},
      {"no plane kind asked",
       true,
       {0.2f, -1.5f, -0.3f},
       TrackableType::FeaturePoint,
       TrackableType::None,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one device, so each begins a new session and doesn't see the planes of the
    // case before.
    device->Begin(c.planeDetection);
    FrameList frame;
    frame.viewer = Looking({0.0f, 0.0f, 0.0f}, -60.0f);
    frame.planesGiven = c.planeDetection;
    if (c.planeDetection) frame.planes = {Floor()};
    frame.centre = {{c.hitXr}};
    Feed(frame);
    std::vector<ARRaycastHit> hits;
    const bool hit = device->Raycast(Vec2(kScreen) * 0.5f, hits, c.mask);
    // Must stop the test on a mismatch, since the checks below read hits[0].
    ASSERT_EQ(hit, c.kind != TrackableType::None);
    if (!hit) continue;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].hitType, c.kind);
    // The z of the hit is mirrored: (0.2, -1.5, -0.3) is expected at (0.2, -1.5, 0.3). The viewer
    // stands at the origin, so the distance is simply the hit's length.
    const Vec3 expected(c.hitXr.x, c.hitXr.y, -c.hitXr.z);
    EXPECT_NEAR(glm::distance(hits[0].pose.position, expected), 0.0f, kEps);
    EXPECT_NEAR(glm::distance(hits[0].pose.Up(), Vec3(0, 1, 0)), 0.0f, kEps);
    EXPECT_NEAR(hits[0].distance, glm::length(c.hitXr), kEps);
    EXPECT_EQ(hits[0].Plane() != nullptr, c.onPlane);
    if (c.onPlane) {
      EXPECT_EQ(hits[0].Plane()->alignment, PlaneAlignment::HorizontalUp);
    }
  }
}

TEST_F(WebXrDeviceTest, HitsComeNearestFirstOnePerPlaneAndOnlyFromTheCentreOrATap) {
  device->Begin(true);
  FrameList frame;
  frame.viewer = Looking({0.0f, 0.0f, 0.0f}, -20.0f);
  frame.planesGiven = true;
  frame.planes = {Floor()};
  // The distances are about 2.12, 1.66 and 1.54, farthest first, so the device has to sort them.
  // The last two are both on the floor, and the one at 1.54 is kept.
  frame.centre = {{{0.0f, -0.7f, -2.0f}}, {{0.5f, -1.5f, -0.5f}}, {{0.2f, -1.5f, -0.3f}}};
  // A tap straight ahead of the viewer meets the screen at its centre too; one further right has its own
  // hits.
  frame.taps = {{4, {0, 0, 0}, glm::normalize(Vec3(0.15f, 0.0f, -1.0f)), {{{0.9f, -1.5f, 0.9f}}}}};
  Feed(frame);
  std::vector<ARRaycastHit> hits;
  ASSERT_TRUE(device->Raycast(Vec2(kScreen) * 0.5f, hits, TrackableType::Planes));
  ASSERT_EQ(hits.size(), 2u);  // the floor once (its nearer hit), and the estimated surface
  EXPECT_EQ(hits[0].hitType, TrackableType::PlaneWithinPolygon);
  EXPECT_NEAR(hits[0].pose.position.x, 0.2f, kEps);
  EXPECT_EQ(hits[1].hitType, TrackableType::PlaneEstimated);
  EXPECT_LT(hits[0].distance, hits[1].distance);

  // Where the tap's ray meets the screen, as the camera (which sees what WebXR's viewer sees) finds it.
  Vec3 tapScreen =
      MainCamera().WorldToScreenPoint(MainCamera().Object().Position() + Vec3(0.15f, 0.0f, 1.0f));
  // The hit expected here lies behind the viewer, where the tap's ray doesn't go. The device
  // therefore has to answer with the hits the frame listed for the tap, not with a cast of its
  // own.
  ASSERT_TRUE(device->Raycast(Vec2(tapScreen), hits, TrackableType::Planes));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(glm::distance(hits[0].pose.position, Vec3(0.9f, -1.5f, -0.9f)), 0.0f, kEps);
  EXPECT_FALSE(device->Raycast(Vec2(10.0f, 10.0f), hits, TrackableType::Planes));  // neither centre nor a tap
  EXPECT_FALSE(device->Raycast(Vec2(-5.0f, 400.0f), hits, TrackableType::Planes));  // off the screen

  // The last frame's hits are still there, but without tracking they must not be given out.
  device->SetTrackingEnabled(false);
  EXPECT_FALSE(device->Raycast(Vec2(kScreen) * 0.5f, hits, TrackableType::Planes));
}

TEST_F(WebXrDeviceTest, ASteadyFrameAllocatesNothing) {
  device->Begin(true);
  FrameList frame;
  frame.viewer = Looking({0.0f, 0.0f, 0.0f}, -60.0f);
  frame.planesGiven = true;
  frame.planes = {Floor()};
  frame.centre = {{{0.2f, -1.5f, -0.3f}}, {{0.0f, -0.7f, -2.0f}}};
  frame.lightFlags = 7;
  frame.lightDirection = {0.0f, 1.0f, 0.0f};
  frame.lightIntensity = {1.0f, 1.0f, 1.0f};
  // Built once and outside the measured loop, because the vectors that Numbers makes would be
  // counted as allocations.
  const std::vector<double> numbers = frame.Numbers();
  std::vector<ARRaycastHit> hits;
  // Does the work of Feed without calling it, as Feed builds a new list each time. The hits vector
  // is reused as well, so its storage is kept from one round to the next.
  auto one = [&] {
    ASSERT_TRUE(device->ReadFrame(numbers.data(), numbers.size()));
    world->Step(0.02f);
    device->Raycast(Vec2(kScreen) * 0.5f, hits, TrackableType::Planes);
  };
  for (int i = 0; i < 3; ++i) one();  // the lists grow to what the frames hold
  const std::size_t before = testing::AllocationCount();
  for (int i = 0; i < 20; ++i) one();
  EXPECT_EQ(testing::AllocationCount() - before, 0u);
  // Shows that the measured frames did real work: one hit on the floor and one estimated.
  EXPECT_EQ(hits.size(), 2u);
}

TEST_F(WebXrDeviceTest, PlanesFollowTheBrowsersListWhileDetectionIsOn) {
  device->Begin(true);
  int changes = 0;
  struct Counter {
    int* n;
    void On(const ARPlanesChangedEventArgs&) { ++*n; }
  } counter{&changes};
  // The delegate holds a plain pointer to the counter, so it has to be removed before the counter
  // goes out of scope at the end of the test.
  device->PlanesChanged.Add<&Counter::On>(&counter);
  FrameList frame;
  frame.planesGiven = true;
  // The floor, and a tilted plane whose pose read back from its object differs from WebXR's in the last bits.
  frame.planes = {
      Floor(),
      {12,
       {{0.5f, 0.3f, -3.0f}, glm::angleAxis(glm::radians(33.0f), glm::normalize(Vec3(1, 1, 0.2f)))},
       {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}}};
  Feed(frame);
  ASSERT_EQ(device->Trackables().size(), 2u);
  ARPlane& plane = *device->Trackables()[0];
  EXPECT_NEAR(glm::distance(plane.Centre(), Vec3(0, -1.5f, 0)), 0.0f, kEps);
  // The outline mirrored and still counter-clockwise: (1, -0.6) of WebXR's plane space is (1, 0.6) here.
  EXPECT_TRUE(plane.PolygonContains({0.0f, 0.0f}));
  // 0.95 + 0.95 = 1.9 is beyond the corner's cut at 1.6 but inside the square of 1 by 1 around the
  // centre, so the outline refuses the point and the bounds take it.
  EXPECT_FALSE(plane.PolygonContains({0.95f, 0.95f}));
  EXPECT_TRUE(plane.BoundsContains({0.95f, 0.95f}));
  Feed(frame);  // unchanged: no notification
  // One notification covers both new planes, and the second, equal frame adds none, in spite of
  // the tilted plane's rounding.
  EXPECT_EQ(changes, 1);
  device->SetDetectionEnabled(false);
  // planesGiven stays true, so the frame now says that the browser lists no planes. With detection
  // off that is ignored, and once it is on again the planes are dropped.
  frame.planes.clear();
  Feed(frame);  // detection off: kept as it was
  EXPECT_EQ(device->Trackables().size(), 2u);
  device->SetDetectionEnabled(true);
  Feed(frame);  // the browser no longer lists it
  EXPECT_TRUE(device->Trackables().empty());
  device->PlanesChanged.Remove<&Counter::On>(&counter);
}

// WebXR tells only that a plane is horizontal, and browsers point its normal either way: a horizontal plane
// faces the side the viewer sees it from.
TEST_F(WebXrDeviceTest, AHorizontalPlaneFacesTheViewersSide) {
  device->Begin(true);
  const Quat flipped = glm::angleAxis(glm::radians(180.0f), Vec3(1, 0, 0));
  const std::vector<Vec2> square{{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  FrameList frame;
  frame.viewer = {{0.0f, 0.0f, 0.0f}};
  frame.planesGiven = true;
  frame.planes = {{21, {{0, -1.5f, 0}, flipped}, square},  // a floor whose normal points down
                  {22, {{0, -1.5f, 3}}, square},           // and one whose normal points up
                  {23, {{0, 1.0f, 0}}, square},            // a ceiling whose normal points up
                  {24, {{0, 1.0f, 3}, flipped}, square}};  // and one whose normal points down
  Feed(frame);
  auto alignments = [&] {
    std::vector<PlaneAlignment> out;
    for (ARPlane* plane : device->Trackables()) out.push_back(plane->alignment);
    return out;
  };
  const std::vector<PlaneAlignment> seen{PlaneAlignment::HorizontalUp, PlaneAlignment::HorizontalUp,
                                         PlaneAlignment::HorizontalDown, PlaneAlignment::HorizontalDown};
  EXPECT_EQ(alignments(), seen);
  // First seen in a frame without a viewer pose (a session's first), a plane's normal says; the viewer, once
  // the frames give it again, decides.
  device->Begin(true);
  frame.hasViewer = false;
  Feed(frame);
  EXPECT_EQ(alignments()[0], PlaneAlignment::HorizontalDown);
  frame.hasViewer = true;
  Feed(frame);
  EXPECT_EQ(alignments(), seen);
}

TEST_F(WebXrDeviceTest, AnchorsComeFromTheirHitAndAreLostAndFoundAsTheFrameTells) {
  device->Begin(true);
  FrameList frame;
  frame.viewer = Looking({0.0f, 0.0f, 0.0f}, -60.0f);
  frame.planesGiven = true;
  frame.planes = {Floor()};
  // The floor hit is second in the list but nearer, about 1.54 against 2.12, so it comes first in
  // the raycast's result.
  frame.centre = {{{0.0f, -0.7f, -2.0f}}, {{0.2f, -1.5f, -0.3f}}};
  Feed(frame);
  std::vector<ARRaycastHit> hits;
  ASSERT_TRUE(device->Raycast(Vec2(kScreen) * 0.5f, hits, TrackableType::Planes));
  ASSERT_NE(hits[0].Plane(), nullptr);
  Ref<ARAnchor> anchor = device->Anchors().AttachAnchor(*hits[0].Plane(), hits[0].pose);
  ASSERT_TRUE(anchor);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].list, -1);
  // The index must be the one in the browser's list, not the one in the sorted hits, where this
  // hit is at 0.
  EXPECT_EQ(made[0].index, 1);  // the result that gave the pose
  EXPECT_EQ(anchor->attachedPlaneId, hits[0].Plane()->trackableId);
  const std::int64_t id = made[0].id;

  // Within this test the name Step means this row type; the world is stepped by Feed.
  struct Step {
    const char* name;
    bool listed;
    int state;
    TrackingState expected;
  } steps[] = {
      {"being made", true, 0, TrackingState::Tracking},
      {"tracked, moved by the browser", true, 1, TrackingState::Tracking},
      {"no longer tracked", true, 2, TrackingState::None},
      {"tracked again", true, 1, TrackingState::Tracking},
      {"not listed", false, 0, TrackingState::None},
      {"could not be made", true, 3, TrackingState::None},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    frame.anchors.clear();
    // The rows run in order on one anchor, so each state is reached from the one before. The pose
    // is the same in each row and differs from the hit the anchor was made at, which shows that
    // the browser moves it.
    if (s.listed) frame.anchors.push_back({int(id), s.state, {{0.25f, -1.5f, -0.35f}}});
    Feed(frame);
    EXPECT_EQ(anchor->trackingState, s.expected);
    if (s.state == 1) {
      EXPECT_NEAR(glm::distance(anchor->Object().Position(), Vec3(0.25f, -1.5f, 0.35f)), 0.0f, kEps);
    }
  }
  // Losing an anchor changes its state but doesn't remove it, so that it can be found again.
  EXPECT_EQ(device->Anchors().Trackables().size(), 1u);

  // A plane that is not tracked gives no anchor; a destroyed anchor is deleted in the browser.
  ARPlane& stray = world->CreateObject("stray").AddComponent<ARPlane>();
  EXPECT_FALSE(device->Anchors().AttachAnchor(stray, Pose{}));
  EXPECT_TRUE(log->Contains("AR: an anchor was asked for on a plane that is not tracked"));
  world->Destroy(anchor->Object());
  // Two frames are fed, both still listing the anchor, and the list compared below holds the id
  // once: the deletion is not sent again.
  Feed(frame);
  Feed(frame);
  EXPECT_EQ(deleted, std::vector<std::int64_t>{id});
  EXPECT_TRUE(device->Anchors().Trackables().empty());
}

TEST_F(WebXrDeviceTest, AnEndedSessionLosesItsAnchorsAndANewOneItsPlanes) {
  device->Begin(true);
  FrameList frame;
  frame.planesGiven = true;
  frame.planes = {Floor()};
  frame.centre = {{{0.2f, -1.5f, -0.3f}}};
  Feed(frame);
  std::vector<ARRaycastHit> hits;
  ASSERT_TRUE(device->Raycast(Vec2(kScreen) * 0.5f, hits, TrackableType::Planes));
  Ref<ARAnchor> anchor = device->Anchors().AttachAnchor(*hits[0].Plane(), hits[0].pose);
  frame.anchors = {{int(made[0].id), 1, {{0.2f, -1.5f, -0.3f}}}};
  Feed(frame);
  EXPECT_EQ(anchor->trackingState, TrackingState::Tracking);
  EXPECT_FALSE(anchor->sessionEnded);
  device->End();
  EXPECT_FALSE(device->IsTracking());
  EXPECT_EQ(anchor->trackingState, TrackingState::None);
  EXPECT_TRUE(anchor->sessionEnded);  // no later session will track it
  device->Begin(true);
  world->Step(0.02f);
  EXPECT_TRUE(device->Trackables().empty());
  Feed(frame);  // the new session's anchor 1 is not the old one
  EXPECT_EQ(anchor->trackingState, TrackingState::None);
}

// The browser's 'local-floor' space, where it offers one, is the floor's height for floor targeting; a frame
// without it, or no session, tells nothing.
TEST_F(WebXrDeviceTest, TheLocalFloorSpaceGivesTheFloorsHeight) {
  EXPECT_FALSE(device->ReferenceFloorHeight());
  device->Begin(true);
  FrameList frame;
  frame.floor = -1.45f;
  Feed(frame);
  ASSERT_TRUE(device->ReferenceFloorHeight());
  EXPECT_FLOAT_EQ(*device->ReferenceFloorHeight(), -1.45f);
  frame.floor.reset();
  Feed(frame);
  EXPECT_FALSE(device->ReferenceFloorHeight());
  frame.floor = -1.45f;
  Feed(frame);
  device->End();
  EXPECT_FALSE(device->ReferenceFloorHeight());
}

TEST_F(WebXrDeviceTest, LightEstimatesCarryWhatWebXrGivesAndNothingElse) {
  device->Begin(true);
  std::vector<ARLightEstimation> seen;
  struct Sink {
    std::vector<ARLightEstimation>* seen;
    void On(const ARCameraFrameEventArgs& a) { seen->push_back(a.lightEstimation); }
  } sink{&seen};
  device->FrameReceived.Add<&Sink::On>(&sink);
  FrameList frame;
  Feed(frame);
  frame.lightFlags = 7;
  // The length of 2 shows that the direction is normalised. Light travels away from its source, so
  // (0, 0, 2) turns to (0, 0, -2), and mirroring z makes it +z again.
  frame.lightDirection = {0.0f, 0.0f, 2.0f};  // toward the light: behind WebXR's forward
  // The largest channel becomes the brightness, 2, and the colour is the intensity divided by it,
  // so green is 1 / 2 = 0.5.
  frame.lightIntensity = {2.0f, 1.0f, 1.0f};
  // Each coefficient and channel gets its own value, so a swap of the two indices would show: k =
  // 4, c = 2 holds 4.2.
  for (std::size_t k = 0; k < 9; ++k)
    for (std::size_t c = 0; c < 3; ++c)
      frame.harmonics[k * 3 + c] = static_cast<double>(k) + 0.1 * static_cast<double>(c);
  Feed(frame);
  device->FrameReceived.Remove<&Sink::On>(&sink);
  // The references below point into this vector. They stay valid because the sink has been removed
  // and nothing is added any more.
  ASSERT_EQ(seen.size(), 2u);
  const ARLightEstimation& none = seen[0];
  EXPECT_FALSE(none.mainLightDirection || none.mainLightColor || none.averageMainLightBrightness ||
               none.mainLightIntensityLumens || none.ambientSphericalHarmonics || none.averageBrightness ||
               none.averageColorTemperature || none.colorCorrection || none.averageIntensityInLumens);
  const ARLightEstimation& all = seen[1];
  ASSERT_TRUE(all.mainLightDirection);
  EXPECT_NEAR(glm::distance(*all.mainLightDirection, Vec3(0, 0, 1)), 0.0f, kEps);  // travels along our +z
  ASSERT_TRUE(all.mainLightColor);
  EXPECT_FLOAT_EQ(all.mainLightColor->g, 0.5f);
  EXPECT_FLOAT_EQ(*all.averageMainLightBrightness, 2.0f);
  EXPECT_FLOAT_EQ(ARLightEstimation::BrightnessFromLumens(*all.mainLightIntensityLumens), 2.0f);
  ASSERT_TRUE(all.ambientSphericalHarmonics);
  for (int k = 0; k < 9; ++k) {
    // Mirroring z flips the harmonics that are odd in z, which in the usual order are 2 (z), 5
    // (yz) and 7 (xz). Green of coefficient 5 goes in as 5.1 and is expected as -5.1.
    const float sign = (k == 2 || k == 5 || k == 7) ? -1.0f : 1.0f;
    EXPECT_NEAR((*all.ambientSphericalHarmonics)(1, k), sign * (static_cast<float>(k) + 0.1f), 1e-5f) << k;
  }
  EXPECT_FALSE(all.averageColorTemperature || all.colorCorrection || all.averageBrightness);
}

TEST_F(WebXrDeviceTest, SelectsBecomeTouchesWhereTheirRaysMeetTheScreen) {
  device->Begin(true);
  FrameList frame;
  frame.viewer = Looking({0.5f, 1.0f, 0.0f}, -30.0f);
  // Straight along the viewer's forward, from its eyes: the screen's centre.
  const Vec3 forward = frame.viewer.q * Vec3(0, 0, -1);
  frame.selects = {{true, 3, frame.viewer.p, forward}};
  Feed(frame);
  ASSERT_EQ(world->GetInput().TouchCount(), 1);
  Touch touch = world->GetInput().GetTouch(0);
  EXPECT_EQ(touch.phase, TouchPhase::Began);
  EXPECT_NEAR(glm::distance(touch.position, Vec2(kScreen) * 0.5f), 0.0f, 0.01f);
  frame.selects = {{true, 3, frame.viewer.p, forward}};  // already down: nothing new
  Feed(frame);
  EXPECT_EQ(world->GetInput().TouchCount(), 1);
  // Held, it moves with its ray; another source's ray moves nothing.
  frame.selects.clear();
  const Vec3 right = frame.viewer.q * glm::normalize(Vec3(0.2f, 0, -1));
  frame.taps = {{3, frame.viewer.p, right, {}}, {8, frame.viewer.p, -right, {}}};
  Feed(frame);
  ASSERT_EQ(world->GetInput().TouchCount(), 1);
  touch = world->GetInput().GetTouch(0);
  EXPECT_EQ(touch.phase, TouchPhase::Moved);
  EXPECT_GT(touch.position.x, Vec2(kScreen).x * 0.5f + 10.0f);
  EXPECT_NEAR(touch.position.y, Vec2(kScreen).y * 0.5f, 0.01f);
  frame.taps.clear();
  frame.selects = {{false, 3, frame.viewer.p, forward}};
  Feed(frame);
  ASSERT_EQ(world->GetInput().TouchCount(), 1);
  EXPECT_EQ(world->GetInput().GetTouch(0).phase, TouchPhase::Ended);
  frame.selects = {{true, 5, frame.viewer.p, -forward}};  // behind the viewer: no touch
  Feed(frame);
  Feed(FrameList{});
  EXPECT_EQ(world->GetInput().TouchCount(), 0);
}

TEST_F(WebXrDeviceTest, AListThatDoesNotHoldWhatItDeclaresIsRefused) {
  device->Begin(true);
  FrameList good;
  good.viewer = {{1.0f, 2.0f, 3.0f}};
  Feed(good);
  const std::vector<double> numbers = good.Numbers();
  struct Case {
    const char* name;
    std::vector<double> list;
    const char* says;
  } cases[] = {
      {"empty", {}, "the list ends before the frame's time"},
      {"cut in the projection", std::vector<double>(numbers.begin(), numbers.begin() + 12), "the projection"},
      {"a count that runs past the end",
       [&] {
         auto l = numbers;
         l[28] = 3;  // centre hits
         return l;
       }(),
       "a centre hit"},
      {"a negative count",
       [&] {
         auto l = numbers;
         l[28] = -1;
         return l;
       }(),
       "a bad count of centre hits"},
      {"a huge count",
       [&] {
         auto l = numbers;
         l[28] = 1e12;
         return l;
       }(),
       "a bad count of centre hits"},
      {"not a number",
       [&] {
         auto l = numbers;
         l[3] = std::nan("");
         return l;
       }(),
       "not a finite number: the viewer pose"},
      {"a zero framebuffer size",
       [&] {
         auto l = numbers;
         l[26] = 0;
         return l;
       }(),
       "a bad framebuffer size"},
      {"a framebuffer id that is no whole number",
       [&] {
         auto l = numbers;
         l[25] = 2.5;
         return l;
       }(),
       "a bad framebuffer id"},
      {"light flags out of range",
       [&] {
         auto l = numbers;
         l[32] = 1e300;  // after no centre hits, no planes, no anchors
         return l;
       }(),
       "a bad set of light flags"},
      {"a position far beyond any room",
       [&] {
         auto l = numbers;
         l[2] = 1e30;
         return l;
       }(),
       "a number out of range: the viewer pose"},
      {"a rotation of no length",
       [&] {
         auto l = numbers;
         l[5] = l[6] = l[7] = l[8] = 0.0;
         return l;
       }(),
       "a rotation of no length: the viewer pose"},
      {"a floor flag that is neither 0 nor 1",
       [&] {
         auto l = numbers;
         l[l.size() - 2] = 2;
         return l;
       }(),
       "a bad floor flag"},
      {"numbers left over",
       [&] {
         auto l = numbers;
         l.push_back(1);
         return l;
       }(),
       "numbers left after the frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = device->ReadFrame(c.list.data(), c.list.size());
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
    EXPECT_EQ(read.error().rfind("WebXR frame: ", 0), 0u);
  }
  world->Step(0.02f);  // the last good frame still stands
  EXPECT_NEAR(glm::distance(MainCamera().Object().Position(), Vec3(1.0f, 2.0f, -3.0f)), 0.0f, kEps);
}

// Every position of a frame (poses, hits, outline points, the origins of rays) lies within the room's bound,
// 10000 m each way; a frame with one past it is refused naming what held it. Directions are not positions.
TEST_F(WebXrDeviceTest, EveryPositionOfAFrameLiesWithinTheRoom) {
  device->Begin(true);
  const Vec3 far{0.0f, 0.0f, -2e4f};
  struct Case {
    const char* name;
    std::function<void(FrameList&)> change;
    const char* says;  // nullptr: read
  } cases[] = {
      {"at the bound",
       [](FrameList& f) {
         f.viewer.p = {9999.0f, -10000.0f, 1.0f};
       },
       nullptr},
      {"a long direction",
       [](FrameList& f) {
         f.taps.push_back({3, {0.0f, 1.0f, 0.0f}, {0.0f, -5e5f, 0.0f}, {}});
       },
       nullptr},
      {"the viewer", [&](FrameList& f) { f.viewer.p = far; }, "the viewer pose"},
      {"a centre hit", [&](FrameList& f) { f.centre.push_back({far}); }, "a centre hit"},
      {"a plane",
       [&](FrameList& f) {
         f.planes.push_back(Floor());
         f.planes[0].pose.p = far;
       },
       "a plane's pose"},
      {"an outline point",
       [](FrameList& f) {
         f.planes.push_back(Floor());
         f.planes[0].outline[3].x = 2e4f;
       },
       "an outline point"},
      {"an anchor",
       [&](FrameList& f) {
         f.anchors.push_back({5, 0, {far}});
       },
       "an anchor's pose"},
      {"a select's origin",
       [&](FrameList& f) {
         f.selects.push_back({true, 1, far, {0.0f, 0.0f, -1.0f}});
       },
       "a select's ray"},
      {"a tap's origin",
       [&](FrameList& f) {
         f.taps.push_back({3, far, {0.0f, -1.0f, 0.0f}, {}});
       },
       "a tap's ray"},
      {"a tap's hit",
       [&](FrameList& f) {
         f.taps.push_back({3, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {{far}}});
       },
       "a tap's hit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameList frame;
    c.change(frame);
    const std::vector<double> numbers = frame.Numbers();
    auto read = device->ReadFrame(numbers.data(), numbers.size());
    if (c.says == nullptr) {
      EXPECT_TRUE(read) << read.error();
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(std::string("a position outside the room (beyond 10000 m): ") + c.says),
              std::string::npos)
        << read.error();
  }
}

}  // namespace
}  // namespace pw
