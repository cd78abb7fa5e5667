/*
 * Checks what the placers put on the field for coordinate files written in the tests, and how the
 * static list channels deliver. The placing tests build the scene from JSON, which also lets the
 * provider read it; then either an anchor is handed to the provider or a placer is called
 * directly. What was placed is read back as direct children of the field through ItemsOn. A
 * listener added by a test is a local object on a static channel, so it must be removed before the
 * test ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/coordinates/pipeline/PipelineFixture.h"

namespace pw {
namespace {

using testing::DocumentJson;
using testing::EntrySpec;
using testing::ItemsOn;
using testing::ListJson;
using testing::PathOf;

// Tolerance for directions, which come out of rotations; positions in these tests are compared
// exactly.
constexpr float kEps = 1e-4f;

class PlacersTest : public testing::PipelineFixture {};

// Keeps the address of the list rather than a copy, so a test can tell that the very same list was
// sent on. The pointer is good only while the document that owns the list lives.
struct PathRecorder {
  int sends = 0;
  const std::vector<CoordinateData>* last = nullptr;
  void OnPath(const std::vector<CoordinateData>& path) {
    ++sends;
    last = &path;
  }
};

// An arrow stands at index k when k is a multiple of 6 and a point k + 1 exists for it to face.
// With 7 points index 6 is the last, so only 0 gets an arrow; with 8 points index 6 has a
// successor and gets one too.
TEST_F(PlacersTest, PathArrowsStandOnEverySixthPointButNeverTheLast) {
  struct Case {
    int n;
    std::vector<int> arrowsAt;
  };
  // The lengths sit on both sides of each step: 1 and 2 for the first arrow, 7 and 8 for the
  // second, 13 and 14 for the third.
  const Case cases[] = {{0, {}}, {1, {}}, {2, {0}}, {7, {0}}, {8, {0, 6}}, {13, {0, 6}}, {14, {0, 6, 12}}};
  Build(DocumentJson({}, {}, {}));
  scene.guideArrow->Object().SetActive(false);  // the guide arrow's own needs are tested on their own
  PathRecorder rec;
  NearArrowEventManager::OnArrowsPopulated.Add<&PathRecorder::OnPath>(&rec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Result<Root> doc =
        ReadCoordinateFile("{\"arrow_coordinates\": " + ListJson(PathOf(c.n)) + "}", "path.json");
    ASSERT_TRUE(doc.ok());
    const std::vector<CoordinateData>& path = doc->arrow_coordinates;
    // Each case needs a field without the arrows of the case before, or the counts below would add
    // up.
    scene.modelProvider->PrepareField();
    const int sendsBefore = rec.sends;
    scene.arrowManager->OnAddArrows(path);

    EXPECT_EQ(rec.sends, sendsBefore + 1);  // sent on, unchanged, even without an arrow
    EXPECT_EQ(rec.last, &path);
    std::vector<Arrow*> arrows = ItemsOn<Arrow>(Field());
    ASSERT_EQ(arrows.size(), c.arrowsAt.size());
    for (std::size_t a = 0; a < arrows.size(); ++a) {
      const CoordinateData& at = path[static_cast<std::size_t>(c.arrowsAt[a])];
      const CoordinateData& next = path[static_cast<std::size_t>(c.arrowsAt[a]) + 1];
      SceneObject& o = arrows[a]->Object();
      EXPECT_EQ(o.LocalPosition(), Vec3(at.GetX(), 0, at.GetZ()));
      // This subtracts a world position from a point in field coordinates, so it relies on the
      // field standing unturned at the origin. No anchor is used in this test.
      Vec3 toNext = glm::normalize(Vec3(next.GetX(), 0, next.GetZ()) - o.Position());
      EXPECT_LT(glm::length(o.Forward() - toNext), kEps);
      bool marked = o.Child(0)->GetComponent<Drawable>()->GetMaterial().GetColor() == Arrow::kMarkedColor;
      EXPECT_EQ(marked, a == 0);  // the first arrow starts marked
    }
  }
  // The recorder is a local and the channel is static, so a listing left behind would outlive it
  // and fail the teardown's check for empty channels.
  NearArrowEventManager::OnArrowsPopulated.Remove<&PathRecorder::OnPath>(&rec);

  // A path arrow is marked when the guide arrow's volume leaves it, and only then.
  std::vector<Arrow*> arrows = ItemsOn<Arrow>(Field());
  // These are the arrows of the last case, 14 points with arrows at 0, 6 and 12. The second is
  // used below because the first starts marked and could not show a change.
  ASSERT_EQ(arrows.size(), 3u);
  Drawable& surface = *arrows[1]->Object().Child(0)->GetComponent<Drawable>();
  SceneObject& other = world->CreateObject("other");
  // The tag must match exactly: a capital letter or a trailing space is enough to be ignored.
  for (const char* tag : {"Guide", "guide ", "MainCamera"}) {
    other.SetTag(tag);
    arrows[1]->OnTriggerExitedBy(other);
  }
  EXPECT_NE(surface.GetMaterial().GetColor(), Arrow::kMarkedColor);
  // Cleared so that the SetMarked line found below comes from this exit and not from the first
  // arrow's marking at the start.
  log->Clear();
  other.SetTag("guide");
  arrows[1]->OnTriggerExitedBy(other);
  EXPECT_EQ(surface.GetMaterial().GetColor(), Arrow::kMarkedColor);
  EXPECT_TRUE(log->Contains("SetMarked"));
  // Each arrow has its own material: marking one leaves the next as it was.
  Drawable& next = *arrows[2]->Object().Child(0)->GetComponent<Drawable>();
  EXPECT_NE(next.GetMaterial().GetColor(), Arrow::kMarkedColor);
  // A guide volume that ends because the guide arrow is hidden (a restart) has not passed.
  other.SetActive(false);
  arrows[2]->OnTriggerExitedBy(other);
  EXPECT_NE(next.GetMaterial().GetColor(), Arrow::kMarkedColor);
}

// A resource is looked up by the part of the file name before the extension, so p2.png and p2 both
// find the picture p2. Names with a folder, an absolute path or a step upwards find nothing, even
// where the last part would be a known name.
TEST_F(PlacersTest, HotspotsShowTheirPictureAndHoldTheirClipAndRefuseNamesThatLeaveTheResourceFolder) {
  Result<ResourceStore> opened = ResourceStore::Open(std::string(PW_DATA_DIR) + "/resources");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ResourceStore resources = std::move(opened.value());
  // Takes the place of the store filled in SetUp, which has a p2 picture but no cf-corner-voice
  // clip.
  world->SetService<ResourceStore>(&resources);
  // Needs a name of its own: EntrySpec keeps the bare pointer from c_str(), which must stay valid
  // until Build has written the JSON.
  const std::string absolute = std::string(PW_DATA_DIR) + "/resources/pictures/p2.png";
  struct Case {
    EntrySpec entry;
    bool picture, clip;
  };
  // EntryJson writes strings without escaping, so the backslash case is escaped twice: four in the
  // source are two in the JSON text and one in the name that is read.
  const Case cases[] = {
      {{.x = 1,
        .z = 3,
        .rotatey = 90,
        .imageURL = "p2.png",
        .audio_url = "cf-corner-voice.ogg",
        .title = "Corner"},
       true,
       true},
      {{.imageURL = "p2", .audio_url = "cf-corner-voice"}, true, true},  // no full stop: the whole text
      {{.imageURL = "pictures/p2.png", .audio_url = "audio/cf-corner-voice.ogg"}, false, false},
      {{.imageURL = absolute.c_str(), .audio_url = "/audio/cf-corner-voice.ogg"}, false, false},
      {{.imageURL = "..\\\\p2.png", .audio_url = "../audio/cf-corner-voice.ogg"}, false, false},
      {{.imageURL = "cf-corner-voice.png", .audio_url = ".ogg"}, false, false},  // a clip is no picture
  };
  std::vector<EntrySpec> hotspots;
  for (const Case& c : cases) hotspots.push_back(c.entry);
  Build(DocumentJson({}, {}, hotspots));
  scene.guideArrow->Object().SetActive(false);
  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));

  std::vector<Hotspot*> placed = ItemsOn<Hotspot>(Field());
  // A name that finds nothing costs only the picture or the clip. The hotspot is still placed, so
  // placed[i] belongs to cases[i].
  ASSERT_EQ(placed.size(), std::size(cases));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(i);
    Drawable& surface = *placed[i]->Object().Child(1)->GetComponent<Drawable>();
    EXPECT_EQ(surface.GetMaterial().MainTexture() != nullptr, cases[i].picture);
    EXPECT_EQ(placed[i]->GetAudioClip() != nullptr, cases[i].clip);
  }
  Hotspot& first = *placed[0];
  // The field mirrors the file's z, so 3 becomes -3, and the heading turns the other way: rotatey
  // 90 becomes 360 - 90 = 270.
  EXPECT_EQ(first.Object().LocalPosition(), Vec3(1, 0, -3));
  Vec3 forward = first.Object().Forward();  // a turn of 270 degrees takes +z to -x
  EXPECT_NEAR(forward.x, -1.0f, kEps);
  EXPECT_NEAR(forward.z, 0.0f, kEps);
  EXPECT_EQ(first.GetTitle(), std::optional<std::string>("Corner"));
  EXPECT_EQ(first.GetContent(), std::nullopt);  // absent in the file
  // Both hotspots show the same picture, yet each has its own material, so a change to one cannot
  // show on the other.
  EXPECT_NE(placed[0]->Object().Child(1)->GetComponent<Drawable>()->CurrentMaterial(),
            placed[1]->Object().Child(1)->GetComponent<Drawable>()->CurrentMaterial());
  EXPECT_EQ(Hotspot().GetTitle(), std::optional<std::string>(""));
  EXPECT_FALSE(HasError(""));
}

TEST_F(PlacersTest, PlayerFramesShowTheirOwnPictureNameAndHeading) {
  // Five entries give three frames. The marking- and -nametag pictures are not players, while
  // missing.png is one and gets its frame even though the store has no such picture.
  std::vector<EntrySpec> images = {
      {.x = 1, .z = 2, .rotatey = 180, .imageURL = "p2.png", .playerName = "Ann"},
      {.x = -1, .z = 4, .rotatey = 0, .imageURL = "p3.png", .playerName = ""},
      {.x = 2, .z = 0, .rotatey = 360, .imageURL = "missing.png"},
      {.imageURL = "marking-5.png"},
      {.imageURL = "p3-nametag.png"},
  };
  Build(DocumentJson({}, images, {}));
  scene.guideArrow->Object().SetActive(false);
  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));

  std::vector<PlayerFrame*> frames = ItemsOn<PlayerFrame>(Field());
  ASSERT_EQ(frames.size(), 3u);
  // Frames stand 0.1 above the field, and z is mirrored as for hotspots.
  EXPECT_EQ(frames[0]->Object().LocalPosition(), Vec3(1.0f, 0.1f, -2.0f));
  EXPECT_NEAR(frames[0]->Object().Forward().z, -1.0f, kEps);  // turned 180 degrees
  EXPECT_NEAR(frames[1]->Object().Forward().z, 1.0f, kEps);   // 360: unturned
  EXPECT_NEAR(frames[2]->Object().Forward().z, 1.0f, kEps);   // 0: unturned
  EXPECT_EQ(frames[0]->_playerName->text, "Ann");
  EXPECT_EQ(frames[1]->_playerName->text, "no name");
  EXPECT_EQ(frames[2]->_playerName->text, "no name");

  auto quad = [](PlayerFrame* f) -> Drawable& { return *f->_playerImageQuad->GetComponent<Drawable>(); };
  EXPECT_EQ(quad(frames[0]).GetMaterial().MainTexture(), store.FindTexture("p2"));
  EXPECT_EQ(quad(frames[1]).GetMaterial().MainTexture(), store.FindTexture("p3"));
  EXPECT_EQ(quad(frames[2]).GetMaterial().MainTexture(), nullptr);  // not in the store: no failure
  EXPECT_EQ(quad(frames[2]).GetMaterial().Name(), "PlayerMat");
  EXPECT_EQ(store.FindMaterial("PlayerMat")->MainTexture(), nullptr);  // the shared material is untouched
  EXPECT_TRUE(log->Contains("PlayerFrame: playerAssetName found p2"));
  EXPECT_TRUE(log->Contains("PlayerFrame: Child quad found"));
  // Both counted lines are written once for each frame, including the one whose picture is
  // missing.
  EXPECT_EQ(log->Count("PlayerFrame: resource found "), 3);
  EXPECT_EQ(log->Count("PlayerName is valid "), 3);
  EXPECT_TRUE(log->Contains("NewPlayerManager: AddPlayer p2.png"));
  EXPECT_FALSE(HasError(""));

  // "PlayerMat" naming a picture instead of a material fails the frame's picture step.
  ASSERT_TRUE(store.Add("PlayerMat", Texture::Create(1, 1)).ok());
  Result<Root> doc = ReadCoordinateFile(DocumentJson({}, images, {}), "again.json");
  ASSERT_TRUE(doc.ok());
  EXPECT_THROW(scene.newPlayerManager->AddPlayer(doc->image_coordinates[0]), std::runtime_error);
}

// A label needs a name starting with marking- in lower case and a place before the end of the
// list. Here marking-9.png is left out only because it is the last entry, and a distance of 0
// still gives a label.
TEST_F(PlacersTest, DistanceLabelsForEveryDistanceEntryButTheLast) {
  std::vector<EntrySpec> images = {
      {.x = 1, .z = 1, .imageURL = "marking-12.png", .distance = 12.5},
      {.x = 2, .z = 2, .imageURL = "", .distance = 3},
      {.x = 3, .z = 3, .imageURL = "marking-0.png", .distance = 0},
      {.x = 4, .z = 4, .imageURL = "Marking-4.png", .distance = 4},
      {.x = 5, .z = 5, .imageURL = "marking-7.png", .distance = 16.123456789},  // all 7 digits of the label
      {.x = 6, .z = 6, .imageURL = "marking-9.png", .distance = 9},
  };
  // The guide arrow stays active here and the file has a short path; the tests that build without
  // a path switch it off.
  Build(DocumentJson(PathOf(2), images, {}));
  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));
  std::vector<std::string> texts;
  std::vector<Vec3> places;
  for (Distance* d : ItemsOn<Distance>(Field())) {
    texts.push_back(d->_distanceText->text);
    places.push_back(d->Object().LocalPosition());
  }
  // Numbers are cut to 7 significant digits without trailing zeros: 16.123456789 becomes 16.12346,
  // and 0 stays 0.
  EXPECT_EQ(texts, (std::vector<std::string>{"12.5m", "0m", "16.12346m"}));
  EXPECT_EQ(places, (std::vector<Vec3>{{1, 0, -1}, {3, 0, -3}, {5, 0, -5}}));
  EXPECT_FALSE(HasError(""));
}

TEST_F(PlacersTest, DisablingAndEnablingTheDistancePlacerListsItTwice) {
  // The player entry has to come last. The final entry of the whole list gets no label, whatever
  // its kind, so marking-12 standing alone would give none.
  std::vector<EntrySpec> images = {{.x = 1, .z = 1, .imageURL = "marking-12.png", .distance = 12},
                                   {.x = 2, .z = 2, .imageURL = "p2.png"}};
  Build(DocumentJson(PathOf(2), images, {}));
  for (Component* placer :
       std::initializer_list<Component*>{scene.distanceAnnotationManager, scene.newPlayerManager}) {
    placer->SetEnabled(false);
    placer->SetEnabled(true);
  }
  EXPECT_EQ(
      DistanceAnnotationEventManager::AddDistanceAnnotationsEvent.CountFor(scene.distanceAnnotationManager),
      2u);
  EXPECT_EQ(FieldEventManager::AddPlayers.CountFor(scene.newPlayerManager),
            1u);  // the others leave when disabled
  EXPECT_TRUE(log->Contains("NewPlayerManager: OnDisable"));
  // Anchoring sends each list once, and a listener is called once per listing: two listings of the
  // distance placer give two labels for the one entry, one listing of the player placer gives one
  // frame.
  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));
  std::vector<Distance*> labels = ItemsOn<Distance>(Field());
  ASSERT_EQ(labels.size(), 2u);  // one on top of the other
  EXPECT_EQ(labels[0]->Object().LocalPosition(), labels[1]->Object().LocalPosition());
  EXPECT_EQ(ItemsOn<PlayerFrame>(Field()).size(), 1u);
}

// lastSize starts at 99 so that a delivered empty list, size 0, differs from no delivery at all.
struct CallCounter {
  int calls = 0;
  std::size_t lastSize = 99;
  void On(const std::vector<CoordinateData>& list) {
    ++calls;
    lastSize = list.size();
  }
};

TEST_F(PlacersTest, ChannelSendsFollowTheListConventions) {
  // Build is not called in this test, so no placer is listed and the channels start without
  // listeners.
  FieldEventManager& channel = world->CreateObject("channel").AddComponent<FieldEventManager>();
  const std::vector<CoordinateData> empty;
  channel.SendAddHotspotsEvent(empty);
  channel.SendAddPlayersEvent(empty);
  // Both lines come from the players' send; the hotspots' send without a listener writes nothing.
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"FieldEventManager: SendAddPlayersEvent",
                                                    "FieldEventManager: AddPlayers is null"}));
  CallCounter a, b;
  FieldEventManager::AddPlayers.Add<&CallCounter::On>(&a);
  FieldEventManager::AddPlayers.Add<&CallCounter::On>(&a);
  FieldEventManager::AddPlayers.Add<&CallCounter::On>(&b);
  log->Clear();
  channel.SendAddPlayersEvent(empty);
  EXPECT_EQ(a.calls, 2);  // added twice, called twice, with the empty list
  EXPECT_EQ(a.lastSize, 0u);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"FieldEventManager: SendAddPlayersEvent"}));
  // One Remove takes off one listing, so a, added twice, must be removed twice before it goes out
  // of scope.
  FieldEventManager::AddPlayers.Remove<&CallCounter::On>(&a);
  FieldEventManager::AddPlayers.Remove<&CallCounter::On>(&a);
  FieldEventManager::AddPlayers.Remove<&CallCounter::On>(&b);
}

}  // namespace
}  // namespace pw
