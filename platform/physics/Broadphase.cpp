#include "platform/physics/Broadphase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pw {

namespace {

Aabb Union(const Aabb& a, const Aabb& b) {
  return Aabb{glm::min(a.min, b.min), glm::max(a.max, b.max)};
}

// Surface area (halved): the cost measure that insertion minimises.
float Area(const Aabb& a) {
  const glm::vec3 d = a.max - a.min;
  return d.x * d.y + d.y * d.z + d.z * d.x;
}

}  // namespace

std::int32_t AabbTree::AllocateNode() {
  if (_freeList == kNull) {
    _nodes.emplace_back();
    return static_cast<std::int32_t>(_nodes.size() - 1);
  }
  const std::int32_t id = _freeList;
  _freeList = _nodes[NodeSlot(id)].parent;
  _nodes[NodeSlot(id)] = Node{};
  return id;
}

void AabbTree::FreeNode(std::int32_t node) {
  _nodes[NodeSlot(node)].parent = _freeList;
  _nodes[NodeSlot(node)].height = -1;
  _nodes[NodeSlot(node)].child1 = kNull;
  _nodes[NodeSlot(node)].child2 = kNull;
  _freeList = node;
}

std::int32_t AabbTree::Insert(const Aabb& aabb, std::int32_t item, float margin) {
  const std::int32_t leaf = AllocateNode();
  Node& node = _nodes[NodeSlot(leaf)];
  node.aabb = Aabb{aabb.min - glm::vec3(margin), aabb.max + glm::vec3(margin)};
  node.item = item;
  node.height = 0;
  InsertLeaf(leaf);
  ++_leafCount;
  return leaf;
}

void AabbTree::Remove(std::int32_t leaf) {
  RemoveLeaf(leaf);
  FreeNode(leaf);
  --_leafCount;
}

bool AabbTree::Move(std::int32_t leaf, const Aabb& aabb, float margin) {
  if (AabbContains(_nodes[NodeSlot(leaf)].aabb, aabb)) {
    // A widened leaf that still holds the new box stays; a tight one (no margin) must also not grow stale.
    if (margin > 0.0f) return false;
    const Aabb& stored = _nodes[NodeSlot(leaf)].aabb;
    if (stored.min == aabb.min && stored.max == aabb.max) return false;
  }
  RemoveLeaf(leaf);
  _nodes[NodeSlot(leaf)].aabb = Aabb{aabb.min - glm::vec3(margin), aabb.max + glm::vec3(margin)};
  InsertLeaf(leaf);
  return true;
}

void AabbTree::Clear() {
  _nodes.clear();
  _root = kNull;
  _freeList = kNull;
  _leafCount = 0;
}

void AabbTree::InsertLeaf(std::int32_t leaf) {
  if (_root == kNull) {
    _root = leaf;
    _nodes[NodeSlot(leaf)].parent = kNull;
    return;
  }

  // Walk down to the sibling that makes the cheapest tree, counting the growth of every box on the way.
  const Aabb leafBox = _nodes[NodeSlot(leaf)].aabb;
  std::int32_t index = _root;
  while (!_nodes[NodeSlot(index)].IsLeaf()) {
    const Node& node = _nodes[NodeSlot(index)];
    const float area = Area(node.aabb);
    const float combinedArea = Area(Union(node.aabb, leafBox));
    const float cost = 2.0f * combinedArea;                // a new parent for this node and the leaf
    const float inherited = 2.0f * (combinedArea - area);  // what descending adds to this node's box
    auto childCost = [&](std::int32_t child) {
      const Aabb merged = Union(leafBox, _nodes[NodeSlot(child)].aabb);
      if (_nodes[NodeSlot(child)].IsLeaf()) return Area(merged) + inherited;
      return Area(merged) - Area(_nodes[NodeSlot(child)].aabb) + inherited;
    };
    const float cost1 = childCost(node.child1);
    const float cost2 = childCost(node.child2);
    if (cost < cost1 && cost < cost2) break;
    index = cost1 < cost2 ? node.child1 : node.child2;
  }

  const std::int32_t sibling = index;
  const std::int32_t oldParent = _nodes[NodeSlot(sibling)].parent;
  const std::int32_t newParent = AllocateNode();
  _nodes[NodeSlot(newParent)].parent = oldParent;
  _nodes[NodeSlot(newParent)].aabb = Union(leafBox, _nodes[NodeSlot(sibling)].aabb);
  _nodes[NodeSlot(newParent)].height = _nodes[NodeSlot(sibling)].height + 1;
  _nodes[NodeSlot(newParent)].child1 = sibling;
  _nodes[NodeSlot(newParent)].child2 = leaf;
  _nodes[NodeSlot(sibling)].parent = newParent;
  _nodes[NodeSlot(leaf)].parent = newParent;
  if (oldParent == kNull) {
    _root = newParent;
  } else if (_nodes[NodeSlot(oldParent)].child1 == sibling) {
    _nodes[NodeSlot(oldParent)].child1 = newParent;
  } else {
    _nodes[NodeSlot(oldParent)].child2 = newParent;
  }
  Refit(newParent);
}

void AabbTree::RemoveLeaf(std::int32_t leaf) {
  if (leaf == _root) {
    _root = kNull;
    return;
  }
  const std::int32_t parent = _nodes[NodeSlot(leaf)].parent;
  const std::int32_t grandParent = _nodes[NodeSlot(parent)].parent;
  const std::int32_t sibling = _nodes[NodeSlot(parent)].child1 == leaf ? _nodes[NodeSlot(parent)].child2
                                                                       : _nodes[NodeSlot(parent)].child1;
  if (grandParent == kNull) {
    _root = sibling;
    _nodes[NodeSlot(sibling)].parent = kNull;
    FreeNode(parent);
    return;
  }
  if (_nodes[NodeSlot(grandParent)].child1 == parent) {
    _nodes[NodeSlot(grandParent)].child1 = sibling;
  } else {
    _nodes[NodeSlot(grandParent)].child2 = sibling;
  }
  _nodes[NodeSlot(sibling)].parent = grandParent;
  FreeNode(parent);
  Refit(grandParent);
}

// Rebalances and refits every node from `from` up to the root.
void AabbTree::Refit(std::int32_t from) {
  std::int32_t index = from;
  while (index != kNull) {
    index = Balance(index);
    Node& node = _nodes[NodeSlot(index)];
    const Node& c1 = _nodes[NodeSlot(node.child1)];
    const Node& c2 = _nodes[NodeSlot(node.child2)];
    node.height = 1 + std::max(c1.height, c2.height);
    node.aabb = Union(c1.aabb, c2.aabb);
    index = node.parent;
  }
}

// If one child of `a` is two or more levels taller than the other, lifts that child's taller child into its
// place (one tree rotation). Returns the node that now stands where `a` stood.
std::int32_t AabbTree::Balance(std::int32_t ia) {
  Node& a = _nodes[NodeSlot(ia)];
  if (a.IsLeaf() || a.height < 2) return ia;
  const std::int32_t ib = a.child1;
  const std::int32_t ic = a.child2;
  const std::int32_t balance = _nodes[NodeSlot(ic)].height - _nodes[NodeSlot(ib)].height;

  // Lifts `iup` (a child of a) above a; `ikeep` is a's other child, `slotOfUp` is a's child slot that held
  // iup.
  auto rotate = [&](std::int32_t iup, std::int32_t ikeep, std::int32_t Node::*slotOfUp) -> std::int32_t {
    Node& up = _nodes[NodeSlot(iup)];
    const std::int32_t i1 = up.child1;
    const std::int32_t i2 = up.child2;
    up.child1 = ia;
    up.parent = a.parent;
    a.parent = iup;
    if (up.parent == kNull) {
      _root = iup;
    } else if (_nodes[NodeSlot(up.parent)].child1 == ia) {
      _nodes[NodeSlot(up.parent)].child1 = iup;
    } else {
      _nodes[NodeSlot(up.parent)].child2 = iup;
    }
    // The taller grandchild stays with `up`; the shorter one moves down under a.
    const bool firstTaller = _nodes[NodeSlot(i1)].height > _nodes[NodeSlot(i2)].height;
    const std::int32_t stay = firstTaller ? i1 : i2;
    const std::int32_t move = firstTaller ? i2 : i1;
    up.child2 = stay;
    a.*slotOfUp = move;
    _nodes[NodeSlot(move)].parent = ia;
    a.aabb = Union(_nodes[NodeSlot(ikeep)].aabb, _nodes[NodeSlot(move)].aabb);
    a.height = 1 + std::max(_nodes[NodeSlot(ikeep)].height, _nodes[NodeSlot(move)].height);
    up.aabb = Union(a.aabb, _nodes[NodeSlot(stay)].aabb);
    up.height = 1 + std::max(a.height, _nodes[NodeSlot(stay)].height);
    return iup;
  };

  if (balance > 1) return rotate(ic, ib, &Node::child2);
  if (balance < -1) return rotate(ib, ic, &Node::child1);
  return ia;
}

bool AabbTree::Validate() const {
  if (_root == kNull) return _leafCount == 0;
  if (_nodes[NodeSlot(_root)].parent != kNull) return false;
  int leaves = 0;
  std::vector<std::int32_t> stack{_root};
  while (!stack.empty()) {
    const std::int32_t id = stack.back();
    stack.pop_back();
    const Node& node = _nodes[NodeSlot(id)];
    if (node.IsLeaf()) {
      if (node.height != 0 || node.child2 != kNull) return false;
      ++leaves;
      continue;
    }
    const Node& c1 = _nodes[NodeSlot(node.child1)];
    const Node& c2 = _nodes[NodeSlot(node.child2)];
    if (c1.parent != id || c2.parent != id) return false;
    if (node.height != 1 + std::max(c1.height, c2.height)) return false;
    if (!AabbContains(node.aabb, c1.aabb) || !AabbContains(node.aabb, c2.aabb)) return false;
    stack.push_back(node.child1);
    stack.push_back(node.child2);
  }
  return leaves == _leafCount;
}

void WideBvh::Build(const AabbTree& tree) {
  _nodes.clear();
  _leaves.clear();
  if (tree._root == AabbTree::kNull) return;
  _leaves.reserve(static_cast<std::size_t>(tree._leafCount));
  for (const AabbTree::Node& node : tree._nodes) {
    if (node.height == 0)
      _leaves.push_back(BuildLeaf{node.aabb, (node.aabb.min + node.aabb.max) * 0.5f, node.item});
  }
  _nodes.reserve(_leaves.size() / 2 + 1);
  BuildNode(0, _leaves.size());
  _leaves.clear();
  _leaves.shrink_to_fit();
}

// Splits the leaves in [begin, end) at the median of their centres along the axis where the centres spread
// most. Median splits give disjoint, evenly filled boxes for the evenly spread markers on a field, and never
// degrade into a list whatever the layout.
std::size_t WideBvh::SplitAtMedian(std::size_t begin, std::size_t end) {
  glm::vec3 lo(std::numeric_limits<float>::infinity());
  glm::vec3 hi(-std::numeric_limits<float>::infinity());
  for (std::size_t i = begin; i < end; ++i) {
    lo = glm::min(lo, _leaves[i].centre);
    hi = glm::max(hi, _leaves[i].centre);
  }
  const glm::vec3 spread = hi - lo;
  const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
  const std::size_t mid = begin + (end - begin) / 2;
  const auto first = _leaves.begin() + static_cast<std::ptrdiff_t>(begin);
  std::nth_element(
      first, _leaves.begin() + static_cast<std::ptrdiff_t>(mid),
      _leaves.begin() + static_cast<std::ptrdiff_t>(end), [axis](const BuildLeaf& a, const BuildLeaf& b) {
        // Ties broken by item, so the same volumes always give the same tree.
        return a.centre[axis] < b.centre[axis] || (a.centre[axis] == b.centre[axis] && a.item < b.item);
      });
  return mid;
}

// Makes the wide node for the leaves in [begin, end): up to four leaves go straight into its lanes; more are
// split in two, and each half in two again, giving four groups of which the single leaves become lanes and
// the others child nodes.
std::int32_t WideBvh::BuildNode(std::size_t begin, std::size_t end) {
  std::size_t bounds[5];
  int groups;
  if (end - begin <= 4) {
    groups = static_cast<int>(end - begin);
    for (int k = 0; k <= groups; ++k) bounds[k] = begin + static_cast<std::size_t>(k);
  } else {
    const std::size_t mid = SplitAtMedian(begin, end);
    bounds[0] = begin;
    bounds[1] = SplitAtMedian(begin, mid);
    bounds[2] = mid;
    bounds[3] = SplitAtMedian(mid, end);
    bounds[4] = end;
    groups = 4;
  }

  const auto index = static_cast<std::int32_t>(_nodes.size());
  _nodes.emplace_back();
  std::int32_t children[4] = {0, 0, 0, 0};
  Aabb boxes[4];
  for (int k = 0; k < groups; ++k) {
    Aabb box = _leaves[bounds[k]].box;
    for (std::size_t i = bounds[k] + 1; i < bounds[k + 1]; ++i) box = Union(box, _leaves[i].box);
    boxes[k] = box;
    if (bounds[k + 1] - bounds[k] == 1) {
      children[k] = ~_leaves[bounds[k]].item;
    } else {
      children[k] = BuildNode(bounds[k], bounds[k + 1]);  // may grow _nodes: fill ours only afterwards
    }
  }
  Node& node = _nodes[NodeSlot(index)];
  const float inf = std::numeric_limits<float>::infinity();
  for (int k = 0; k < 4; ++k) {
    const bool used = k < groups;
    node.minX[k] = used ? boxes[k].min.x : inf;
    node.minY[k] = used ? boxes[k].min.y : inf;
    node.minZ[k] = used ? boxes[k].min.z : inf;
    node.maxX[k] = used ? boxes[k].max.x : -inf;
    node.maxY[k] = used ? boxes[k].max.y : -inf;
    node.maxZ[k] = used ? boxes[k].max.z : -inf;
    node.child[k] = used ? children[k] : 0;
  }
  node.count = groups;
  return index;
}

}  // namespace pw
