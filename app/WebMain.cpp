// The experience in a browser page: the same session as `pitchwalk view` (the simulated device and room, a
// click or a touch is a touch, the free-flying camera, narration through Web Audio), driven by the page's
// animation frames on the real clock; or, with --visitor, the scripted visitor's walk as `pitchwalk run`
// steps it, on the simulated clock, as many frames per animation frame as fit in a few milliseconds, never
// ahead of the content's fetches (with --real-time, one step per animation frame on the real clock, with
// sound).
//
// The page (app/web/index.html) passes its address as arguments: --link LINK (the page's own address, whose
// scene= and match= go through the same link handling as any deep link), --content URL, --visitor,
// --real-time, --timeline, --script-text TEXT. Every log line goes to standard output, which the page prints to the
// console with the same text as `pitchwalk run`; a failure of the program goes to standard error.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/DeviceRoom.h"
#include "app/ExperienceProbes.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "app/Session.h"
#include "platform/assets/AssetClient.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Shell.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebCanvas.h"
#include "ui/widgets/FlyCam.h"

namespace pw::app {
namespace {

// The visitor's frames get this much of each animation frame (milliseconds), so the page stays responsive.
constexpr double kVisitorBudgetMs = 12.0;

struct Page {
  RunOptions options;
  bool visitor = false;
  bool realTime = false;  // the visitor walks on the real clock, one step per animation frame, with sound
  std::unique_ptr<Session> session;
  std::unique_ptr<WebCanvas> canvas;
  std::unique_ptr<WebAudioOutput> audio;
  long frames = 0;
  long maxFrames = 0;
  double last = 0.0;
  bool drawProblemShown = false;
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

// What the page's measurements read (window.pitchwalkTimes): when the first frame was drawn and the readiness
// gate opened (performance.now() milliseconds), and the frames' mean cost.
void TellTimes(Page& page) {
  World& world = page.session->GetWorld();
  if (!page.firstFrameTold) {
    page.firstFrameTold = true;
    EM_ASM({ (window.pitchwalkTimes = window.pitchwalkTimes || {}).firstFrame = performance.now(); });
  }
  if (!page.gateTold && ReadinessGateOpened(world)) {
    page.gateTold = true;
    EM_ASM({ (window.pitchwalkTimes = window.pitchwalkTimes || {}).gate = performance.now(); });
  }
  if (page.measuredFrames > 0 && page.measuredFrames % 30 == 0)
    EM_ASM({ (window.pitchwalkTimes = window.pitchwalkTimes || {}).frames = ({count : $0, stepMs : $1, drawMs : $2}); },
           page.measuredFrames, page.stepMs / page.measuredFrames, page.drawMs / page.measuredFrames);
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

// The end of a visitor's run, told as `pitchwalk run` tells it.
void EndVisitorRun(Page& page, bool finished) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  const std::string prefix = session.Prefix();
  const std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  int code = 0;
  if (finished) {
    std::cout << prefix << "[app] the walk is complete after " << seconds << " s\n";
  } else if (world.GetShell().QuitRequested()) {
    std::cout << prefix << "[app] the app quit after " << seconds << " s\n";
  } else if (session.Visitor() && session.ExperienceOpened()) {
    std::cout << prefix << "[app] the walk did not finish in " << FormatNumber(static_cast<float>(page.options.seconds))
              << " s: " << session.Visitor()->Where() << '\n';
    code = 1;
  } else {
    std::cout << prefix << "[app] run ended after " << seconds << " s\n";
  }
  std::cout.flush();
  session.StopLogging();
  emscripten_cancel_main_loop();
  TellPageDone(code);
}

void VisitorFrame(Page& page) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  page.canvas->PumpEvents();
  const double start = emscripten_get_now();
  const float realStep = std::clamp(static_cast<float>((start - page.last) / 1000.0), 0.0f, 0.1f);
  page.last = start;
  bool stepped = false;
  while (page.realTime ? !stepped : emscripten_get_now() - start < kVisitorBudgetMs) {
    if (page.frames >= page.maxFrames || world.GetShell().QuitRequested()) {
      Draw(page);
      EndVisitorRun(page, false);
      return;
    }
    // The simulated clock waits for the content: the browser delivers the fetches between animation frames.
    if (session.Assets().RunningOperations() > 0 && !session.Assets().WaitForIdle(std::chrono::milliseconds(0)))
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

void ViewerFrame(Page& page) {
  Session& session = *page.session;
  World& world = session.GetWorld();
  const double now = emscripten_get_now();
  const float dt = std::clamp(static_cast<float>((now - page.last) / 1000.0), 0.0f, 0.1f);
  page.last = now;
  page.canvas->PumpEvents();
  if (Camera* camera = world.MainCamera(); camera && !camera->Object().GetComponent<FlyCam>())
    camera->Object().AddComponent<FlyCam>();
  const double stepStart = emscripten_get_now();
  session.Step(dt, false);
  page.stepMs += emscripten_get_now() - stepStart;
  page.audio->EndFrame();
  Draw(page);
  if (world.GetShell().QuitRequested()) {
    std::cout << session.Prefix() << "[app] the app quit after " << FormatNumber(static_cast<float>(world.Time()))
              << " s\n";
    std::cout.flush();
    session.StopLogging();
    emscripten_cancel_main_loop();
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

  auto created = Session::Create(options, std::cout, Session::Settings{.visitor = page->visitor});
  if (!created) return Fail(created.error());
  page->session = std::move(*created);
  World& world = page->session->GetWorld();

  auto canvas = WebCanvas::Open(world, "#canvas");
  if (!canvas) return Fail(canvas.error());
  page->canvas = std::move(*canvas);
  page->canvas->SetRoom(DescribeRoom(page->session->Device().GetRoom()));
  // The context's description is not part of the walk's log: it goes to the console only.
  EM_ASM({ console.info("[app] canvas: " + UTF8ToString($0)); }, page->canvas->GlDescription().c_str());

  if (!page->visitor || page->realTime) {
    page->audio = std::make_unique<WebAudioOutput>();
    world.SetService<AudioOutput>(page->audio.get());
  }
  page->session->Start();
  page->last = emscripten_get_now();
  gPage = page.release();
  emscripten_set_main_loop_arg(&Frame, gPage, 0, 0);
  return 0;
}

}  // namespace
}  // namespace pw::app

int main(int argc, char** argv) { return pw::app::Start(argc, argv); }
