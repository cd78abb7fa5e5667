#include <gtest/gtest.h>

#include <vector>

#include "markers/WalkFacing.h"

namespace pw {
namespace {

// Where the walk sees a marker from, on paths the sample content does not have: a path of one point, a point
// given twice, a marker on the path, beside it, beyond its end and behind its start.
TEST(WalkFacing, TheWalkSeesAMarkerFromItsNearestPointAndAlongTheWalk) {
  const std::vector<Vec3> straight{{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 2}};  // north, a point twice
  const float h = 0.70710678f;
  struct Case {
    const char* name;
    std::vector<Vec3> path;
    Vec3 marker;
    Vec3 point, direction, view;
  };
  const Case cases[] = {
      {"beside the path", straight, {1, 0.3f, 1.5f}, {0, 0, 1.5f}, {0, 0, 1}, {h, 0, h}},
      {"on the path", straight, {0.01f, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 1}, {0, 0, 1}},
      {"beyond its end", straight, {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 1}},
      {"behind its start", straight, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 0, -1}},
      {"a path of one point", {{2, 0, 2}}, {3, 0, 2}, {2, 0, 2}, {0, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto place = NearestOnPath(c.path, c.marker);
    ASSERT_TRUE(place);
    EXPECT_LT(glm::length(place->point - c.point), 1e-5f);
    EXPECT_LT(glm::length(place->direction - c.direction), 1e-5f);
    EXPECT_LT(glm::length(WalkViewDirection(*place, c.marker) - c.view), 1e-5f);
  }
  EXPECT_FALSE(NearestOnPath({}, {0, 0, 0}));
  // A marker standing on the only point of a path: nothing says where it is seen from.
  EXPECT_EQ(WalkViewDirection(*NearestOnPath({{2, 0, 2}}, {2, 0, 2}), {2, 0, 2}), Vec3(0.0f));
}

}  // namespace
}  // namespace pw
