#include "platform/web/WebCanvas.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/core/NumberFormat.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"

namespace pw {
namespace {

std::optional<Key> KeyOf(const char* code) {
  static const struct {
    const char* code;
    Key key;
  } kKeys[] = {{"Escape", Key::Escape},  {"KeyW", Key::W},         {"KeyA", Key::A},
               {"KeyS", Key::S},         {"KeyD", Key::D},         {"ShiftLeft", Key::LeftShift},
               {"Space", Key::Space},    {"Enter", Key::Return},   {"KeyQ", Key::Q},
               {"KeyE", Key::E},         {"KeyR", Key::R},         {"KeyP", Key::P},
               {"KeyH", Key::H},         {"KeyF", Key::F},         {"ArrowUp", Key::Up},
               {"ArrowDown", Key::Down}, {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right}};
  for (const auto& entry : kKeys)
    if (std::string_view(code) == entry.code) return entry.key;
  return std::nullopt;
}

// The screen's text reads while its shorter side has this many pixels; the screen's scale stops there.
constexpr double kLegibleShortSide = 480.0;

// A finger moved this far (pixels) from where it went down also turns the camera.
constexpr float kDragPixels = 12.0f;
constexpr int kLookButton = 1;

}  // namespace

struct WebCanvas::Impl {
  enum class Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Move, Wheel, TouchDown, TouchMove, TouchUp, Press };
  struct Event {
    Kind kind;
    int id = 0;  // key, button or finger
    Vec2 point{0.0f};
    Vec2 delta{0.0f};
    float amount = 0.0f;
  };
  // The browser's identifier is kept to recognise the finger in later events; id is the small
  // touch number that Input sees.
  struct Finger {
    long browserId = 0;
    int id = 0;
    Vec2 start{0.0f};
    Vec2 last{0.0f};
    bool dragging = false;
  };

  World* world = nullptr;
  std::string selector;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  glm::ivec2 size{0};
  double pixelRatio = 1.0;
  std::string description;
  std::unique_ptr<GlRenderer> core;
  std::unique_ptr<SceneRenderer> scene;
  FrameGovernor governor;    // the page's scene, per CSS pixel
  FrameGovernor arGovernor;  // the AR layer's scene, per layer pixel
  bool drewAr = false;       // the last draw was into the AR layer
  glm::ivec2 sceneSize{0};   // of the last draw
  bool crisp = false;        // the canvas is shown without smoothing
  glm::ivec2 targetSize{0};

  FrameGovernor& Current() { return drewAr ? arGovernor : governor; }
  const FrameGovernor& Current() const { return drewAr ? arGovernor : governor; }

  // Draws the world into the canvas as the governor chose: straight in; the scene multisampled and resolved
  // into it, then the canvases over it; or the scene smaller, stretched under the canvases at the canvas's
  // size.
  Result<void> DrawGoverned() {
    const float ratio = governor.Scale() / governor.ScreenScale();
    sceneSize = glm::max(glm::ivec2(glm::round(glm::vec2(size) * ratio)), glm::ivec2(1));
    targetSize = size;
    scene->SetShadows(governor.Shadows());
    if (sceneSize == size && governor.Samples() == 0) return scene->Draw(*world, 0, size);
    return scene->DrawScaled(*world, 0, size, sceneSize, governor.Samples());
  }
  std::vector<Event> events;
  std::vector<Finger> fingers;
  Vec2 mouse{0.0f};
  bool lookingByTouch = false;
  // The caller's gestures (SetGestures): the pointer that went down, a finger or a mouse button.
  std::function<void(Vec2)> onTap, onDrag;
  struct Pointer {
    bool down = false;
    bool mouse = false;
    int id = 0;
    Vec2 start{0.0f}, last{0.0f};
    bool dragging = false;
  } pointer;
  void Gesture(const Event& e);
  // The buttons the page shows for the screen's buttons, by their place in the list it was last given, and a
  // key of that list (labels and places; the list is given again only when it changes).
  int insetsSeen = -1;
  std::vector<Ref<Button>> mirrored;
  std::string mirroredList;
  std::string listScratch;

  // A point of the canvas (CSS pixels from its top-left) in screen pixels from the bottom-left.
  Vec2 ToScreen(double x, double y) const {
    // With a height of 1600 and a ratio of 2, a point 100 CSS pixels below the top lands at y =
    // 1600 - 200 = 1400.
    return Vec2(static_cast<float>(x * pixelRatio), static_cast<float>(size.y - y * pixelRatio));
  }
};

void WebCanvas::Impl::Gesture(const Event& e) {
  const bool mouseEvent = e.kind == Kind::ButtonDown || e.kind == Kind::ButtonUp || e.kind == Kind::Move;
  switch (e.kind) {
    case Kind::ButtonDown:
    case Kind::TouchDown:
      if (pointer.down) return;  // a second finger or button is no gesture of its own
      pointer = {true, mouseEvent, e.id, e.point, e.point, false};
      return;
    case Kind::Move:
    case Kind::TouchMove:
      if (!pointer.down || pointer.mouse != mouseEvent || (!mouseEvent && pointer.id != e.id)) return;
      if (glm::length(e.point - pointer.start) > kDragPixels) pointer.dragging = true;
      if (pointer.dragging && onDrag) onDrag(e.point - pointer.last);
      pointer.last = e.point;
      return;
    case Kind::ButtonUp:
    case Kind::TouchUp:
      if (!pointer.down || pointer.mouse != mouseEvent || pointer.id != e.id) return;
      pointer.down = false;
      if (!pointer.dragging && (!pointer.mouse || pointer.id == 0) && onTap) onTap(pointer.start);
      return;
    default: return;
  }
}

namespace {

WebCanvas::Impl* gMirroring = nullptr;  // the canvas whose buttons the page shows (there is one)

}  // namespace

WebCanvas::WebCanvas() : _impl(std::make_unique<Impl>()) {}

WebCanvas::~WebCanvas() {
  const char* target = _impl->selector.c_str();
  emscripten_set_mousedown_callback(target, nullptr, 1, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, nullptr);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, nullptr);
  emscripten_set_wheel_callback(target, nullptr, 1, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, nullptr);
  emscripten_set_touchstart_callback(target, nullptr, 1, nullptr);
  emscripten_set_touchmove_callback(target, nullptr, 1, nullptr);
  emscripten_set_touchend_callback(target, nullptr, 1, nullptr);
  emscripten_set_touchcancel_callback(target, nullptr, 1, nullptr);
  if (gMirroring == _impl.get()) {
    gMirroring = nullptr;
    EM_ASM({ if (Module.pwButtons) Module.pwButtons.count(0); });
  }
  _impl->scene.reset();
  _impl->core.reset();
  if (_impl->context > 0) emscripten_webgl_destroy_context(_impl->context);
}

Result<std::unique_ptr<WebCanvas>> WebCanvas::Open(World& world, const std::string& selector,
                                                   const WebCanvasOptions& drawing) {
  using R = Result<std::unique_ptr<WebCanvas>>;
  std::unique_ptr<WebCanvas> canvas(new WebCanvas());
  Impl& impl = *canvas->_impl;
  impl.world = &world;
  impl.selector = selector;

  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = drawing.transparent ? EM_TRUE : EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  // Multisampling is the scene's own, where the governor affords it: a multisampled canvas buffer would be
  // paid for by every pixel of every frame, the UI's too.
  attributes.antialias = EM_FALSE;
  // Not kept after the frame is shown: the compositor takes the buffer instead of copying it every frame (a
  // screenshot sees what the compositor shows).
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
  impl.context = emscripten_webgl_create_context(selector.c_str(), &attributes);
  if (impl.context <= 0) return R::Fail("this browser gives no WebGL2 context for " + selector);
  emscripten_webgl_make_context_current(impl.context);
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  impl.description = std::string(version ? version : "WebGL") + " (" + (renderer ? renderer : "?") + ")";

  GlRendererOptions options;
  options.dialect = GlDialect::Es300;
  auto core = GlRenderer::Create(options);
  if (!core) return R::Fail("WebGL2: " + core.error());
  impl.core = std::move(*core);
  impl.scene = std::make_unique<SceneRenderer>(*impl.core);
  FrameGovernorSettings settings;
  settings.floor = drawing.floor;
  settings.samples = std::min(impl.core->MaxSamples(), 4);
  settings.antialiasing = drawing.antialiasing;
  settings.fixedScale = drawing.fixedScale;
  settings.ceiling = static_cast<float>(std::clamp(emscripten_get_device_pixel_ratio(), 0.5, kMaxPixelRatio));
  impl.governor = FrameGovernor(settings);
  settings.ceiling = 1.0f;
  settings.fixedScale = drawing.fixedScale > 0.0f ? std::min(drawing.fixedScale, 1.0f) : 0.0f;
  impl.arGovernor = FrameGovernor(settings);

  const char* target = impl.selector.c_str();
  void* user = &impl;
  auto mouse = +[](int type, const EmscriptenMouseEvent* e, void* data) -> EM_BOOL {
    auto& self = *static_cast<Impl*>(data);
    const Vec2 point = self.ToScreen(e->targetX, e->targetY);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      const Vec2 delta(static_cast<float>(e->movementX * self.pixelRatio),
                       static_cast<float>(-e->movementY * self.pixelRatio));
      self.events.push_back({Impl::Kind::Move, 0, point, delta});
      return EM_FALSE;
    }
    const int button = e->button == 2 ? 1 : e->button == 1 ? 2 : 0;  // the browser's right is 2, middle 1
    self.events.push_back(
        {type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Impl::Kind::ButtonDown : Impl::Kind::ButtonUp, button, point});
    return EM_TRUE;
  };
  emscripten_set_mousedown_callback(target, user, 1, mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, 1, mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, 1, mouse);
  emscripten_set_wheel_callback(
      target, user, 1, +[](int, const EmscriptenWheelEvent* e, void* data) -> EM_BOOL {
        auto& self = *static_cast<Impl*>(data);
        const double notches = e->deltaMode == DOM_DELTA_PIXEL ? e->deltaY / 100.0 : e->deltaY / 3.0;
        self.events.push_back(
            {Impl::Kind::Wheel, 0, Vec2(0.0f), Vec2(0.0f), static_cast<float>(-notches * 0.1)});
        return EM_TRUE;
      });
  auto key = +[](int type, const EmscriptenKeyboardEvent* e, void* data) -> EM_BOOL {
    auto& self = *static_cast<Impl*>(data);
    auto mapped = KeyOf(e->code);
    if (!mapped) return EM_FALSE;
    if (e->repeat && type == EMSCRIPTEN_EVENT_KEYDOWN) return EM_TRUE;
    self.events.push_back({type == EMSCRIPTEN_EVENT_KEYDOWN ? Impl::Kind::KeyDown : Impl::Kind::KeyUp,
                           static_cast<int>(*mapped)});
    return EM_TRUE;
  };
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, 1, key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, 1, key);
  auto touch = +[](int type, const EmscriptenTouchEvent* e, void* data) -> EM_BOOL {
    auto& self = *static_cast<Impl*>(data);
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 point = self.ToScreen(t.targetX, t.targetY);
      auto finger = std::find_if(self.fingers.begin(), self.fingers.end(),
                                 [&](const Impl::Finger& f) { return f.browserId == t.identifier; });
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        int id = 0;
        while (std::any_of(self.fingers.begin(), self.fingers.end(),
                           [&](const Impl::Finger& f) { return f.id == id; }))
          ++id;
        self.fingers.push_back({t.identifier, id, point, point, false});
        self.events.push_back({Impl::Kind::TouchDown, id, point});
      } else if (finger != self.fingers.end() && type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        self.events.push_back({Impl::Kind::TouchMove, finger->id, point, point - finger->last});
        finger->last = point;
        if (glm::length(point - finger->start) > kDragPixels) finger->dragging = true;
      } else if (finger != self.fingers.end()) {
        self.events.push_back({Impl::Kind::TouchUp, finger->id, point});
        self.fingers.erase(finger);
      }
    }
    return EM_TRUE;  // no emulated mouse events, no scrolling of the page
  };
  emscripten_set_touchstart_callback(target, user, 1, touch);
  emscripten_set_touchmove_callback(target, user, 1, touch);
  emscripten_set_touchend_callback(target, user, 1, touch);
  emscripten_set_touchcancel_callback(target, user, 1, touch);

  gMirroring = &impl;
  canvas->Resize();
  return canvas;
}

void WebCanvas::Resize() {
  Impl& impl = *_impl;
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_element_css_size(impl.selector.c_str(), &cssWidth, &cssHeight);
  // The canvas holds as many pixels per CSS pixel as the governor chose, up to the device's ratio (capped).
  const double deviceRatio = emscripten_get_device_pixel_ratio();
  impl.governor.SetCeiling(static_cast<float>(std::clamp(deviceRatio, 0.5, kMaxPixelRatio)));
  // The text reads while the screen's shorter side has kLegibleShortSide pixels: the screen's scale stops
  // there, the scene's goes on down.
  const double shortSide = std::max(std::min(cssWidth, cssHeight), 1.0);
  impl.governor.SetScreenFloor(static_cast<float>(kLegibleShortSide / shortSide));
  impl.pixelRatio = impl.governor.ScreenScale();
  // Holding two thirds of the device's pixels or fewer, the canvas's pixels are enlarged as they are (text
  // keeps its edges); nearer the device's own, smoothed.
  const bool crisp = deviceRatio >= impl.pixelRatio * 1.5;
  if (crisp != impl.crisp) {
    impl.crisp = crisp;
    EM_ASM({ var c = document.querySelector(UTF8ToString($0)); if (c) c.style.imageRendering = $1 ? "pixelated" : ""; },
           impl.selector.c_str(), crisp);
  }
  const glm::ivec2 size(std::max(1, static_cast<int>(std::lround(cssWidth * impl.pixelRatio))),
                        std::max(1, static_cast<int>(std::lround(cssHeight * impl.pixelRatio))));
  // What a notch, rounded corners or a home bar leave out, as the page's CSS knows it (CSS pixels), read again
  // when the canvas or the insets change.
  const int insets = EM_ASM_INT({ return Module.pwButtons ? Module.pwButtons.insetsChanged() : 0; });
  if (size != impl.size || insets != impl.insetsSeen) {
    emscripten_set_canvas_element_size(impl.selector.c_str(), size.x, size.y);
    impl.size = size;
    impl.insetsSeen = insets;
    const float ratio = static_cast<float>(impl.pixelRatio);
    auto inset = [ratio](int side) {
      return ratio * static_cast<float>(
                         EM_ASM_DOUBLE({ return Module.pwButtons ? Module.pwButtons.inset($0) : 0; }, side));
    };
    impl.world->SetSafeAreaInsets({inset(0), inset(1), inset(2), inset(3)});
  }
  impl.world->SetScreenSize(Vec2(impl.size));
  impl.world->SetScreenPixelRatio(static_cast<float>(impl.pixelRatio));
}

void WebCanvas::PumpEvents() {
  Impl& impl = *_impl;
  Resize();
  Input& input = impl.world->GetInput();
  for (const Impl::Event& e : impl.events) {
    if (impl.onTap && e.kind != Impl::Kind::KeyDown && e.kind != Impl::Kind::KeyUp &&
        e.kind != Impl::Kind::Press) {
      impl.Gesture(e);
      continue;
    }
    switch (e.kind) {
      case Impl::Kind::KeyDown: input.PressKey(static_cast<Key>(e.id)); break;
      case Impl::Kind::KeyUp: input.ReleaseKey(static_cast<Key>(e.id)); break;
      case Impl::Kind::ButtonDown:
        input.SetMouseButton(e.id, true);
        if (e.id == 0) input.TouchDown(0, e.point);
        break;
      case Impl::Kind::ButtonUp:
        input.SetMouseButton(e.id, false);
        if (e.id == 0) input.TouchUp(0);
        break;
      case Impl::Kind::Move:
        input.MoveMouse(e.point, e.delta);
        if (input.GetMouseButton(0)) input.TouchMove(0, e.point);
        break;
      case Impl::Kind::Wheel: input.Scroll(e.amount); break;
      case Impl::Kind::TouchDown: input.TouchDown(e.id, e.point); break;
      case Impl::Kind::TouchMove: {
        input.TouchMove(e.id, e.point);
        auto finger = std::find_if(impl.fingers.begin(), impl.fingers.end(),
                                   [&](const Impl::Finger& f) { return f.id == e.id; });
        const bool drags = impl.fingers.size() == 1 && finger != impl.fingers.end() && finger->dragging;
        if (drags && !impl.lookingByTouch) {
          input.SetMouseButton(kLookButton, true);
          impl.lookingByTouch = true;
        }
        if (drags) input.MoveMouse(e.point, e.delta);
        break;
      }
      case Impl::Kind::Press:
        if (e.id >= 0 && static_cast<std::size_t>(e.id) < impl.mirrored.size())
          if (Button* button = impl.mirrored[static_cast<std::size_t>(e.id)].Get()) button->Press();
        break;
      case Impl::Kind::TouchUp:
        input.TouchUp(e.id);
        if (impl.lookingByTouch && impl.fingers.empty()) {
          input.SetMouseButton(kLookButton, false);
          impl.lookingByTouch = false;
        }
        break;
    }
  }
  impl.events.clear();
}

Result<void> WebCanvas::Draw() {
  emscripten_webgl_make_context_current(_impl->context);
  MirrorButtons();
  _impl->drewAr = false;
  return _impl->DrawGoverned();
}

void WebCanvas::MirrorButtons() {
  Impl& impl = *_impl;
  World& world = *impl.world;
  // Screen pixels to the page's CSS pixels: the screen fills the page's width.
  const double pageWidth = EM_ASM_DOUBLE({ return window.innerWidth || 1; });
  const Vec2 screen = world.ScreenSize();
  const float toPage = pageWidth > 0.0 && screen.x > 0.0f ? static_cast<float>(pageWidth) / screen.x : 1.0f;
  // What shows now, written as a key that tells a change (labels and places), compared with the last one.
  std::string& key = impl.listScratch;
  key.clear();
  std::size_t count = 0;
  world.VisitComponents<Button>([&](Button& button) {
    const RectPanel* panel = button.Object().GetComponent<RectPanel>();
    if (!panel || !ButtonShows(button)) return true;
    const Rect r = panel->ScreenRect();
    if (count < impl.mirrored.size()) {
      impl.mirrored[count] = Ref<Button>(button);
    } else {
      impl.mirrored.emplace_back(button);
    }
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "\x1f%.1f %.1f %.1f %.1f %d\x1e", r.x * toPage,
                  (screen.y - r.y - r.height) * toPage, r.width * toPage, r.height * toPage,
                  ButtonTakesTaps(world, button) ? 1 : 0);
    key += button.label.empty() ? button.Object().Name() : button.label;
    key += numbers;
    ++count;
    return true;
  });
  impl.mirrored.resize(count);
  if (key == impl.mirroredList) return;
  impl.mirroredList = key;
  EM_ASM({ if (Module.pwButtons) Module.pwButtons.count($0); }, static_cast<int>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const Button& button = *impl.mirrored[i].Get();
    const Rect r = button.Object().GetComponent<RectPanel>()->ScreenRect();
    const std::string& label = button.label.empty() ? button.Object().Name() : button.label;
    EM_ASM({ if (Module.pwButtons) Module.pwButtons.set($0, UTF8ToString($1), $2, $3, $4, $5, !!$6); },
           static_cast<int>(i), label.c_str(), r.x * toPage, (screen.y - r.y - r.height) * toPage, r.width * toPage,
           r.height * toPage, ButtonTakesTaps(world, button));
  }
}

void WebCanvas::SetRoom(const RoomDescription& room) {
  _impl->scene->SetRoom(room);
}
void WebCanvas::SetShadows(bool on) {
  _impl->governor.SetShadows(on);
  _impl->arGovernor.SetShadows(on);
}

void WebCanvas::SetOverCamera() {
  _impl->scene->SetDrawRoom(false);
  _impl->scene->SetClearColor(glm::vec4(0.0f));
}

void WebCanvas::SetBackground(glm::vec4 colour) {
  _impl->scene->SetDrawRoom(false);
  _impl->scene->SetClearColor(colour);
}

void WebCanvas::SetGestures(std::function<void(glm::vec2)> tap, std::function<void(glm::vec2)> drag) {
  _impl->onTap = std::move(tap);
  _impl->onDrag = std::move(drag);
}

Result<void> WebCanvas::DrawInto(unsigned framebuffer, glm::ivec2 size) {
  emscripten_webgl_make_context_current(_impl->context);
  MirrorButtons();
  _impl->drewAr = true;
  // The layer's size and multisampling are the AR governor's (the glue makes the layer to its scale): drawn
  // straight in.
  _impl->sceneSize = _impl->targetSize = size;
  _impl->scene->SetShadows(_impl->arGovernor.Shadows());
  return _impl->scene->Draw(*_impl->world, framebuffer, size);
}

void WebCanvas::FrameTimed(double milliseconds) {
  _impl->Current().Frame(milliseconds);
}

void WebCanvas::SetArBudget(double milliseconds) {
  _impl->arGovernor.SetBudget(milliseconds);
}

float WebCanvas::ArLayerScale() const {
  return _impl->arGovernor.Scale();
}
bool WebCanvas::ArLayerAntialiased() const {
  return _impl->arGovernor.Samples() > 0;
}

float WebCanvas::Scale() const {
  return _impl->Current().Scale();
}
float WebCanvas::ScreenScale() const {
  return _impl->Current().ScreenScale();
}
int WebCanvas::Samples() const {
  return _impl->Current().Samples();
}
bool WebCanvas::Shadows() const {
  return _impl->Current().Shadows();
}
glm::ivec2 WebCanvas::SceneSize() const {
  return _impl->sceneSize;
}

std::string WebCanvas::DescribeDrawing() const {
  const Impl& impl = *_impl;
  const FrameGovernor& g = impl.Current();
  return std::string(impl.drewAr ? "AR layer" : "page") + ": " + g.Describe() + ", the scene " +
         std::to_string(impl.sceneSize.x) + " x " + std::to_string(impl.sceneSize.y) +
         " pixels of the screen's " + std::to_string(impl.targetSize.x) + " x " +
         std::to_string(impl.targetSize.y) + ", frames of " +
         FormatNumber(static_cast<float>(g.LastMeanMs())) + " ms for " +
         FormatNumber(static_cast<float>(g.Settings().budgetMs)) + " ms";
}

glm::ivec2 WebCanvas::DrawableSize() const {
  return _impl->size;
}

const std::string& WebCanvas::GlDescription() const {
  return _impl->description;
}

}  // namespace pw

// The page's click on one of the buttons it shows for the screen's buttons.
extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_button(int index) {
  if (pw::gMirroring) pw::gMirroring->events.push_back({pw::WebCanvas::Impl::Kind::Press, index});
}
