#include "platform/physics/Broadphase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace pw {
namespace {

Aabb RandomBox(std::mt19937& rng) {
  std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
  std::uniform_real_distribution<float> size(0.1f, 3.0f);
  const glm::vec3 lo(pos(rng), pos(rng) * 0.1f, pos(rng));
  return Aabb{lo, lo + glm::vec3(size(rng), size(rng), size(rng))};
}

// Entry and exit distances of a ray through a box, brute force, for checking the tree's walk.
bool RayTouches(const glm::vec3& o, const glm::vec3& d, const Aabb& b) {
  float lo = 0.0f;
  float hi = std::numeric_limits<float>::infinity();
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0.0f) {
      if (o[k] < b.min[k] || o[k] > b.max[k]) return false;
      continue;
    }
    float t1 = (b.min[k] - o[k]) / d[k];
    float t2 = (b.max[k] - o[k]) / d[k];
    if (t1 > t2) std::swap(t1, t2);
    lo = std::max(lo, t1);
    hi = std::min(hi, t2);
  }
  return lo <= hi;
}

// Random inserts, moves and removes; after each phase the tree's structure holds and every query, box or ray,
// finds exactly the leaves a brute-force scan finds, in the tree and in a wide copy made from it.
TEST(AabbTree, MatchesBruteForceThroughChurn) {
  std::mt19937 rng(7);
  AabbTree tree;
  std::map<std::int32_t, Aabb> boxes;           // item -> box
  std::map<std::int32_t, std::int32_t> leaves;  // item -> leaf
  std::int32_t nextItem = 0;

  auto check = [&] {
    ASSERT_TRUE(tree.Validate());
    ASSERT_EQ(tree.LeafCount(), static_cast<int>(boxes.size()));
    WideBvh wide;
    wide.Build(tree);
    for (int q = 0; q < 40; ++q) {
      const Aabb query = RandomBox(rng);
      std::vector<std::int32_t> found;
      tree.Query(query, [&](std::int32_t item) { found.push_back(item); });
      std::vector<std::int32_t> foundWide;
      wide.Query(query, [&](std::int32_t item) { foundWide.push_back(item); });
      std::vector<std::int32_t> expected;
      for (const auto& [item, box] : boxes) {
        if (AabbOverlap(box, query)) expected.push_back(item);
      }
      std::sort(found.begin(), found.end());
      std::sort(foundWide.begin(), foundWide.end());
      ASSERT_EQ(found, expected);
      ASSERT_EQ(foundWide, expected);

      std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
      const glm::vec3 origin(unit(rng) * 60, unit(rng) * 5, unit(rng) * 60);
      glm::vec3 dir(unit(rng), unit(rng) * 0.2f, unit(rng));
      if (q % 5 == 0) dir = glm::vec3(1, 0, 0);  // axis-parallel rays take the slab's parallel branch
      dir = glm::normalize(dir);
      std::vector<std::int32_t> crossed;
      tree.Raycast(origin, dir, std::numeric_limits<float>::infinity(), [&](std::int32_t item, float limit) {
        crossed.push_back(item);
        return limit;
      });
      std::vector<std::int32_t> crossedWide;
      wide.Raycast(origin, dir, std::numeric_limits<float>::infinity(), [&](std::int32_t item, float limit) {
        crossedWide.push_back(item);
        return limit;
      });
      std::vector<std::int32_t> expectedRay;
      for (const auto& [item, box] : boxes) {
        if (RayTouches(origin, dir, box)) expectedRay.push_back(item);
      }
      std::sort(crossed.begin(), crossed.end());
      std::sort(crossedWide.begin(), crossedWide.end());
      ASSERT_EQ(crossed, expectedRay);
      ASSERT_EQ(crossedWide, expectedRay);
    }
  };

  for (int i = 0; i < 600; ++i) {
    const Aabb box = RandomBox(rng);
    boxes[nextItem] = box;
    leaves[nextItem] = tree.Insert(box, nextItem);
    ++nextItem;
  }
  check();
  // A tree built by balanced insertion stays shallow: far below the 600 levels of a list.
  EXPECT_LE(tree.Height(), 24);

  for (auto& [item, box] : boxes) {
    if (item % 3 != 0) continue;
    box = RandomBox(rng);
    tree.Move(leaves[item], box);
  }
  check();

  for (std::int32_t item = 0; item < nextItem; item += 2) {
    tree.Remove(leaves[item]);
    boxes.erase(item);
    leaves.erase(item);
  }
  check();

  // Down to one leaf, then none: the wide copy of a lone leaf or of nothing still answers.
  while (leaves.size() > 1) {
    tree.Remove(leaves.begin()->second);
    boxes.erase(leaves.begin()->first);
    leaves.erase(leaves.begin());
  }
  check();
  tree.Remove(leaves.begin()->second);
  WideBvh empty;
  empty.Build(tree);
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(tree.LeafCount(), 0);
  EXPECT_EQ(tree.Height(), -1);
  EXPECT_TRUE(tree.Validate());
}

TEST(AabbTree, WidenedLeafMovesOnlyWhenItLeavesItsMargin) {
  AabbTree tree;
  const Aabb start{{0, 0, 0}, {1, 1, 1}};
  const std::int32_t leaf = tree.Insert(start, 42, 0.5f);
  EXPECT_EQ(tree.Item(leaf), 42);
  EXPECT_FALSE(tree.Move(leaf, Aabb{{0.3f, 0, 0}, {1.3f, 1, 1}}, 0.5f));
  EXPECT_TRUE(tree.Move(leaf, Aabb{{0.7f, 0, 0}, {1.7f, 1, 1}}, 0.5f));
  EXPECT_NEAR(tree.Bounds(leaf).max.x, 2.2f, 1e-6f);
  // A tight leaf (no margin) follows its box exactly, shrinking too.
  const std::int32_t tight = tree.Insert(start, 7);
  EXPECT_TRUE(tree.Move(tight, Aabb{{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}}));
  EXPECT_NEAR(tree.Bounds(tight).max.x, 0.8f, 1e-6f);
  EXPECT_TRUE(tree.Validate());
}

}  // namespace
}  // namespace pw
