#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/scenes/LoaderWiring.h"
#include "content/Validate.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/DownloadStatus.h"
#include "loaders/FinalCardAssetManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "markers/HotspotTriggerRenderer.h"
#include "markers/Templates.h"
#include "tests/loaders/LoaderFixture.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

const std::string kSampleRoot = std::string(PW_DATA_DIR) + "/content";

// The returned template captures the two pointers, not the text, so the arguments must outlive it;
// the string literals passed in this file do. The explicit reference return type matters too:
// without it the lambda would deduce a SceneObject by value.
Template Tagged(const char* name, const char* tag) {
  return [name, tag](Authoring& a) -> SceneObject& {
    SceneObject& o = a.Create(name);
    o.SetTag(tag);
    return o;
  };
}

// The experience scene's content side: the loaders with the default marker templates, the field anchoring
// controller they report to, and the UI flow it starts once every kind is in (observed through the tracking
// session that the flow switches on first).
class ExperienceTest : public testing::LoaderFixture {
 protected:
  // Parts are made before whatever refers to them: the session before the UIManager, the model
  // before the loaders that connect to it, the bar before DownloadStatus. Keep that order when
  // adding a part, since the setup callbacks dereference these members.
  void Build() {
    session = &world->CreateObject("AR Session");
    // Switched off here so that a later ActiveSelf() of true can only mean that something turned
    // it on during the run.
    session->SetActive(false);
    SceneObject& ui = world->CreateObject("UI");
    ui.AddComponent<UIManager>().TrackingSession = Ref<SceneObject>(session);
    world->Instantiate(FinalCardEventManagerTemplate());
    SceneObject& anchoring = world->CreateObject("ARModelManager");
    model = &anchoring.AddComponent<ARModelManager>();
    model->_fieldManager = Ref<FieldManager>(fieldManager);
    model->_uiManager = Ref<UIManager>(ui.GetComponent<UIManager>());

    bar = &world->CreateObject("Bar").AddComponent<Slider>();
    download = &Make<DownloadStatus>([&](DownloadStatus& d) { d._downloadSlider = Ref<Slider>(bar); });
    arrows = &Make<ArrowAssetManager>([&](ArrowAssetManager& l) {
      l._arrowRendererPrefab = ArrowMarkerTemplate(std::make_shared<Material>("TransparentMat"));
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._finalMarkPrefab = Tagged("FinalMark", "final");
      l._startingPointTriggerPrefab = Tagged("StartingTrigger", "startingTrigger");
      // Each loader connects only itself and passes null for the other slots: arrows take the
      // first, hotspots the second, players the third and distances the fourth.
      ConnectLoadersToAnchoring(*model, &l, nullptr, nullptr, nullptr);
    });
    hotspots = &Make<HotspotAssetsManager>([&](HotspotAssetsManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._hotspotRenderer = HotspotMarkerTemplate();
      l._hotspotTriggerRenderer = HotspotTriggerTemplate();
      ConnectLoadersToAnchoring(*model, nullptr, &l, nullptr, nullptr);
    });
    players = &Make<PlayerAssetManager>([&](PlayerAssetManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._playerRendererPrefab = PlayerPortraitTemplate();
      ConnectLoadersToAnchoring(*model, nullptr, nullptr, &l, nullptr);
    });
    distances = &Make<DistanceInfoAssetsManager>([&](DistanceInfoAssetsManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._distanceRenderer = DistanceLabelTemplate();
      ConnectLoadersToAnchoring(*model, nullptr, nullptr, nullptr, &l);
    });
    // The card loader gets no connection to the anchoring model here, which is why the match test
    // waits for Card() separately after the gate has opened.
    card = &Make<FinalCardAssetManager>(
        [&](FinalCardAssetManager& l) { l._finalCardRendererPrefab = FinalCardTemplate(); });
  }

  // Adds up the results of CarriesAll, so an asset counts once and only if it carries every key:
  // {"hotspot", "m0"} leaves out the hotspots of m12. It dereferences the client and its catalog,
  // so both must exist by then.
  size_t AssetsCarrying(std::vector<std::string> keys) const {
    size_t n = 0;
    for (const auto& a : client->GetCatalog()->Assets()) n += a.CarriesAll(keys);
    return n;
  }
  // Returns the texts in log order. Comparing the result with an empty vector, instead of asking
  // whether it is empty, makes a failing test print the offending lines.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& line : log->Lines())
      if (line.level == LogLevel::Error) out.push_back(line.text);
    return out;
  }

  // These pointers are null until Build has run, so a test must call it before using them.
  SceneObject* session = nullptr;
  ARModelManager* model = nullptr;
  Slider* bar = nullptr;
  DownloadStatus* download = nullptr;
  ArrowAssetManager* arrows = nullptr;
  HotspotAssetsManager* hotspots = nullptr;
  PlayerAssetManager* players = nullptr;
  DistanceInfoAssetsManager* distances = nullptr;
  FinalCardAssetManager* card = nullptr;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that the fixture already has.
class SampleMatchTest : public ExperienceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleMatchTest, LoadsCompletelyAndOpensTheReadinessGate) {
  const std::string match = GetParam();
  SetMatch(match);
  Open(kSampleRoot);
  Build();
  ASSERT_TRUE(StepWhileLoading([&] { return session->ActiveSelf(); }))
      << ::testing::PrintToString(log->Texts());

  EXPECT_EQ(Errors(), std::vector<std::string>{});
  EXPECT_FALSE(model->_assetsLoadingError);
  const ArrowsData* path = arrows->_handleArrowsData.Result();
  ASSERT_TRUE(path);
  EXPECT_GE(path->arrowDatas.size(), 3u);
  EXPECT_EQ(arrows->populatedArrows.size(), path->arrowDatas.size());
  EXPECT_EQ(model->_firstArrowPosition, Vec3(path->arrowDatas[0].x, 0, -path->arrowDatas[0].z));
  EXPECT_EQ(UnderField<HotspotTriggerRenderer>().size(), AssetsCarrying({"hotspot", match}));
  EXPECT_EQ(UnderField<HotspotRenderer>().size(), AssetsCarrying({"hotspot", match}));
  EXPECT_EQ(UnderField<PlayerRenderer>().size(), AssetsCarrying({"player", match}));
  EXPECT_EQ(log->Count("PlayerFrame: resource found "), static_cast<int>(AssetsCarrying({"player", match})));
  ASSERT_TRUE(distances->_handleArrowsData.Result());
  EXPECT_EQ(UnderField<DistanceRenderer>().size(),
            distances->_handleArrowsData.Result()->distanceDatas.size());
  // The final card and the match's download are separate operations, ended in whichever order the workers
  // finish them: the bar is full once the download has ended, which may be a frame after the card.
  ASSERT_TRUE(StepWhileLoading([&] { return card->Card() != nullptr; }));
  EXPECT_TRUE(StepWhileLoading([&] { return bar->value == bar->maxValue; }, 200))
      << "the bar stays at " << bar->value;
  EXPECT_TRUE(log->Contains("LoadArrowsNew download status Succeeded"));
  EXPECT_TRUE(log->Contains("HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(" +
                            std::to_string(AssetsCarrying({"hotspot", match})) + ")"));
}

// Each value becomes a run of its own. Another match is covered by adding its name here, provided
// the sample root holds its content.
INSTANTIATE_TEST_SUITE_P(Shipped, SampleMatchTest, ::testing::Values("m0", "m12"));

// A copy of the shipped root with four faults in match m0: a missing picture, a file edited without its
// catalog line (wrong digest), a record that is not JSON, and a record that lacks a field.
class BrokenCopyTest : public ExperienceTest {
 protected:
  void SetUp() override {
    testing::ContentRoot::CopyFrom(kSampleRoot, copy);
    // The catalog still names the picture after WriteCatalog, as the "cannot be opened" line
    // expected below shows.
    copy.Remove("m0/hotspot-2.png");
    std::string player = copy.Read("m0/player-3.json");
    // Flips the lowest bit of the character after the first quote, so a 'p' would become a 'q'.
    // The length stays the same, which leaves only the digest to give the edit away.
    player[player.find('"') + 1] ^= 1;  // same size, another digest
    copy.OverwriteOnly("m0/player-3.json", player);
    // Unlike the player file, this one and the arrows file are added with catalog lines that match
    // them, so their faults come out when the JSON is read and not at the digest check.
    copy.AddFile("m0/distances.json", "{\"distanceDatas\": [");
    std::string path = copy.Read("m0/arrows.json");
    // Only the first "z" key is renamed, so the fault lies in arrowDatas[0] and the text remains
    // valid JSON. If the key were not found, replace would throw std::out_of_range and the test
    // would fail in SetUp.
    path.replace(path.find("\"z\""), 3, "\"q\"");
    copy.AddFile("m0/arrows.json", path);
    copy.WriteCatalog();
  }
  testing::ContentRoot copy;
};

TEST_F(BrokenCopyTest, ValidateNamesEachFaultOnItsOwnLine) {
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(copy.Root(), out), 1);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << out.str();
  auto has = [&](const std::string& prefix, const std::string& more = "") {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0 && l.find(more) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("m0/hotspot-2.png: cannot be opened: ", "No such file")) << out.str();
  EXPECT_TRUE(has("m0/player-3.json: SHA-256 is ", ", the catalog says ")) << out.str();
  // Each record's fault with its line and column.
  EXPECT_TRUE(
      has("asset \"m0distance\" (m0/distances.json): line 1, column 20: distanceDatas[0]: not valid JSON"))
      << out.str();
  EXPECT_TRUE(has("asset \"m0arrow\" (m0/arrows.json): line 3, column 5: arrowDatas[0]: \"z\" is missing"))
      << out.str();
  // The key that took the place of "z" is one the reader does not know.
  EXPECT_TRUE(has("warning: unknown key 'q' in m0/arrows.json")) << out.str();
  EXPECT_TRUE(has(copy.Root() + ": 4 problems, 1 warning")) << out.str();
}

TEST_F(BrokenCopyTest, LoadersReportTheFaultsAndTheGateStaysShut) {
  SetMatch("m0");
  Open(copy.Root());
  Build();
  ASSERT_TRUE(Settle());
  // The gate is expected to stay shut, so the world runs on after settling to give a wrong opening
  // time to show.
  Step(20);

  auto hasError = [&](const std::string& prefix, const std::string& more) {
    for (const auto& e : Errors())
      if (e.rfind(prefix, 0) == 0 && e.find(more) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(hasError("Arrows loading error asset \"m0arrow\" (m0/arrows.json): ",
                       "arrowDatas[0]: \"z\" is missing"));
  EXPECT_TRUE(hasError("loading labels error asset \"m0distance\" (m0/distances.json): ", "not valid JSON"));
  // Hotspots and players log no error line of their own; their operations' texts name the fault.
  EXPECT_NE(hotspots->hotspotHandle.ExceptionText().find("m0/hotspot-2.png"), std::string::npos)
      << hotspots->hotspotHandle.ExceptionText();
  EXPECT_NE(players->handle.ExceptionText().find("m0/player-3.json: SHA-256 is "), std::string::npos)
      << players->handle.ExceptionText();
  EXPECT_TRUE(model->_assetsLoadingError);
  EXPECT_FALSE(session->ActiveSelf());
  // What loaded stays placed: every hotspot but the broken one, every player but the edited one.
  EXPECT_EQ(UnderField<HotspotTriggerRenderer>().size(), AssetsCarrying({"hotspot", "m0"}) - 1);
  EXPECT_EQ(UnderField<PlayerRenderer>().size(), AssetsCarrying({"player", "m0"}) - 1);
  // The arrows share one asset, so a single bad record costs the whole path. Hotspots and players
  // have an asset each and lose only the broken one.
  EXPECT_TRUE(arrows->populatedArrows.empty());
  EXPECT_EQ(bar->value, bar->maxValue);  // the failed download still ends with a full bar
  ASSERT_TRUE(card->Card());             // the final card is intact
}

}  // namespace
}  // namespace pw
