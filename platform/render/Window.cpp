/*
 * Opens an SDL window with a GL context, feeds its events to a world's input, draws the world into
 * it and plays its sound. SDL is loaded at run time into the table gSdl, which the window and the
 * audio output share, so LoadSdl has to succeed before anything calls through it. RunWindow ties
 * the parts together: each turn it pumps events, steps the world, flushes the mixed audio, draws
 * and presents. Sound takes two steps: Submit adds blocks to a mix, and Flush queues that mix on
 * the device and empties it. SDL's subsystems are counted, so a window and an audio output may be
 * closed in either order, and the last one out shuts SDL down.
 */
#include "platform/render/Window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/render/GlApi.h"
#include "platform/render/GlTargets.h"
#include "platform/render/GlRenderer.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"

namespace pw {

using namespace gl;

namespace {

// Defined here because the ES headers the code is built against lack it; it may be passed to GL
// only on a desktop context.
constexpr GLenum kFramebufferSrgb = 0x8DB9;  // desktop GL only; not in the ES headers
// Input units for one wheel notch: two notches scroll by 0.2.
constexpr float kScrollPerNotch = 0.1f;

// Works on scancodes, which name a key's place on the keyboard and not its letter, so W, A, S and
// D keep their shape on other layouts. The back key counts as Escape. A key without an entry gives
// nullopt and PumpEvents drops it; a new Key needs a line here to be heard.
std::optional<Key> KeyOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_W: return Key::W;
    case SDL_SCANCODE_A: return Key::A;
    case SDL_SCANCODE_S: return Key::S;
    case SDL_SCANCODE_D: return Key::D;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_Q: return Key::Q;
    case SDL_SCANCODE_E: return Key::E;
    case SDL_SCANCODE_R: return Key::R;
    case SDL_SCANCODE_P: return Key::P;
    case SDL_SCANCODE_H: return Key::H;
    case SDL_SCANCODE_F: return Key::F;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    default: return std::nullopt;
  }
}

// The input numbers buttons left 0, right 1, middle 2, while SDL has the middle before the right,
// so the value cannot be had by subtracting one. Extra side buttons give nullopt and are ignored.
std::optional<int> ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return std::nullopt;
  }
}

// SDL is opened with the first window or audio device, not at start-up: the commands that never open one do
// not load it and the libraries it pulls in (X11, Wayland, PulseAudio, ALSA, D-Bus, ...), most of what the
// program would otherwise load before its first line.
struct SdlApi {
  // The decltype operands are never evaluated, so the types come from SDL's header without the
  // program linking to SDL. A direct SDL_ call elsewhere would bring that link back; a new
  // function needs a member here and a find line in LoadSdl.
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_GL_CreateContext) GL_CreateContext = nullptr;
  decltype(&SDL_GL_DeleteContext) GL_DeleteContext = nullptr;
  decltype(&SDL_GL_GetDrawableSize) GL_GetDrawableSize = nullptr;
  decltype(&SDL_GL_MakeCurrent) GL_MakeCurrent = nullptr;
  decltype(&SDL_GL_ResetAttributes) GL_ResetAttributes = nullptr;
  decltype(&SDL_GL_SetAttribute) GL_SetAttribute = nullptr;
  decltype(&SDL_GL_SetSwapInterval) GL_SetSwapInterval = nullptr;
  decltype(&SDL_GL_SwapWindow) GL_SwapWindow = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
  decltype(&SDL_GetWindowID) GetWindowID = nullptr;
  decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_QueueAudio) QueueAudio = nullptr;
  decltype(&SDL_Quit) Quit = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_SetRelativeMouseMode) SetRelativeMouseMode = nullptr;
  decltype(&SDL_ShowCursor) ShowCursor = nullptr;
  decltype(&SDL_WasInit) WasInit = nullptr;
};
// The pointers are null until LoadSdl has succeeded.
SdlApi gSdl;

// The runtime library's name with its ABI number, which is present without SDL's development
// package.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Stores the symbol's address in the table entry, whose own type F supplies the cast. A missing
// symbol leaves the entry null and returns false.
template <typename F>
bool Find(F& entry, const char* name, void* library) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

// Opens SDL once; later calls give the first answer.
Result<void> LoadSdl() {
  // An empty string means success. As a static it is computed once, so a failed load is not tried
  // again in this process. The library handle is never closed, which keeps the pointers in gSdl
  // valid until exit.
  static const std::string failure = [] {
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load and not
    // a later call; RTLD_LOCAL keeps SDL's symbols out of the lookups of other libraries.
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::string("window: ") + kSdlLibrary + " cannot be loaded: " + dlerror();
    auto find = [library](auto& entry, const char* name) { return Find(entry, name, library); };
    bool all = true;
    all &= find(gSdl.CloseAudioDevice, "SDL_CloseAudioDevice");
    all &= find(gSdl.CreateWindow, "SDL_CreateWindow");
    all &= find(gSdl.DestroyWindow, "SDL_DestroyWindow");
    all &= find(gSdl.GL_CreateContext, "SDL_GL_CreateContext");
    all &= find(gSdl.GL_DeleteContext, "SDL_GL_DeleteContext");
    all &= find(gSdl.GL_GetDrawableSize, "SDL_GL_GetDrawableSize");
    all &= find(gSdl.GL_MakeCurrent, "SDL_GL_MakeCurrent");
    all &= find(gSdl.GL_ResetAttributes, "SDL_GL_ResetAttributes");
    all &= find(gSdl.GL_SetAttribute, "SDL_GL_SetAttribute");
    all &= find(gSdl.GL_SetSwapInterval, "SDL_GL_SetSwapInterval");
    all &= find(gSdl.GL_SwapWindow, "SDL_GL_SwapWindow");
    all &= find(gSdl.GetError, "SDL_GetError");
    all &= find(gSdl.GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
    all &= find(gSdl.GetWindowID, "SDL_GetWindowID");
    all &= find(gSdl.GetWindowSize, "SDL_GetWindowSize");
    all &= find(gSdl.InitSubSystem, "SDL_InitSubSystem");
    all &= find(gSdl.OpenAudioDevice, "SDL_OpenAudioDevice");
    all &= find(gSdl.PauseAudioDevice, "SDL_PauseAudioDevice");
    all &= find(gSdl.PollEvent, "SDL_PollEvent");
    all &= find(gSdl.QueueAudio, "SDL_QueueAudio");
    all &= find(gSdl.Quit, "SDL_Quit");
    all &= find(gSdl.QuitSubSystem, "SDL_QuitSubSystem");
    all &= find(gSdl.SetHint, "SDL_SetHint");
    all &= find(gSdl.SetRelativeMouseMode, "SDL_SetRelativeMouseMode");
    all &= find(gSdl.ShowCursor, "SDL_ShowCursor");
    all &= find(gSdl.WasInit, "SDL_WasInit");
    if (!all) return std::string("window: ") + kSdlLibrary + " lacks a function the window needs";
    return std::string();
  }();
  if (!failure.empty()) return Result<void>::Fail(failure);
  return {};
}

// SDL keeps process-wide state (its D-Bus connection among it) until SDL_Quit: once no subsystem is in use,
// let it all go.
void QuitWhenUnused() {
  // WasInit returns the mask of subsystems still in use. Call this after QuitSubSystem: with a
  // window open and the audio just closed, the video bit is still set and SDL stays up.
  if (gSdl.WasInit(SDL_INIT_EVERYTHING) == 0) gSdl.Quit();
}

// Reads SDL's last error at the moment of the call, so use it straight after the call that failed,
// before another SDL call can replace the text.
std::string SdlError(const std::string& what) {
  return "window: " + what + ": " + gSdl.GetError();
}

}  // namespace

Window::Window() = default;

// Also runs for a window that Open gave up on halfway, so the context and the window are checked
// for null. The video subsystem was started before the object was made, so its count is given back
// without a check.
Window::~Window() {
  if (_context != nullptr) {
    // Another context may be current by now, and GL deletes by number in whichever context is
    // current. The scene goes before the core because it was built on a reference to it.
    gSdl.GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
    _scene.reset();
    _multisampled.reset();
    _core.reset();  // GL objects go while the context is current
    gSdl.GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  }
  if (_window != nullptr) gSdl.DestroyWindow(static_cast<SDL_Window*>(_window));
  if (_relativeMouse) gSdl.SetRelativeMouseMode(SDL_FALSE);
  gSdl.QuitSubSystem(SDL_INIT_VIDEO);
  QuitWhenUnused();
}

// Loads SDL and GL, starts video, then tries up to two kinds of context and builds the renderers
// on the one that works. A failure after the window object exists is cleaned up by its destructor.
// The world is kept by address, so it must outlive the window's use of it.
Result<std::unique_ptr<Window>> Window::Open(World& world, const WindowOptions& options) {
  using R = Result<std::unique_ptr<Window>>;
  if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384)
    return R::Fail("window: bad size " + std::to_string(options.width) + "x" +
                   std::to_string(options.height));
  if (auto loaded = LoadSdl(); !loaded) return R::Fail(loaded.error());
  if (auto loaded = gl::LoadGl(); !loaded) return R::Fail("window: " + loaded.error());
  // Hints go before the video start, since SDL installs its signal handlers while initialising.
  gSdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program decides what a signal does
  // The click that brings the window to the front is also delivered as a click, not swallowed.
  gSdl.SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (gSdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return R::Fail(SdlError("no video"));
  std::unique_ptr<Window> window(new Window());  // from here its destructor balances the Init
  window->_world = &world;

  std::string failures;
  // The first attempt takes the preferred kind and the second the other. With preferEs false,
  // attempt 0 gives es = (true == false), so GL 3.3, and attempt 1 gives es = (false == false), so
  // ES 3.0. The loop ends early once a context exists.
  for (int attempt = 0; attempt < 2 && window->_context == nullptr; ++attempt) {
    const bool es = (attempt == 0) == options.preferEs;
    // Attributes are process-wide and are read when the window and the context are created, so
    // leftovers of the first attempt are cleared and the values set again before each window. That
    // is also why a failed context costs its window.
    gSdl.GL_ResetAttributes();
    gSdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                         es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    gSdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    gSdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    gSdl.GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    gSdl.GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    gSdl.GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    gSdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    gSdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdlWindow = gSdl.CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdlWindow == nullptr) {
      failures += std::string(failures.empty() ? "" : "; ") + (es ? "ES 3.0" : "GL 3.3") +
                  " window: " + gSdl.GetError();
      continue;
    }
    SDL_GLContext context = gSdl.GL_CreateContext(sdlWindow);
    if (context == nullptr) {
      failures += std::string(failures.empty() ? "" : "; ") + (es ? "ES 3.0" : "GL 3.3") +
                  " context: " + gSdl.GetError();
      gSdl.DestroyWindow(sdlWindow);
      continue;
    }
    // Stored only once both exist, so the destructor sees either a full pair or neither; the
    // failed attempts destroy their own window above.
    window->_window = sdlWindow;
    window->_context = context;
    window->_es = es;
  }
  if (window->_context == nullptr) return R::Fail("window: no GL context (" + failures + ")");

  // From here on the context has to be current: the swap interval applies to the current context,
  // and the core creates its GL objects in it.
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(window->_window);
  gSdl.GL_MakeCurrent(sdlWindow, static_cast<SDL_GLContext>(window->_context));
  gSdl.GL_SetSwapInterval(options.vsync ? 1 : 0);
  // With this off, desktop GL writes the colours as the shaders give them, without encoding them
  // to sRGB on the way. ES 3.0 has no such switch, and the call would raise a GL error there.
  if (!window->_es) glDisable(kFramebufferSrgb);
  // glGetString returns null on an error, and building a string from null is undefined, so a
  // question mark stands in.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  window->_description = std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");

  GlRendererOptions coreOptions;
  coreOptions.dialect = window->_es ? GlDialect::Es300 : GlDialect::Core330;
  if (!options.fontPath.empty()) coreOptions.fontPath = options.fontPath;
  auto core = GlRenderer::Create(coreOptions);
  if (!core) return R::Fail("window: " + core.error());
  window->_core = std::move(*core);
  window->_scene = std::make_unique<SceneRenderer>(*window->_core);
  // Only a wish: Draw passes it to the multisample target, and Samples tells what was obtained.
  window->_samplesWanted = options.samples;
  window->_multisampled = std::make_unique<gl::MultisampleTarget>();
  // The world learns its screen size before the first step, not at the first resize.
  window->SyncScreenSize();
  return window;
}

// The size in pixels, which on a high-density display is larger than the window's size in points.
// At least 1 by 1, so that callers may divide by it and allocate for it even when SDL reports
// zero.
glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  gSdl.GL_GetDrawableSize(static_cast<SDL_Window*>(_window), &w, &h);
  return {std::max(w, 1), std::max(h, 1)};
}

std::uint32_t Window::SdlWindowId() const {
  return gSdl.GetWindowID(static_cast<SDL_Window*>(_window));
}

// Uses pixels, not window points, to match the positions PumpEvents hands to the input.
void Window::SyncScreenSize() {
  _world->SetScreenSize(Vec2(DrawableSize()));
}

// Compares the input's wishes with what was last applied, so SDL is called only on a change. The
// destructor reads _relativeMouse too, to release a mouse that is still captured.
void Window::ApplyCursor() {
  const Input& input = _world->GetInput();
  if (input.CursorLocked() != _relativeMouse) {
    _relativeMouse = input.CursorLocked();
    gSdl.SetRelativeMouseMode(_relativeMouse ? SDL_TRUE : SDL_FALSE);
  }
  if (input.CursorVisible() != _cursorShown) {
    _cursorShown = input.CursorVisible();
    gSdl.ShowCursor(_cursorShown ? SDL_ENABLE : SDL_DISABLE);
  }
}

// Empties SDL's queue into the world's input and then applies the cursor state. Returns false once
// closing was requested; nothing here clears that flag, so later calls return false as well.
bool Window::PumpEvents() {
  Input& input = _world->GetInput();
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(_window);
  int windowW = 1, windowH = 1;
  gSdl.GetWindowSize(sdlWindow, &windowW, &windowH);
  const glm::ivec2 drawable = DrawableSize();
  // Pixels per window point on each axis. With an 800x600 window over 1600x1200 pixels the scale
  // is 2, and the point (100, 50) becomes (200, 1200 - 100) = (200, 1100).
  const Vec2 scale{static_cast<float>(drawable.x) / static_cast<float>(std::max(windowW, 1)),
                   static_cast<float>(drawable.y) / static_cast<float>(std::max(windowH, 1))};
  // Window points (top-left origin) to screen pixels (bottom-left origin).
  auto toScreen = [&](int x, int y) {
    return Vec2(static_cast<float>(x) * scale.x,
                static_cast<float>(drawable.y) - static_cast<float>(y) * scale.y);
  };

  SDL_Event event;
  while (gSdl.PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT: _closeRequested = true; break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) _closeRequested = true;
        // A resize reaches the world before its next step, so its layout and the next picture
        // agree on the size.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SyncScreenSize();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // SDL repeats the key-down of a held key; passing those on would make one long press look
        // like many.
        if (event.key.repeat != 0) break;
        if (auto key = KeyOf(event.key.keysym.scancode)) {
          if (event.type == SDL_KEYDOWN) {
            input.PressKey(*key);
          } else {
            input.ReleaseKey(*key);
          }
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        auto button = ButtonOf(event.button.button);
        if (!button) break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        input.SetMouseButton(*button, down);
        // The left button doubles as touch 0. _leftHeld lets a touch begin or end only on a real
        // change, so a repeated down or a stray up cannot unbalance the touch.
        if (*button == 0 && down != _leftHeld) {
          _leftHeld = down;
          if (down) {
            input.TouchDown(0, toScreen(event.button.x, event.button.y));
          } else {
            input.TouchUp(0);
          }
        }
        break;
      }
      case SDL_MOUSEMOTION: {
        const Vec2 position = toScreen(event.motion.x, event.motion.y);
        // Relative motion is scaled like positions, but its y is only negated: a difference has no
        // origin to be measured from.
        input.MoveMouse(position, {static_cast<float>(event.motion.xrel) * scale.x,
                                   -static_cast<float>(event.motion.yrel) * scale.y});
        // A touch exists only while the button is down; plain hovering moves the mouse alone.
        if (_leftHeld) input.TouchMove(0, position);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // The precise value keeps the fractions of a notch that touchpads and fine wheels send.
        const float notches = event.wheel.preciseY;
        // SDL marks wheels whose direction the system has reversed; negating the value undoes
        // that, so a turn has the same sign on every system.
        input.Scroll((event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches) *
                     kScrollPerNotch);
        break;
      }
      default: break;
    }
  }
  // After the events, so a lock or visibility change made by the last step takes effect before the
  // next one.
  ApplyCursor();
  return !_closeRequested;
}

Result<void> Window::Draw() {
  // Each window has its own context, so it is made current again in case another was used since
  // the last frame.
  gSdl.GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
  const glm::ivec2 size = DrawableSize();
  // Multisampled where GL offers it: drawn offscreen and resolved into the window's picture.
  if (!_multisampled->Ensure(size, _samplesWanted)) return _scene->Draw(*_world, 0, size);
  auto drawn = _scene->Draw(*_world, _multisampled->Framebuffer(), size, true);
  // Resolved even when Draw reports a problem: refused items are skipped but the rest was drawn,
  // and without this the window would not show it.
  _multisampled->ResolveInto(0);
  return drawn;
}

int Window::Samples() const {
  // Never below 1, which stands for a picture without multisampling.
  return std::max(_multisampled ? _multisampled->Samples() : 1, 1);
}

// Shows what Draw left in the back buffer. With vsync on, the swap may wait for the display and so
// paces the loop.
void Window::Present() {
  gSdl.GL_SwapWindow(static_cast<SDL_Window*>(_window));
}

// Call between Draw and Present: after a swap the back buffer's contents are undefined. The result
// has four bytes a pixel, rows from the top down.
Picture Window::ReadPixels() {
  gSdl.GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
  const glm::ivec2 size = DrawableSize();
  Picture picture;
  picture.width = size.x;
  picture.height = size.y;
  const std::size_t stride = static_cast<std::size_t>(size.x) * 4;
  std::vector<std::uint8_t> bottomUp(stride * static_cast<std::size_t>(size.y));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Rows must be packed without gaps to match stride. Under an alignment of 8, a row of 3 pixels
  // would take 16 bytes and not 12, and the read would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  picture.rgba.resize(bottomUp.size());
  // GL gives the bottom row first, so the rows are reversed: for a height of 3, row 0 is taken
  // from row 2.
  for (int row = 0; row < size.y; ++row)
    std::memcpy(picture.rgba.data() + static_cast<std::size_t>(row) * stride,
                bottomUp.data() + static_cast<std::size_t>(size.y - 1 - row) * stride, stride);
  return picture;
}

// Audio.

Result<std::unique_ptr<SdlAudioOutput>> SdlAudioOutput::Open(int sampleRate, int channels) {
  using R = Result<std::unique_ptr<SdlAudioOutput>>;
  if (sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 8)
    return R::Fail("audio: bad format " + std::to_string(sampleRate) + " Hz, " + std::to_string(channels) +
                   " channels");
  if (auto loaded = LoadSdl(); !loaded) return R::Fail("audio: " + loaded.error());
  if (gSdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return R::Fail("audio: " + std::string(gSdl.GetError()));
  // The zeroed callback matters: without one SDL opens the device for queueing, which Flush relies
  // on.
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  // Null asks for the default output. The last 0 allows no change of format, so SDL converts for
  // the hardware and floats at the requested rate and channel count stay right.
  const SDL_AudioDeviceID device = gSdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::string error = "audio: no output device: " + std::string(gSdl.GetError());
    // No object exists yet whose destructor would do this, so the audio start is balanced by hand.
    // The error text was copied first, before these calls could change it.
    gSdl.QuitSubSystem(SDL_INIT_AUDIO);
    QuitWhenUnused();
    return R::Fail(error);
  }
  std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput());
  output->_device = device;
  output->_rate = have.freq;
  output->_channels = have.channels;
  // SDL opens devices paused; nothing queued would be heard without this.
  gSdl.PauseAudioDevice(device, 0);
  return output;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (_device != 0) {
    gSdl.CloseAudioDevice(_device);
    gSdl.QuitSubSystem(SDL_INIT_AUDIO);
    QuitWhenUnused();
  }
}

// Resamples the block to the device's rate and adds it to the mix from the mix's start, so blocks
// submitted between two flushes sound together. Nothing reaches the device before Flush.
void SdlAudioOutput::Submit(const AudioBlock& block) {
  const AudioClip* clip = block.clip;
  if (clip == nullptr || block.frameCount <= 0 || clip->SampleRate() <= 0 || clip->Channels() <= 0) return;
  const std::vector<float>& samples = clip->Samples();
  const int sourceChannels = clip->Channels();
  const std::int64_t sourceFrames = clip->Frames();
  const double ratio = static_cast<double>(_rate) / static_cast<double>(clip->SampleRate());
  // Device frames are numbered on the clip's own timeline, so contiguous blocks give contiguous output.
  const auto first = static_cast<std::int64_t>(std::floor(static_cast<double>(block.firstFrame) * ratio));
  // The end is rounded from the timeline, not from the block's length. At ratio 1.5, frames 0 to 5
  // give device frames 0 to 7 and frames 5 to 10 give 7 to 15: no gap and no overlap, though the
  // counts are 7 and 8.
  const auto last =
      static_cast<std::int64_t>(std::floor(static_cast<double>(block.firstFrame + block.frameCount) * ratio));
  const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(last - first, 0));
  const std::size_t width = static_cast<std::size_t>(_channels);
  // Grows only, filling with silence, so a shorter block keeps the tail of a longer one already
  // mixed.
  if (_mix.size() < count * width) _mix.resize(count * width, 0.0f);
  // Frames outside the clip repeat its first or last one, which the blend needs when it reads
  // index + 1 at the very end. The channel wraps, so a mono clip feeds every device channel.
  auto sample = [&](std::int64_t frame, int channel) {
    frame = std::clamp<std::int64_t>(frame, 0, sourceFrames - 1);
    return samples[static_cast<std::size_t>(frame) * static_cast<std::size_t>(sourceChannels) +
                   static_cast<std::size_t>(channel % sourceChannels)];
  };
  const float volume = std::clamp(block.volume, 0.0f, 1.0f);
  for (std::size_t i = 0; i < count; ++i) {
    // Maps the device frame back to the clip and blends the two frames around it. At ratio 2,
    // device frame 201 lies at 100.5: index 100, t 0.5, the mean of frames 100 and 101.
    const double position = static_cast<double>(first + static_cast<std::int64_t>(i)) / ratio;
    const auto index = static_cast<std::int64_t>(std::floor(position));
    const auto t = static_cast<float>(position - static_cast<double>(index));
    for (int ch = 0; ch < _channels; ++ch) {
      float value = 0.0f;
      if (sourceChannels == 1 || _channels == sourceChannels) {
        value = sample(index, ch) * (1.0f - t) + sample(index + 1, ch) * t;
      } else {
        // Down- or up-mixing other layouts: the mean of the source's channels.
        for (int sc = 0; sc < sourceChannels; ++sc)
          value += sample(index, sc) * (1.0f - t) + sample(index + 1, sc) * t;
        value /= static_cast<float>(sourceChannels);
      }
      // Added, not assigned, so the sum of several blocks may pass 1; Flush clamps it once the mix
      // is complete.
      _mix[i * width + static_cast<std::size_t>(ch)] += value * volume;
    }
  }
}

void SdlAudioOutput::Flush(double frameSeconds, double maxQueuedSeconds) {
  // The frame covers this many device frames: the mix, padded with silence when players handed out less.
  _owedFrames += std::max(frameSeconds, 0.0) * _rate;
  // Whole frames are taken and the fraction is carried over. At 48000 Hz a frame of 0.0101 s owes
  // 484.8: 484 now, and the next such frame has 485.6 and takes 485, so rounding does not add up
  // to a drift.
  const auto frames = static_cast<std::size_t>(_owedFrames);
  _owedFrames -= static_cast<double>(frames);
  const std::size_t width = static_cast<std::size_t>(_channels);
  if (_mix.empty() && gSdl.GetQueuedAudioSize(_device) == 0)
    return;  // silence with nothing playing: queue nothing
  // Padding never cuts: a mix longer than the frame is kept whole.
  _mix.resize(std::max(_mix.size(), frames * width), 0.0f);
  for (float& v : _mix) v = std::clamp(v, -1.0f, 1.0f);
  // With too much already waiting, this mix is dropped, which bounds how far the sound can lag
  // behind the picture.
  if (QueuedSeconds() <= maxQueuedSeconds)
    gSdl.QueueAudio(_device, _mix.data(), static_cast<Uint32>(_mix.size() * sizeof(float)));
  // Emptied whether queued or dropped, or the next frame's blocks would be added on top of old
  // sound.
  _mix.clear();
}

double SdlAudioOutput::QueuedSeconds() const {
  // For 48000 Hz stereo this is 48000 * 2 * 4 = 384000 bytes a second, so 38400 queued bytes are
  // 0.1 s.
  const double bytesPerSecond = static_cast<double>(_rate) * _channels * sizeof(float);
  return bytesPerSecond > 0.0 ? static_cast<double>(gSdl.GetQueuedAudioSize(_device)) / bytesPerSecond : 0.0;
}

// The loop.

RunWindowReport RunWindow(World& world, Window& window, const RunWindowOptions& options) {
  RunWindowReport report;
  std::unique_ptr<SdlAudioOutput> audio;
  // Remembered so that the world gets its former output back when the loop ends.
  AudioOutput* previousAudio = world.GetService<AudioOutput>();
  if (options.audio) {
    auto opened = SdlAudioOutput::Open();
    if (opened) {
      audio = std::move(*opened);
      world.SetService<AudioOutput>(audio.get());
    } else {
      // A missing device is reported, not fatal: the loop runs on and the world keeps the output
      // it had.
      report.audioProblem = opened.error();
    }
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  // The first step has no measured frame before it, so it assumes a sixtieth of a second; later
  // steps use the length of the previous turn.
  float dt = 1.0f / 60.0f;
  while (window.PumpEvents() && !world.GetShell().QuitRequested()) {
    world.Step(dt);
    // After the step, so blocks submitted during it go out in the same turn, and with the same dt,
    // so sound and world advance together.
    if (audio) audio->Flush(dt);
    // Only the first problem is kept; a failed draw does not end the loop.
    if (auto drawn = window.Draw(); !drawn && report.drawProblem.empty()) report.drawProblem = drawn.error();
    window.Present();
    ++report.frames;
    const Clock::time_point now = Clock::now();
    // Capped so that a long stall does not become one huge step. The report's seconds are taken
    // from the start time and are not capped.
    dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, options.maxFrameSeconds);
    last = now;
    report.seconds = std::chrono::duration<double>(now - start).count();
    // Both limits are checked after a full turn, and a value of zero or less turns a limit off.
    if (options.maxFrames > 0 && report.frames >= options.maxFrames) break;
    if (options.seconds > 0.0 && report.seconds >= options.seconds) break;
  }
  // The world holds a bare pointer to the local output, which is destroyed on return, so it has to
  // be replaced first.
  if (audio) world.SetService<AudioOutput>(previousAudio);
  return report;
}

}  // namespace pw
