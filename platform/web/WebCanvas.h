#pragma once
// The page's canvas as the experience's screen: a WebGL2 context (the drawing core's GLES 3.0 dialect), the
// size that follows the canvas's CSS size times the device pixel ratio, and the browser's input into the
// world's Input.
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
#include "platform/render/RoomDescription.h"

namespace pw {

class World;
class GlRenderer;
class SceneRenderer;

class WebCanvas {
 public:
  // selector: the canvas element, "#canvas".
  static Result<std::unique_ptr<WebCanvas>> Open(World& world, const std::string& selector);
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
  // Draws into another framebuffer of this context (an id of emscripten's GL object table) of this size.
  Result<void> DrawInto(unsigned framebuffer, glm::ivec2 size);
  glm::ivec2 DrawableSize() const;
  const std::string& GlDescription() const;

  struct Impl;

 private:
  WebCanvas();
  void Resize();
  void MirrorButtons();
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
