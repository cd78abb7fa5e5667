#pragma once
// What the scene reader takes from a world for one frame, in plain values of the renderer's own: the camera,
// the sun and the ambient probe, the drawn objects, the world-space text and picture displays and the canvas
// overlay, all already in the frame's viewport. SceneRenderer turns it into a RenderFrame.
//
// The reader (SceneReader.cpp) sees the scene's components and the converter (SceneRenderer.cpp) sees the
// drawing core; this header sits between them and includes neither side, but the two words all three share:
// the mesh kind (platform/media/MeshKind.h) and the text alignment (platform/canvas/TextAlign.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/canvas/TextAlign.h"
#include "platform/media/MeshKind.h"
#include "platform/media/Texture.h"

namespace pw {

class World;

namespace snapshot {

// A part of a texture, in its own pixels with the origin at its bottom-left corner (as sprites give it); a
// zero width means the whole texture.
struct TextureArea {
  std::shared_ptr<Texture> texture;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  bool Whole() const { return !(width > 0.0f && height > 0.0f); }
};

struct Item {
  MeshKind mesh = MeshKind::Plane;
  glm::mat4 model{1.0f};
  glm::vec4 color{1.0f};  // sRGB, straight alpha
  TextureArea texture;    // the whole main texture, or none
  bool transparent = false;
  bool unlit = false;
  bool castsShadow = true;
  bool receivesShadow = true;
  bool shadowCatcher = false;
};

// A text display in the world, drawn as a label on its object, facing along the object's forward axis.
struct Label {
  std::string text;
  glm::mat4 model{1.0f};   // the object's pose; the label is centred on it
  float fontSize = 24.0f;  // hundredths of the object's units
  glm::vec4 color{1.0f};
  TextAlign align = TextAlign::Center;
};

// A picture display in the world: a quad of `size` (object units) centred on the object.
struct Picture {
  glm::mat4 model{1.0f};
  glm::vec2 size{1.0f};
  TextureArea texture;
  glm::vec4 color{1.0f};
};

// Canvas overlay, in viewport pixels with the origin at the top-left.
struct OverlayRect {
  glm::vec2 position{0.0f};
  glm::vec2 size{0.0f};
  glm::vec4 color{1.0f};
  TextureArea texture;
  float opacity = 1.0f;
};

struct OverlayText {
  std::string text;
  glm::vec2 position{0.0f};  // top-left corner of the element's rectangle
  glm::vec2 size{0.0f};      // the rectangle: words wrap to its width, lines are centred in its height
  float fontSize = 24.0f;    // pixels
  glm::vec4 color{1.0f};
  float opacity = 1.0f;
  TextAlign align = TextAlign::Center;
  bool backed = false;  // drawn over a panel or an image of the canvas, not straight over the camera's view
};

struct Overlay {
  bool isText = false;
  OverlayRect rect;
  OverlayText text;
};

struct Snapshot {
  glm::ivec2 viewport{1280, 720};

  bool hasCamera = false;
  glm::vec3 cameraPosition{0.0f};
  glm::quat cameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fieldOfView = 60.0f;
  float nearClip = 0.05f;
  float farClip = 200.0f;

  bool hasLight = false;
  glm::vec3 lightDirection{0.3f, -1.0f, 0.4f};
  glm::vec4 lightColor{1.0f};
  float lightIntensity = 1.0f;
  float lightTemperature = 6500.0f;
  bool lightUsesTemperature = true;

  bool hasAmbient = false;
  std::array<glm::vec3, 9> ambient{};  // linear, per coefficient (r, g, b)

  std::vector<Item> items;
  std::vector<Label> labels;
  std::vector<Picture> pictures;
  std::vector<Overlay> overlay;

  void Clear();
};

// Reads the world as it stands now for a viewport of this size (pixels). Canvas positions are given in the
// world's screen pixels and are scaled to the viewport.
void ReadWorld(World& world, glm::ivec2 viewport, Snapshot& out);

}  // namespace snapshot
}  // namespace pw
