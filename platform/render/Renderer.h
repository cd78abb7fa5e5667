#pragma once
// The headless renderer: a surfaceless EGL context, an offscreen framebuffer, the drawing core, read-back and
// PNG files. Used by the headless program and by tests; a window uses GlRenderer directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/HeadlessContext.h"
#include "platform/render/RenderFrame.h"

namespace pw {

struct RendererOptions {
  GlDialect dialect = GlDialect::Es300;
  int samples = 1;  // multisampling of the offscreen target; 1 for none (clamped to what GL offers)
  // A multisampled frame drawn in bands of this many rows (rounded up to even), each resolved into the
  // single-sampled picture as soon as it is drawn: the multisampled buffers hold one band, not the frame.
  // 0 draws the frame in one piece.
  int bandRows = 0;
  std::string fontPath = kDefaultFontPath;
  int glyphAtlasBound = GlRendererOptions{}.glyphAtlasBound;  // pixels a side
};

class Renderer {
 public:
  static Result<std::unique_ptr<Renderer>> Create(int width, int height, const RendererOptions& options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws into the offscreen target; a frame whose viewport size is set resizes the target to it first.
  // In bands (RendererOptions::bandRows), each band is drawn and resolved in turn.
  Result<void> Draw(const RenderFrame& frame);
  // Draws with the scene at another size than the target (GlRenderer::DrawScaled); not in bands.
  Result<void> DrawScaled(const RenderFrame& frame, glm::ivec2 sceneSize, int samples);
  // The last drawn frame: Width() * Height() RGBA8 pixels, rows top-down. A frame drawn in bands is read
  // back band by band as it is drawn and kept here, not in GL.
  std::vector<std::uint8_t> ReadPixels();
  // ReadPixels, but a frame drawn in bands is handed over instead of copied: until the next Draw,
  // ReadPixels then has nothing (empty).
  std::vector<std::uint8_t> TakePixels();
  Result<void> SavePng(const std::string& path);
  // Waits until the GPU has finished the frame (ReadPixels waits by itself); for timing.
  void Finish();

  Result<void> Resize(int width, int height);
  int Width() const { return _width; }
  int Height() const { return _height; }
  int Samples() const { return _samples; }
  // How many bands a frame is drawn in (1: in one piece).
  int Bands() const { return _bandRows > 0 ? (_height + _bandRows - 1) / _bandRows : 1; }

  // The drawing core, for meshes, picture release and text measuring.
  GlRenderer& Core() { return *_core; }
  const std::string& GlDescription() const { return _context->Description(); }

 private:
  Renderer() = default;
  Result<void> MakeTarget(int width, int height);
  void FreeTarget();

  std::unique_ptr<HeadlessContext> _context;
  std::unique_ptr<GlRenderer> _core;
  int _width = 0;
  int _height = 0;
  int _samples = 1;
  int _bandRowsWanted = 0;           // as asked for; 0 for none
  int _bandRows = 0;                 // rows of the draw target: the band's height, or _height in one piece
  unsigned _drawFramebuffer = 0;     // where frames draw (multisampled when _samples > 1)
  unsigned _resolveFramebuffer = 0;  // single-sampled copy read back (a band's rows in bands); the draw one
                                     // when not multisampled
  unsigned _colorBuffer = 0;
  unsigned _depthBuffer = 0;
  unsigned _resolveColorBuffer = 0;
  std::vector<std::uint8_t> _pixels;  // the last frame drawn in bands, rows top-down
};

}  // namespace pw
