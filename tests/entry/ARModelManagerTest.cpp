#include <gtest/gtest.h>

#include "entry/ARModelManager.h"
#include "entry/FieldGestures.h"
#include "entry/FieldManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSession.h"
#include "platform/scene/Camera.h"
#include "platform/shell/Input.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw {
namespace {

constexpr float kEps = 1e-5f;

class ARModelManagerTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    SceneObject& camObject = world->CreateObject("Camera");
    camObject.SetTag("MainCamera");
    camObject.AddComponent<Camera>();
    camera = &camObject;
    session = &world->CreateObject("Session");
    session->SetActive(false);
    SceneObject& ui = world->CreateObject("UI");
    ui.AddComponent<UIManager>().TrackingSession = Ref<SceneObject>(session);
    field = &world->CreateObject("Field");
    SceneObject& holder = world->CreateObject("FieldManager");
    fieldManager = &holder.AddComponent<FieldManager>();
    fieldManager->_field = Ref<SceneObject>(field);
    model = &holder.AddComponent<ARModelManager>();
    model->_fieldManager = Ref<FieldManager>(fieldManager);
    model->_uiManager = Ref<UIManager>(ui.GetComponent<UIManager>());
  }
  void TearDown() override { TearDownWorld(); }
  ARAnchor& MakeAnchor(Vec3 at, float yawDegrees = 0.0f) {
    SceneObject& o = world->CreateObject("Anchor");
    o.SetPositionAndRotation(at, AngleAxis(yawDegrees, kWorldUp));
    return o.AddComponent<ARAnchor>();
  }
  // A hidden tracking message for the controller to show.
  SceneObject& GiveMessage() {
    SceneObject& message = world->CreateObject("message");
    message.SetActive(false);
    model->_trackingLostMessage = Ref<SceneObject>(message);
    return message;
  }
  // The placement resets the controller asks for, each one a restart, as the authoring connects it.
  struct ResetCounter {
    int resets = 0;
    void OnPlacementLost() {
      ++resets;
      UIManager::RestartAR.Raise();
    }
  };
  static ArrowsData Path(std::initializer_list<ArrowData> points) {
    ArrowsData d;
    d.arrowDatas = points;
    return d;
  }

  SceneObject* camera = nullptr;
  SceneObject* session = nullptr;
  SceneObject* field = nullptr;
  FieldManager* fieldManager = nullptr;
  ARModelManager* model = nullptr;
};

TEST_F(ARModelManagerTest, GateOpensOnceAllFourKindsAreIn) {
  model->OnHotspotsLoaded();
  model->OnPlayersLoaded();
  model->OnDistanceLoaded();
  model->OnDistanceLoaded();  // twice counts once
  model->OnAssetsLoadingError();
  Step(20);
  EXPECT_FALSE(session->ActiveSelf());  // the arrows are missing: nothing happens, however long
  model->OnArrowsLoaded(Path({{2, 5, 3}}));
  Step();
  EXPECT_TRUE(session->ActiveSelf());
  EXPECT_FALSE(model->_hotspotLoaded || model->_playersLoaded || model->_arrowsLoaded ||
               model->_distanceLoaded);
  EXPECT_EQ(model->_firstArrowPosition, Vec3(2, 0, -3));
}

// An empty path must still set its flag, or the gate could never open; with no first point to
// take, the position stays at its starting zero.
TEST_F(ARModelManagerTest, EmptyPathStillCountsAndKeepsThePosition) {
  model->OnArrowsLoaded(Path({}));
  EXPECT_TRUE(model->_arrowsLoaded);
  EXPECT_EQ(model->_firstArrowPosition, Vec3(0));
}

TEST_F(ARModelManagerTest, PlacementRecentresOnTheFirstArrow) {
  // Anchor at the origin with identity rotation; f = (2, 0, -3); camera at (0.5, 1.4, 0.2).
  model->OnArrowsLoaded(Path({{2, 0, 3}}));
  camera->SetPosition({0.5f, 1.4f, 0.2f});
  field->SetActive(false);
  // Starts at a value the field never has, so a listener that is not called fails the check below.
  Vec3 seenByListener{99.0f};
  struct Listener {
    SceneObject* field;
    Vec3* seen;
    void OnAnchored() { *seen = field->Position(); }
  } listener{field, &seenByListener};
  // A position unlike the final one, so the listener can tell whether the field was moved before
  // or after the call.
  field->SetPosition({7, 0, 7});
  ARModelManager::onModelAnchored.Add<&Listener::OnAnchored>(&listener);
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&anchor);
  ARModelManager::onModelAnchored.Remove<&Listener::OnAnchored>(&listener);

  EXPECT_EQ(seenByListener, Vec3(7, 0, 7));  // listeners run before the field is attached and moved
  EXPECT_TRUE(model->IsModelAnchored());
  EXPECT_TRUE(field->ActiveSelf());
  EXPECT_EQ(field->Parent(), &anchor.Object());
  Vec3 local = field->LocalPosition();
  // The camera's place in the anchor's frame less the first arrow: 0.5 - 2 = -1.5 and 0.2 - (-3) =
  // 3.2. The camera's height of 1.4 is left out.
  EXPECT_FLOAT_EQ(local.x, -1.5f);
  EXPECT_FLOAT_EQ(local.y, 0.0f);
  EXPECT_FLOAT_EQ(local.z, 3.2f);
  Vec3 firstArrowWorld = field->TransformPoint({2, 0, -3});
  EXPECT_NEAR(firstArrowWorld.x, 0.5f, kEps);
  EXPECT_NEAR(firstArrowWorld.y, 0.0f, kEps);
  EXPECT_NEAR(firstArrowWorld.z, 0.2f, kEps);
  EXPECT_TRUE(log->Contains("MoveUnderCamera"));
  EXPECT_TRUE(log->Contains("camerasLocal x,z 0.5 0.2"));
}

// The field turns with its anchor, so the shift must be worked out in the anchor's frame. A shift
// along world axes would pass with the unturned anchor of the test before and fail at 37 degrees.
TEST_F(ARModelManagerTest, PlacementUnderATurnedAnchorPutsTheFirstArrowBelowTheCamera) {
  model->OnArrowsLoaded(Path({{1.2f, 0.05f, -4.0f}}));
  camera->SetPosition({-2.0f, 1.5f, 3.0f});
  ARAnchor& anchor = MakeAnchor({1.0f, 0.0f, -1.0f}, 37.0f);
  model->OnUserAnchored(&anchor);
  Vec3 w = field->TransformPoint(model->_firstArrowPosition);
  EXPECT_NEAR(w.x, -2.0f, kEps);
  EXPECT_NEAR(w.y, 0.0f, kEps);
  EXPECT_NEAR(w.z, 3.0f, kEps);
}

// Scaling the anchor leaves the field's own scale at 1, so the factor goes away with the anchor.
// The restart has to detach the field first, because an anchor takes its children with it when it
// is destroyed.
TEST_F(ARModelManagerTest, ScaleGoesToTheAnchorAndRestartRestoresTheField) {
  model->OnArrowsLoaded(Path({{2, 0, 3}}));
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&anchor);
  model->ChangeAnchorScale(Vec3(0.5f));
  EXPECT_EQ(anchor.Object().LocalScale(), Vec3(0.5f));
  EXPECT_EQ(field->LocalScale(), Vec3(1.0f));
  EXPECT_TRUE(log->Contains("ARModelManager: ChangeModeScale (0.5, 0.5, 0.5)"));
  EXPECT_TRUE(log->Contains("scale 0.5 y 0.5 z0.5"));

  UIManager::RestartAR.Raise();
  EXPECT_FALSE(model->IsModelAnchored());
  EXPECT_FALSE(field->ActiveSelf());
  EXPECT_EQ(field->Parent(), nullptr);
  EXPECT_EQ(field->LocalScale(), Vec3(1.0f));
  UIManager::RestartAR.Raise();  // a second restart in the same frame finds the anchor going and does nothing
  Step();
  EXPECT_FALSE(model->_currentAnchor);  // destroyed at the end of the frame
  UIManager::RestartAR.Raise();

  ARAnchor& again = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&again);
  EXPECT_TRUE(field->ActiveSelf());
  // LossyScale includes the parents, so this also shows that nothing of the earlier 0.5 is left on
  // the new anchor.
  EXPECT_EQ(field->LossyScale(), Vec3(1.0f));  // full size on the next placement
}

TEST_F(ARModelManagerTest, NoAnchorIsAClearErrorThatChangesNothing) {
  model->OnUserAnchored(nullptr);
  EXPECT_FALSE(model->IsModelAnchored());
  EXPECT_TRUE(log->ContainsPrefix("ARModelManager: OnUserAnchored was given no anchor"));
  model->ChangeAnchorScale(Vec3(0.5f));
  EXPECT_TRUE(log->ContainsPrefix("ARModelManager: ChangeModeScale without an anchor"));
  EXPECT_EQ(field->LocalScale(), Vec3(1.0f));
}

TEST_F(ARModelManagerTest, MoveUnderCameraWithoutACameraKeepsThePose) {
  world->Destroy(*camera);
  // The camera is gone only after the frame ends, so without this step it would still be found.
  Step();
  field->SetLocalPosition({1, 2, 3});
  fieldManager->MoveUnderCamera({2, 0, -3});
  EXPECT_EQ(field->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_TRUE(log->Contains("moveundercamera exception there is no main camera"));
}

TEST_F(ARModelManagerTest, AddChildKeepsTheWorldPose) {
  SceneObject& marker = world->CreateObject("marker");
  field->SetPosition({1, 0, 1});
  marker.SetPosition({3, 0, 3});
  fieldManager->AddChild(marker);
  EXPECT_EQ(marker.Parent(), field);
  // The marker keeps its world position, so its local one becomes the difference: 3 - 1 = 2 on x
  // and z.
  EXPECT_EQ(marker.LocalPosition(), Vec3(2, 0, 2));
}

// The placed anchor stops being tracked: the field hides and the message shows; the anchor is tracked again in
// time (the field returns where it stood), or not, and the placement is reset through OnPlacementLost (or by
// the controller itself when nothing is connected).
TEST_F(ARModelManagerTest, ALostAnchorHidesTheFieldUntilItReturnsOrThePlacementResets) {
  struct Case {
    const char* name;
    int framesLost;  // of 0.1 s; the reset comes after 4 s
    bool resetConnected;
    bool anchoredAfter;
  };
  const Case cases[] = {
      {"back within the time", 35, true, true},
      {"not back, reset connected", 45, true, false},
      {"not back, nothing connected", 45, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIManager::RestartAR.Raise();
    Step();
    SceneObject& message = GiveMessage();
    ResetCounter counter;
    if (c.resetConnected) model->OnPlacementLost.Add<&ResetCounter::OnPlacementLost>(&counter);

    camera->SetPosition({0.5f, 1.4f, 0.2f});
    ARAnchor& anchor = MakeAnchor({1, 0, 2}, 30.0f);
    model->OnUserAnchored(&anchor);
    Step();
    Vec3 placedAt = field->Position();
    ASSERT_TRUE(field->ActiveInHierarchy());

    anchor.trackingState = TrackingState::None;
    Step();
    EXPECT_TRUE(model->IsTrackingLost());
    EXPECT_TRUE(message.ActiveSelf());
    EXPECT_FALSE(field->ActiveInHierarchy());
    EXPECT_TRUE(
        log->ContainsPrefix("ARModelManager: tracking of the field's anchor is lost; the field is hidden"));
    Step(c.framesLost - 1);
    if (c.anchoredAfter) {
      anchor.trackingState = TrackingState::Tracking;
      Step();
      EXPECT_TRUE(
          log->ContainsPrefix("ARModelManager: tracking of the field's anchor is back; the field stands"));
      EXPECT_TRUE(field->ActiveInHierarchy());
      EXPECT_NEAR(glm::distance(field->Position(), placedAt), 0.0f, kEps);
    } else {
      EXPECT_TRUE(
          log->Contains("ARModelManager: tracking did not return within 4 s; the placement is reset"));
      EXPECT_FALSE(field->ActiveSelf());
      Step(20);  // a placement reset once stays reset
    }
    EXPECT_EQ(model->IsModelAnchored(), c.anchoredAfter);
    EXPECT_FALSE(model->IsTrackingLost());
    EXPECT_FALSE(message.ActiveSelf());
    EXPECT_EQ(counter.resets, c.resetConnected && !c.anchoredAfter ? 1 : 0);
    if (c.resetConnected) model->OnPlacementLost.Remove<&ResetCounter::OnPlacementLost>(&counter);
    log->Clear();
  }
}

// An anchor destroyed by another road than the restart (it takes the field with it) ends the placement too,
// instead of leaving it anchored for good with nothing to show.
TEST_F(ARModelManagerTest, AnAnchorThatWentAwayEndsThePlacementAfterTheWait) {
  SceneObject& message = GiveMessage();
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&anchor);
  field->SetParent(nullptr, true);  // kept out of the anchor's destruction: only the anchor goes
  world->Destroy(anchor.Object());
  Step();
  EXPECT_TRUE(model->IsTrackingLost());
  EXPECT_TRUE(message.ActiveSelf());
  Step(45);
  EXPECT_FALSE(model->IsModelAnchored());
  EXPECT_FALSE(message.ActiveSelf());
  UIManager::RestartAR.Raise();  // nothing left to clear
  EXPECT_FALSE(model->IsModelAnchored());
}

// The floor the field is placed on, as a tracking service tells it: one plane.
class OneFloor : public ARPlaneManager {
 public:
  explicit OneFloor(ARPlane& plane) : _plane(plane) {}
  bool IsDetectionEnabled() const override { return true; }
  void SetDetectionEnabled(bool) override {}
  std::vector<ARPlane*> Trackables() const override { return {&_plane}; }
  ARPlane* GetPlane(TrackableId id) const override { return id == _plane.trackableId ? &_plane : nullptr; }

 private:
  ARPlane& _plane;
};

// On a floor smaller than the field at 1:1 the placement puts it at 1:2, through what the 1:2 button does, and
// the first arrow still lies below the visitor; a floor that holds it, either way round, or one of no known
// size, leaves it at 1:1.
TEST_F(ARModelManagerTest, AFloorSmallerThanTheFieldGetsItAtHalfSize) {
  struct Case {
    const char* what;
    Vec2 fieldSize;
    Vec2 floor;  // 0: a plane of no outline
    bool half;
    const char* line;
  };
  const Case cases[] = {
      {"a floor that holds it", {6.8f, 10.5f}, {8.0f, 12.0f}, false, nullptr},
      {"the same floor the other way round", {6.8f, 10.5f}, {12.0f, 8.0f}, false, nullptr},
      {"a living room",
       {6.8f, 10.5f},
       {4.6f, 6.0f},
       true,
       "ARModelManager: the floor, 4.6 x 6 m, is smaller than the field at 1:1, 6.8 x 10.5 m: it is placed at 1:2"},
      {"a small room",
       {6.8f, 10.5f},
       {3.0f, 4.0f},
       true,
       "ARModelManager: the floor, 3 x 4 m, is smaller than the field at 1:1, 6.8 x 10.5 m: it is placed at 1:2, "
       "still larger than the floor"},
      {"a floor of no known size", {6.8f, 10.5f}, {0.0f, 0.0f}, false, nullptr},
      {"no field size given", {0.0f, 0.0f}, {3.0f, 4.0f}, false, nullptr},
  };
  model->OnArrowsLoaded(Path({{2, 0, 3}}));
  camera->SetPosition({0.5f, 1.4f, 0.2f});
  SceneObject& planeObject = world->CreateObject("floor");
  ARPlane& plane = planeObject.AddComponent<ARPlane>();
  plane.trackableId = TrackableId{7};
  OneFloor floors(plane);
  world->SetService<ARPlaneManager>(&floors);
  int halves = 0;
  auto half = Delegate<void()>::FromCallable([&] {
    ++halves;
    model->ChangeAnchorScale(Vec3(0.5f));  // as the 1:2 button's scaling does
  });
  model->OnFloorSmallerThanField.Add(half);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    halves = 0;
    log->Clear();
    model->_fieldSize = c.fieldSize;
    const Vec2 h = c.floor * 0.5f;
    plane.SetBoundary(c.floor.x > 0.0f ? std::vector<Vec2>{{h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}, {-h.x, -h.y}}
                                       : std::vector<Vec2>{});
    ARAnchor& anchor = MakeAnchor({1.0f, 0.0f, 2.0f}, 25.0f);
    anchor.attachedPlaneId = plane.trackableId;
    model->OnUserAnchored(&anchor);
    EXPECT_EQ(halves, c.half ? 1 : 0);
    EXPECT_EQ(anchor.Object().LocalScale(), Vec3(c.half ? 0.5f : 1.0f));
    if (c.line) {
      EXPECT_TRUE(log->Contains(c.line)) << log->Texts().back();
    }
    EXPECT_EQ(log->ContainsPrefix("ARModelManager: the floor,"), c.line != nullptr);
    EXPECT_EQ(log->Count("MoveUnderCamera"), c.half ? 2 : 1);
    const Vec3 first = field->TransformPoint(model->_firstArrowPosition);
    EXPECT_NEAR(first.x, 0.5f, 1e-4f);
    EXPECT_NEAR(first.z, 0.2f, 1e-4f);
    UIManager::RestartAR.Raise();
    Step();
  }
  model->OnFloorSmallerThanField.Remove(half);
  world->SetService<ARPlaneManager>(nullptr);
}

// Two fingers on the placed field: turning them turns the field about its anchor until the walk has started,
// pinching asks for a size once per gesture; nothing before the field is placed.
class FieldGesturesTest : public ARModelManagerTest {
 protected:
  void SetUp() override {
    ARModelManagerTest::SetUp();
    gestures = &fieldManager->Object().AddComponent<FieldGestures>();
    gestures->_modelManager = Ref<ARModelManager>(model);
    gestures->walkStarted = [this] { return walking; };
    gestures->OnPinchIn.Add(Delegate<void()>::FromCallable([this] { pinches.push_back("in"); }));
    gestures->OnPinchOut.Add(Delegate<void()>::FromCallable([this] { pinches.push_back("out"); }));
    model->OnArrowsLoaded(Path({{2, 0, 3}}));
    camera->SetPosition({0.5f, 1.4f, 0.2f});
  }
  // Two fingers down 100 pixels apart about (200, 200), then moved to `degrees` about the first and `spread`
  // times the distance, then lifted.
  void Gesture(float degrees, float spread) {
    Input& input = world->GetInput();
    const Vec2 first(200.0f, 200.0f);
    input.TouchDown(0, first);
    input.TouchDown(1, first + Vec2(100.0f, 0.0f));
    Step();
    for (int i = 1; i <= 4; ++i) {
      const float a = glm::radians(degrees * static_cast<float>(i) / 4.0f);
      const float d = 100.0f * (1.0f + (spread - 1.0f) * static_cast<float>(i) / 4.0f);
      input.TouchMove(1, first + d * Vec2(std::cos(a), std::sin(a)));
      Step();
    }
    input.TouchUp(0);
    input.TouchUp(1);
    Step(2);
  }

  FieldGestures* gestures = nullptr;
  bool walking = false;
  std::vector<std::string> pinches;
};

TEST_F(FieldGesturesTest, TwoFingersTurnThePlacedFieldAboutItsAnchor) {
  ARAnchor& anchor = MakeAnchor({1.0f, 0.0f, 2.0f}, 20.0f);
  model->OnUserAnchored(&anchor);
  const Vec3 localBefore = field->LocalPosition();
  const Vec3 anchorAt = anchor.Object().Position();
  Gesture(30.0f, 1.0f);  // counter-clockwise on the screen
  // About the anchor's up axis through its origin: the place under the anchor turned with the heading.
  const Quat turn = AngleAxis(-30.0f, kWorldUp);
  EXPECT_NEAR(glm::distance(field->LocalPosition(), turn * localBefore), 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(glm::dot(field->LocalRotation(), turn)), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(anchor.Object().Position(), anchorAt), 0.0f, kEps) << "the anchor stays";
  EXPECT_NEAR(glm::distance(field->Position(), field->Parent()->TransformPoint(turn * localBefore)), 0.0f,
              1e-3f);
  EXPECT_TRUE(log->Contains("FieldGestures: the field turned -30 degrees about its anchor"))
      << log->Texts().size();
  EXPECT_TRUE(pinches.empty());

  // The next placement sets the heading anew, from its own anchor.
  UIManager::RestartAR.Raise();
  Step();
  ARAnchor& again = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&again);
  EXPECT_NEAR(std::fabs(glm::dot(field->LocalRotation(), IdentityQuat())), 1.0f, 1e-6f);
}

TEST_F(FieldGesturesTest, NeitherBeforeThePlacementNorOnceTheWalkHasStartedDoesTheFieldTurn) {
  field->SetPosition({3.0f, 0.0f, 3.0f});
  Gesture(45.0f, 1.0f);
  EXPECT_EQ(field->Position(), Vec3(3.0f, 0.0f, 3.0f));
  EXPECT_EQ(field->LocalRotation(), IdentityQuat());
  Gesture(0.0f, 0.5f);
  EXPECT_TRUE(pinches.empty()) << "no size before the placement";

  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&anchor);
  const Vec3 placed = field->LocalPosition();
  walking = true;
  Gesture(45.0f, 1.0f);
  EXPECT_EQ(field->LocalPosition(), placed);
  EXPECT_EQ(field->LocalRotation(), IdentityQuat());
  EXPECT_FALSE(log->ContainsPrefix("FieldGestures:"));
}

TEST_F(FieldGesturesTest, APinchAsksForTheSmallerOrTheLargerSizeOncePerGesture) {
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&anchor);
  walking = true;        // the size is asked for during the walk too
  Gesture(0.0f, 0.3f);   // in, far past the ratio: still once
  Gesture(0.0f, 0.85f);  // not far enough
  Gesture(0.0f, 1.8f);   // out
  EXPECT_EQ(pinches, (std::vector<std::string>{"in", "out"}));
}

// A tracking session of the test's own, whose camera pose can be lost.
class FakeSession : public ARSessionService {
 public:
  void SetTrackingEnabled(bool enabled) override { tracking = enabled; }
  bool IsTracking() const override { return tracking; }
  ARSessionState State() const override {
    return tracking ? ARSessionState::Tracking : ARSessionState::Stopped;
  }
  TrackingState CameraTrackingState() const override {
    return tracking && !cameraLost ? TrackingState::Tracking : TrackingState::None;
  }
  bool tracking = true;
  bool cameraLost = false;
};

// The anchor of an ended tracking session will never come back: the placement resets in the first frame, with
// no message and no loss reported. The device losing its own pose shows the message, placed or not, and hides
// a placed field until it returns.
TEST_F(ARModelManagerTest, AnEndedSessionResetsAtOnceAndALostCameraPoseShowsTheMessage) {
  FakeSession tracking;
  world->SetService<ARSessionService>(&tracking);
  SceneObject& message = GiveMessage();
  ResetCounter counter;
  model->OnPlacementLost.Add<&ResetCounter::OnPlacementLost>(&counter);

  ARAnchor& old = MakeAnchor({0, 0, 0});
  model->OnUserAnchored(&old);
  Step();
  old.trackingState = TrackingState::None;  // as a new session leaves the old one's anchors
  old.sessionEnded = true;
  Step();
  EXPECT_EQ(counter.resets, 1);
  EXPECT_FALSE(model->IsModelAnchored());
  EXPECT_FALSE(model->IsTrackingLost());
  EXPECT_TRUE(log->Contains(
      "ARModelManager: the tracking session of the field's anchor has ended; the placement is reset"));
  EXPECT_FALSE(log->ContainsPrefix("ARModelManager: tracking of the field's anchor is lost"));
  EXPECT_FALSE(message.ActiveSelf());

  // Not placed: the message while the pose is lost.
  log->Clear();
  tracking.cameraLost = true;
  Step();
  EXPECT_TRUE(message.ActiveSelf());
  EXPECT_TRUE(log->Contains("ARModelManager: the device's own tracking is lost"));
  tracking.cameraLost = false;
  Step();
  EXPECT_FALSE(message.ActiveSelf());
  EXPECT_TRUE(log->Contains("ARModelManager: the device's own tracking is back"));

  // Placed: the field goes and comes back with the pose, where it stood.
  ARAnchor& anchor = MakeAnchor({1, 0, 2});
  model->OnUserAnchored(&anchor);
  Step();
  const Vec3 placedAt = field->Position();
  log->Clear();
  tracking.cameraLost = true;
  Step(5);
  EXPECT_TRUE(model->IsTrackingLost());
  EXPECT_TRUE(message.ActiveSelf());
  EXPECT_FALSE(field->ActiveInHierarchy());
  EXPECT_TRUE(log->Contains(
      "ARModelManager: the device's own tracking is lost; the field is hidden until it returns"));
  tracking.cameraLost = false;
  Step();
  EXPECT_FALSE(model->IsTrackingLost());
  EXPECT_FALSE(message.ActiveSelf());
  EXPECT_TRUE(field->ActiveInHierarchy());
  EXPECT_NEAR(glm::distance(field->Position(), placedAt), 0.0f, kEps);
  EXPECT_TRUE(
      log->Contains("ARModelManager: the device's own tracking is back; the field stands where it was"));
  EXPECT_EQ(counter.resets, 1);

  // A session that does not track at all has nothing to lose.
  tracking.tracking = false;
  Step();
  EXPECT_FALSE(message.ActiveSelf());
  EXPECT_FALSE(model->IsTrackingLost());
  model->OnPlacementLost.Remove<&ResetCounter::OnPlacementLost>(&counter);
  world->SetService<ARSessionService>(nullptr);
}

}  // namespace
}  // namespace pw
