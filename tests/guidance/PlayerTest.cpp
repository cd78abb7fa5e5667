/*
 * Checks how the user's volume turns the tag of whatever it meets into events, and how those
 * events drive the guide arrow and the instruction overlay. Some tests hand a tagged object
 * straight to Player's enter and exit methods; two run a PhysicsSystem instead, so that
 * overlapping colliders raise the notifications. A Journal subscribed to the events writes down
 * what was raised, and the checks compare its entries in order. Hotspot events travel through a
 * static channel rather than one on the player, so a test that wants them in its journal also
 * holds a HotspotListener.
 */
#include "guidance/Player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenes/GuidanceWiring.h"
#include "channels/HotspotEventManager.h"
#include "entry/FieldManager.h"
#include "guidance/Templates.h"
#include "markers/FinalCardRenderer.h"
#include "markers/HotspotRenderer.h"
#include "markers/HotspotTriggerRenderer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "tests/guidance/GuidanceFixture.h"

namespace pw {
namespace {

// Everything the user's volume can cause, in the order it happened.
struct Journal {
  std::vector<std::string> entries;
  // Whole payloads, for checks on content and clip that the one-line text in entries leaves out.
  std::vector<HotspotEventData> hotspots;

  void OnHotspot(const HotspotEventData& d) {
    hotspots.push_back(d);
    entries.push_back(std::string("hotspot ") + (d.GetIsHotspotNear() ? "near " : "far ") + d.GetTitle());
  }
  void OnGuide() { entries.push_back("guide"); }
  void OnStarting() { entries.push_back("starting"); }
  void OnFinal(bool inside) { entries.push_back(inside ? "final in" : "final out"); }
};

// Listens to the static hotspot channel for as long as it lives.
struct HotspotListener {
  Journal& journal;
  // The channel keeps the journal's address, so the journal must outlive this listener. As a local
  // of the test body it unsubscribes before the fixture's teardown, which expects the static
  // channels to be empty.
  explicit HotspotListener(Journal& j) : journal(j) {
    HotspotEventManager::OnHotspotReached.Add<&Journal::OnHotspot>(&journal);
  }
  ~HotspotListener() { HotspotEventManager::OnHotspotReached.Remove<&Journal::OnHotspot>(&journal); }
  // A copy would not subscribe again, yet its destructor would remove the journal's subscription,
  // so copying is ruled out.
  HotspotListener(const HotspotListener&) = delete;
  HotspotListener& operator=(const HotspotListener&) = delete;
};

class PlayerTest : public testing::GuidanceFixture {
 protected:
  void SetUp() override {
    player = &world->Instantiate(UserPresenceTemplate());
    player->OnGuideArrowEvent.Add<&Journal::OnGuide>(&journal);
    player->OnReachedStartingEvent.Add<&Journal::OnStarting>(&journal);
    finalChannel = &world->CreateObject("FinalCardEventManager").AddComponent<FinalCardEventManager>();
    finalChannel->OnUserInsideFinalCard.Add<&Journal::OnFinal>(&journal);

    // The fixture holds the owning pointer to the record, and resetting it is how a test makes a
    // marker's record disappear.
    record = std::make_shared<HotspotData>();
    record->title = "Kick-off";
    record->subtitle = "Where it all began";
    record->audioClip = AudioClip::Silence("kickoff", 100);
  }

  // Makes a new object on each call, with the tag given exactly as written and no collider, so it
  // can only meet the player through a direct call.
  SceneObject& Volume(const std::string& tag) {
    SceneObject& o = world->CreateObject("Volume " + tag);
    o.SetTag(tag);
    // The lower-case spelling gets the marker too. A "hotspot" volume is then complete except for
    // its tag, and its silence shows that the tag decides, not the component.
    if (tag == "Hotspot" || tag == "hotspot")
      o.AddComponent<HotspotTriggerRenderer>()._hotspotData = std::shared_ptr<const HotspotData>(record);
    return o;
  }

  Journal journal;
  Player* player = nullptr;
  FinalCardEventManager* finalChannel = nullptr;
  std::shared_ptr<HotspotData> record;
};

TEST_F(PlayerTest, ReactsByTagExactly) {
  HotspotListener listener(journal);
  struct Case {
    const char* tag;
    std::vector<std::string> onEnter;
    std::vector<std::string> onExit;
  };
  // The reactions are not symmetrical: a hotspot raises "starting" on the way in and on the way
  // out, while "guide" and "startingTrigger" react to entry alone. The last five rows change only
  // the case of a known tag or use the default one, and must stay silent in both directions.
  const std::vector<Case> cases = {
      {"Hotspot", {"hotspot near Kick-off", "starting"}, {"hotspot far Kick-off", "starting"}},
      {"final", {"final in"}, {"final out"}},
      {"guide", {"guide"}, {}},
      {"startingTrigger", {"starting"}, {}},
      {"hotspot", {}, {}},
      {"Final", {}, {}},
      {"Guide", {}, {}},
      {"startingtrigger", {}, {}},
      {"Untagged", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    SceneObject& other = Volume(c.tag);
    // Journal and log are emptied for each row, otherwise entries left by the row before would
    // fail the exact comparison and an old log line could satisfy the new check.
    journal.entries.clear();
    log->Clear();
    player->OnVolumeEntered(other);
    EXPECT_EQ(journal.entries, c.onEnter);
    EXPECT_TRUE(log->Contains(std::string("Player: OnTriggerEnter ") + c.tag));
    journal.entries.clear();
    player->OnVolumeExited(other);
    EXPECT_EQ(journal.entries, c.onExit);
    EXPECT_TRUE(log->Contains(std::string("Player: OnTriggerExit ") + c.tag));
  }
}

TEST_F(PlayerTest, HotspotEventsCarryTheRecordAndRaiseTheStartingNotificationAfterTheListeners) {
  HotspotListener listener(journal);
  SceneObject& hotspot = Volume("Hotspot");
  player->OnVolumeEntered(hotspot);
  player->OnVolumeExited(hotspot);
  ASSERT_EQ(journal.hotspots.size(), 2u);
  for (const HotspotEventData& d : journal.hotspots) {
    EXPECT_EQ(d.GetTitle(), "Kick-off");
    EXPECT_EQ(d.GetContent(), "Where it all began");
    EXPECT_EQ(d.GetAudioClip(), record->audioClip);
  }
  EXPECT_TRUE(journal.hotspots[0].GetIsHotspotNear());
  EXPECT_FALSE(journal.hotspots[1].GetIsHotspotNear());
  // Each hotspot entry stands before its "starting", so whoever listens for hotspots has been
  // served by the time the starting notification goes out.
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"hotspot near Kick-off", "starting",
                                                       "hotspot far Kick-off", "starting"}));

  // A marker whose record has gone sends empty texts and no clip.
  record.reset();
  journal.hotspots.clear();
  // The marker is still there and still tagged; only its data is gone. The event is sent all the
  // same, so a listener has to cope with empty texts and a null clip.
  player->OnVolumeEntered(hotspot);
  ASSERT_EQ(journal.hotspots.size(), 1u);
  EXPECT_EQ(journal.hotspots[0].GetTitle(), "");
  EXPECT_EQ(journal.hotspots[0].GetAudioClip(), nullptr);
}

TEST_F(PlayerTest, AHotspotEventWithoutListenersStillRaisesTheStartingNotification) {
  // With no HotspotListener in this test the hotspot event leaves no entry, and "starting" is all
  // the journal can show.
  player->OnVolumeEntered(Volume("Hotspot"));
  EXPECT_EQ(journal.entries, std::vector<std::string>{"starting"});
}

TEST_F(PlayerTest, MisauthoringIsReportedAndEndsTheEvent) {
  SceneObject& bare = world->CreateObject("bare");
  bare.SetTag("Hotspot");  // a "Hotspot" volume without its trigger marker
  player->OnVolumeEntered(bare);
  EXPECT_TRUE(log->ContainsPrefix("Player: the \"Hotspot\" volume \"bare\" has no HotspotTriggerRenderer"));

  // From here the volume is complete and the player's own reference is what is absent, so the
  // second message has a different cause from the first.
  player->_hotspotEventManager.Reset();
  player->OnVolumeEntered(Volume("Hotspot"));
  EXPECT_TRUE(log->ContainsPrefix("Player: _hotspotEventManager is not set"));
  // Covers both failures above: neither went on to raise "starting". The missing final card
  // channel below is checked through the log only.
  EXPECT_TRUE(journal.entries.empty());

  world->Destroy(finalChannel->Object());
  Step();
  player->OnVolumeEntered(Volume("final"));
  EXPECT_TRUE(log->ContainsPrefix("Player: no FinalCardEventManager is registered"));
}

// The platform's trigger notifications reach the reactions: the user's volume walks into the guide arrow's
// volume and out again.
TEST_F(PlayerTest, TriggerVolumesMeetingReachTheReactions) {
  // A local, so it goes when the test body ends, before the fixture takes the world down. The
  // walker and the arrow are destroyed and a frame is stepped at the end while it still exists.
  PhysicsSystem physics(*world);
  AddVolume sphere = [](SceneObject& o) {
    SphereCollider& c = o.AddComponent<SphereCollider>();
    c.isTrigger = true;
    // Two such spheres overlap when their centres are less than 0.6 apart: a walker 5 units off is
    // clear of the arrow, one 0.2 off is well inside.
    c.radius = 0.3f;
  };
  // A second player, because the fixture's own was instantiated without a volume. It gets its own
  // journal, so nothing the other one raises can mix in.
  Player& walker = world->Instantiate(UserPresenceTemplate([&](SceneObject& o) {
    sphere(o);
    o.AddComponent<KinematicBody>();
  }));
  Journal walkerJournal;
  walker.OnGuideArrowEvent.Add<&Journal::OnGuide>(&walkerJournal);
  walker.Object().SetPosition({5.0f, 0.0f, 0.0f});
  SceneObject& arrow = world->Instantiate(GuideArrowTemplate(nullptr, sphere));
  Step(2);
  EXPECT_TRUE(walkerJournal.entries.empty());
  walker.Object().SetPosition({0.2f, 0.0f, 0.0f});
  Step(2);
  EXPECT_EQ(walkerJournal.entries, std::vector<std::string>{"guide"});
  EXPECT_TRUE(log->Contains("Player: OnTriggerEnter guide"));
  walker.Object().SetPosition({5.0f, 0.0f, 0.0f});
  Step(2);
  EXPECT_TRUE(log->Contains("Player: OnTriggerExit guide"));
  // Still one entry: leaving is logged but raises no second guide event.
  EXPECT_EQ(walkerJournal.entries, std::vector<std::string>{"guide"});
  EXPECT_TRUE(arrow.CompareTag("guide"));
  world->Destroy(walker.Object());
  world->Destroy(arrow);
  Step();
}

// A guide arrow that stays inside the user's volume raises the stay notification on every physics step
// (the entry notification only once), and nothing once the volumes are apart. Connected to the guide arrow,
// a stage that ends with the arrow still inside the user's volume is followed by the next one at once.
TEST_F(PlayerTest, TheGuideArrowStayingInsideTheUsersVolumeAsksForTheNextStage) {
  PhysicsSystem physics(*world);
  AddVolume box = [](SceneObject& o) {
    BoxCollider& c = o.AddComponent<BoxCollider>();
    c.isTrigger = true;
    // The box reaches 1.5 from its centre to each side, and the whole path below spans only 1.1
    // (eleven gaps of 0.1).
    c.size = Vec3(3.0f);  // wider than a stage of the path below: the arrow never leaves it
  };
  Player& walker = world->Instantiate(UserPresenceTemplate([&](SceneObject& o) {
    box(o);
    o.AddComponent<KinematicBody>();
  }));
  // Both events are recorded by the same method with the same text, so only separate journals can
  // tell entries from stays.
  Journal entered, stayed;
  walker.OnGuideArrowEvent.Add<&Journal::OnGuide>(&entered);
  walker.OnGuideArrowStayed.Add<&Journal::OnGuide>(&stayed);
  SceneObject& field = world->CreateObject("Field");
  FieldManager& fieldManager = world->CreateObject("FieldManager").AddComponent<FieldManager>();
  fieldManager._field = Ref<SceneObject>(field);
  GuideArrowManager& guide = world->Instantiate(GuideArrowManagerTemplate(
      Ref<FieldManager>(fieldManager), GuideArrowTemplate(nullptr, [](SceneObject& o) {
        SphereCollider& c = o.AddComponent<SphereCollider>();
        c.isTrigger = true;
        c.radius = 0.1f;
        o.AddComponent<KinematicBody>();
      })));
  InstructionManager& instructions = world->Instantiate(InstructionOverlayTemplate());
  ConnectGuidance(walker, guide, instructions);
  // The manager creates its arrow when it starts, so this frame gives the path an arrow to place.
  Step();
  ArrowsData path;
  // Stages cover five points each, so twelve points make three: 0 to 4, 5 to 9, then 10 and 11. A
  // frame of 0.1 s moves the arrow up to 0.2, more than the 0.1 between points, so each glide
  // lands in one step. That is about 4 + 5 + 2 = 11 frames of walking, which leaves the rest of
  // the 20 for starting the next stages.
  for (int i = 0; i < 12; ++i) path.arrowDatas.push_back({0.0f, 0.0f, 0.1f * static_cast<float>(i)});
  guide.OnArrowsLoaded(path);
  Step(20);  // 2 s: the arrow glides 0.4 a stage at 2 units a second, and the user never steps out
  EXPECT_EQ(entered.entries.size(), 1u);
  EXPECT_GT(stayed.entries.size(), 10u);
  // Reaching 12 takes three stages, and the single entry can start one at most; the others were
  // asked for by the stay notification.
  EXPECT_EQ(guide.index, 12);  // every stage followed the one before: the end of the path
  walker.Object().SetPosition({10.0f, 0.0f, 0.0f});
  Step(2);
  // Counted two frames after the walker has moved away, so a stay raised while the volumes were
  // separating does not disturb the comparison.
  const std::size_t apart = stayed.entries.size();
  Step(2);
  EXPECT_EQ(stayed.entries.size(), apart);
  DisconnectGuidance(walker, guide, instructions);
  world->Destroy(walker.Object());
  Step();
}

TEST(HotspotEventDataTest, TheTitleIsTheIdentity) {
  auto clip = AudioClip::Silence("a", 10);
  HotspotEventData a(true, "Corner", "one", clip);
  struct Case {
    HotspotEventData other;
    bool equal;
  };
  // The first row differs in nearness, content and clip and is still equal. The others keep
  // nearness, content and clip and change only the title, by case, by a trailing space or to
  // nothing, so the comparison is exact.
  const Case cases[] = {
      {HotspotEventData(false, "Corner", "two", nullptr), true},
      {HotspotEventData(true, "corner", "one", clip), false},
      {HotspotEventData(true, "Corner ", "one", clip), false},
      {HotspotEventData(true, "", "one", clip), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.GetTitle());
    EXPECT_EQ(a.IsEqualData(c.other), c.equal);
  }
}

// The connections a build makes: the guide arrow walks when the user meets it, and a hotspot met while the
// instruction overlay shows hides it and completes the instructions.
TEST_F(PlayerTest, ConnectedGuidanceWalksTheArrowAndCompletesTheInstructions) {
  SceneObject& field = world->CreateObject("Field");
  FieldManager& fieldManager = world->CreateObject("FieldManager").AddComponent<FieldManager>();
  fieldManager._field = Ref<SceneObject>(field);
  GuideArrowManager& guide =
      world->Instantiate(GuideArrowManagerTemplate(Ref<FieldManager>(fieldManager), GuideArrowTemplate()));
  InstructionManager& instructions = world->Instantiate(InstructionOverlayTemplate());
  ConnectGuidance(*player, guide, instructions);
  struct Completion {
    int count = 0;
    void On() { ++count; }
  } completion;
  // The channel is static and holds the address of a local, so the matching Remove has to run
  // before this test returns.
  InstructionManager::OnInstructionUICompleted.Add<&Completion::On>(&completion);
  Step();
  ArrowsData path;
  // Three points are enough for a walk: the move to point 0 arrives at once, and the glide of one
  // unit to point 1 leaves the state at Ongoing. With fewer than two points it would stay at None.
  path.arrowDatas = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
  guide.OnArrowsLoaded(path);

  player->OnVolumeEntered(*guide._guideArrow);
  EXPECT_EQ(guide.arrowMovementState, GuideArrowManager::ArrowMovementState::Ongoing);

  // The overlay has to be showing first, since a starting point reached before that completes
  // nothing. The hotspot then works through the "starting" notification it raises, and the
  // completion is counted without stepping a frame.
  UIManager::OnOnboardUIHidden.Raise();
  player->OnVolumeEntered(Volume("Hotspot"));
  EXPECT_EQ(completion.count, 1);
  EXPECT_EQ(instructions._instructionUIState, InstructionManager::InstructionUIState::hidden);

  InstructionManager::OnInstructionUICompleted.Remove<&Completion::On>(&completion);
  DisconnectGuidance(*player, guide, instructions);
  // The player outlives the connection here, so its two guide events must hold no trace of the
  // guide arrow manager.
  EXPECT_EQ(player->OnGuideArrowEvent.CountFor(&guide), 0u);
  EXPECT_EQ(player->OnGuideArrowStayed.CountFor(&guide), 0u);
}

}  // namespace
}  // namespace pw
