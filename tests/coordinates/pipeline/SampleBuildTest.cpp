/*
 * Runs the sample coordinate file and the resource folder through the whole pipeline, loaded as a
 * registered scene rather than built straight into the world. It then anchors the field under a
 * camera that is off the origin and compares the placed items with the parsed document. Most
 * expectations are computed from that document; the distance texts are written out and must be
 * changed together with the sample.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/coordinates/pipeline/PipelineFixture.h"

namespace pw {
namespace {

using testing::ItemsOn;

class SampleBuildTest : public testing::PipelineFixture {};

// The shipped sample through the shipped resources: every kind of item stands on the anchored field with its
// picture, clip, name or distance.
TEST_F(SampleBuildTest, TheShippedSampleBuildsTheWholeField) {
  std::ifstream in(std::string(PW_DATA_DIR) + "/coordinates/sample.json", std::ios::binary);
  ASSERT_TRUE(in) << "the sample coordinate file is missing";
  std::stringstream text;
  text << in.rdbuf();
  Result<ResourceStore> opened = ResourceStore::Open(std::string(PW_DATA_DIR) + "/resources");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ResourceStore resources = std::move(opened.value());
  world->SetService<ResourceStore>(&resources);

  // The way the program authors it: from a scene builder, loaded as a scene.
  world->DontDestroyOnLoad(*camera);
  // The builder captures by reference and runs as part of the load, so text must stay alive until
  // the load is flushed, and the members of scene are not usable before that.
  world->RegisterScene("Coordinates", 2, [&](Authoring& a) {
    scene = BuildCoordinateScene(a.GetWorld(), text.str(), "sample.json");
  });
  world->LoadScene("Coordinates");
  world->FlushSceneLoad();
  // The provider reads its file during this step; root() is needed right below.
  Step();
  ASSERT_NE(scene.modelProvider, nullptr);
  EXPECT_EQ(scene.modelProvider->Object().GetScene(), world->ActiveScene());
  ASSERT_TRUE(scene.modelProvider->root().has_value());
  const Root& root = *scene.modelProvider->root();
  // Placement uses the camera's position, so it is set before the anchor is handed over.
  camera->SetPosition({0.3f, 1.5f, -0.4f});
  ARAnchor& anchor = MakeAnchor({0.5f, 0.0f, 1.0f}, 20.0f);
  scene.modelProvider->OnUserAnchored(&anchor);

  SceneObject* field = Field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Parent(), &anchor.Object());
  const CoordinateData& first = root.arrow_coordinates.front();
  Vec3 underCamera = field->TransformPoint({first.GetX(), 0.0f, first.GetZ()});
  EXPECT_NEAR(underCamera.x, 0.3f, 1e-4f);
  EXPECT_NEAR(underCamera.z, -0.4f, 1e-4f);

  std::vector<Hotspot*> hotspots = ItemsOn<Hotspot>(field);
  ASSERT_EQ(hotspots.size(), root.hotspotasset.size());
  for (Hotspot* h : hotspots) {
    SCOPED_TRACE(h->GetTitle().value_or("?"));
    EXPECT_NE(h->Object().Child(1)->GetComponent<Drawable>()->GetMaterial().MainTexture(), nullptr);
    EXPECT_NE(h->GetAudioClip(), nullptr);
  }
  // An arrow on every sixth point but never the last: 14 points give 12 / 6 + 1 = 3, 7 points give
  // 5 / 6 + 1 = 1. The path needs at least 2 points, since the subtraction is unsigned and would
  // wrap.
  EXPECT_EQ(ItemsOn<Arrow>(field).size(), (root.arrow_coordinates.size() - 2) / 6 + 1);

  std::vector<PlayerFrame*> frames = ItemsOn<PlayerFrame>(field);
  std::size_t players = 0;
  for (const CoordinateData& e : root.image_coordinates) players += e.IsPlayerData();
  ASSERT_EQ(frames.size(), players);
  std::set<const Texture*> pictures;
  for (PlayerFrame* f : frames) {
    Material& m = f->_playerImageQuad->GetComponent<Drawable>()->GetMaterial();
    EXPECT_NE(m.MainTexture(), nullptr) << f->_cd->GetImageUrl().value_or("");
    pictures.insert(m.MainTexture().get());
    // The name is dereferenced unchecked, so each player in the sample must have one.
    EXPECT_EQ(f->_playerName->text, *f->_cd->GetPlayerName());
  }
  // The set holds texture addresses, so two frames sharing a picture would make it smaller than
  // the list of frames.
  EXPECT_EQ(pictures.size(), frames.size());  // each frame its own player's picture

  std::vector<std::string> distances;
  for (Distance* d : ItemsOn<Distance>(field)) distances.push_back(d->_distanceText->text);
  EXPECT_EQ(distances, (std::vector<std::string>{"12m", "18.5m", "30m"}));
  EXPECT_EQ(scene.guideArrow->Object().Parent(), field);
  // The logged count is that of the whole image list, distance entries included, not the number of
  // frames.
  EXPECT_TRUE(
      log->Contains("NewPlayerManager: AddPlayers Count" + std::to_string(root.image_coordinates.size())));
  for (const LogLine& line : log->Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

}  // namespace
}  // namespace pw
