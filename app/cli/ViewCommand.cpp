// pitchwalk view [LINK]: the experience in a window on the real-time clock. The free-flying camera is the
// phone (right mouse button held to look, W A S D to move, Left Shift to speed up, Space to keep the height),
// a left click is a touch, Escape quits through the app's own exit, and narration plays through the sound
// device. For tests, clicks and screenshots can be scripted at given frames.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "app/scenes/DeviceRoom.h"
#include "app/session/Options.h"
#include "app/session/Runner.h"
#include "app/session/Session.h"
#include "channels/Tags.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Window.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"
#include "platform/sim/SimDevice.h"
#include "ui/widgets/FlyCam.h"

namespace pw::app {
namespace {

struct ViewOptions {
  RunOptions run;                        // link, content, room, light; seconds bounds the real time (0: none)
  long frames = 0;                       // stop after this many frames (0: no bound)
  std::vector<std::string> clicks;       // X,Y@FRAME or indicator@FRAME
  std::vector<std::string> screenshots;  // PATH@FRAME
  float fixedStep = 0.0f;                // > 0: each frame advances the clock this much, the assets awaited
  std::string size;                      // WIDTHxHEIGHT
  int width = 1280;
  int height = 720;
};

// A left click the command line asks for: at a window point (pixels from the top-left), or on the placement
// indicator wherever it shows.
struct ScriptedClick {
  long frame = 0;
  bool onIndicator = false;
  Vec2 windowPoint{0.0f};
  bool done = false;
  long releaseAt = -1;  // the frame whose start lets the button go again
};

struct ScriptedScreenshot {
  long frame = 0;
  std::string path;
};

// "TEXT@FRAME": the text and a frame number of at least 1; nothing when malformed.
std::optional<std::pair<std::string, long>> SplitAtFrame(const std::string& value) {
  const auto at = value.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 >= value.size()) return std::nullopt;
  const std::string number = value.substr(at + 1);
  if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) return std::nullopt;
  const long frame = std::stol(number);
  if (frame < 1) return std::nullopt;
  return std::pair{value.substr(0, at), frame};
}

std::optional<ScriptedClick> ParseClick(const std::string& value) {
  auto split = SplitAtFrame(value);
  if (!split) return std::nullopt;
  ScriptedClick click;
  click.frame = split->second;
  if (split->first == "indicator") {
    click.onIndicator = true;
    return click;
  }
  float x = 0.0f, y = 0.0f;
  char tail = 0;
  if (std::sscanf(split->first.c_str(), "%f,%f%c", &x, &y, &tail) != 2 || !(x >= 0.0f) || !(y >= 0.0f) ||
      x > 16384.0f || y > 16384.0f)
    return std::nullopt;
  click.windowPoint = {x, y};
  return click;
}

// The placement indicator's screen point (pixels, bottom-left origin) while it shows on the screen.
std::optional<Vec2> IndicatorPoint(World& world) {
  SceneObject* indicator = world.FindWithTag(tags::kTapHere);
  Camera* camera = world.MainCamera();
  if (!indicator || !indicator->ActiveInHierarchy() || !camera) return std::nullopt;
  const Vec3 screen = camera->WorldToScreenPoint(indicator->Position());
  if (!camera->IsOnScreen(screen)) return std::nullopt;
  return Vec2(screen.x, screen.y);
}

// The free-flying camera goes on the phone's camera once the experience has made it.
void FlyTheCamera(World& world) {
  Camera* camera = world.MainCamera();
  if (camera && !camera->Object().GetComponent<FlyCam>()) camera->Object().AddComponent<FlyCam>();
}

int RunViewer(const ViewOptions& options, std::ostream& out) {
  auto fail = [&](const std::string& what, int code = 1) {
    out << "[app] " << PrintableLine(what) << '\n';
    out.flush();
    return code;
  };
  std::vector<ScriptedClick> clicks;
  for (const std::string& text : options.clicks) {
    auto click = ParseClick(text);
    if (!click) return fail("view: bad --click '" + text + "' (X,Y@FRAME or indicator@FRAME)", 2);
    clicks.push_back(*click);
  }
  std::vector<ScriptedScreenshot> screenshots;
  for (const std::string& text : options.screenshots) {
    auto split = SplitAtFrame(text);
    if (!split) return fail("view: bad --screenshot '" + text + "' (PATH@FRAME)", 2);
    if (auto ok = CheckPictureDestination(split->first); !ok)
      return fail("view: --screenshot " + ok.error(), 2);
    screenshots.push_back({split->second, split->first});
  }

  auto created = Session::Create(options.run, out, Session::Settings{.visitor = false});
  if (!created) return fail(created.error());
  Session& session = **created;
  World& world = session.GetWorld();

  WindowOptions windowOptions;
  windowOptions.width = options.width;
  windowOptions.height = options.height;
  windowOptions.vsync = options.fixedStep <= 0.0f;
  auto opened = Window::Open(world, windowOptions);
  if (!opened) return fail(opened.error());
  Window& window = **opened;
  window.SetRoom(DescribeRoom(session.Device().GetRoom()));
  window.GetSceneRenderer().SetShadows(options.run.shadows);
  out << session.Prefix() << "[app] window: " << PrintableLine(window.GlDescription()) << '\n';

  std::unique_ptr<SdlAudioOutput> audio;
  if (auto sound = SdlAudioOutput::Open()) {
    audio = std::move(*sound);
    world.SetService<AudioOutput>(audio.get());
  } else {
    out << "[app] no sound: " << PrintableLine(sound.error()) << '\n';
  }

  session.Start();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  float dt = options.fixedStep > 0.0f ? options.fixedStep : 1.0f / 60.0f;
  long frame = 0;
  int code = 0;
  bool drawProblemShown = false;
  Input& input = world.GetInput();
  while (window.PumpEvents() && !world.GetShell().QuitRequested()) {
    ++frame;
    FlyTheCamera(world);
    for (ScriptedClick& click : clicks) {
      if (click.releaseAt == frame) {
        input.SetMouseButton(0, false);
        input.TouchUp(0);
      }
      if (click.done || frame < click.frame) continue;
      std::optional<Vec2> point;
      if (click.onIndicator) {
        point = IndicatorPoint(world);  // the first frame from the given one at which it shows
      } else {
        // Window pixels from the top-left to screen pixels from the bottom-left.
        point = Vec2(click.windowPoint.x, static_cast<float>(window.DrawableSize().y) - click.windowPoint.y);
      }
      if (!point) continue;
      click.done = true;
      click.releaseAt = frame + 1;
      input.SetMouseButton(0, true);
      input.TouchDown(0, *point);
      out << session.Prefix() << "[app] click at " << static_cast<int>(point->x) << ","
          << static_cast<int>(point->y) << " (frame " << frame << ")\n";
    }

    session.Step(dt, options.fixedStep > 0.0f);
    if (audio) audio->Flush(dt);
    if (auto drawn = window.Draw(); !drawn && !drawProblemShown) {
      out << "[app] draw: " << PrintableLine(drawn.error())
          << '\n';  // the first refusal; the rest still draws
      drawProblemShown = true;
    }
    for (const ScriptedScreenshot& shot : screenshots) {
      if (shot.frame != frame) continue;
      Picture picture = window.ReadPixels();
      if (auto written = WritePng(shot.path, picture.width, picture.height, picture.rgba); !written) {
        out << "[app] screenshot: " << PrintableLine(written.error()) << '\n';
        code = 1;
      } else {
        out << session.Prefix() << "[app] screenshot written to " << PrintableLine(shot.path) << '\n';
      }
    }
    window.Present();

    const Clock::time_point now = Clock::now();
    if (options.fixedStep <= 0.0f)
      dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, 0.1f);
    last = now;
    if (options.frames > 0 && frame >= options.frames) break;
    if (options.run.seconds > 0.0 &&
        std::chrono::duration<double>(now - start).count() >= options.run.seconds)
      break;
  }
  for (const ScriptedClick& click : clicks)
    if (!click.done) {
      out << "[app] view: the click " << (click.onIndicator ? "on the indicator " : "") << "for frame "
          << click.frame << " never happened\n";
      code = 1;
    }
  if (audio) world.SetService<AudioOutput>(nullptr);
  out << session.Prefix() << "[app] the viewer closed after " << frame << " frames\n";
  out.flush();
  session.StopLogging();
  return code;
}

}  // namespace

CommandAction RegisterViewCommand(CLI::App& cli) {
  struct State {
    ViewOptions view;
    std::string link;
  };
  auto s = std::make_shared<State>();
  s->view.run.seconds = 0.0;
  auto* command = cli.add_subcommand("view", "Open the experience in a window, on the real-time clock");
  command->add_option("link", s->link,
                      std::string("The deep link that opens the app (default ") + kDefaultLink + ")");
  command->add_option("--content", s->view.run.content,
                      "Content root: a directory or an http(s) URL (default: the embedded sample)");
  command->add_option("--room", s->view.run.room,
                      "Room file of the simulated device (default: the built-in room)");
  command->add_option("--light", s->view.run.light, "Light of the simulated room: default, window or evening")
      ->check(LightValidator());
  command->add_flag_callback(
      "--no-shadows", [s] { s->view.run.shadows = false; }, "Draw without the light's shadows");
  command->add_option("--seconds", s->view.run.seconds, "Close after this many seconds (0: when closed)")
      ->check(SecondsValidator(kMaxRunSeconds, true));
  command->add_option("--frames", s->view.frames, "Close after this many frames (0: no bound)")
      ->check(CLI::NonNegativeNumber);
  command
      ->add_option("--click", s->view.clicks,
                   "A left click at a frame: X,Y@FRAME (window pixels from the top-left) or indicator@FRAME "
                   "(on the placement indicator, at the first frame from FRAME on at which it shows)")
      ->allow_extra_args(false);
  command->add_option("--screenshot", s->view.screenshots, "Write the window's picture as PNG: PATH@FRAME")
      ->allow_extra_args(false);
  command
      ->add_option("--fixed-step", s->view.fixedStep,
                   "Advance the clock by this many seconds each frame instead of the real time (for tests)")
      ->check(SecondsValidator(1.0, true));
  command->add_option("--size", s->view.size, "Window size, WIDTHxHEIGHT (default 1280x720)");
  return [s, command]() -> int {
    if (!command->parsed()) return -1;
    ViewOptions& view = s->view;
    view.run.link = s->link.empty() ? std::string(kDefaultLink) : s->link;
    if (!view.size.empty()) {
      int w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(view.size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 8192 ||
          h > 8192) {
        std::cerr << "view: bad --size '" << view.size << "' (WIDTHxHEIGHT)\n";
        return 2;
      }
      view.width = w;
      view.height = h;
    }
    return RunViewer(view, std::cout);
  };
}

}  // namespace pw::app
