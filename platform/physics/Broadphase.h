#pragma once
// Bounding-volume trees over axis-aligned boxes.
//
// AabbTree is dynamic: leaves are added, moved and removed one at a time, and the tree keeps itself balanced
// by local rotations, so it is never rebuilt as a whole. The physics core keeps two of them: one for the
// volumes that stand still (exact bounds, touched only when such a volume is added, changed or removed) and
// one for the moving ones (bounds widened by a margin, so a small move leaves the tree alone).
//
// WideBvh is a read-only tree over the same leaves with four children per node, built top down by median
// splits and laid out in one array in walk order: a query tests four boxes at a time and visits half the
// levels of a binary tree, through boxes that barely overlap. The core builds one over its static tree's
// leaves once the standing volumes have stopped changing, and walks it instead of the tree until they change
// again.
//
// Queries walk an explicit stack and call back with each leaf whose box overlaps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/physics/Shapes.h"

namespace pw {

// The same answer as AabbOverlap, without early exits: in a tree walk the outcome is hard to predict, and six
// compares joined by `&` cost less than the branch mispredictions.
// The place in a node array of a node id: ids are non-negative wherever a node is read (kNull is never
// looked up).
inline std::size_t NodeSlot(std::int32_t id) {
  return static_cast<std::size_t>(id);
}

inline bool AabbOverlapBranchless(const Aabb& a, const Aabb& b) {
  return static_cast<bool>(static_cast<int>(a.min.x <= b.max.x) & static_cast<int>(b.min.x <= a.max.x) &
                           static_cast<int>(a.min.y <= b.max.y) & static_cast<int>(b.min.y <= a.max.y) &
                           static_cast<int>(a.min.z <= b.max.z) & static_cast<int>(b.min.z <= a.max.z));
}

class AabbTree {
  friend class WideBvh;

 public:
  static constexpr std::int32_t kNull = -1;

  // Adds a leaf holding `aabb` grown by `margin` on every side, carrying `item`; returns the leaf's id.
  std::int32_t Insert(const Aabb& aabb, std::int32_t item, float margin = 0.0f);
  void Remove(std::int32_t leaf);
  // Gives a leaf new bounds. When the leaf's stored (widened) box still holds `aabb` nothing changes and this
  // returns false; otherwise the leaf is re-inserted with `aabb` grown by `margin`, and this returns true.
  bool Move(std::int32_t leaf, const Aabb& aabb, float margin = 0.0f);

  std::int32_t Item(std::int32_t leaf) const { return _nodes[NodeSlot(leaf)].item; }
  const Aabb& Bounds(std::int32_t leaf) const { return _nodes[NodeSlot(leaf)].aabb; }
  int LeafCount() const { return _leafCount; }
  // Height of the tree (0 for one leaf, -1 when empty), for tests and diagnostics.
  int Height() const { return _root == kNull ? -1 : _nodes[NodeSlot(_root)].height; }
  // Checks parent links, heights, the leaf count and that every inner box holds its children; for tests.
  bool Validate() const;
  void Clear();

  // Calls visit(item) for every leaf whose box overlaps `aabb`.
  template <typename Visit>
  void Query(const Aabb& aabb, Visit&& visit) const;

  // Walks the leaves whose boxes the ray segment [0, maxDistance] crosses.
  // visit(item, maxDistance) returns the new limit (the distance of a hit found in that leaf, or the same
  // limit), which prunes the rest of the walk. `direction` must be unit length.
  template <typename Visit>
  void Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, Visit&& visit) const;

 private:
  struct Node {
    Aabb aabb;
    std::int32_t parent = kNull;  // doubles as the next free node in the free list
    std::int32_t child1 = kNull;
    std::int32_t child2 = kNull;
    std::int32_t height = 0;  // 0 for a leaf, -1 for a free node
    std::int32_t item = -1;
    bool IsLeaf() const { return child1 == kNull; }
  };

  std::int32_t AllocateNode();
  void FreeNode(std::int32_t node);
  void InsertLeaf(std::int32_t leaf);
  void RemoveLeaf(std::int32_t leaf);
  std::int32_t Balance(std::int32_t a);
  void Refit(std::int32_t from);

  template <typename Accept, typename Leaf>
  void Walk(Accept&& accept, Leaf&& leaf) const;
  static bool RayHitsBox(const glm::vec3& origin, const glm::vec3& inverseDirection, float maxDistance,
                         const Aabb& box) {
    float enter = 0.0f;
    return RayEntersBox(origin, inverseDirection, maxDistance, box, enter);
  }
  // The same test, also giving the distance where the ray enters the box (0 when it starts inside).
  static bool RayEntersBox(const glm::vec3& origin, const glm::vec3& inverseDirection, float maxDistance,
                           const Aabb& box, float& enter) {
    float tMin = 0.0f;
    float tMax = maxDistance;
    for (int k = 0; k < 3; ++k) {
      if (std::isinf(inverseDirection[k])) {
        // Parallel to this slab: inside it or never.
        if (origin[k] < box.min[k] || origin[k] > box.max[k]) return false;
        continue;
      }
      float t1 = (box.min[k] - origin[k]) * inverseDirection[k];
      float t2 = (box.max[k] - origin[k]) * inverseDirection[k];
      if (t1 > t2) std::swap(t1, t2);
      tMin = t1 > tMin ? t1 : tMin;
      tMax = t2 < tMax ? t2 : tMax;
      if (tMin > tMax) return false;
    }
    enter = tMin;
    return true;
  }

  std::vector<Node> _nodes;
  std::int32_t _root = kNull;
  std::int32_t _freeList = kNull;
  int _leafCount = 0;
};

template <typename Accept, typename Leaf>
void AabbTree::Walk(Accept&& accept, Leaf&& leaf) const {
  if (_root == kNull || !accept(_nodes[NodeSlot(_root)].aabb)) return;
  if (_nodes[NodeSlot(_root)].IsLeaf()) {
    leaf(_nodes[NodeSlot(_root)].item);
    return;
  }
  // Children are tested before they are pushed, so only accepted inner nodes ever reach the stack. The stack
  // lives on the call's own frame: no allocation per query, and a callback may start another query. A
  // balanced tree deeper than the fixed stack would need far more leaves than memory holds; the heap is the
  // fallback.
  constexpr int kDepth = 128;
  std::int32_t fixed[kDepth];
  std::vector<std::int32_t> overflow;
  int top = 0;
  fixed[top++] = _root;
  while (top > 0 || !overflow.empty()) {
    std::int32_t id;
    if (!overflow.empty()) {
      id = overflow.back();
      overflow.pop_back();
    } else {
      id = fixed[--top];
    }
    const Node& node = _nodes[NodeSlot(id)];
    for (const std::int32_t childId : {node.child1, node.child2}) {
      const Node& child = _nodes[NodeSlot(childId)];
      if (!accept(child.aabb)) continue;
      if (child.IsLeaf()) {
        leaf(child.item);
      } else if (top < kDepth && overflow.empty()) {
        fixed[top++] = childId;
      } else {
        overflow.push_back(childId);
      }
    }
  }
}

template <typename Visit>
void AabbTree::Query(const Aabb& aabb, Visit&& visit) const {
  Walk([&](const Aabb& box) { return AabbOverlapBranchless(box, aabb); },
       [&](std::int32_t item) { visit(item); });
}

template <typename Visit>
void AabbTree::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                       Visit&& visit) const {
  // Infinite components for axis-parallel rays are handled by the slab test (see RayHitsBox).
  const glm::vec3 inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
  Walk([&](const Aabb& box) { return RayHitsBox(origin, inverse, maxDistance, box); },
       [&](std::int32_t item) { maxDistance = visit(item, maxDistance); });
}

class WideBvh {
 public:
  // Builds over the leaves of `tree` (their boxes and items); O(n log n).
  void Build(const AabbTree& tree);
  void Clear() { _nodes.clear(); }
  bool Empty() const { return _nodes.empty(); }

  // The same contracts as AabbTree::Query and AabbTree::Raycast.
  template <typename Visit>
  void Query(const Aabb& aabb, Visit&& visit) const;
  template <typename Visit>
  void Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, Visit&& visit) const;

 private:
  // Four child boxes side by side (struct of arrays), so that the four tests compile to vector compares.
  // child[k] >= 0 is an inner node, child[k] < 0 a leaf whose item is ~child[k]; lanes past `count` are
  // empty.
  struct alignas(16) Node {
    float minX[4], minY[4], minZ[4], maxX[4], maxY[4], maxZ[4];
    std::int32_t child[4];
    std::int32_t count;
  };

  struct BuildLeaf {
    Aabb box;
    glm::vec3 centre;
    std::int32_t item;
  };
  std::size_t SplitAtMedian(std::size_t begin, std::size_t end);
  std::int32_t BuildNode(std::size_t begin, std::size_t end);
  template <typename Accept, typename Leaf>
  void Walk(Accept&& acceptMask, Leaf&& leaf) const;

  std::vector<Node> _nodes;        // _nodes[NodeSlot(0)] is the root
  std::vector<BuildLeaf> _leaves;  // only while building
};

template <typename Accept, typename Leaf>
void WideBvh::Walk(Accept&& acceptMask, Leaf&& leaf) const {
  if (_nodes.empty()) return;
  constexpr int kDepth = 192;  // three pushes a level; a wide tree of this depth cannot fit in memory
  std::int32_t fixed[kDepth];
  std::vector<std::int32_t> overflow;
  int top = 0;
  fixed[top++] = 0;
  while (top > 0 || !overflow.empty()) {
    std::int32_t id;
    if (!overflow.empty()) {
      id = overflow.back();
      overflow.pop_back();
    } else {
      id = fixed[--top];
    }
    const Node& node = _nodes[NodeSlot(id)];
    for (unsigned mask = acceptMask(node); mask != 0; mask &= mask - 1) {
      const std::int32_t child = node.child[__builtin_ctz(mask)];
      if (child < 0) {
        leaf(~child);
      } else if (top < kDepth && overflow.empty()) {
        fixed[top++] = child;
      } else {
        overflow.push_back(child);
      }
    }
  }
}

template <typename Visit>
void WideBvh::Query(const Aabb& aabb, Visit&& visit) const {
#if defined(__SSE2__)
  const __m128 qMinX = _mm_set1_ps(aabb.min.x);
  const __m128 qMinY = _mm_set1_ps(aabb.min.y);
  const __m128 qMinZ = _mm_set1_ps(aabb.min.z);
  const __m128 qMaxX = _mm_set1_ps(aabb.max.x);
  const __m128 qMaxY = _mm_set1_ps(aabb.max.y);
  const __m128 qMaxZ = _mm_set1_ps(aabb.max.z);
  auto acceptMask = [&](const Node& n) {
    __m128 hit =
        _mm_and_ps(_mm_cmple_ps(_mm_load_ps(n.minX), qMaxX), _mm_cmple_ps(qMinX, _mm_load_ps(n.maxX)));
    hit = _mm_and_ps(hit, _mm_cmple_ps(_mm_load_ps(n.minY), qMaxY));
    hit = _mm_and_ps(hit, _mm_cmple_ps(qMinY, _mm_load_ps(n.maxY)));
    hit = _mm_and_ps(hit, _mm_cmple_ps(_mm_load_ps(n.minZ), qMaxZ));
    hit = _mm_and_ps(hit, _mm_cmple_ps(qMinZ, _mm_load_ps(n.maxZ)));
    return static_cast<unsigned>(_mm_movemask_ps(hit));
  };
#else
  auto acceptMask = [&](const Node& n) {
    unsigned mask = 0;
    for (int k = 0; k < 4; ++k) {
      const int hit = static_cast<int>(n.minX[k] <= aabb.max.x) & static_cast<int>(aabb.min.x <= n.maxX[k]) &
                      static_cast<int>(n.minY[k] <= aabb.max.y) & static_cast<int>(aabb.min.y <= n.maxY[k]) &
                      static_cast<int>(n.minZ[k] <= aabb.max.z) & static_cast<int>(aabb.min.z <= n.maxZ[k]);
      mask |= static_cast<unsigned>(hit) << k;
    }
    return mask;
  };
#endif
  // Empty lanes hold inverted boxes, which no query overlaps.
  Walk(acceptMask, [&](std::int32_t item) { visit(item); });
}

template <typename Visit>
void WideBvh::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      Visit&& visit) const {
  if (_nodes.empty()) return;
  const glm::vec3 inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
  // Nearest box first, each with the distance where the ray enters it: once a hit has lowered the limit,
  // every box entered beyond it is dropped unopened. A ray that stops at the first volume it meets opens a
  // few nodes.
  struct Entry {
    std::int32_t child;
    float distance;
  };
  constexpr int kDepth = 192;
  Entry fixed[kDepth];
  std::vector<Entry> overflow;
  int top = 0;
  fixed[top++] = Entry{0, 0.0f};
  while (top > 0 || !overflow.empty()) {
    Entry entry;
    if (!overflow.empty()) {
      entry = overflow.back();
      overflow.pop_back();
    } else {
      entry = fixed[--top];
    }
    if (entry.distance > maxDistance) continue;
    if (entry.child < 0) {
      maxDistance = visit(~entry.child, maxDistance);
      continue;
    }
    const Node& n = _nodes[NodeSlot(entry.child)];
    Entry lanes[4];
    int count = 0;
    for (int k = 0; k < n.count; ++k) {
      const Aabb box{{n.minX[k], n.minY[k], n.minZ[k]}, {n.maxX[k], n.maxY[k], n.maxZ[k]}};
      float enter = 0.0f;
      if (!AabbTree::RayEntersBox(origin, inverse, maxDistance, box, enter)) continue;
      // Insertion sort, farthest first, so that the nearest ends on top of the stack.
      int at = count++;
      while (at > 0 && lanes[at - 1].distance < enter) {
        lanes[at] = lanes[at - 1];
        --at;
      }
      lanes[at] = Entry{n.child[k], enter};
    }
    for (int k = 0; k < count; ++k) {
      if (top < kDepth && overflow.empty()) {
        fixed[top++] = lanes[k];
      } else {
        overflow.push_back(lanes[k]);
      }
    }
  }
}

}  // namespace pw
