#pragma once
// The drawing core: turns a RenderFrame into GL draw calls on whatever context is current, into a given
// framebuffer. It knows nothing of how the context was made, so the headless Renderer (EGL, offscreen) and
// a window share it. Every call, the destructor included, needs the same GL context current on the
// calling thread (the main thread).
//
// Order within a frame: the light's shadow map (when the frame has shadows and something casts); clear; the
// room (the camera feed stand-in); depth cleared, so virtual objects draw over the room as over a camera
// picture; opaque items; shadow catchers; the other transparent items back to front, premultiplied alpha,
// no depth writes; the overlay in list order.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/render/Font.h"
#include "platform/render/MeshData.h"
#include "platform/render/RenderFrame.h"

namespace pw {

// Which GLSL the shaders are compiled as: the context's API decides (GL ES 3.0 / WebGL 2, or desktop GL 3.3
// core). The sources are the common subset of both, behind a per-dialect prefix.
enum class GlDialect { Es300, Core330 };

struct GlRendererOptions {
  GlDialect dialect = GlDialect::Es300;
  std::string fontPath = kDefaultFontPath;
  // The glyph atlas grows up to this many pixels a side (and no more than the GPU's largest texture); past it,
  // the atlas is emptied as it fills and Draw reports it.
  int glyphAtlasBound = 4096;
};

class GlRenderer {
 public:
  static Result<std::unique_ptr<GlRenderer>> Create(const GlRendererOptions& options = {});
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the frame into framebuffer (0: the window's), whose size is targetSize; the frame's viewport size,
  // when set, is used instead. Bad items (an unknown mesh, a picture with no pixels or a bad size) are
  // skipped and the first of them is reported; everything else draws. viewportOrigin places the viewport's
  // lower-left corner in the framebuffer: (0, -top) on a framebuffer of a band's height draws only the band
  // of the frame whose lowest row is top. smooth asks for the floor's tile lines shaded per pixel, smooth
  // at every distance, rather than drawn as one-pixel lines (cheaper); multisampled targets ask for it, and
  // so their bands cannot cut a line's last pixel at a band's edge. The frame's shadows (when on) are drawn
  // into a map of their own first; reuseShadowMap keeps the one the last call drew, for the bands of a frame.
  Result<void> Draw(const RenderFrame& frame, unsigned framebuffer, glm::ivec2 targetSize,
                    glm::ivec2 viewportOrigin = {0, 0}, bool smooth = false, bool reuseShadowMap = false);
  // The same frame with its scene drawn at another size (sceneSize, `samples` times multisampled, 0 for none;
  // both within what GL offers) into an offscreen target of the core's, stretched over the whole target, and
  // the overlay drawn over it at the target's own size: a scene too costly at full size draws fewer pixels
  // while the overlay's text stays sharp. The scene has the target's aspect. At the target's own size, a
  // multisampled scene is resolved straight into the target (which must not be multisampled itself), and
  // without multisampling it is drawn as Draw draws. The offscreen target is made again only when the size or
  // the samples change; where it cannot be made, the frame draws as Draw does and the failure is reported.
  Result<void> DrawScaled(const RenderFrame& frame, unsigned framebuffer, glm::ivec2 targetSize,
                          glm::ivec2 sceneSize, int samples);
  // The most samples DrawScaled can take (0: no multisampling).
  int MaxSamples() const;

  // Custom meshes for MeshKind::Custom items.
  Result<MeshId> CreateMesh(const MeshData& mesh);
  void DestroyMesh(MeshId id);

  // Frees the GPU copy of a picture (its owner is gone); a later use uploads it again.
  void ReleaseTexture(std::uint64_t id);
  // Whether the GPU holds this version of a picture: a frame may then give it without pixels.
  bool HasTexture(std::uint64_t id, std::uint32_t version) const;
  std::size_t TextureCount() const;   // pictures held on the GPU
  std::uint64_t UploadCount() const;  // picture uploads so far, for tests of the re-upload rule

  Font& TextFont();
  int GlyphAtlasSize() const;  // pixels a side
  GlDialect Dialect() const;

 private:
  struct Impl;
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
