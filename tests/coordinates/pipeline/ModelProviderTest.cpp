/*
 * Builds a coordinate scene from generated JSON, anchors it through ModelProvider, and inspects
 * the field that results. Anchoring sends hotspots, path, players and distances in turn to the
 * managers that place them, then attaches the field to the anchor and shifts it so that the first
 * path entry lies under the camera. The tests follow that order, stop it part way with broken
 * templates or documents, and undo it with a restart. Scene, world, camera and log come from the
 * fixture, and the events are shared statics, so a listener added by a test must be removed again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/coordinates/pipeline/PipelineFixture.h"

namespace pw {
namespace {

using testing::DocumentJson;
using testing::EntrySpec;
using testing::ItemsOn;
using testing::PathOf;

// Tolerance for positions that went through anchor rotation or parent changes, where float
// rounding leaves small differences.
constexpr float kEps = 1e-4f;

// Images: three players, a distance label with an entry after it, and two entries nobody places.
std::vector<EntrySpec> MixedImages() {
  // The entry named Hidden resembles a player but carries the hotspot flag, and tail.png has
  // neither a name nor a distance; these are the two left out. The circle has no playerName and
  // shows up as "no name".
  return {
      {.x = 1, .z = 2, .rotatey = 90, .imageURL = "p2.png", .playerName = "Ann"},
      {.x = 0.5, .z = 1, .imageURL = "marking-5.png", .distance = 5},
      {.x = 2, .z = 2, .imageURL = "player-circle.png"},
      {.x = 3, .z = 2, .imageURL = "p3.png", .playerName = "Hidden", .hotspot = true},
      {.x = -1, .z = 3, .imageURL = "p3.png", .playerName = "Bo"},
      {.x = -2, .z = 3, .imageURL = "tail.png"},
  };
}

// Only the first entry sets the hotspot flag, yet the tests expect two Hotspot items, so the list
// an entry stands in decides and not the flag.
std::vector<EntrySpec> TwoHotspots() {
  return {
      {.x = 1,
       .z = 1,
       .rotatey = 90,
       .imageURL = "goal.png",
       .audio_url = "goal-voice.ogg",
       .hotspot = true,
       .title = "Goal"},
      {.x = -1, .z = 2, .imageURL = "none.png", .audio_url = "", .title = "Flagless"},
  };
}

class ModelProviderTest : public testing::PipelineFixture {};

// The receivers of one build, in the order they are called (listed after the placers, so each sees its
// placer's work done).
struct OrderRecorder {
  std::vector<std::string> calls;
  // Must be set before an event is raised, because the receivers dereference it, and guide too,
  // without a check.
  ModelProvider* provider = nullptr;
  GuideArrow* guide = nullptr;
  // Counts the items at the moment of the call, so the recorded text shows that placing was
  // finished by then and not only that the event arrived.
  void Hotspots(const std::vector<CoordinateData>&) {
    calls.push_back(std::to_string(ItemsOn<Hotspot>(provider->_footballGround.Get()).size()) + " hotspots");
  }
  // The path placer sends the path on from inside its own receiver, once its arrows are laid.
  void Path(const std::vector<CoordinateData>&) {
    calls.push_back("path after " + std::to_string(ItemsOn<Arrow>(provider->_footballGround.Get()).size()) +
                    " arrows");
  }
  void Players(const std::vector<CoordinateData>&) {
    // The guide arrow counts as ready once it hangs on the field, points at entry 0 and its first
    // child is shown. If one of these fails, the plain "players" is recorded and the comparison of
    // calls fails.
    bool guideReady = guide->Object().Parent() == provider->_footballGround.Get() && guide->index == 0 &&
                      guide->Object().Child(0)->ActiveSelf();
    calls.push_back(guideReady ? "players (guide ready)" : "players");
  }
  void Distances(const std::vector<CoordinateData>&) { calls.push_back("distances"); }
};

TEST_F(ModelProviderTest, BuildSendsHotspotsPathPlayersDistancesInThatOrder) {
  Build(DocumentJson(PathOf(8), MixedImages(), TwoHotspots()));
  // Added after Build and before anchoring: anchoring raises the events during the call, so the
  // list is complete when OnUserAnchored returns.
  OrderRecorder rec{{}, scene.modelProvider, scene.guideArrow};
  FieldEventManager::AddHotspots.Add<&OrderRecorder::Hotspots>(&rec);
  NearArrowEventManager::OnArrowsPopulated.Add<&OrderRecorder::Path>(&rec);
  FieldEventManager::AddPlayers.Add<&OrderRecorder::Players>(&rec);
  DistanceAnnotationEventManager::AddDistanceAnnotationsEvent.Add<&OrderRecorder::Distances>(&rec);

  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));

  // The events hold the address of a local object, so it is removed before any assertion can leave
  // the test early; a later raise would otherwise reach a dead recorder.
  FieldEventManager::AddHotspots.Remove<&OrderRecorder::Hotspots>(&rec);
  NearArrowEventManager::OnArrowsPopulated.Remove<&OrderRecorder::Path>(&rec);
  FieldEventManager::AddPlayers.Remove<&OrderRecorder::Players>(&rec);
  DistanceAnnotationEventManager::AddDistanceAnnotationsEvent.Remove<&OrderRecorder::Distances>(&rec);

  EXPECT_EQ(rec.calls, (std::vector<std::string>{"2 hotspots", "path after 2 arrows", "players (guide ready)",
                                                 "distances"}));
  SceneObject* field = Field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(ItemsOn<Hotspot>(field).size(), 2u);  // the hotspot flag is not consulted
  EXPECT_EQ(ItemsOn<Arrow>(field).size(), 2u);    // entries 0 and 6
  EXPECT_EQ(ItemsOn<Distance>(field).size(), 1u);
  std::vector<std::string> names;
  for (PlayerFrame* frame : ItemsOn<PlayerFrame>(field)) names.push_back(frame->_playerName->text);
  // The unnamed circle stands before Bo in the document but comes last among the frames, so this
  // list fixes the placing order as well as the names.
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo", "no name"}));
  EXPECT_EQ(scene.guideArrow->Object().Parent(), field);
  EXPECT_EQ(scene.guideArrow->nextPosDummy->Parent(), field);
  EXPECT_TRUE(log->Contains("ModelProvider: SendAddPlayerEvents"));
  // Both managers report 6, the length of the whole image list: each receives all entries and
  // picks out its own.
  EXPECT_TRUE(log->Contains("NewPlayerManager: AddPlayers Count6"));
  EXPECT_TRUE(log->Contains("DistanceAnnotationManager:  numberOfDistanceCoordinates 6"));
  EXPECT_FALSE(HasError(""));
}

TEST_F(ModelProviderTest, AnchoringPutsTheFirstPathPointUnderTheCamera) {
  std::vector<EntrySpec> path = {{.x = 1.2, .z = 4}, {.x = 2, .z = 5}, {.x = 3, .z = 5}};
  Build(DocumentJson(path, {}, TwoHotspots()));
  // Camera and anchor stand at different places and the anchor is turned by 37 degrees, so a shift
  // that ignored the anchor's position or rotation would miss the target.
  camera->SetPosition({-2.0f, 1.5f, 3.0f});
  ARAnchor& anchor = MakeAnchor({1.0f, 0.0f, -1.0f}, 37.0f);
  scene.modelProvider->OnUserAnchored(&anchor);

  SceneObject* field = Field();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(scene.modelProvider->IsModelAnchored());
  EXPECT_TRUE(scene.modelProvider->IsFieldBuilt());
  EXPECT_EQ(field->Parent(), &anchor.Object());
  EXPECT_EQ(scene.modelProvider->_currentAnchor.Get(), &anchor);
  // Document z is negated in field space: the first entry, x 1.2 and z 4, lies at (1.2, 0, -4).
  // Recentering must bring it to the camera's x and z, -2 and 3, while its height stays 0 and does
  // not become the camera's 1.5.
  Vec3 first = field->TransformPoint({1.2f, 0.0f, -4.0f});
  EXPECT_NEAR(first.x, -2.0f, kEps);
  EXPECT_NEAR(first.y, 0.0f, kEps);
  EXPECT_NEAR(first.z, 3.0f, kEps);
  // Items keep their field-space places while the field moves.
  EXPECT_EQ(ItemsOn<Hotspot>(field).front()->Object().LocalPosition(), Vec3(1, 0, -1));
  EXPECT_TRUE(log->Contains("MoveUnderCamera"));
  EXPECT_TRUE(log->ContainsPrefix("camerasLocal x,z "));

  // The scale goes on the anchor's object, and the field follows as its child.
  scene.modelProvider->ChangeModelScale(Vec3(0.5f));
  EXPECT_EQ(anchor.Object().LocalScale(), Vec3(0.5f));
  EXPECT_TRUE(log->Contains("ModelProvider: ChangeModeScale"));
  EXPECT_TRUE(log->Contains("scale 0.5 y 0.5 z0.5"));
  EXPECT_FALSE(HasError(""));
}

TEST_F(ModelProviderTest, RecenteringFailureIsLoggedAndTheFieldKeepsTheAnchorPose) {
  // Nobody listens for the path, so an empty one lets the build finish; only recentering needs an entry.
  Build(DocumentJson({}, MixedImages(), {}));
  // An inactive guide arrow does not register for the path, so the empty list is not refused
  // during the send.
  scene.guideArrow->Object().SetActive(false);
  ARAnchor& anchor = MakeAnchor({1.0f, 0.0f, 2.0f}, 90.0f);
  scene.modelProvider->OnUserAnchored(&anchor);
  SceneObject* field = Field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Parent(), &anchor.Object());
  // With recentering failed, the field sits exactly on the anchor, without an offset of its own.
  EXPECT_LT(glm::length(field->LocalPosition()), kEps);
  EXPECT_EQ(ItemsOn<Distance>(field).size(), 1u);  // every send ran
  EXPECT_TRUE(log->Contains("moveundercamera exception the path (arrow_coordinates) is empty"));
  EXPECT_FALSE(HasError(""));  // an info line, not an error
}

// A failure inside the build ends it where it happens: earlier items stay, the field is neither fixed to the
// anchor nor recentered, and the anchored flag stays set.
TEST_F(ModelProviderTest, AFailureEndsTheBuildPartWayAndKeepsWhatWasPlaced) {
  struct Case {
    const char* name;
    // Changes a fresh copy of the default templates before the scene is built, so one case's
    // damage does not reach the next.
    std::function<void(CoordinateTemplates&)> breakTemplates;
    int pathLength;
    // Items expected on the field at the point where the build stopped, including the one whose
    // set-up failed.
    std::size_t hotspots, arrows, players, distances;
    bool guideOnField;
    const char* error;
  };
  // The root has its Hotspot component and a drawable marker but no picture surface. The first
  // entry's object is already on the field when this is noticed and the second entry is not
  // reached, hence one hotspot, no arrows, and a guide arrow still off the field.
  auto hotspotWithoutSurface = [](CoordinateTemplates& t) {
    t.hotspot = {[](Authoring& a) -> SceneObject& {
      SceneObject& root = a.Create("Hotspot");
      root.AddComponent<Hotspot>();
      a.Create("Marker", &root).AddComponent<Drawable>();
      return root;
    }};
  };
  // Has the board and a drawable quad but no name label, so the failure comes after the first
  // frame was created: one player is counted, and the distances that follow are not sent.
  auto frameWithoutLabel = [](CoordinateTemplates& t) {
    t.playerFrame = {[](Authoring& a) -> SceneObject& {
      SceneObject& root = a.Create("PlayerFrame");
      root.AddComponent<PlayerFrame>();
      SceneObject& frame = a.Create("Frame", &root);
      a.Create("Board", &frame);
      a.Create("Quad", &frame).AddComponent<Drawable>();
      return root;
    }};
  };
  // Each row's counts show how far the build came. With no distance template, for example, 2
  // hotspots, 2 arrows and 3 players are there and only the labels are missing. With a one-entry
  // path the guide arrow is already on the field, but it fails for want of entry 1 before an arrow
  // is laid.
  const Case cases[] = {
      {"no player frame template", [](CoordinateTemplates& t) { t.playerFrame = {}; }, 8, 2, 2, 0, 0, true,
       "NewPlayerManager: _playerFramePrefab is not set"},
      {"a path of one entry", [](CoordinateTemplates&) {}, 1, 2, 0, 0, 0, true,
       "GuideArrow: the path has no entry 1"},
      {"hotspot template without its picture surface", hotspotWithoutSurface, 8, 1, 0, 0, 0, false,
       "Hotspot: \"Hotspot\" has no picture surface"},
      {"frame template without a name label", frameWithoutLabel, 8, 2, 2, 1, 0, true,
       "PlayerFrame: \"PlayerFrame\" has no name label"},
      {"no distance label template", [](CoordinateTemplates& t) { t.distance = {}; }, 8, 2, 2, 3, 0, true,
       "DistanceAnnotationManager: _distancePrefab is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinateTemplates templates = DefaultCoordinateTemplates();
    c.breakTemplates(templates);
    Build(DocumentJson(PathOf(c.pathLength), MixedImages(), TwoHotspots()), templates);
    // Camera and anchor are kept away from the origin, so a field still at zero proves that it was
    // neither attached nor recentered.
    camera->SetPosition({3.0f, 1.5f, 3.0f});
    ARAnchor& anchor = MakeAnchor({5.0f, 0.0f, 5.0f});
    log->Clear();
    scene.modelProvider->OnUserAnchored(&anchor);

    SceneObject* field = Field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ItemsOn<Hotspot>(field).size(), c.hotspots);
    EXPECT_EQ(ItemsOn<Arrow>(field).size(), c.arrows);
    EXPECT_EQ(ItemsOn<PlayerFrame>(field).size(), c.players);
    EXPECT_EQ(ItemsOn<Distance>(field).size(), c.distances);
    EXPECT_EQ(scene.guideArrow->Object().Parent() == field, c.guideOnField);
    EXPECT_TRUE(HasError(c.error)) << c.error;
    EXPECT_EQ(field->Parent(), nullptr);  // not fixed to the anchor
    EXPECT_EQ(field->Position(), Vec3(0.0f));
    EXPECT_FALSE(log->Contains("MoveUnderCamera"));
    // The two flags part here: anchored is set although the build failed, and only IsFieldBuilt
    // tells that it did not finish.
    EXPECT_TRUE(scene.modelProvider->IsModelAnchored());
    EXPECT_FALSE(scene.modelProvider->IsFieldBuilt());  // what the program's end-of-walk check looks at

    // The next test case starts from an empty world.
    TearDownWorld();
    // The recorder listens to the new world's log and the camera belongs to that world, so both
    // are made after it. The resource store and the tagged main camera are set up again because
    // they went with the old world.
    world = std::make_unique<World>();
    log = std::make_unique<LogRecorder>(world->GetLog());
    world->SetService<ResourceStore>(&store);
    camera = &world->CreateObject("Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Camera>();
  }
}

TEST_F(ModelProviderTest, AMalformedDocumentIsLoggedAtStartAndAnchoringPlacesNothing) {
  struct Case {
    const char* text;
    const char* fragment;  // of the mapper's message
  };
  // The first two rows share a text, so that one checks the position in the message and the other
  // the path to the faulty value.
  const Case cases[] = {
      {"{\"arrow_coordinates\": [{\"x\": \"far\"}]}", "bad.json: line 1, column"},
      {"{\"arrow_coordinates\": [{\"x\": \"far\"}]}", "arrow_coordinates[0].x"},
      {"[1, 2]", "bad.json: line 1"},
      {"{\"hotspotasset\": [", "bad.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared before Build and not after it, because the mapper's message is logged while the
    // scene starts.
    log->Clear();
    Build(c.text, DefaultCoordinateTemplates(), "bad.json");
    EXPECT_TRUE(HasErrorContaining(c.fragment));
    EXPECT_FALSE(scene.modelProvider->root().has_value());
    ARAnchor& anchor = MakeAnchor({0, 0, 0});
    scene.modelProvider->OnUserAnchored(&anchor);
    SceneObject* field = Field();
    ASSERT_NE(field, nullptr);  // the field object is made before the first send fails
    EXPECT_EQ(ItemsOn<Hotspot>(field).size() + ItemsOn<Arrow>(field).size(), 0u);
    EXPECT_EQ(field->ChildCount(), 1);  // only the pitch model of the template
    EXPECT_NE(scene.guideArrow->Object().Parent(), field);
    EXPECT_EQ(field->Parent(), nullptr);
    EXPECT_TRUE(HasError("ModelProvider: no coordinate document was read"));
  }
}

// A file read already (the program checks it at start-up) is taken as it was read: the text is not parsed a
// second time, here a text that would not parse at all.
TEST_F(ModelProviderTest, AFileReadAlreadyIsTakenWithoutReadingTheTextAgain) {
  auto read = ReadCoordinateFile(DocumentJson(PathOf(3), MixedImages(), TwoHotspots()), "checked.json");
  ASSERT_TRUE(read.ok()) << read.error();
  // The scene is built directly and not through Build, because the parsed file has to be handed
  // over before Step runs the start-up that would otherwise parse the text.
  scene = BuildCoordinateScene(*world, "not json", "checked.json");
  scene.modelProvider->_readCoordinates = std::make_shared<const Root>(std::move(read.value()));
  Step();
  // A parse failure would name the file, so the absence of that name shows the text was left
  // alone.
  EXPECT_FALSE(HasErrorContaining("checked.json"));
  ASSERT_TRUE(scene.modelProvider->root().has_value());
  EXPECT_EQ(scene.modelProvider->root()->arrow_coordinates.size(), 3u);
  EXPECT_EQ(scene.modelProvider->root()->hotspotasset.size(), 2u);
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  scene.modelProvider->OnUserAnchored(&anchor);
  EXPECT_FALSE(ItemsOn<Arrow>(Field()).empty());
}

TEST_F(ModelProviderTest, RestartDestroysTheFieldAndKeepsTheGuideArrowForTheNextAnchoring) {
  Build(DocumentJson(PathOf(8), MixedImages(), TwoHotspots()));
  ARAnchor& anchor = MakeAnchor({0, 0, 0}, 30.0f);
  scene.modelProvider->OnUserAnchored(&anchor);
  GuideArrow& guide = *scene.guideArrow;
  // Entering and staying moves the guide arrow on from entry 0 to entry 4, which gives the reset
  // after the next anchoring something to undo.
  guide.OnTriggerEnteredBy(*camera);
  guide.OnTriggerStayedBy(*camera);
  ASSERT_EQ(guide.index, 4);
  // These references turn false once their object is destroyed, which a raw pointer could not
  // show; they must be taken before the restart.
  Ref<SceneObject> field(Field());
  Ref<SceneObject> aim = guide.nextPosDummy;
  Ref<ARAnchor> anchorRef(anchor);
  Vec3 guideWorld = guide.Object().Position();

  EXPECT_TRUE(scene.modelProvider->IsFieldBuilt());
  // The restart clears both flags and detaches the guide arrow at once, but the field is only
  // marked for destruction and stays usable until the next Step.
  UIManager::RestartAR.Raise();
  EXPECT_FALSE(scene.modelProvider->IsModelAnchored());
  EXPECT_FALSE(scene.modelProvider->IsFieldBuilt());
  // The guide arrow was a child of the field, so it has to be released before the field goes; its
  // aim object stays behind and is destroyed with it.
  EXPECT_EQ(guide.Object().Parent(), nullptr);
  EXPECT_FALSE(guide.Object().Child(0)->ActiveSelf());
  EXPECT_TRUE(field->IsDestroyPending());
  Step();
  EXPECT_FALSE(field);
  EXPECT_FALSE(aim);
  EXPECT_FALSE(anchorRef);
  ASSERT_TRUE(guide.IsAlive());
  EXPECT_LT(glm::length(guide.Object().Position() - guideWorld), kEps);  // stands, hidden, where it was
  guide.OnTriggerStayedBy(*camera);                                      // waiting: pushes do nothing
  EXPECT_EQ(guide.index, 4);
  EXPECT_LT(glm::length(guide.Object().Position() - guideWorld), kEps);

  // The new anchor stands elsewhere, and the surviving guide arrow must join the new field, show
  // itself, start at entry 0 and get a new aim object at entry 1.
  ARAnchor& again = MakeAnchor({2, 0, 1});
  scene.modelProvider->OnUserAnchored(&again);
  SceneObject* newField = Field();
  ASSERT_NE(newField, nullptr);
  EXPECT_EQ(newField->Parent(), &again.Object());
  EXPECT_EQ(guide.Object().Parent(), newField);
  EXPECT_TRUE(guide.Object().Child(0)->ActiveSelf());
  EXPECT_EQ(guide.index, 0);
  EXPECT_LT(glm::length(guide.Object().LocalPosition() - guide.PathPoint(0)), kEps);
  EXPECT_EQ(guide.nextPosDummy->Parent(), newField);
  EXPECT_LT(glm::length(guide.nextPosDummy->LocalPosition() - guide.PathPoint(1)), kEps);
  EXPECT_EQ(ItemsOn<Hotspot>(newField).size(), 2u);  // a fresh set of items
  EXPECT_FALSE(HasError(""));
}

TEST_F(ModelProviderTest, RestartBeforeAGuideArrowRegisteredStillRemovesFieldAndAnchor) {
  Build(DocumentJson(PathOf(3), {}, {}));
  // Leaves the restart without a registered guide arrow to release, so removal of field and anchor
  // must not depend on one.
  scene.guideArrow->Object().SetActive(false);  // never registers
  ARAnchor& anchor = MakeAnchor({0, 0, 0});
  scene.modelProvider->OnUserAnchored(&anchor);
  Ref<SceneObject> field(Field());
  Ref<ARAnchor> anchorRef(anchor);
  ASSERT_TRUE(field);
  UIManager::RestartAR.Raise();
  UIManager::RestartAR.Raise();  // a second restart in the same frame changes nothing
  Step();
  EXPECT_FALSE(field);
  EXPECT_FALSE(anchorRef);
  EXPECT_FALSE(scene.modelProvider->IsModelAnchored());
  EXPECT_TRUE(scene.guideArrow->IsAlive());
  // The restart has dropped the anchor that would carry the scale, so the call ends in a logged
  // error.
  scene.modelProvider->ChangeModelScale(Vec3(2.0f));
  EXPECT_TRUE(HasError("ModelProvider: ChangeModeScale without an anchor"));
}

}  // namespace
}  // namespace pw
