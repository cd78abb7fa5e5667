#pragma once
// The built-in shapes a drawn object may have, one word from the scene (Drawable) through the scene reader's
// snapshot to the drawing core (DrawItem). Each is about one unit in size, centred on the origin:
// Plane: 1x1 in x/z at y = 0, facing +y. Quad: 1x1 in x/y at z = 0, facing -z (toward a camera in front of
// it), picture upright. Box: 1x1x1. Arrow: flat in x/z at y = 0, pointing +z, 1 long and 1 wide.
// Ring: flat annulus in x/z at y = 0, outer radius 0.5, inner 0.4 (the placement indicator). Sphere: of
// diameter 1.
// Custom is the drawing core's own: a mesh made with GlRenderer::CreateMesh, named by the item's mesh id (the
// core has no sphere of its own: the scene's spheres reach it as such a mesh).
#include <cstdint>

namespace pw {

enum class MeshKind : std::uint8_t { Custom, Plane, Quad, Box, Arrow, Ring, Sphere };

}  // namespace pw
