/*
 * Runs the asset loaders against a small content root that each test writes for itself, and checks
 * the markers they place, the notifications they raise and the lines they log. SetUp writes the
 * files and the catalog and opens the client; a test then chooses a match with SetMatch, makes
 * loaders through the Make helpers and steps frames until Settle reports quiet. SetMatch has to
 * come before the helper, because a loader is given its match id while it is being made. Authored
 * positions have z pointing the other way from the field's local space, so the expected positions
 * carry a negated z. The last test runs the same loaders in a world where no client was opened.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/scenes/LoaderWiring.h"
#include "entry/DeepLinkManager.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/DownloadStatus.h"
#include "loaders/FinalCardAssetManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "markers/HotspotRecordView.h"
#include "markers/HotspotTriggerRenderer.h"
#include "markers/Templates.h"
#include "platform/media/Drawable.h"
#include "tests/loaders/LoaderFixture.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

using testing::Counter;

constexpr float kEps = 1e-4f;

// Point i of the test path: z starts at -4 and grows by 0.5, while x follows a sine. Point 0 is
// (0, 0.05, -4) and point 1 about (0.2955, 0.05, -3.5). The curve gives successive segments
// different directions, so an arrow that faces the wrong neighbour is noticed.
ArrowData PathPoint(int i) {
  return {std::sin(0.3f * static_cast<float>(i)), 0.05f, -4.0f + 0.5f * static_cast<float>(i)};
}

// Nine significant digits are enough to bring a float back unchanged from text, so a loader reads
// the very values that PathPoint computes. The longest such text, with sign, point and exponent,
// fits easily in 32 characters.
std::string Exact(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// The first n points as a path file. The y of 0.05 is written as a literal and must stay equal to
// the one in PathPoint. With n = 0 the result is a valid file holding an empty list.
std::string PathJson(int n) {
  std::string out = "{\"arrowDatas\": [";
  for (int i = 0; i < n; ++i) {
    ArrowData p = PathPoint(i);
    out +=
        (i ? ", " : "") + std::string("{\"x\": ") + Exact(p.x) + ", \"y\": 0.05, \"z\": " + Exact(p.z) + "}";
  }
  return out + "]}";
}

// Only the title, the trigger position and the rotation vary; the marker itself stays at x = 2, z
// = 8, which the placement test relies on. SetUp searches this text for the picture and clip paths
// to swap in broken files, so those literals must match there. The title goes in unescaped and
// must hold no quotes.
std::string HotspotJson(const std::string& title, float xTrigger, float zTrigger, float yRotation) {
  return R"({"hotspotSprite": {"texture": "A12/pic.png"}, "title": ")" + title +
         R"(", "subtitle": "text", "x": 2, "z": 8, "xTrigger": )" + std::to_string(xTrigger) +
         ", \"zTrigger\": " + std::to_string(zTrigger) + ", \"yRotation\": " + std::to_string(yRotation) +
         R"(, "audioClip": "A12/n.wav"})";
}

// Plain marker objects for the final mark and the starting-point trigger.
Template TaggedObject(const char* name, const char* tag) {
  // The lambda copies the two pointers, not the text, so name and tag must outlive the template.
  // String literals do.
  return [name, tag](Authoring& a) -> SceneObject& {
    SceneObject& o = a.Create(name);
    o.SetTag(tag);
    return o;
  };
}

// Reads the colour from the material on the marker's first child, where the drawable sits. Nothing
// is checked for null, so the marker must have that child with a drawable and a material.
Color ArrowColor(ArrowRenderer& marker) {
  return marker.Object().Child(0)->GetComponent<Drawable>()->CurrentMaterial()->GetColor();
}

void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

// A 26 KB WAV whose bext chunk (ahead of fmt) declares almost 4 GB.
std::string BextPastTheEnd() {
  // The size field is little-endian: 00 ff ff ff reads as 0xFFFFFF00, or 4,294,967,040 bytes,
  // while only 26,000 bytes of filler follow it.
  std::string wav = testing::WavBytes();
  std::string bext = "bext";
  // The length is given explicitly because the text begins with a zero byte; without it the string
  // would come out empty and the size field would be lost.
  bext += std::string("\x00\xff\xff\xff", 4);
  bext += std::string(26000, 'x');
  // Byte 12 is just past "RIFF", the size and "WAVE", so this becomes the first chunk a reader
  // meets. The malformed clip test expects byte 12 in the error text.
  wav.insert(12, bext);
  return wav;
}

class LoadersTest : public testing::LoaderFixture {
 protected:
  void SetUp() override {
    // The lengths lie on both sides of the three-point minimum: P3 just meets it, while P2, P1 and
    // P0 fall short. A12 has 11 points so that more than one arrow is drawn.
    for (auto [match, n] : {std::pair{"A12", 11}, std::pair{"P3", 3}, std::pair{"P2", 2}, std::pair{"P1", 1},
                            std::pair{"P0", 0}}) {
      std::string file = std::string(match) + "/arrows.json";
      root.AddFile(file, PathJson(n));
      root.AddAsset(std::string(match) + "arrow", {match}, "ArrowsData", file);
    }
    root.AddFile("A12/pic.png", testing::PngBytes(64, 64));
    root.AddFile("A12/n.wav", testing::WavBytes());
    root.AddFile("A12/players.png", testing::PngBytes(128, 64));
    // Match BP: two hotspots, the second with a picture that is not a PNG.
    root.AddFile("BP/bad.png", "GIF89a, not a PNG at all");
    root.AddFile("BP/hotspot-1.json", HotspotJson("BP good", 0, 0, 0));
    root.AddAsset("BP/hotspot/1", {"hotspot", "BP"}, "HotspotData", "BP/hotspot-1.json",
                  {"A12/pic.png", "A12/n.wav"});
    std::string bad = HotspotJson("BP bad", 0, 0, 0);
    // The count 11 is the length of "A12/pic.png" and has to change with it. The dependency list
    // below names the same broken file, so record and catalog agree.
    bad.replace(bad.find("A12/pic.png"), 11, "BP/bad.png");
    root.AddFile("BP/hotspot-2.json", bad);
    root.AddAsset("BP/hotspot/2", {"hotspot", "BP"}, "HotspotData", "BP/hotspot-2.json",
                  {"BP/bad.png", "A12/n.wav"});
    // Match BW: two hotspots, the second with a clip whose bext chunk claims far more bytes than the file
    // holds.
    root.AddFile("BW/bext.wav", BextPastTheEnd());
    root.AddFile("BW/hotspot-1.json", HotspotJson("BW good", 0, 0, 0));
    root.AddAsset("BW/hotspot/1", {"hotspot", "BW"}, "HotspotData", "BW/hotspot-1.json",
                  {"A12/pic.png", "A12/n.wav"});
    std::string hostile = HotspotJson("BW hostile", 0, 0, 0);
    // Here 9 is the length of "A12/n.wav".
    hostile.replace(hostile.find("A12/n.wav"), 9, "BW/bext.wav");
    root.AddFile("BW/hotspot-2.json", hostile);
    root.AddAsset("BW/hotspot/2", {"hotspot", "BW"}, "HotspotData", "BW/hotspot-2.json",
                  {"A12/pic.png", "BW/bext.wav"});
    const std::vector<std::string> media = {"A12/pic.png", "A12/n.wav"};
    for (int i = 1; i <= 3; ++i) {
      std::string file = "A12/hotspot-" + std::to_string(i) + ".json";
      // Hotspot 2 alone has its trigger at (4, 6) and a rotation of 90, so the placement test can
      // tell it apart. The others have their triggers at (1, 1) and (1, 3) and are not turned.
      root.AddFile(file, i == 2
                             ? HotspotJson("A12 hotspot 2", 4, 6, 90)
                             : HotspotJson("A12 hotspot " + std::to_string(i), 1, static_cast<float>(i), 0));
      root.AddAsset("A12/hotspot/" + std::to_string(i), {"hotspot", "A12"}, "HotspotData", file, media);
    }
    // B7 carries the "hotspot" key but another match, and the stray record below carries A12
    // without "hotspot". Together they show that a record must have both keys to be loaded;
    // matching either one would let these in.
    root.AddFile("B7/hotspot-1.json", HotspotJson("B7 hotspot", 0, 0, 0));
    root.AddAsset("B7/hotspot/1", {"hotspot", "B7"}, "HotspotData", "B7/hotspot-1.json", media);
    root.AddFile("A12/stray.json", HotspotJson("stray", 0, 0, 0));
    root.AddAsset("A12/stray", {"A12"}, "HotspotData", "A12/stray.json", media);
    for (int i = 0; i < 2; ++i) {
      std::string file = "A12/player-" + std::to_string(i) + ".json";
      // Both portraits are cut from one 128 x 64 sheet: player 0 takes the rectangle starting at x
      // = 0, player 1 the one starting at x = 64.
      root.AddFile(file, R"({"playerName": "Player )" + std::to_string(i) +
                             R"(", "playerImage": {"texture": "A12/players.png", "textureRect": [)" +
                             std::to_string(64 * i) + R"(, 0, 64, 64]}, "x": -3, "z": 12})");
      root.AddAsset("A12/player/" + std::to_string(i), {"player", "A12"}, "PlayerData", file,
                    {"A12/players.png"});
    }
    root.AddFile("A12/distances.json", R"({"distanceDatas": [{"distance": 16.5, "x": 10, "y": 2, "z": 20,
        "yRotation": 30}, {"distance": 25, "x": 0, "y": 0, "z": 0, "yRotation": 0}]})");
    root.AddAsset("A12distance", {"A12"}, "DistancesData", "A12/distances.json");
    // A list that is present but empty, unlike Z9 in later tests, where no asset exists under the
    // key.
    root.AddFile("E0/distances.json", R"({"distanceDatas": []})");
    root.AddAsset("E0distance", {"E0"}, "DistancesData", "E0/distances.json");
    root.AddFile(
        "A12/finalcard.json",
        R"({"finalCardSprite": {"texture": "A12/pic.png"}, "title": "Full time", "content": "2 : 1"})");
    root.AddAsset("A12finalcard", {"A12"}, "FinalCardData", "A12/finalcard.json", {"A12/pic.png"});
    // Comes after the files and assets have been added and before Open, which reads the catalog
    // straight away.
    root.WriteCatalog();
    Open(root.Root());
    transparent->SetColor({1, 1, 1, 0});
  }

  // Without an argument the markers go under the fixture's field. The path test passes a manager
  // of its own for each case, so that the paths do not share a parent.
  ArrowAssetManager& MakeArrows(FieldManager* onField = nullptr) {
    return Make<ArrowAssetManager>([&](ArrowAssetManager& l) {
      l._arrowRendererPrefab = ArrowMarkerTemplate(transparent);
      l._fieldManager = Ref<FieldManager>(onField ? onField : fieldManager);
      l._finalMarkPrefab = TaggedObject("FinalMark", "final");
      l._startingPointTriggerPrefab = TaggedObject("StartingTrigger", "startingTrigger");
    });
  }
  HotspotAssetsManager& MakeHotspots() {
    return Make<HotspotAssetsManager>([&](HotspotAssetsManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._hotspotRenderer = HotspotMarkerTemplate();
      l._hotspotTriggerRenderer = HotspotTriggerTemplate();
    });
  }
  PlayerAssetManager& MakePlayers() {
    return Make<PlayerAssetManager>([&](PlayerAssetManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._playerRendererPrefab = PlayerPortraitTemplate();
    });
  }
  DistanceInfoAssetsManager& MakeDistances(ARModelManager* model = nullptr) {
    return Make<DistanceInfoAssetsManager>([&](DistanceInfoAssetsManager& l) {
      l._fieldManager = Ref<FieldManager>(fieldManager);
      l._distanceRenderer = DistanceLabelTemplate();
      // Connected inside the setup step, which runs before the component's created step, because
      // this loader asks for its load at creation. The null arguments leave out the loaders that a
      // test connects separately.
      if (model) ConnectLoadersToAnchoring(*model, nullptr, nullptr, nullptr, &l);
    });
  }
  FinalCardAssetManager& MakeFinalCard() {
    return Make<FinalCardAssetManager>(
        [&](FinalCardAssetManager& l) { l._finalCardRendererPrefab = FinalCardTemplate(); });
  }

  testing::ContentRoot root;
  std::shared_ptr<Material> transparent = std::make_shared<Material>("TransparentMat");
};

// The keys are read straight after Make, with no frame stepped, so they must already be built when
// creation ends.
TEST_F(LoadersTest, KeysAreGluedToTheMatchId) {
  // The id is the one the scene's authoring gives; a link that names another match changes nothing.
  world->CreateObject("DeepLink").AddComponent<DeepLinkManager>().matchId = "Z9";
  EXPECT_EQ(MakeArrows().key, "A12arrow");
  EXPECT_EQ(MakeDistances().key, "A12distance");
  EXPECT_EQ(MakeFinalCard().key, "A12finalcard");
  EXPECT_EQ(MakeHotspots().keys, (std::vector<std::string>{"hotspot", "A12"}));
  EXPECT_EQ(MakePlayers().keys, (std::vector<std::string>{"player", "A12"}));
  // The distance load is asked for at creation, the others when they start (in the next frame). The workers
  // finish the distance load first, so that the frame ends it (completions come before the start steps)
  // whatever the machine's speed, and exactly the other four are running after it.
  EXPECT_EQ(client->RunningOperations(), 1u);
  ASSERT_TRUE(client->WaitForIdle(std::chrono::seconds(10)));
  Step();
  EXPECT_EQ(client->RunningOperations(), 4u);
  ASSERT_TRUE(Settle());
}

// All cases run in one world, and the loaders of earlier cases stay alive. Each case therefore
// gets its own field and manager.
TEST_F(LoadersTest, PathLayoutFollowsThePoints) {
  for (auto [match, n] : {std::pair{"A12", 11}, std::pair{"P3", 3}, std::pair{"P2", 2}, std::pair{"P1", 1},
                          std::pair{"P0", 0}}) {
    SCOPED_TRACE(match);
    // Without this the lines of earlier cases would count too: P3 would find 11 + 3 = 14 point
    // lines instead of 3, and the success line of A12 could hide a missing one.
    log->Clear();
    SetMatch(match);
    SceneObject& caseField = world->CreateObject(std::string("Field ") + match);
    FieldManager& caseManager = world->CreateObject("FieldManager").AddComponent<FieldManager>();
    caseManager._field = Ref<SceneObject>(caseField);
    ArrowAssetManager& loader = MakeArrows(&caseManager);
    size_t markersAtRaise = 0;
    size_t pointsRaised = 0;
    Counter errors;
    // The counts are taken inside the handler because a check after Settle could not tell whether
    // the markers stood before or after the notification. Connecting after Make is early enough,
    // since the arrow load starts in the next frame.
    loader.OnCompleted.Add(Event<const ArrowsData&>::Handler::FromCallable([&](const ArrowsData& d) {
      markersAtRaise = loader.populatedArrows.size();
      pointsRaised = d.arrowDatas.size();
    }));
    loader.OnError.Add<&Counter::Hit>(&errors);
    ASSERT_TRUE(Settle());

    EXPECT_TRUE(log->Contains("LoadArrowsNew download status Succeeded"));
    ASSERT_EQ(loader.populatedArrows.size(), static_cast<size_t>(n));
    int lines = 0;
    // rfind with position 0 matches only at the start of the line, so this adds 1 for a line with
    // that prefix and 0 otherwise.
    for (const auto& line : log->Lines()) lines += line.text.rfind("ArrowData available x", 0) == 0;
    EXPECT_EQ(lines, n);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      ArrowRenderer& marker = *loader.populatedArrows[static_cast<size_t>(i)];
      ArrowData p = PathPoint(i);
      EXPECT_EQ(marker.Object().Parent(), &caseField);
      EXPECT_EQ(marker._arrowIndex, i);
      ExpectNear(marker.Object().LocalPosition(), {p.x, 0.05f, -p.z});
      // Of 11 arrows, 0, 5 and 10 are flagged as drawn. Arrow 10 is also the last, so it is
      // flagged and yet switched off; the two states are independent.
      EXPECT_EQ(marker.isVisibleArrow, i % 5 == 0);         // every fifth arrow is drawn
      EXPECT_EQ(marker.Object().ActiveSelf(), i != n - 1);  // the last is switched off
      if (i + 1 < n) {
        ArrowData q = PathPoint(i + 1);
        // An arrow faces the next point with height ignored and z mirrored like the positions.
        // From point 0 to point 1 the step is (0.2955, 0, -0.5), which normalises to about (0.509,
        // 0, -0.861).
        ExpectNear(marker.Object().Forward(), glm::normalize(Vec3(q.x - p.x, 0.0f, -(q.z - p.z))));
      } else {
        ExpectNear(marker.Object().Forward(), kForward);  // keeps the template's orientation
      }
    }
    if (n > 0) {
      ASSERT_TRUE(loader.FinalMark());
      EXPECT_EQ(loader.FinalMark()->Parent(), &caseField);
      // The mark stands at the last point but at height 0, not at the path's 0.05.
      ExpectNear(loader.FinalMark()->LocalPosition(), {PathPoint(n - 1).x, 0.0f, -PathPoint(n - 1).z});
    } else {
      EXPECT_FALSE(loader.FinalMark());
    }
    // The trigger stands at the third point, index 2, so a path needs more than two points to have
    // one. For A12 that is about (0.565, 0, 3).
    if (n > 2) {
      ASSERT_TRUE(loader.StartingPointTrigger());
      EXPECT_EQ(loader.StartingPointTrigger()->Parent(), &caseField);
      EXPECT_TRUE(loader.StartingPointTrigger()->CompareTag("startingTrigger"));
      ExpectNear(loader.StartingPointTrigger()->LocalPosition(), {PathPoint(2).x, 0.0f, -PathPoint(2).z});
    } else {
      EXPECT_FALSE(loader.StartingPointTrigger());
    }
    const std::string shortLine =
        "Arrows loading error the path has " + std::to_string(n) + " points; at least 3 are needed";
    // A short path still places the markers checked above and its download still reads Succeeded,
    // but it raises OnError in place of OnCompleted.
    if (n >= 3) {
      EXPECT_EQ(markersAtRaise, static_cast<size_t>(n));  // receivers find every marker in place
      EXPECT_EQ(pointsRaised, static_cast<size_t>(n));
      EXPECT_EQ(errors.count, 0);
      EXPECT_FALSE(log->Contains(shortLine));
    } else {
      EXPECT_EQ(pointsRaised, 0u);
      EXPECT_EQ(errors.count, 1);
      EXPECT_TRUE(log->Contains(shortLine));
    }
  }
}

// The logged z is the negated one: the authored -4 and -3.5 appear as 4 and 3.5, while x is
// printed as authored.
TEST_F(LoadersTest, FirstPointLogsItsAuthoredXAndNegatedZ) {
  MakeArrows();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(log->Contains("ArrowData available x0 z4"));
  EXPECT_TRUE(log->Contains("ArrowData available x0.2955202 z3.5"));
}

TEST_F(LoadersTest, RestartRecoloursTheDrawnArrowsAndRebuildsNothing) {
  ArrowAssetManager& loader = MakeArrows();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(loader.populatedArrows.size(), 11u);
  SceneObject& guide = world->CreateObject("GuideArrow");
  guide.SetTag("guide");
  // The exits are delivered by direct calls, with no physics involved. Arrows 0, 5 and 10 are
  // drawn ones; arrow 1 is not and serves as the contrast.
  for (int i : {0, 1, 5, 10}) loader.populatedArrows[static_cast<size_t>(i)]->OnVolumeExited(guide);
  EXPECT_EQ(ArrowColor(*loader.populatedArrows[0]), kArrowMarkedColor);
  EXPECT_EQ(ArrowColor(*loader.populatedArrows[10]), kArrowMarkedColor);
  // Taken after the exit, so the later comparison isolates what the restart does to an arrow that
  // is not drawn.
  const Color transparentBefore = ArrowColor(*loader.populatedArrows[1]);
  SceneObject* finalMark = loader.FinalMark();
  const int childrenBefore = field->ChildCount();

  UIManager::RestartAR.Raise();
  for (int i : {0, 5, 10})
    EXPECT_EQ(ArrowColor(*loader.populatedArrows[static_cast<size_t>(i)]), kArrowUnmarkedColor) << i;
  EXPECT_EQ(ArrowColor(*loader.populatedArrows[1]), transparentBefore);
  EXPECT_EQ(loader.populatedArrows.size(), 11u);
  // An equal child count and the same final mark pointer show that the existing objects were kept,
  // not destroyed and built again.
  EXPECT_EQ(field->ChildCount(), childrenBefore);
  EXPECT_EQ(loader.FinalMark(), finalMark);
}

TEST_F(LoadersTest, NothingUnderTheKeysFailsEveryKindAndMakesNoMarker) {
  SetMatch("Z9");
  SceneObject& holder = world->CreateObject("Anchoring");
  ARModelManager& model = holder.AddComponent<ARModelManager>();
  Counter arrowErrors, hotspotErrors, playerErrors, distanceErrors, cardErrors, completions;
  ArrowAssetManager& arrows = MakeArrows();
  HotspotAssetsManager& hotspots = MakeHotspots();
  PlayerAssetManager& players = MakePlayers();
  DistanceInfoAssetsManager& distances = MakeDistances(&model);
  FinalCardAssetManager& card = MakeFinalCard();
  // The distance loader was already connected inside MakeDistances, so its place is null here.
  ConnectLoadersToAnchoring(model, &arrows, &hotspots, &players, nullptr);
  arrows.OnError.Add<&Counter::Hit>(&arrowErrors);
  hotspots.OnError.Add<&Counter::Hit>(&hotspotErrors);
  players.OnError.Add<&Counter::Hit>(&playerErrors);
  distances.OnError.Add<&Counter::Hit>(&distanceErrors);
  card.OnError.Add<&Counter::Hit>(&cardErrors);
  hotspots.OnCompleted.Add<&Counter::Hit>(&completions);
  players.OnCompleted.Add<&Counter::Hit>(&completions);
  card.OnCompleted.Add<&Counter::Hit>(&completions);
  // This notification carries the path data, which Counter::Hit does not accept, so a lambda drops
  // it.
  arrows.OnCompleted.Add(
      Event<const ArrowsData&>::Handler::FromCallable([&](const ArrowsData&) { completions.Hit(); }));
  ASSERT_TRUE(Settle());

  for (const char* line :
       {"LoadArrowsNew download status Failed", "Arrows loading error no asset carries the key Z9arrow",
        "LoadDistanceLabels status", "loading labels error no asset carries the key Z9distance",
        "LoadFinalCard", "FinalCard loading error no asset carries the key Z9finalcard",
        "HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(0)"})
    EXPECT_TRUE(log->Contains(line)) << line;
  for (Counter* c : {&arrowErrors, &hotspotErrors, &playerErrors, &distanceErrors, &cardErrors})
    EXPECT_EQ(c->count, 1);
  // One counter serves several kinds because the expected total is zero; a single completion from
  // any of them would show.
  EXPECT_EQ(completions.count, 0);
  EXPECT_TRUE(model._assetsLoadingError);
  EXPECT_FALSE(model._arrowsLoaded || model._hotspotLoaded || model._playersLoaded || model._distanceLoaded);
  // These searches cover the whole world rather than the field, since a final card has no parent
  // and a search under the field would miss it.
  EXPECT_TRUE(world->FindComponents<ArrowRenderer>(true).empty());
  EXPECT_TRUE(world->FindComponents<HotspotRecordView>(true).empty());
  EXPECT_TRUE(world->FindComponents<PlayerRenderer>(true).empty());
  EXPECT_TRUE(world->FindComponents<DistanceRenderer>(true).empty());
  EXPECT_TRUE(world->FindComponents<FinalCardRenderer>(true).empty());
  EXPECT_EQ(field->ChildCount(), 0);
}

TEST_F(LoadersTest, HotspotsOfTheMatchAreAllPlacedBeforeTheLoadCompletes) {
  HotspotAssetsManager& loader = MakeHotspots();
  size_t markersAtRaise = 0;
  size_t triggersAtRaise = 0;
  loader.OnCompleted.Add(Event<>::Handler::FromCallable([&] {
    markersAtRaise = UnderField<HotspotRenderer>().size();
    triggersAtRaise = UnderField<HotspotTriggerRenderer>().size();
  }));
  Counter errors;
  loader.OnError.Add<&Counter::Hit>(&errors);
  ASSERT_TRUE(Settle());

  EXPECT_EQ(markersAtRaise, 3u);
  EXPECT_EQ(triggersAtRaise, 3u);
  EXPECT_EQ(errors.count, 0);
  std::set<std::string> titles;
  for (auto* t : UnderField<HotspotTriggerRenderer>()) titles.insert(t->GetTitle());
  // Compared as a set, so this check does not depend on the order in which the triggers are found.
  EXPECT_EQ(titles,
            (std::set<std::string>{"A12 hotspot 1", "A12 hotspot 2", "A12 hotspot 3"}));  // no B7, no stray
  EXPECT_TRUE(log->Contains("Trigger info x 4 6"));
  EXPECT_TRUE(log->Contains("HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(3)"));
  ASSERT_EQ(loader.PlacedTriggers().size(), 3u);
  // Records arrive in catalog order: the second is the one with its trigger at (4, 6).
  HotspotTriggerRenderer& trigger = *loader.PlacedTriggers()[1];
  HotspotRenderer& marker = *loader.PlacedMarkers()[1];
  EXPECT_EQ(trigger.Object().Parent(), field);
  // The authored trigger (4, 6) lands at (4, 0, -6), and the marker's (2, 8) at (2, 0, -8). The
  // log line above keeps the authored sign.
  ExpectNear(trigger.Object().LocalPosition(), {4, 0, -6});
  ExpectNear(marker.Object().LocalPosition(), {2, 0, -8});
  // Mirroring z reverses the sense of a turn about y, so the authored 90 degrees become -90, read
  // back as 270.
  ExpectNear(marker.Object().LocalEulerAngles(), {0, 270, 0});
}

TEST_F(LoadersTest, AHotspotWhosePictureCannotBeReadFailsAloneAndClearly) {
  SetMatch("BP");
  HotspotAssetsManager& loader = MakeHotspots();
  Counter errors, completions;
  loader.OnError.Add<&Counter::Hit>(&errors);
  loader.OnCompleted.Add<&Counter::Hit>(&completions);
  ASSERT_TRUE(Settle());
  // One broken record is enough to make the whole kind report an error instead of completion, yet
  // the readable hotspot is still placed.
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(completions.count, 0);
  ASSERT_EQ(UnderField<HotspotTriggerRenderer>().size(), 1u);
  EXPECT_EQ(UnderField<HotspotTriggerRenderer>()[0]->GetTitle(), "BP good");
  EXPECT_TRUE(log->Contains("HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(1)"));
  // The kind logs no error line of its own; the operation's text names the hotspot, the file and the reason.
  const std::string& why = loader.hotspotHandle.ExceptionText();
  EXPECT_NE(why.find("BP/hotspot/2"), std::string::npos) << why;
  EXPECT_NE(why.find("BP/bad.png"), std::string::npos) << why;
  EXPECT_NE(why.find("not a PNG file"), std::string::npos) << why;
}

TEST_F(LoadersTest, AHotspotWhoseClipIsMalformedFailsAlone) {
  SetMatch("BW");
  HotspotAssetsManager& loader = MakeHotspots();
  Counter errors, completions;
  loader.OnError.Add<&Counter::Hit>(&errors);
  loader.OnCompleted.Add<&Counter::Hit>(&completions);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(completions.count, 0);
  ASSERT_EQ(UnderField<HotspotTriggerRenderer>().size(), 1u);
  EXPECT_EQ(UnderField<HotspotTriggerRenderer>()[0]->GetTitle(), "BW good");
  const std::string& why = loader.hotspotHandle.ExceptionText();
  EXPECT_NE(why.find("BW/bext.wav"), std::string::npos) << why;
  EXPECT_NE(why.find("malformed chunk at byte 12"), std::string::npos) << why;
}

TEST_F(LoadersTest, PlayersLabelsAndTheFinalCardArePlaced) {
  world->Instantiate(FinalCardEventManagerTemplate());
  PlayerAssetManager& players = MakePlayers();
  DistanceInfoAssetsManager& distances = MakeDistances();
  FinalCardAssetManager& card = MakeFinalCard();
  Counter done;
  players.OnCompleted.Add<&Counter::Hit>(&done);
  distances.OnCompleted.Add<&Counter::Hit>(&done);
  card.OnCompleted.Add<&Counter::Hit>(&done);
  ASSERT_TRUE(Settle());

  // The three kinds share the counter, so 3 is the sum of their completions.
  EXPECT_EQ(done.count, 3);
  ASSERT_EQ(UnderField<PlayerRenderer>().size(), 2u);
  EXPECT_EQ(log->Count("PlayerFrame: resource found "), 2);
  // The authored position (-3, 12) with z negated.
  ExpectNear(players.PlacedPortraits()[0]->Object().LocalPosition(), {-3, 0, -12});
  ASSERT_EQ(UnderField<DistanceRenderer>().size(), 2u);
  EXPECT_EQ(distances.PlacedLabels()[0]->_distanceText->text, "16.5m");
  EXPECT_TRUE(log->Contains("LoadDistanceLabels statusA12distance (DistancesData)"));
  ASSERT_TRUE(card.Card());
  EXPECT_EQ(card.Card()->Object().Parent(), nullptr);  // a card of the user interface, not of the field
  EXPECT_EQ(card.Card()->title->text, "Full time");
  EXPECT_TRUE(log->Contains("LoadFinalCard"));
  EXPECT_FALSE(world->IsRoutineRunning(card.LoadRoutine()));
}

// An empty label list counts as success, whereas an empty arrow path is an error, as the P0 case
// shows.
TEST_F(LoadersTest, AnEmptyLabelListCompletesAndPlacesNothing) {
  SetMatch("E0");
  DistanceInfoAssetsManager& distances = MakeDistances();
  Counter done;
  distances.OnCompleted.Add<&Counter::Hit>(&done);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(done.count, 1);
  EXPECT_TRUE(UnderField<DistanceRenderer>().empty());
}

TEST_F(LoadersTest, DestroyedLoadersReleaseWhatTheyLoaded) {
  ArrowAssetManager& arrows = MakeArrows();
  HotspotAssetsManager& hotspots = MakeHotspots();
  DistanceInfoAssetsManager& distances = MakeDistances();
  ASSERT_TRUE(Settle());
  // Copies of the handles are taken because the loaders' own members go away with them; the copies
  // can still be asked whether the load is held.
  AssetHandle<ArrowsData> path = arrows._handleArrowsData;
  AssetListHandle<HotspotData> spots = hotspots.hotspotHandle;
  AssetHandle<DistancesData> labels = distances._handleArrowsData;
  ASSERT_TRUE(path.Result() && labels.Result());
  // The trigger is a child of the field, not of the loader, so this reference stays usable after
  // the loaders are destroyed.
  HotspotTriggerRenderer& trigger = *hotspots.PlacedTriggers()[0];
  ASSERT_TRUE(trigger.HasRecord());

  // The element type is spelled out because the three pointers have different types and no common
  // one would be deduced. The checks wait for the next frame, so that the destruction has been
  // carried out.
  for (Component* c : std::initializer_list<Component*>{&arrows, &hotspots, &distances})
    world->Destroy(c->Object());
  Step();
  EXPECT_FALSE(path.IsValid());
  EXPECT_FALSE(spots.IsValid());
  EXPECT_FALSE(labels.IsValid());
  EXPECT_FALSE(trigger.HasRecord());  // the trigger stays, its record reads as absent
  EXPECT_EQ(trigger.GetTitle(), "");
  // The channel is shared by the whole process; a handler left behind would be called on a
  // destroyed loader here.
  UIManager::RestartAR.Raise();  // the arrow loader has left the channel
}

// The status component uses the default match id A12, the same key as the download finished first,
// so its own request finds the work already done.
TEST_F(LoadersTest, DownloadThatHasAlreadyEndedFillsTheBarAtOnce) {
  AssetOperation first = client->DownloadDependenciesAsync("A12");
  ASSERT_TRUE(StepWhileLoading([&] { return first.IsDone(); }));
  Step();
  ASSERT_EQ(first.Status(), AsyncOperationStatus::Succeeded);

  Slider* bar = nullptr;
  DownloadStatus& status = Make<DownloadStatus>([&](DownloadStatus& d) {
    SceneObject& o = world->CreateObject("Bar");
    bar = &o.AddComponent<Slider>();
    bar->maxValue = 5.0f;  // the loop would write a fraction (at most 1); only the end writes the maximum
    d._downloadSlider = Ref<Slider>(bar);
  });
  Step();  // starts: the download has ended already, so the callback runs as it is subscribed
  EXPECT_EQ(bar->value, 5.0f);
  EXPECT_TRUE(status.Download().IsDone());
  Step(3);
  EXPECT_FALSE(status.Download().IsValid());  // released once it has ended
  EXPECT_EQ(bar->value, 5.0f);
}

TEST_F(LoadersTest, FailedDownloadsAlsoEndWithAFullBar) {
  // The catalog was written in SetUp and still holds the digest of the first picture. With the
  // size unchanged, it is the digest that gives the file away.
  root.OverwriteOnly("A12/pic.png", testing::PngBytes(64, 64, 1, 2, 3));  // same size, another digest
  for (const char* match : {"A12", "Z9"}) {  // fails while it runs; fails at once (nothing carries the key)
    SCOPED_TRACE(match);
    SetMatch(match);
    Slider* bar = nullptr;
    Make<DownloadStatus>([&](DownloadStatus& d) {
      bar = &world->CreateObject("Bar").AddComponent<Slider>();
      bar->maxValue = 5.0f;
      d._downloadSlider = Ref<Slider>(bar);
    });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(bar->value, 5.0f);
  }
}

TEST_F(LoadersTest, UninstallingStopsTheDrainAndTheService) {
  installation.Uninstall();
  EXPECT_EQ(world->GetService<AssetClient>(), nullptr);
  AssetHandle<ArrowsData> op = client->LoadAssetAsync<ArrowsData>("A12arrow");
  // Lets the workers finish reading, so that the operation stays open only because no frame hands
  // its result over.
  client->WaitForWork(std::chrono::milliseconds(5000));
  Step(3);
  EXPECT_FALSE(op.IsDone());  // nothing drains it any more
  // The same client is installed again, and the operation begun in between is completed by the
  // next frame rather than lost.
  installation = InstallAssets(*world, *client);
  EXPECT_EQ(world->GetService<AssetClient>(), client.get());
  Step();
  EXPECT_TRUE(op.IsDone());
  EXPECT_TRUE(op.Result());
  // The test asked for this load itself, with no loader to release it on destruction.
  client->Release(op);
}

// Without an asset client every loader fails with a clear line and its error notification, and makes nothing.
class NoClientTest : public testing::LoaderFixture {};

// Open is not called, so the world has no client. The loaders get no field or templates either:
// they must fail before they would need them.
TEST_F(NoClientTest, EveryLoaderFailsClearly) {
  Counter errors;
  Slider* bar = nullptr;
  auto& arrows =
      Make<ArrowAssetManager>([&](ArrowAssetManager& l) { l.OnError.Add<&Counter::Hit>(&errors); });
  auto& hotspots =
      Make<HotspotAssetsManager>([&](HotspotAssetsManager& l) { l.OnError.Add<&Counter::Hit>(&errors); });
  auto& players =
      Make<PlayerAssetManager>([&](PlayerAssetManager& l) { l.OnError.Add<&Counter::Hit>(&errors); });
  Make<DistanceInfoAssetsManager>(
      [&](DistanceInfoAssetsManager& l) { l.OnError.Add<&Counter::Hit>(&errors); });
  Make<FinalCardAssetManager>([&](FinalCardAssetManager& l) { l.OnError.Add<&Counter::Hit>(&errors); });
  Make<DownloadStatus>([&](DownloadStatus& d) {
    bar = &world->CreateObject("Bar").AddComponent<Slider>();
    d._downloadSlider = Ref<Slider>(bar);
  });
  // A few fixed frames are enough, since no worker takes part.
  Step(3);
  // One error from each of the five loaders. DownloadStatus is judged by its bar instead, which
  // must still end full.
  EXPECT_EQ(errors.count, 5);
  EXPECT_EQ(bar->value, bar->maxValue);
  for (const char* line :
       {"Arrows loading error no asset client is installed in the world, so the arrow path A12arrow cannot "
        "be loaded",
        "loading labels error no asset client is installed in the world, so the distance labels A12distance "
        "cannot be "
        "loaded",
        "FinalCard loading error no asset client is installed in the world, so the final card A12finalcard "
        "cannot be "
        "loaded",
        "HotspotAssetsManager: loading error no asset client is installed in the world, so the hotspots "
        "[hotspot, A12] "
        "cannot be loaded",
        "PlayerAssetManager: loading error no asset client is installed in the world, so the players "
        "[player, A12] "
        "cannot be loaded",
        "DownloadStatus: no asset client is installed in the world, so the content of A12 cannot be loaded"})
    EXPECT_TRUE(log->Contains(line)) << line;
  // No load was ever asked for, so the handles stay as they were at construction and there is
  // nothing to release.
  EXPECT_FALSE(arrows._handleArrowsData.IsValid());
  EXPECT_FALSE(hotspots.hotspotHandle.IsValid());
  EXPECT_FALSE(players.handle.IsValid());
}

}  // namespace
}  // namespace pw
