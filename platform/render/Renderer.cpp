/*
 * Draws frames into an offscreen GL target and hands the picture back as top-down RGBA bytes or a
 * PNG file. Create brings up the context, then the core, then the target; Draw or DrawScaled fills
 * the target, and ReadPixels, TakePixels or SavePng fetch the result. A multisampled target may
 * hold just a band of rows: Draw then runs the core once per band and gathers the picture in
 * _pixels, which the readers return without asking GL. Otherwise the picture stays in the
 * framebuffer until a reader resolves and reads it. MakeTarget and FreeTarget rely on their
 * callers for a current context.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/render/GlApi.h"
#include "platform/render/PngWriter.h"

namespace pw {

using namespace gl;

namespace {

// Bounds each side of the target, so a whole picture takes at most 16384 * 16384 * 4 bytes, 1 GiB.
// It is even, so rounding a band height up to even cannot pass it.
constexpr int kMaxTargetSize = 16384;

bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxTargetSize && height <= kMaxTargetSize;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Turns rows of stride bytes upside down in place (GL's rows run bottom-up).
void FlipRows(std::uint8_t* pixels, int rows, std::size_t stride) {
  std::vector<std::uint8_t> row(stride);
  // Swaps rows from both ends towards the middle: of 5 rows, 0 and 4 then 1 and 3 change places
  // and row 2 stays. With 0 rows, bottom wraps to the largest size_t, and the rows > 0 test keeps
  // the loop from running.
  for (std::size_t top = 0, bottom = static_cast<std::size_t>(rows) - 1; rows > 0 && top < bottom;
       ++top, --bottom) {
    std::memcpy(row.data(), pixels + top * stride, stride);
    std::memcpy(pixels + top * stride, pixels + bottom * stride, stride);
    std::memcpy(pixels + bottom * stride, row.data(), stride);
  }
}

}  // namespace

Result<std::unique_ptr<Renderer>> Renderer::Create(int width, int height, const RendererOptions& options) {
  using R = Result<std::unique_ptr<Renderer>>;
  if (!ValidSize(width, height)) return R::Fail("renderer: bad target size " + SizeText(width, height));
  // Each failure below destroys this half-built object, so the destructor must cope with an absent
  // context or core.
  std::unique_ptr<Renderer> renderer(new Renderer());
  auto context = HeadlessContext::Create(options.dialect);
  if (!context) return R::Fail(context.error());
  renderer->_context = std::move(*context);
  GlRendererOptions coreOptions;
  coreOptions.dialect = options.dialect;
  coreOptions.fontPath = options.fontPath;
  coreOptions.glyphAtlasBound = options.glyphAtlasBound;
  auto core = GlRenderer::Create(coreOptions);
  if (!core) return R::Fail(core.error());
  renderer->_core = std::move(*core);
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The inner max keeps the clamp's upper bound from falling below 1. A request of 0 becomes 1,
  // which means no multisampling.
  renderer->_samples = std::clamp(options.samples, 1, std::max(1, static_cast<int>(maxSamples)));
  // Bands keep derivatives (fwidth) on the pixel quads of the whole frame: they start on even rows.
  renderer->_bandRowsWanted = std::clamp(options.bandRows, 0, kMaxTargetSize);
  // An odd height goes up by one (45 gives 46); 0 stays 0 and turns bands off.
  renderer->_bandRowsWanted += renderer->_bandRowsWanted % 2;
  if (auto target = renderer->MakeTarget(width, height); !target) return R::Fail(target.error());
  return renderer;
}

Renderer::~Renderer() {
  if (_context == nullptr) return;
  if (_context->MakeCurrent()) {
    FreeTarget();
    _core.reset();  // its GL objects go while the context is current
  }
}

// Frees the old target first, so a failure leaves no target at all and a size of 0x0. Bands are
// used for a multisampled target taller than one band: with bands of 180, a height of 720 gets
// buffers of 180 rows, while a height of 180 is drawn in one piece.
Result<void> Renderer::MakeTarget(int width, int height) {
  FreeTarget();
  const bool banded = _samples > 1 && _bandRowsWanted > 0 && _bandRowsWanted < height;
  const int drawRows = banded ? _bandRowsWanted : height;
  auto makeBuffer = [&](GLenum format, int samples, int rows) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    if (samples > 1) {
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, rows);
    } else {
      glRenderbufferStorage(GL_RENDERBUFFER, format, width, rows);
    }
    return buffer;
  };
  auto makeFramebuffer = [](GLuint color, GLuint depth) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (depth != 0) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return framebuffer;
  };
  _colorBuffer = makeBuffer(GL_RGBA8, _samples, drawRows);
  _depthBuffer = makeBuffer(GL_DEPTH_COMPONENT24, _samples, drawRows);
  _drawFramebuffer = makeFramebuffer(_colorBuffer, _depthBuffer);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Without multisampling both names mean the same framebuffer. ReadPixels compares them to see
  // whether a resolve is needed, and FreeTarget to avoid deleting one twice.
  _resolveFramebuffer = _drawFramebuffer;
  if (status == GL_FRAMEBUFFER_COMPLETE && _samples > 1) {
    // In bands, a band is resolved here (GL ES resolves only onto the same rectangle) and read back into
    // the picture from here: no whole frame is kept in GL.
    _resolveColorBuffer = makeBuffer(GL_RGBA8, 1, drawRows);
    _resolveFramebuffer = makeFramebuffer(_resolveColorBuffer, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    FreeTarget();
    return Result<void>::Fail("renderer: offscreen target " + SizeText(width, height) +
                              " is incomplete (status " + std::to_string(status) + ")");
  }
  // The size is recorded once the target is complete. A nonzero _bandRows is what tells the other
  // methods that the target holds a band.
  _width = width;
  _height = height;
  _bandRows = banded ? drawRows : 0;
  return {};
}

// Zeroes each name as it goes, so a repeated call deletes nothing. The gathered picture goes too,
// since its size belongs to the old target.
void Renderer::FreeTarget() {
  if (_resolveFramebuffer != 0 && _resolveFramebuffer != _drawFramebuffer)
    glDeleteFramebuffers(1, &_resolveFramebuffer);
  if (_drawFramebuffer != 0) glDeleteFramebuffers(1, &_drawFramebuffer);
  for (unsigned* buffer : {&_colorBuffer, &_depthBuffer, &_resolveColorBuffer}) {
    if (*buffer != 0) glDeleteRenderbuffers(1, buffer);
    *buffer = 0;
  }
  _drawFramebuffer = _resolveFramebuffer = 0;
  _width = _height = _bandRows = 0;
  _pixels = {};
}

Result<void> Renderer::Resize(int width, int height) {
  if (!ValidSize(width, height))
    return Result<void>::Fail("renderer: bad target size " + SizeText(width, height));
  if (auto current = _context->MakeCurrent(); !current) return current;
  // After a failed MakeTarget the stored size is 0x0, which no valid request matches, so the next
  // call tries again.
  if (width == _width && height == _height) return {};
  return MakeTarget(width, height);
}

Result<void> Renderer::Draw(const RenderFrame& frame) {
  if (auto current = _context->MakeCurrent(); !current) return current;
  // 0x0 keeps the current size. A single zero, as in 800x0, reaches Resize and fails there as a
  // bad size.
  if (frame.viewportSize.x != 0 || frame.viewportSize.y != 0) {
    if (auto resized = Resize(frame.viewportSize.x, frame.viewportSize.y); !resized) return resized;
  }
  if (_drawFramebuffer == 0) return Result<void>::Fail("renderer: no offscreen target");
  if (_bandRows == 0) return _core->Draw(frame, _drawFramebuffer, {_width, _height}, {0, 0}, _samples > 1);
  // Band by band from the bottom row up (GL's rows), each drawn with the frame's viewport moved down so
  // that only its rows land on the target, resolved, and read into its rows of the picture. What the core
  // refuses it refuses in every band: the first band's report stands.
  const std::size_t stride = static_cast<std::size_t>(_width) * 4;
  _pixels.resize(stride * static_cast<std::size_t>(_height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Result<void> drawn;
  // A height of 200 in bands of 90 gives bottoms 0, 90 and 180, the last with 20 rows. The loop
  // goes on after a failed band, so _pixels is filled whatever the result.
  for (int bottom = 0; bottom < _height; bottom += _bandRows) {
    auto band =
        _core->Draw(frame, _drawFramebuffer, {_width, _height}, {0, -bottom}, _samples > 1, bottom > 0);
    if (bottom == 0) drawn = std::move(band);
    const int rows = std::min(_bandRows, _height - bottom);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolveFramebuffer);
    // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved first.
    glBlitFramebuffer(0, 0, _width, rows, 0, 0, _width, rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _resolveFramebuffer);
    // The lowest band belongs at the end of the top-down picture: with height 200 and 90 rows,
    // bottom 0 starts at row 110. Flipping inside the block then puts its rows in order.
    std::uint8_t* block = _pixels.data() + static_cast<std::size_t>(_height - bottom - rows) * stride;
    glReadPixels(0, 0, _width, rows, GL_RGBA, GL_UNSIGNED_BYTE, block);
    FlipRows(block, rows, stride);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return drawn;
}

Result<void> Renderer::DrawScaled(const RenderFrame& frame, glm::ivec2 sceneSize, int samples) {
  if (auto current = _context->MakeCurrent(); !current) return current;
  if (frame.viewportSize.x != 0 || frame.viewportSize.y != 0) {
    if (auto resized = Resize(frame.viewportSize.x, frame.viewportSize.y); !resized) return resized;
  }
  if (_drawFramebuffer == 0) return Result<void>::Fail("renderer: no offscreen target");
  // Tested after the resize, because MakeTarget decides anew for each height whether there are
  // bands.
  if (_bandRows > 0) return Result<void>::Fail("renderer: a scaled scene is not drawn in bands");
  return _core->DrawScaled(frame, _drawFramebuffer, {_width, _height}, sceneSize, samples);
}

// Empty when there is no target or context, or when a banded target has no gathered picture.
std::vector<std::uint8_t> Renderer::ReadPixels() {
  if (_bandRows > 0) return _pixels;
  if (!_context->MakeCurrent() || _drawFramebuffer == 0) return {};
  if (_resolveFramebuffer != _drawFramebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolveFramebuffer);
    glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _resolveFramebuffer);
  const std::size_t stride = static_cast<std::size_t>(_width) * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(_height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  FlipRows(pixels.data(), _height, stride);
  return pixels;
}

// In bands this moves the picture out, so a second read is empty until the next Draw. Otherwise
// the framebuffer keeps it and it can be read again.
std::vector<std::uint8_t> Renderer::TakePixels() {
  if (_bandRows > 0) return std::exchange(_pixels, {});
  return ReadPixels();
}

void Renderer::Finish() {
  if (_context->MakeCurrent()) glFinish();
}

// Saves what was last drawn and draws nothing itself; in bands it fails after TakePixels has
// emptied the picture.
Result<void> Renderer::SavePng(const std::string& path) {
  const std::vector<std::uint8_t> pixels = ReadPixels();
  if (pixels.empty()) return Result<void>::Fail("renderer: nothing to save to \"" + path + "\"");
  return WritePng(path, _width, _height, pixels);
}

}  // namespace pw
