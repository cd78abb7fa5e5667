#pragma once
// The viewer: a window (SDL2) with an OpenGL 3.3 core context (or OpenGL ES 3.0 where that is what there is),
// a 24-bit depth buffer and sRGB-encoded output written as is (GL_FRAMEBUFFER_SRGB stays disabled: the core
// writes sRGB values itself).
//
// Each frame the window's events go into the world's Input: the keys W, A, S, D, Left Shift, Space, Escape
// (the back key too), Return, Q, E, R, P, H, F and the arrow keys; mouse buttons 0 (left), 1 (right) and 2
// (middle); mouse movement as MoveMouse with the position and the movement in pixels, y up; the wheel as
// Scroll, 0.1 a notch; and the left button as touch 0 at the click position (bottom-left origin), moving
// while held. The world's screen size follows the window's drawable size. The cursor follows
// Input::CursorVisible and CursorLocked (a locked cursor reports relative movement).
//
// Audio: SdlAudioOutput is the world's AudioOutput service while the window runs: it mixes the blocks the
// players hand it each frame, resamples them to the device rate and queues them on the SDL audio device from
// the main thread (no callback thread touches the world).
//
// Main thread only. The includes stay clear of the drawing core's headers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/media/AudioPlayer.h"
#include "platform/render/Picture.h"
#include "platform/render/SceneRenderer.h"

namespace pw {

class World;
namespace gl {
class MultisampleTarget;
}

struct WindowOptions {
  std::string title = "pitchwalk";
  int width = 1280;
  int height = 720;
  bool vsync = true;
  bool preferEs = false;  // try OpenGL ES 3.0 before desktop OpenGL 3.3 core
  // Samples a pixel of the window's picture, for smooth edges, where GL offers them (0 or 1: none).
  int samples = 4;
  std::string fontPath;  // empty: the default font
};

class Window {
 public:
  // Opens the window and makes its GL context current; sets the world's screen size to the drawable size.
  static Result<std::unique_ptr<Window>> Open(World& world, const WindowOptions& options = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds every pending window event into the world's input; false once the window has been asked to close.
  bool PumpEvents();
  bool CloseRequested() const { return _closeRequested; }
  // Draws the world into the window's back buffer (framebuffer 0); Present shows it.
  Result<void> Draw();
  void Present();
  // The back buffer as last drawn, before Present (rows top-down).
  Picture ReadPixels();

  glm::ivec2 DrawableSize() const;
  SceneRenderer& GetSceneRenderer() { return *_scene; }
  void SetRoom(const RoomDescription& room) { _scene->SetRoom(room); }
  const std::string& GlDescription() const { return _description; }
  // The samples a pixel the last frame was drawn with: 1 where GL offered no multisampling.
  int Samples() const;
  std::uint32_t SdlWindowId() const;  // for SDL_GetWindowFromID (tests move the pointer with it)

 private:
  Window();
  void SyncScreenSize();
  void ApplyCursor();

  World* _world = nullptr;
  void* _window = nullptr;   // SDL_Window
  void* _context = nullptr;  // SDL_GLContext
  bool _es = false;
  bool _closeRequested = false;
  bool _leftHeld = false;
  bool _relativeMouse = false;
  bool _cursorShown = true;
  std::string _description;
  std::unique_ptr<GlRenderer> _core;
  std::unique_ptr<SceneRenderer> _scene;
  int _samplesWanted = 4;
  std::unique_ptr<gl::MultisampleTarget> _multisampled;  // where frames draw before they reach the window
};

// Plays what the world's audio players hand out through an SDL audio device.
class SdlAudioOutput final : public AudioOutput {
 public:
  // 48 kHz stereo float by default; fails when there is no audio device.
  static Result<std::unique_ptr<SdlAudioOutput>> Open(int sampleRate = 48000, int channels = 2);
  ~SdlAudioOutput() override;

  // Mixes a player's block into this frame's output, resampled and mapped to the device's channels.
  void Submit(const AudioBlock& block) override;
  // Queues this frame's mix on the device (the window loop calls it after each step). A queue already holding
  // more than `maxQueuedSeconds` drops the frame's mix rather than fall further behind.
  void Flush(double frameSeconds, double maxQueuedSeconds = 0.25);
  double QueuedSeconds() const;
  int SampleRate() const { return _rate; }
  int Channels() const { return _channels; }

 private:
  SdlAudioOutput() = default;
  std::uint32_t _device = 0;
  int _rate = 0;
  int _channels = 0;
  std::vector<float> _mix;   // this frame's samples, interleaved
  double _owedFrames = 0.0;  // fractional device frames carried from frame to frame
};

struct RunWindowOptions {
  double seconds = 0.0;          // stop after this much real time; 0: until closed or quit
  int maxFrames = 0;             // stop after this many frames; 0: no bound
  float maxFrameSeconds = 0.1f;  // a longer pause (a dragged window) counts as this long
  bool audio = true;             // install an SdlAudioOutput as the world's AudioOutput while running
};

struct RunWindowReport {
  int frames = 0;
  double seconds = 0.0;      // real time run
  std::string audioProblem;  // why there was no sound, when there was none
  std::string drawProblem;   // the first item the core refused, if any
};

// The viewer's loop: events into the world's input, World::Step with the real frame time, draw, show; until
// the window is closed, the shell's quit is requested, or a bound of the options is reached.
RunWindowReport RunWindow(World& world, Window& window, const RunWindowOptions& options = {});

}  // namespace pw
