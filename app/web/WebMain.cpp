// The experience in a browser page: the same session as `pitchwalk view` (the simulated device and room, a
// click or a touch is a touch, the free-flying camera, narration through Web Audio), driven by the page's
// animation frames on the real clock; or, with --visitor, the scripted visitor's walk as `pitchwalk run`
// steps it, on the simulated clock, as many frames per animation frame as fit in a few milliseconds, never
// ahead of the content's fetches (with --real-time, one step per animation frame on the real clock, with
// sound).
//
// Or on a phone without augmented reality (the page's start without AR; --device sim gives the simulated room
// above instead): the field on the screen over a plain background (platform/screen), the camera on the
// visitor's walk, which a tap or the page's "Next" takes to the next stage; the phone's orientation and a
// one-finger drag turn the look (the glue, ScreenGlue.js, hands the orientation and "Next" to
// pw_screen_orientation and pw_screen_next).
//
// Or in augmented reality: the page has started an immersive-ar WebXR session (its "Start AR" button), the
// browser's tracking replaces the simulated device (platform/webxr), and the session's animation frames drive
// the experience: the page's glue (WebXrGlue.js) hands each frame's data to pw_webxr_frame, which steps the
// world on the real clock and draws into the session's layer over the camera's picture.
//
// The program is loaded while the page shows its start screen: main() reads the arguments and fetches the
// content's catalog ahead (asynchronously); the page then asks for the experience (pw_start, with or without
// AR), which starts once the catalog is in, before its first frame, as natively; or for the match's whole
// content to be kept for starts without a network (pw_save). What the page shows the visitor it learns from
// the window's callbacks: pitchwalkReady (the program stands, with the link's match), pitchwalkFirstFrame,
// pitchwalkProblem (the match cannot start, and why: "link", "match", "content", "catalog" or "start"),
// pitchwalkSaveProgress and pitchwalkSaved, pitchwalkQuit (Close) and pitchwalkDone (the run's end).
//
// The page (app/web/index.html) passes its address as arguments: --address URL (the page's own address, as the
// browser has it, undecoded: the link it names goes through the same handling as the program's LINK, see
// entry/LaunchLink.h; without a scene= or link= the default link), --content URL, --visitor,
// --real-time, --timeline, --script-text TEXT, --device sim, --reduced-motion, --no-shadows; and the drawing's
// settings: --antialias auto|on|off, --scale N (the scene at N pixels per CSS pixel always, instead of the
// governor's choice), --frame-log (the governor's choice on the console once a second). Every log line goes to
// standard output, which the page prints to the console with the same text as `pitchwalk run`; a failure of the
// program goes to standard error.
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/DeviceRoom.h"
#include "app/scenes/ExperienceProbes.h"
#include "entry/LaunchLink.h"
#include "app/scenes/FieldModel.h"
#include "app/session/Options.h"
#include "app/session/Runner.h"
#include "app/session/Session.h"
#include "channels/Tags.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/FileSource.h"
#include "platform/lighting/Light.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/shell/Shell.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebCanvas.h"
#include "platform/webxr/WebXrDevice.h"
#include "ui/widgets/FlyCam.h"

namespace pw::app {
namespace {

// With reduced motion, the fades and slides last this fraction of their time.
constexpr float kReducedMotionScale = 0.2f;
// The visitor's frames get this much of each animation frame (milliseconds), so the page stays responsive.
constexpr double kVisitorBudgetMs = 12.0;

struct Page {
  RunOptions options;
  std::string matchId;  // the match the link names (empty: none), as the link handling reads it
  bool catalogIn = false;
  bool startAsked = false;
  bool problemTold = false;
  // The match's content being kept for starts without a network ("Save for offline").
  bool saveAsked = false;
  std::unique_ptr<AssetClient> saver;
  std::vector<AssetOperation> saving;
  long saveTimer = 0;
  bool visitor = false;
  bool realTime = false;  // the visitor walks on the real clock, one step per animation frame, with sound
  bool ar = false;
  WebXrDevice* xr = nullptr;   // with --ar; the session owns it
  bool simulatedRoom = false;  // --device sim: without AR, the simulated room instead of the screen
  bool reducedMotion = false;  // --reduced-motion: the visitor asks for less motion
  ScreenWalk* walk = nullptr;  // the match on the screen; the session owns it
  bool walkEndTold = false;
  bool xrProblemShown = false;
  std::unique_ptr<Session> session;
  std::unique_ptr<WebCanvas> canvas;
  std::unique_ptr<WebAudioOutput> audio;
  long frames = 0;
  long maxFrames = 0;
  double last = 0.0;
  bool drawProblemShown = false;
  WebCanvasOptions drawing;
  bool frameLog = false;
  double lastFrameLog = 0.0;
  float arLayerScale = 1.0f;  // the AR layer the glue was last asked for
  bool arLayerAntialiased = true;
  bool firstFrameTold = false;
  bool gateTold = false;
  // The frames' cost so far, for the page's measurements: logic (steps) and drawing, in milliseconds.
  long measuredFrames = 0;
  double stepMs = 0.0;
  double drawMs = 0.0;
};

Page* gPage = nullptr;

// The page learns the run's end (the tests wait for it) and its exit code.
void TellPageDone(int code) {
  EM_ASM({ window.pitchwalkDone = {code : $0}; if (window.pitchwalkOnDone) window.pitchwalkOnDone($0); }, code);
}

int Fail(const std::string& what) {
  std::cerr << "[app] " << PrintableLine(what) << std::endl;
  TellPageDone(1);
  return 1;
}

// The match cannot start: the page tells the visitor why in words of its own (the log stays in the console).
void TellProblem(Page& page, const char* kind) {
  if (page.problemTold) return;
  page.problemTold = true;
  EM_ASM({ if (window.pitchwalkProblem) window.pitchwalkProblem(UTF8ToString($0)); }, kind);
}

// The match the link names, read by the same link handling the first scene runs.
std::string LinkMatch(const RunOptions& options) {
  DeepLinkManager reader;
  reader.deeplinkURL = LaunchLinkOf(options.link.value_or(""));
  std::string scene = reader.GetParam("scene");
  for (char& c : scene) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scene == "kelo" ? reader.GetParam("match") : std::string();
}

// Whether a failed load is the match's absence from the catalog, or its content's failure.
const char* LoadProblem(const AssetClient& assets, const std::string& matchId) {
  const Catalog* catalog = assets.GetCatalog();
  const bool held = catalog && std::any_of(catalog->Assets().begin(), catalog->Assets().end(),
                                           [&](const CatalogAsset& a) { return a.Carries(matchId); });
  return held ? "content" : "match";
}

AssetSettings ContentSettings(const RunOptions& options) {
  AssetSettings settings;
  settings.root = options.content;
  return settings;
}

// What the page's measurements read (window.pitchwalkTimes): when the first frame was drawn and the readiness
// gate opened (performance.now() milliseconds), and the frames' mean cost.
void TellTimes(Page& page) {
  World& world = page.session->GetWorld();
  if (!page.firstFrameTold) {
    page.firstFrameTold = true;
    EM_ASM({
      (window.pitchwalkTimes = window.pitchwalkTimes || {}).firstFrame = performance.now();
      if (window.pitchwalkFirstFrame) window.pitchwalkFirstFrame();
    });
  }
  if (!page.problemTold && GateFailed(world))
    TellProblem(page, LoadProblem(page.session->Assets(), page.matchId));
  if (!page.gateTold && ReadinessGateOpened(world)) {
    page.gateTold = true;
    EM_ASM({ (window.pitchwalkTimes = window.pitchwalkTimes || {}).gate = performance.now(); });
  }
  if (page.measuredFrames > 0 && page.measuredFrames % 30 == 0) {
    EM_ASM({ (window.pitchwalkTimes = window.pitchwalkTimes || {}).frames = ({count : $0, stepMs : $1, drawMs : $2}); },
           page.measuredFrames, page.stepMs / page.measuredFrames, page.drawMs / page.measuredFrames);
    // What the drawing's governor chose: the scene's pixels per CSS pixel (per layer pixel in AR), the
    // canvas's, the scene's multisampling, its size and whether its shadows are drawn.
    const glm::ivec2 scene = page.canvas->SceneSize();
    EM_ASM({ var t = window.pitchwalkTimes; t.scale = $0; t.screenScale = $1; t.samples = $2; t.size = ([ $3, $4 ]);
             t.shadows = !!$5; },
           page.canvas->Scale(), page.canvas->ScreenScale(), page.canvas->Samples(), scene.x, scene.y,
           page.canvas->Shadows());
  }
}

// Each animation frame's time goes to the drawing's governor; with --frame-log its choice is on the console
// once a second (console.info, no line of the walk's log).
void FrameTimed(Page& page, double milliseconds) {
  page.canvas->FrameTimed(milliseconds);
  if (!page.frameLog) return;
  const double now = emscripten_get_now();
  if (now - page.lastFrameLog < 1000.0) return;
  page.lastFrameLog = now;
  EM_ASM({ console.info("[app] drawing, " + UTF8ToString($0)); }, page.canvas->DescribeDrawing().c_str());
}

void Draw(Page& page) {
  const double start = emscripten_get_now();
  if (auto drawn = page.canvas->Draw(); !drawn && !page.drawProblemShown) {
    std::cerr << "[app] draw: " << PrintableLine(drawn.error()) << std::endl;  // the first refusal
    page.drawProblemShown = true;
  }
  page.drawMs += emscripten_get_now() - start;
  ++page.measuredFrames;
  TellTimes(page);
}

// Close ends on the page's own screen (walk again, share).
void TellQuit() {
  EM_ASM({ if (window.pitchwalkQuit) window.pitchwalkQuit(); });
}

// The end of a visitor's run, told as `pitchwalk run` tells it.
void EndVisitorRun(Page& page, bool finished) {
  const int code = EndRun(*page.session, std::cout, finished, page.options.seconds);
  emscripten_cancel_main_loop();
  if (page.session->GetWorld().GetShell().QuitRequested()) TellQuit();
  TellPageDone(code);
}

void VisitorFrame(Page& page) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  page.canvas->PumpEvents();
  const double start = emscripten_get_now();
  const float realStep = std::clamp(static_cast<float>((start - page.last) / 1000.0), 0.0f, 0.1f);
  FrameTimed(page, start - page.last);
  page.last = start;
  bool stepped = false;
  while (page.realTime ? !stepped : emscripten_get_now() - start < kVisitorBudgetMs) {
    if (page.frames >= page.maxFrames || world.GetShell().QuitRequested()) {
      Draw(page);
      EndVisitorRun(page, false);
      return;
    }
    // The simulated clock waits for the content: the browser delivers the fetches between animation frames.
    if (session.Assets().RunningOperations() > 0 &&
        !session.Assets().WaitForIdle(std::chrono::milliseconds(0)))
      break;
    const double stepStart = emscripten_get_now();
    session.Step(page.realTime ? realStep : page.options.frameSeconds);
    page.stepMs += emscripten_get_now() - stepStart;
    if (page.audio) page.audio->EndFrame();
    stepped = true;
    ++page.frames;
    sim::Visitor* visitor = session.Visitor();
    if (visitor && visitor->GetState() == sim::Visitor::State::Done) {
      Draw(page);
      EndVisitorRun(page, true);
      return;
    }
  }
  Draw(page);
}

// The page's glue and tests read how the screen walk goes (Module.pitchwalkScreen.state).
void TellScreenState(Page& page) {
  static const char* const kStates[] = {"placing", "standing", "walking", "done"};
  const ScreenWalk& walk = *page.walk;
  EM_ASM({
    var w = Module.pitchwalkScreen;
    if (!w) return;
    var part = UTF8ToString($0);
    var changed = !w.state || w.state.walk !== part;
    w.state = ({walk : part, stages : $1, yaw : $2, pitch : $3});
    if (changed && w.onChange) w.onChange(w.state);
  }, kStates[static_cast<int>(walk.GetState())], walk.StagesReached(), walk.ViewYaw(), walk.ViewPitch());
}

// The viewer's frame on the real clock: the simulated room with the free-flying camera, or the match on the
// screen with the walk.
void ViewerFrame(Page& page) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  const double now = emscripten_get_now();
  const float dt = std::clamp(static_cast<float>((now - page.last) / 1000.0), 0.0f, 0.1f);
  FrameTimed(page, now - page.last);
  page.last = now;
  page.canvas->PumpEvents();
  if (Camera* camera = world.MainCamera(); !page.walk && camera && !camera->Object().GetComponent<FlyCam>())
    camera->Object().AddComponent<FlyCam>();
  const double stepStart = emscripten_get_now();
  session.Step(dt, false);
  page.stepMs += emscripten_get_now() - stepStart;
  page.audio->EndFrame();
  Draw(page);
  if (page.walk) {
    TellScreenState(page);
    // The walk's end is told as a run tells it; the page goes on, for the visitor to look around.
    if (!page.walkEndTold && page.walk->GetState() == ScreenWalk::State::Done) {
      page.walkEndTold = true;
      const int code = TellWalkEnd(session, std::cout);
      std::cout.flush();
      TellPageDone(code);
    }
  }
  if (world.GetShell().QuitRequested()) {
    EndRun(session, std::cout, false, page.options.seconds);  // "the app quit after ..."
    emscripten_cancel_main_loop();
    TellQuit();
    if (!page.walkEndTold) TellPageDone(0);
  }
}

// The page's glue and tests read how the AR frames go (window.pitchwalkXr.state).
// What it tells, in WebXR's reference space: whether the session tracks, how many surfaces the centre hit
// test meets and the kind of the nearest (TrackableType's bits), how many planes are tracked, whether the
// field is placed (and at which size), where the viewer, the guide arrow and the placement indicator stand
// (absent: not shown), whether the tracking message shows, the way the scene's light travels and its intensity,
// the screen's size and where its buttons are.
void TellXrState(Page& page) {
  World& world = page.session->GetWorld();
  const bool placed = FieldPlaced(world);
  Camera* camera = world.MainCamera();
  const Vec3 viewer = xr::PointToXr(camera ? camera->Object().Position() : Vec3(0.0f));
  SceneObject* guide = world.FindWithTag(tags::kGuide);
  const bool guideShown = guide && guide->ActiveInHierarchy();
  const Vec3 at = xr::PointToXr(guideShown ? guide->Position() : Vec3(0.0f));
  const Light* light = world.FindComponent<Light>();
  const Vec3 lightDirection = xr::PointToXr(light ? light->Direction() : Vec3(0.0f));
  EM_ASM({
    if (!Module.pitchwalkXr) return;
    Module.pitchwalkXr.state = ({
      tracking : !!$0, centreHits : $1, placed : !!$2, viewer : [ $3, $4, $5 ],
      guide : $6 ? [ $7, $8, $9 ] : null, centreKind : $10, planes : $11,
      light : [ $12, $13, $14 ], lightIntensity : $15
    });
  }, page.xr->IsTracking(), static_cast<int>(page.xr->CentreHitCount()), placed, viewer.x, viewer.y, viewer.z,
         guideShown, at.x, at.y, at.z, static_cast<int>(page.xr->CentreHitKind()),
         static_cast<int>(page.xr->Trackables().size()), lightDirection.x, lightDirection.y, lightDirection.z,
         light ? light->intensity : 0.0f);
  // Whether "Tracking lost — point at the floor" shows.
  auto* model = world.FindComponent<ARModelManager>();
  SceneObject* message = model ? model->_trackingLostMessage.Get() : nullptr;
  EM_ASM({ if (Module.pitchwalkXr) Module.pitchwalkXr.state.trackingMessage = !!$0; },
         message && message->ActiveInHierarchy());
  // Where the placement indicator stands (absent: not shown).
  SceneObject* indicator = world.FindWithTag(tags::kTapHere);
  const bool indicatorShown = indicator && indicator->ActiveInHierarchy();
  const Vec3 ring = xr::PointToXr(indicatorShown ? indicator->Position() : Vec3(0.0f));
  EM_ASM({ if (Module.pitchwalkXr) Module.pitchwalkXr.state.indicator = ($0 ? [ $1, $2, $3 ] : null); },
         indicatorShown, ring.x, ring.y, ring.z);
  // The screen (pixels) and the points of the buttons on it (pixels from the bottom-left; absent: not shown);
  // the placed field's size (0: not placed).
  const Vec2 screen = world.ScreenSize();
  EM_ASM({ if (Module.pitchwalkXr) { Module.pitchwalkXr.state.screen = ([ $0, $1 ]); Module.pitchwalkXr.state.scale = $2; } },
         screen.x, screen.y, FieldScale(world));
  for (const char* name : {"reset", "close", "half", "full"}) {
    const auto point = ButtonPoint(world, name);
    EM_ASM({
      if (Module.pitchwalkXr) (Module.pitchwalkXr.state.buttons = Module.pitchwalkXr.state.buttons || {})
        [UTF8ToString($0)] = ($1 ? [ $2, $3 ] : null);
    }, name, point.has_value(), point ? point->x : 0.0f, point ? point->y : 0.0f);
  }
}

void ArFrame(Page& page, const double* data, std::size_t count) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  if (auto read = page.xr->ReadFrame(data, count); !read) {
    if (!page.xrProblemShown) std::cerr << "[app] " << PrintableLine(read.error()) << std::endl;
    page.xrProblemShown = true;
    return;
  }
  const double now = emscripten_get_now();
  const float dt = std::clamp(static_cast<float>((now - page.last) / 1000.0), 0.0f, 0.1f);
  // The session's own frame rate is the budget, where the browser tells it.
  if (const double rate = EM_ASM_DOUBLE({
        var s = window.pitchwalkXrSession;
        return s && s.frameRate ? s.frameRate : 0;
      });
      rate > 0.0)
    page.canvas->SetArBudget(1000.0 / rate);
  FrameTimed(page, now - page.last);
  page.last = now;
  // The layer the AR governor chose: the glue makes a new one (from the next frame on) when it changes.
  if (const float scale = page.canvas->ArLayerScale();
      scale != page.arLayerScale || page.canvas->ArLayerAntialiased() != page.arLayerAntialiased) {
    page.arLayerScale = scale;
    page.arLayerAntialiased = page.canvas->ArLayerAntialiased();
    EM_ASM({ Module.pitchwalkXr.setLayer($0, !!$1); }, scale, page.arLayerAntialiased);
  }
  const double stepStart = emscripten_get_now();
  session.Step(dt, false);
  page.stepMs += emscripten_get_now() - stepStart;
  page.audio->EndFrame();
  const double drawStart = emscripten_get_now();
  if (auto drawn = page.canvas->DrawInto(page.xr->Framebuffer(), page.xr->FramebufferSize());
      !drawn && !page.drawProblemShown) {
    std::cerr << "[app] draw: " << PrintableLine(drawn.error()) << std::endl;
    page.drawProblemShown = true;
  }
  page.drawMs += emscripten_get_now() - drawStart;
  ++page.measuredFrames;
  TellTimes(page);
  TellXrState(page);
  if (world.GetShell().QuitRequested()) {
    EndRun(session, std::cout, false, page.options.seconds);  // "the app quit after ..."
    EM_ASM({ Module.pitchwalkXr.quit(); });
    TellQuit();
    TellPageDone(0);
  }
}

void Frame(void* data) {
  Page& page = *static_cast<Page*>(data);
  if (page.visitor)
    VisitorFrame(page);
  else
    ViewerFrame(page);
}

// The experience itself, once the page has asked for it and the catalog is in.
void StartSession(Page& page) {
  RunOptions& options = page.options;
  if (page.ar && page.visitor) {
    Fail("page: the visitor walks the simulated room, not in AR");
    return;
  }
  // Without AR and without the scripted visitor the match is laid out on the screen, unless the page asked
  // for the simulated room.
  if (!page.ar && !page.visitor && !page.simulatedRoom) options.device = "screen";
  Session::DeviceInstaller installDevice;
  if (page.ar) {
    Page* self = &page;
    installDevice =
        [self](World& w) -> std::
                             shared_ptr<void> {
                               WebXrGlue glue;
                               glue.createAnchor = [](int list, int index, std::int64_t id,
                                                      const xr::XrTransform& pose) {
                                 EM_ASM({ Module.pitchwalkXr.createAnchor($0, $1, $2, $3, $4, $5, $6, $7, $8, $9); }, list, index,
               static_cast<double>(id), pose.position.x, pose.position.y, pose.position.z, pose.orientation.x,
               pose.orientation.y, pose.orientation.z, pose.orientation.w);
                               };
                               glue.deleteAnchor = [](std::int64_t id) {
                                 EM_ASM({ Module.pitchwalkXr.deleteAnchor($0); }, static_cast<double>(id));
                               };
                               auto device = std::make_shared<WebXrDevice>(w, std::move(glue));
                               self->xr = device.get();
                               return device;
                             };
  }
  auto created = Session::Create(options, std::cout, Session::Settings{.visitor = page.visitor},
                                 std::move(installDevice));
  if (!created) {
    TellProblem(page, created.error().starts_with("content " + options.content + ": ") ? "catalog" : "start");
    Fail(created.error());
    return;
  }
  page.session = std::move(*created);
  World& world = page.session->GetWorld();
  page.walk = page.session->Walk();
  if (page.reducedMotion) {
    // Fades and slides a fifth as long; the look of the walk on the screen turns to the visitor's at once.
    world.Tweens().SetDurationScale(kReducedMotionScale);
    if (page.walk) page.walk->lookBlendSeconds = 0.0f;
  }
  EM_ASM({ window.pitchwalkReducedMotion = !!$0; }, page.reducedMotion);

  // Over the camera the canvas is transparent where nothing is drawn (the page offers AR).
  page.drawing.transparent = page.ar;
  auto canvas = WebCanvas::Open(world, "#canvas", page.drawing);
  if (!canvas) {
    TellProblem(page, "start");
    Fail(canvas.error());
    return;
  }
  page.canvas = std::move(*canvas);
  page.canvas->SetShadows(page.session->Options().shadows);
  if (page.ar) {
    page.canvas->SetOverCamera();
  } else if (ScreenWalk* walk = page.walk) {
    page.canvas->SetBackground({0.11f, 0.15f, 0.19f, 1.0f});
    page.canvas->SetGestures([walk](Vec2 point) { walk->Tap(point); },
                             [walk](Vec2 pixels) { walk->Drag(pixels); });
  } else {
    page.canvas->SetRoom(DescribeRoom(page.session->Device().GetRoom()));
  }
  // The context's description is not part of the walk's log: it goes to the console only.
  EM_ASM({ console.info("[app] canvas: " + UTF8ToString($0)); }, page.canvas->GlDescription().c_str());

  if (!page.visitor || page.realTime) {
    page.audio = std::make_unique<WebAudioOutput>();
    world.SetService<AudioOutput>(page.audio.get());
  }
  page.session->Start();
  // A link that names no match opens nothing: the room would stand empty.
  DeepLinkManager* link = DeepLinkManager::Instance.Get();
  if (!link || link->matchId.empty()) TellProblem(page, "link");
  page.last = emscripten_get_now();
  if (page.ar) {
    // The session's own animation frames drive the world from here on.
    EM_ASM({ Module.pitchwalkXr.start(); });
    return;
  }
  if (page.walk) EM_ASM({ Module.pitchwalkScreen.start(); });
  emscripten_set_main_loop_arg(&Frame, &page, 0, 0);
}

// "Save for offline": every file the match's walk reads (its own content and the pitch's picture) fetched,
// verified and kept in the browser's cache, the page's bar following the download.
void SaveTick(void* data) {
  Page& page = *static_cast<Page*>(data);
  page.saver->DrainCompletions();
  float progress = 0.0f;
  bool done = true;
  bool succeeded = true;
  std::string why;
  for (const AssetOperation& op : page.saving) {
    progress += op.Progress() / static_cast<float>(page.saving.size());
    done = done && op.IsDone();
    if (op.IsDone() && op.Status() != AsyncOperationStatus::Succeeded) {
      succeeded = false;
      if (why.empty()) why = op.ExceptionText();
    }
  }
  EM_ASM({ if (window.pitchwalkSaveProgress) window.pitchwalkSaveProgress($0); }, progress);
  if (!done) return;
  emscripten_clear_interval(page.saveTimer);
  const char* problem = succeeded ? "" : LoadProblem(*page.saver, page.matchId);
  for (const AssetOperation& op : page.saving) page.saver->Release(op);
  page.saving.clear();
  page.saver.reset();
  page.saveAsked = false;
  EM_ASM({ if (window.pitchwalkSaved) window.pitchwalkSaved(UTF8ToString($0), UTF8ToString($1)); }, problem,
         PrintableLine(why).c_str());
}

void StartSave(Page& page) {
  auto fail = [&page](const char* problem, const std::string& why) {
    page.saveAsked = false;
    EM_ASM({ if (window.pitchwalkSaved) window.pitchwalkSaved(UTF8ToString($0), UTF8ToString($1)); }, problem,
           PrintableLine(why).c_str());
  };
  if (page.matchId.empty()) return fail("link", "the link names no match");
  page.saver = std::make_unique<AssetClient>(ContentSettings(page.options));
  if (auto opened = page.saver->OpenCatalog(); !opened) {
    page.saver.reset();
    return fail("catalog", "content " + page.options.content + ": " + opened.error());
  }
  page.saving = {page.saver->DownloadDependenciesAsync(page.matchId),
                 page.saver->DownloadDependenciesAsync(std::string(kFieldKey))};
  page.saveTimer = emscripten_set_interval(&SaveTick, 100.0, &page);
}

void CatalogArrived() {
  Page& page = *gPage;
  page.catalogIn = true;
  if (page.saveAsked) StartSave(page);
  if (page.startAsked) StartSession(page);
}

int Start(int argc, char** argv) {
  auto page = std::make_unique<Page>();
  RunOptions& options = page->options;
  options.link = std::string(kDefaultLink);
  std::string scriptText;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--link" && hasValue) {
      options.link = argv[++i];
    } else if (arg == "--address" && hasValue) {
      // The page's own address, as the browser has it: its link, by the program's rule, or the default one.
      const std::string address = argv[++i];
      if (NamesALink(address)) options.link = address;
    } else if (arg == "--content" && hasValue) {
      options.content = argv[++i];
    } else if (arg == "--script-text" && hasValue) {
      scriptText = argv[++i];
    } else if (arg == "--visitor") {
      page->visitor = true;
    } else if (arg == "--real-time") {
      page->realTime = true;
    } else if (arg == "--timeline") {
      options.timeline = true;
    } else if (arg == "--reduced-motion") {
      page->reducedMotion = true;
    } else if (arg == "--device" && i + 1 < argc && std::string(argv[i + 1]) == "sim") {
      page->simulatedRoom = true;
      ++i;
    } else if (arg == "--no-shadows") {
      options.shadows = false;
    } else if (arg == "--antialias" && hasValue) {
      const std::string mode = argv[++i];
      if (mode != "auto" && mode != "on" && mode != "off")
        return Fail("page: --antialias takes auto, on or off, not '" + mode + "'");
      page->drawing.antialiasing = mode == "on"    ? Antialiasing::On
                                   : mode == "off" ? Antialiasing::Off
                                                   : Antialiasing::Auto;
    } else if (arg == "--scale" && hasValue) {
      const std::string text = argv[++i];
      char* end = nullptr;
      const double scale = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(scale >= 0.25 && scale <= 4.0))
        return Fail("page: --scale takes a number from 0.25 to 4 (scene pixels per CSS pixel), not '" + text +
                    "'");
      page->drawing.fixedScale = static_cast<float>(scale);
    } else if (arg == "--frame-log") {
      page->frameLog = true;
    } else {
      return Fail("page: unknown argument '" + arg + "'");
    }
  }
  if (options.content.empty()) options.content = "content/";
  if (!scriptText.empty()) {
    // The visitor reads its script from a file, as on the command line: one in the page's own memory.
    const std::string path = "/tmp/visitor-script.txt";
    std::ofstream(path, std::ios::binary) << scriptText;
    options.script = path;
  }
  page->maxFrames = static_cast<long>(options.seconds / options.frameSeconds + 0.5);
  page->matchId = LinkMatch(options);
  gPage = page.release();
  EM_ASM({ if (window.pitchwalkReady) window.pitchwalkReady(UTF8ToString($0)); }, gPage->matchId.c_str());
  assets_detail::FetchCatalogAhead(ContentSettings(gPage->options), &CatalogArrived);
  return 0;
}

}  // namespace
}  // namespace pw::app

// The page's calls: start the experience (in AR: the session has begun), keep the match for starts without a
// network. The glue's: one AR frame's data; a session began (with plane detection granted or not); it ended.
extern "C" {
EMSCRIPTEN_KEEPALIVE void pw_start(int ar) {
  pw::app::Page* page = pw::app::gPage;
  if (!page || page->startAsked) return;
  page->startAsked = true;
  page->ar = ar != 0;
  if (page->catalogIn) pw::app::StartSession(*page);
}
EMSCRIPTEN_KEEPALIVE void pw_save() {
  pw::app::Page* page = pw::app::gPage;
  if (!page || page->saveAsked) return;
  page->saveAsked = true;
  if (page->catalogIn) pw::app::StartSave(*page);
}
EMSCRIPTEN_KEEPALIVE void pw_webxr_frame(const double* data, int count) {
  if (pw::app::gPage && pw::app::gPage->xr)
    pw::app::ArFrame(*pw::app::gPage, data, static_cast<std::size_t>(std::max(count, 0)));
}
EMSCRIPTEN_KEEPALIVE void pw_webxr_begin(int planeDetection) {
  if (pw::app::gPage && pw::app::gPage->xr) {
    pw::app::gPage->xr->Begin(planeDetection != 0);
    pw::app::gPage->last = emscripten_get_now();
  }
}
EMSCRIPTEN_KEEPALIVE void pw_webxr_end() {
  if (pw::app::gPage && pw::app::gPage->xr) pw::app::gPage->xr->End();
}
// The screen walk's: the page's "Next"; the phone's orientation (degrees) and the screen's angle.
EMSCRIPTEN_KEEPALIVE void pw_screen_next() {
  if (pw::app::gPage && pw::app::gPage->walk) pw::app::gPage->walk->Next();
}
EMSCRIPTEN_KEEPALIVE void pw_screen_orientation(double alpha, double beta, double gamma, double screenAngle) {
  if (pw::app::gPage && pw::app::gPage->walk)
    pw::app::gPage->walk->SetDeviceOrientation(static_cast<float>(alpha), static_cast<float>(beta),
                                               static_cast<float>(gamma), static_cast<float>(screenAngle));
}
}

int main(int argc, char** argv) {
  return pw::app::Start(argc, argv);
}
