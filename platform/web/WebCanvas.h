#pragma once
// The page's canvas as the experience's screen: a WebGL2 context (the drawing core's GLES 3.0 dialect), the
// size that follows the canvas's CSS size times the device pixel ratio (capped at 2), and the browser's input
// into the world's Input.
//
// Drawing holds the frame rate: a FrameGovernor, told every animation frame's time (FrameTimed), chooses how
// many pixels per CSS pixel the canvas holds and the scene is drawn with, between a floor and the device's
// pixel ratio (capped at 2), and whether the scene is multisampled; the browser shows the canvas at its CSS
// size. While the canvas is large enough for its text to read (480 pixels on its shorter side), the whole
// frame is drawn once at the canvas's size, the screen's canvases (the UI) with it: on a software rasterizer
// every full-screen pass costs about as much as the scene, so that is the cheapest frame. Below that the
// canvas stays at that size and only the scene goes on down, drawn smaller and stretched under the UI
// (GlRenderer::DrawScaled). Where the canvas holds two thirds of the device's pixels or fewer, the browser
// shows its pixels without smoothing, so text keeps its edges. The canvas's own buffer is not multisampled:
// the scene is multisampled into buffers of the core's and resolved into it where the governor affords it.
// In AR a governor of its own chooses the session layer's scale and multisampling (its framebufferScaleFactor
// and antialias, which the glue makes the layer with), its budget the session's frame rate.
//
// Input, as the desktop window gives it: the keys W, A, S, D, Left Shift, Space, Escape, Return, Q, E, R, P,
// H, F and the arrows; mouse buttons 0 (left), 1 (right) and 2 (middle); movement as MoveMouse (pixels, y up);
// the wheel as Scroll; the left button as touch 0 at its point (bottom-left origin). A finger is a touch at
// its point; one finger dragged further than a few pixels also turns the camera, as the right button does.
// Events are queued as they come and fed to the world at the start of the next frame.
//
// The world learns the screen's pixel ratio and its safe-area insets (env(safe-area-inset-*)) with its size.
// Each frame drawn, the screen's buttons that show are also the page's own buttons (WebButtons.js): transparent
// HTML buttons over the drawn ones, each with its label, so a screen reader can find and press them; a click on
// one presses its button at the start of the next frame. They stand in a container of their own
// (#pw-buttons), which the page moves into an AR session's DOM overlay.
//
// With gestures set (SetGestures), the pointer is the caller's instead: a touch or a left click that ends
// where it began (within a few pixels) is a tap at its point, and one finger or a held mouse button moved
// further is a drag by how far it moved; neither reaches the world's Input. The keys still do.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/render/FrameGovernor.h"
#include "platform/render/RoomDescription.h"

namespace pw {

class World;
class GlRenderer;
class SceneRenderer;

struct WebCanvasOptions {
  Antialiasing antialiasing = Antialiasing::Auto;
  float fixedScale = 0.0f;  // above 0: the canvas at this many pixels per CSS pixel, always
  float floor = 0.5f;       // the least pixels per CSS pixel the governor draws with (per layer pixel in AR)
  // The canvas has alpha, so that where a frame is clear what lies behind the canvas shows: for a session that
  // draws into the canvas itself rather than a layer of its own composited over the camera (the WebXR
  // emulator's, its captured room behind).
  bool transparent = false;
};

class WebCanvas {
 public:
  // The most device pixels per CSS pixel the canvas is drawn with.
  static constexpr double kMaxPixelRatio = 2.0;

  // selector: the canvas element, "#canvas".
  static Result<std::unique_ptr<WebCanvas>> Open(World& world, const std::string& selector,
                                                 const WebCanvasOptions& options = {});
  ~WebCanvas();
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  // The events since the last call into the world's input; the canvas's size into the world's screen size.
  void PumpEvents();
  Result<void> Draw();
  void SetRoom(const RoomDescription& room);
  // Over a camera's picture (an AR session's layer): no room behind the scene, and a transparent clear.
  void SetOverCamera();
  // No room behind the scene: this colour.
  void SetBackground(glm::vec4 colour);
  // Taps and drags (screen pixels, bottom-left origin; a drag's movement with y up) to these instead of Input.
  void SetGestures(std::function<void(glm::vec2)> tap, std::function<void(glm::vec2)> drag);
  // The visitor's setting of the light's shadows (on at first). On, the governor may still leave them out at
  // its floor when frames are over budget; off, they are never drawn.
  void SetShadows(bool on);
  // Draws into another framebuffer of this context (an id of emscripten's GL object table) of this size.
  Result<void> DrawInto(unsigned framebuffer, glm::ivec2 size);
  glm::ivec2 DrawableSize() const;
  const std::string& GlDescription() const;

  // One animation frame's time (milliseconds from the last one's start), for the governor of what was drawn
  // last (the page's, or the AR layer's).
  void FrameTimed(double milliseconds);
  // The AR session's frame time budget (from its frame rate), and the layer its governor asks for: its scale
  // (framebufferScaleFactor) and whether it is multisampled.
  void SetArBudget(double milliseconds);
  float ArLayerScale() const;
  bool ArLayerAntialiased() const;
  // What was drawn last: the scene's pixels per CSS pixel (per layer pixel in AR), its multisampling, its
  // size in pixels, and all of it as the debug log says it.
  float Scale() const;
  float ScreenScale() const;  // the canvas's pixels per CSS pixel (its text's)
  int Samples() const;
  bool Shadows() const;  // the shadows drawn
  glm::ivec2 SceneSize() const;
  std::string DescribeDrawing() const;

  struct Impl;

 private:
  WebCanvas();
  void Resize();
  void MirrorButtons();
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
