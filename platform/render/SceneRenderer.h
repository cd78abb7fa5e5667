#pragma once
// Draws a world: reads it each frame into a RenderFrame and hands that to the drawing core.
//
// What it reads:
//   - the main camera (pose and lens; the aspect is the viewport's);
//   - every active Drawable: its mesh kind, its object's LocalToWorld, the current material's colour, main
//     texture and transparent flag, and whether it casts and receives shadows; a material whose shader name
//     begins with "unlit" ignores the lights, one whose shader is "shadow-catcher" draws only the shadows
//     that fall on it;
//   - Text, Image and RawImage displays that are not under a screen canvas, drawn on their object as quads
//     facing along its forward axis (text baked into a picture with the core's font; a picture display is its
//     RectPanel's size in hundredths of the object's units, or one unit tall at its picture's aspect);
//   - the first active directional Light (direction = its rotation * +z, colour, intensity, colour
//     temperature) and the AmbientSettings service (the probe's 9 coefficients per channel);
//   - the room the program describes (SetRoom) as the background;
//   - the screen canvases, over everything: panel backgrounds, images (a sprite's texture rectangle), raw
//     images, sliders as progress bars and text, each at its EffectiveAlpha; nothing at alpha 0. A text with
//     nothing at least half opaque of its canvas under it gets a translucent backdrop round its lines, so it
//     reads over a white floor or a bright window.
//
// Pictures keep one id per Texture object for as long as it lives; the core uploads again when the texture's
// Version() changes. Texture rows run bottom-up and the core's top-down, so each picture is copied flipped
// when its version changes, and the copy is let go once the core holds it (ReleaseUploaded).
//
// The reader and the core are kept apart (see SceneSnapshot.h): this header includes neither the drawing
// core's nor the scene's component headers, so the program may include it next to any of them.
// Main thread only; every call needs the core's GL context current.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/render/RoomDescription.h"

namespace pw {

class World;
class GlRenderer;
struct RenderFrame;

class SceneRenderer {
 public:
  explicit SceneRenderer(GlRenderer& core);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The room drawn behind everything (its floor, walls and the boxes in it). Without one, an 8 m by 8 m room
  // with a table is drawn.
  void SetRoom(const RoomDescription& room);
  // false draws no room: the clear colour only.
  void SetDrawRoom(bool draw);
  // The colour where nothing is drawn (sRGB, with alpha: 0 over a camera's picture that shows through).
  void SetClearColor(glm::vec4 color);
  // The directional light's shadows, on by default; the one switch for a device too slow for them, which
  // may be thrown from frame to frame (a catcher then shows only what is baked into its picture).
  void SetShadows(bool on);
  bool Shadows() const;

  // Reads the world as it stands into `frame` for a viewport of this size (pixels). The frame's pictures
  // point into this renderer's memory and stay valid until the next Read or Draw.
  void Read(World& world, glm::ivec2 viewport, RenderFrame& frame);
  // Reads the world and draws it into `framebuffer` (0: a window's) of this size. Items the core refuses are
  // skipped and the first is reported; the rest draws. A multisampled framebuffer asks for `smooth` (see
  // GlRenderer::Draw).
  Result<void> Draw(World& world, unsigned framebuffer, glm::ivec2 size, bool smooth = false);
  // The same with the scene drawn at sceneSize (with `samples` multisampling) and stretched over the target,
  // the screen canvases over it at the target's size (GlRenderer::DrawScaled).
  Result<void> DrawScaled(World& world, unsigned framebuffer, glm::ivec2 size, glm::ivec2 sceneSize,
                          int samples);

  // Frees the copies of textures the core now holds; after drawing a frame that was Read (Draw does it).
  // A texture is copied again when it changes, or should the core no longer hold it.
  void ReleaseUploaded();

  // Bytes of texture pixels copied for the core and not yet let go; for tests.
  std::size_t TexturePixelBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
