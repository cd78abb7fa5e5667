/*
 * Runs DeepLinkManager in a simulated world and checks how a link's scene and match values decide
 * what loads. A launch link goes into the shell before the first scene loads, so the manager
 * created by that scene finds it at start; an accepted link then loads the experience scene, whose
 * builder only counts. The manager is reached through a static Instance that worlds share, so one
 * world must be gone before the next creates its manager.
 */
#include <gtest/gtest.h>

#include <string>

#include "entry/ChangeScene.h"
#include "entry/DeepLinkManager.h"
#include "entry/ExitManager.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

class DeepLinkTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    world->RegisterScene("first", 0,
                         [](Authoring& a) { a.Create("DeepLink").AddComponent<DeepLinkManager>(); });
    world->RegisterScene(kExperienceScene, 1, [this](Authoring&) { ++experienceLoads; });
  }
  // The world goes first, because destroying the manager must clear Instance; a leftover would
  // make the next test's manager a duplicate.
  void TearDown() override {
    TearDownWorld();
    EXPECT_FALSE(DeepLinkManager::Instance);
  }
  // Flushing performs the load without a frame step: the manager exists and has routed its link on
  // return, but the experience loads only in the caller's next Step.
  DeepLinkManager& Start(const std::string& link, bool ios = false) {
    world->GetShell().SetLaunchLink(link);
    world->GetShell().SetIOS(ios);
    world->LoadScene("first");
    world->FlushSceneLoad();
    return *DeepLinkManager::Instance;
  }
  int experienceLoads = 0;
};

TEST_F(DeepLinkTest, LinksRouteAsTheyShould) {
  // A value runs from the last "scene=" or "match=" to the next &, so the repeated scene gives
  // "other" and "#top" stays in the match. Keys are case-sensitive: "SCENE=kelo" is not found and
  // the link up to & becomes the scene, which loads nothing. The value kelo is accepted in either
  // case.
  struct Case {
    const char* query;
    const char* scene;
    const char* matchId;  // nullptr: unchanged (empty)
    bool loads;
  } cases[] = {
      {"?scene=kelo&match=m12", "kelo", "m12", true},
      {"?match=m3&scene=Kelo", "Kelo", "m3", true},
      {"?scene=kelo", "kelo", "pitchwalk://open?scene=kelo",
       true},  // no match: the whole link to the first &
      {"?scene=kelo&match=m1&scene=other", "other", nullptr, false},
      {"?SCENE=kelo&match=m1", "pitchwalk://open?SCENE=kelo", nullptr, false},
      {"?scene=kelo&match=m7#top", "kelo", "m7#top", true},
      {"?myscene=kelo&match=m2", "kelo", "m2", true},  // the key is matched at the end of a longer name
      {"?scene=kelo&match=", "kelo", "", true},
  };
  for (const auto& c : cases) {
    auto w = std::make_unique<World>();
    int loads = 0;
    w->RegisterScene("first", 0, [](Authoring& a) { a.Create("DeepLink").AddComponent<DeepLinkManager>(); });
    w->RegisterScene(kExperienceScene, 1, [&](Authoring&) { ++loads; });
    w->GetShell().SetLaunchLink(std::string("pitchwalk://open") + c.query);
    w->LoadScene("first");
    w->Step(0.1f);
    ASSERT_TRUE(DeepLinkManager::Instance) << c.query;
    EXPECT_EQ(DeepLinkManager::Instance->scene, c.scene) << c.query;
    // An unaccepted scene and an empty "match=" both leave an empty matchId; only the load count
    // on the next line tells them apart.
    EXPECT_EQ(DeepLinkManager::Instance->matchId, c.matchId ? c.matchId : "") << c.query;
    EXPECT_EQ(loads, c.loads ? 1 : 0) << c.query;
    w.reset();
    EXPECT_FALSE(DeepLinkManager::Instance);
  }
}

TEST_F(DeepLinkTest, LogsTheRoutedMatch) {
  Start("pitchwalk://open?scene=kelo&match=m12");
  EXPECT_TRUE(log->Contains("scene kelo match m12"));
  Step();
  EXPECT_EQ(experienceLoads, 1);
  // The link says "kelo", yet the scene is loaded under its registered name.
  EXPECT_EQ(world->ActiveScene()->Name(), "Kelo");
  EXPECT_EQ(DeepLinkManager::Instance->matchId, "m12");  // kept across the load
}

TEST_F(DeepLinkTest, StartWithoutALinkLoadsNothing) {
  DeepLinkManager& m = Start("");
  Step();
  EXPECT_EQ(m.deeplinkURL, "[none]");
  EXPECT_EQ(m.matchId, "");
  EXPECT_EQ(experienceLoads, 0);
}

TEST_F(DeepLinkTest, IOSAlwaysStartsWithMatchM0) {
  for (const char* link : {"", "pitchwalk://open?scene=kelo&match=m12"}) {
    auto w = std::make_unique<World>();
    int loads = 0;
    w->RegisterScene("first", 0, [](Authoring& a) { a.Create("DeepLink").AddComponent<DeepLinkManager>(); });
    w->RegisterScene(kExperienceScene, 1, [&](Authoring&) { ++loads; });
    w->GetShell().SetLaunchLink(link);
    w->GetShell().SetIOS(true);
    w->LoadScene("first");
    w->Step(0.1f);
    // Even a link that names m12 gives m0 here, and an empty link still loads the experience.
    EXPECT_EQ(DeepLinkManager::Instance->matchId, "m0") << link;
    EXPECT_EQ(loads, 1) << link;
  }
}

TEST_F(DeepLinkTest, SecondInstanceDestroysItselfAndTheFirstKeepsItsMatch) {
  DeepLinkManager& first = Start("pitchwalk://open?scene=kelo&match=m5");
  Step();
  world->LoadScene("first");  // the first scene loaded again makes a second instance
  Step();
  // Comparing addresses shows that the original object survived both scene changes, not an equal
  // copy.
  EXPECT_EQ(DeepLinkManager::Instance.Get(), &first);
  EXPECT_EQ(first.matchId, "m5");
  EXPECT_EQ(world->FindComponents<DeepLinkManager>().size(), 1u);
}

TEST_F(DeepLinkTest, LinkWhileRunningReloadsTheExperience) {
  Start("pitchwalk://open?scene=kelo&match=m1");
  Step();
  world->GetShell().DeliverDeepLink("pitchwalk://open?scene=kelo&match=m12");
  Step();
  // One load for the launch link and one for the delivered link, although the experience was
  // already active.
  EXPECT_EQ(experienceLoads, 2);
  EXPECT_EQ(DeepLinkManager::Instance->matchId, "m12");
}

TEST_F(DeepLinkTest, HostileLinksNeverCrash) {
  std::string huge(1 << 20, 'a');
  // The explicit length keeps the text after the NUL: 19 characters, the NUL and the x make 21.
  std::string nul("?scene=kelo&match=m\0x", 21);
  for (const std::string& link : {huge, nul, std::string("scene=&&&&"), std::string("="), std::string("&"),
                                  std::string("\xff\xfe?scene=kelo&match=\x01\n")}) {
    DeepLinkManager& m = Start(link);
    Step();
    (void)m.GetParam("");
    (void)m.GetParam("scene");
  }
  SUCCEED();
}

TEST_F(DeepLinkTest, ChangeSceneAndExit) {
  auto& o = world->CreateObject("ui");
  auto& change = o.AddComponent<ChangeScene>();
  o.AddComponent<ExitManager>();
  Step();
  EXPECT_TRUE(log->Contains("ChangeScene: Start"));
  change.MoveToScene();
  Step();
  EXPECT_TRUE(log->Contains("ChangeScene: MoveToScene"));
  EXPECT_EQ(world->ActiveScene()->BuildIndex(), 1);
  auto& exit = world->CreateObject("exit");
  exit.AddComponent<ExitManager>();
  Step();
  // Checked before the key press, so the later quit can only come from Escape.
  EXPECT_FALSE(world->GetShell().QuitRequested());
  world->GetInput().PressKey(Key::Escape);
  Step();
  EXPECT_TRUE(world->GetShell().QuitRequested());
}

}  // namespace
}  // namespace pw
