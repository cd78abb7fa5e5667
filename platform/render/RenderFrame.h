#pragma once
// What one frame draws: the camera, the room standing in for the camera feed, the sun and the
// ambient probe, the scene's drawn items and the canvas overlay. Plain values, filled by the scene reader
// each frame and consumed by GlRenderer::Draw; nothing here touches GL.
//
// Colours (material, light, room, overlay) are sRGB-encoded RGBA with straight alpha, as authored; the
// renderer lights in linear space and writes sRGB. Spherical-harmonic coefficients are linear.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/canvas/TextAlign.h"
#include "platform/media/MeshKind.h"

namespace pw {

// The camera. World space is left-handed (y up, +z forward, +x right) and a camera looks along its own +z.
// With useMatrices the view and projection are taken as given (projection into GL clip space, z in -1..1);
// otherwise they are built from the pose and the lens.
struct RenderCamera {
  bool useMatrices = false;
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};

  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
  float verticalFovDegrees = 60.0f;
  float aspect = 0.0f;  // width / height; 0 takes the viewport's
  float nearPlane = 0.05f;
  float farPlane = 200.0f;
};

// A box standing in the room (a table), part of the camera feed like the walls.
struct RoomBox {
  glm::vec3 minCorner{0.0f};
  glm::vec3 maxCorner{0.0f};
  glm::vec4 color{0.55f, 0.4f, 0.3f, 1.0f};
};

// The room behind everything virtual: the camera feed of a phone. It is not lit by the virtual
// light, and virtual objects always draw over it, as they do over a real camera picture.
struct RoomBackground {
  glm::vec4 clearColor{0.12f, 0.12f, 0.14f,
                       1.0f};  // where no room surface is seen; alpha 0 lets a camera feed through
  bool drawRoom = true;
  glm::vec3 minCorner{-4.0f, 0.0f, -4.0f};  // floor at minCorner.y
  glm::vec3 maxCorner{4.0f, 2.7f, 4.0f};
  glm::vec4 floorColor{0.62f, 0.58f, 0.52f, 1.0f};
  glm::vec4 wallColor{0.85f, 0.84f, 0.80f, 1.0f};
  glm::vec4 ceilingColor{0.93f, 0.93f, 0.92f, 1.0f};
  float floorTileSize = 0.5f;  // metres between the floor's tile lines; 0 for a plain floor
  std::vector<RoomBox> boxes;
};

// The scene's directional light. direction is where the light travels (the light's forward axis).
struct DirectionalLight {
  glm::vec3 direction{0.3f, -1.0f, 0.4f};
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;
  bool useColorTemperature = true;
  float colorTemperature = 6500.0f;  // Kelvin; tints the colour
};

// Ambient light: order-2 real spherical harmonics of the incoming radiance, per channel, in the order
// (l,m) = (0,0) (1,-1) (1,0) (1,1) (2,-2) (2,-1) (2,0) (2,1) (2,2), over world axes (the l=1 band follows
// y, z, x). The shader convolves them with the cosine lobe, so a uniform radiance L lights a white surface L.
struct AmbientProbe {
  std::array<glm::vec3, 9> coefficients{};

  // A probe whose radiance is the same colour (linear) from every direction.
  static AmbientProbe Uniform(glm::vec3 linearColor);
};

// A draw item's mesh is a MeshKind (platform/media/MeshKind.h): a built-in shape (Plane, Quad, Box, Arrow,
// Ring), or Custom, a mesh of CreateMesh named by its id. The core has no sphere of its own: a Sphere item
// names its mesh by id as a Custom one does.

using MeshId = std::uint32_t;  // from GlRenderer::CreateMesh; 0 is none

// An RGBA8 picture (straight alpha, rows top-down). id names the picture across frames: the renderer keeps
// one GPU copy per id and uploads again when version or size changes, reading pixels only then. pixels must
// hold width * height * 4 bytes and stay valid for the Draw call. id 0 is no picture.
struct TextureRef {
  std::uint64_t id = 0;
  std::uint32_t version = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
};

struct RenderMaterial {
  glm::vec4 color{1.0f};  // main colour; multiplies the texture
  TextureRef texture;
  bool transparent = false;  // blended (premultiplied alpha), drawn after the opaque items, back to front
  bool unlit = false;        // colour as given, ignoring the lights (pictures, labels)
  // Shadows of the directional light (RenderFrame::shadows): an opaque item casts them, a lit one receives
  // them. Transparent items never cast.
  bool castsShadow = true;
  bool receivesShadow = true;
  // A shadow catcher draws nothing but darkness, in the colour's rgb: where the light's shadows fall on it,
  // and its picture's alpha (a shadow baked into it, none without a picture), each as dark as the colour's
  // alpha says, the cast ones as much darker as the light's share of what the surface would receive. Over a
  // camera's picture it darkens the floor seen there and leaves everything else untouched. Drawn before the
  // other transparent items; it casts nothing.
  bool shadowCatcher = false;
};

struct DrawItem {
  MeshKind mesh = MeshKind::Plane;
  MeshId meshId = 0;  // for MeshKind::Custom (and Sphere)
  glm::mat4 model{1.0f};
  RenderMaterial material;
};

// Canvas overlay, in screen pixels of the viewport: origin top-left, y down. Drawn in list order, over
// everything.
struct OverlayRect {
  glm::vec2 position{0.0f};  // top-left corner
  glm::vec2 size{0.0f};
  glm::vec4 color{1.0f};
  TextureRef texture;                        // optional
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // u0, v0, u1, v1 of the picture; v0 is its top row
  float opacity = 1.0f;
};

struct OverlayText {
  std::string text;          // UTF-8; '\n' breaks a line
  glm::vec2 position{0.0f};  // top-left corner of the text box
  float fontSize = 24.0f;    // pixels
  glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
  float opacity = 1.0f;
  float wrapWidth = 0.0f;  // wraps words to this width when > 0; alignment is within it
  TextAlign align = TextAlign::Left;
  int maxLines = 0;  // > 0: lines past this many are cut, the last kept one ending in an ellipsis
};

using OverlayItem = std::variant<OverlayRect, OverlayText>;

// The directional light's shadows: a depth map seen from the light over the bounds of the casters, sampled
// with a soft filter by every lit item that receives them and by the shadow catchers.
struct ShadowSettings {
  bool enabled = false;
  int mapSize = 256;      // texels a side (clamped to 256..4096 and to what GL offers)
  float softness = 1.5f;  // the filter's radius, in texels
  float strength = 0.8f;  // the share of the light's own contribution a full shadow takes away
};

struct RenderFrame {
  RenderCamera camera;
  glm::ivec2 viewportSize{0, 0};  // 0: the whole target
  RoomBackground background;
  DirectionalLight light;
  AmbientProbe ambient = AmbientProbe::Uniform(glm::vec3(0.25f));
  ShadowSettings shadows;
  std::vector<DrawItem> items;
  std::vector<OverlayItem> overlay;
};

// Colour helpers shared by the renderer and its tests.
float SrgbToLinear(float value);
float LinearToSrgb(float value);
glm::vec3 SrgbToLinear(glm::vec3 color);
// The tint of a black body at this temperature (Kelvin, clamped to 1000..40000), about white at 6500.
glm::vec3 ColorTemperatureToRgb(float kelvin);

// The matrices that the renderer uses for this camera on a viewport of this aspect (width / height).
glm::mat4 CameraView(const RenderCamera& camera);
glm::mat4 CameraProjection(const RenderCamera& camera, float viewportAspect);

}  // namespace pw
