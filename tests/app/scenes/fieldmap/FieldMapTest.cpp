// The field map: what is placed where on the picture, with z up the picture, and the file it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "app/scenes/FieldMap.h"

namespace pw::app {
namespace {

bool IsColour(Picture::Pixel p, int r, int g, int b) {
  return std::abs(p.r - r) <= 20 && std::abs(p.g - g) <= 20 && std::abs(p.b - b) <= 20;
}

// The centre of the pixels of one colour inside a box around `around`.
Vec2 Centroid(const Picture& picture, Vec2 around, int radius, int r, int g, int b, int* count) {
  Vec2 sum{0.0f};
  *count = 0;
  for (int y = static_cast<int>(around.y) - radius; y <= static_cast<int>(around.y) + radius; ++y)
    for (int x = static_cast<int>(around.x) - radius; x <= static_cast<int>(around.x) + radius; ++x)
      if (IsColour(picture.At(x, y), r, g, b)) {
        sum += Vec2(static_cast<float>(x), static_cast<float>(y));
        ++*count;
      }
  return *count > 0 ? sum / static_cast<float>(*count) : Vec2(-1.0f);
}

TEST(FieldMap, PlayersArrowsAndTrackStandWhereTheFieldPutsThemWithZUp) {
  FieldMapData data;
  data.title = "m0";
  data.path = {{0, -4}, {0, 0}, {2, 3}};
  data.arrows = {{{-2.0f, -3.0f}, {0, 1}, false}, {{2.0f, -3.0f}, {0, 1}, true}};
  data.players = {{{2.5f, 4.5f}, "Nine"}};
  data.track = {{0, -8}, {0, -4}};  // starts off the pitch: the map grows to show it
  const FieldMapFrame frame = FieldMapLayout(data);
  const Picture picture = DrawFieldMap(data);
  ASSERT_GT(picture.width, 0);
  ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width * picture.height * 4));

  // The player (blue) lies up and to the right of the centre spot, by its field offset.
  const Vec2 centre = frame.ToPixel({0, 0});
  int count = 0;
  const Vec2 player =
      Centroid(picture, centre + Vec2(2.5f, -4.5f) * frame.pixelsPerUnit, 20, 77, 115, 255, &count);
  ASSERT_GT(count, 10);
  EXPECT_NEAR(player.x - centre.x, 2.5f * frame.pixelsPerUnit, 3.0f);
  EXPECT_NEAR(centre.y - player.y, 4.5f * frame.pixelsPerUnit, 3.0f);

  // Passed and not passed arrows differ; the track reaches its off-pitch start.
  EXPECT_TRUE(IsColour(picture.At(static_cast<int>(frame.ToPixel({2.0f, -3.0f}).x),
                                  static_cast<int>(frame.ToPixel({2.0f, -3.0f}).y)),
                       0, 171, 255));
  EXPECT_TRUE(IsColour(picture.At(static_cast<int>(frame.ToPixel({-2.0f, -3.0f}).x),
                                  static_cast<int>(frame.ToPixel({-2.0f, -3.0f}).y)),
                       245, 245, 245));
  Centroid(picture, frame.ToPixel({0, -8}), 8, 235, 41, 41, &count);
  EXPECT_GT(count, 5);
  EXPECT_LT(frame.min.y, -8.0f);
  // The pitch (grass) stands taller than wide.
  EXPECT_TRUE(IsColour(picture.At(static_cast<int>(frame.ToPixel({-3.0f, 5.0f}).x),
                                  static_cast<int>(frame.ToPixel({-3.0f, 5.0f}).y)),
                       46, 120, 61));
}

TEST(FieldMap, WorldPointsComeIntoTheFieldsFrame) {
  // A field turned a quarter about the vertical and moved: its +z points along world +x.
  const Mat4 fieldToWorld =
      glm::translate(Mat4(1.0f), Vec3(1, 0, 2)) * glm::mat4_cast(AngleAxis(90.0f, kWorldUp));
  const Mat4 worldToField = glm::inverse(fieldToWorld);
  const Vec2 p = ToFieldPlane(worldToField, {4, 0.5f, 2});
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 3.0f, 1e-5f);
  const Vec2 d = ToFieldDirection(worldToField, {0, 0, 1});
  EXPECT_NEAR(d.x, -1.0f, 1e-5f);
  EXPECT_NEAR(d.y, 0.0f, 1e-5f);
}

TEST(FieldMap, WritesAPngOrSaysWhyNot) {
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "pw_field_map_test.png").string();
  FieldMapData data;
  ASSERT_TRUE(WriteFieldMap(path, data).ok());
  std::ifstream file(path, std::ios::binary);
  char signature[4] = {};
  file.read(signature, 4);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  std::remove(path.c_str());
  auto failed = WriteFieldMap("/nonexistent/dir/map.png", data);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("/nonexistent/dir/map.png"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace pw::app
