/*
 * Runs one session from creation to exit code: it steps the world by a fixed frame time until a
 * walk is done, the app quits or the frames run out, and EndRun turns the outcome into the last
 * line and the code. After each step come the caller's onFrame, the pictures and the tap on Next,
 * and only then the test for the walk's end. Both entry points share this path and differ in where
 * a failure to start is printed.
 */
#include "app/session/Runner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "app/scenes/ExperienceProbes.h"
#include "app/session/Pictures.h"
#include "app/session/Session.h"
#include "platform/scene/World.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"

namespace pw::app {
namespace {

// The visitor of a screen walk as a person would be: at each stage it listens to the narration to its end,
// looks a moment longer, and taps Next.
class NextOnceHeard {
 public:
  static constexpr double kLookSeconds = 1.0;

  void AfterFrame(World& world, ScreenWalk& walk) {
    if (walk.GetState() != ScreenWalk::State::Standing || NarrationPlaying(world)) {
      _heardAt = -1.0;
      return;
    }
    // The wait counts from the first frame that is both standing and quiet: quiet at 12.0 s means
    // a tap on the first frame at 13.0 s or later.
    if (_heardAt < 0.0) _heardAt = world.Time();
    if (world.Time() - _heardAt >= kLookSeconds) {
      if (const std::optional<Vec2> next = ButtonPoint(world, "Next")) walk.Tap(*next);
      // Cleared even when no Next was found, so the search is repeated only after another full
      // wait.
      _heardAt = -1.0;
    }
  }

 private:
  double _heardAt = -1.0;
};

}  // namespace

namespace {

int Run(const RunOptions& options, std::ostream& out, std::ostream* errors) {
  auto fail = [&](const std::string& what) {
    out.flush();
    if (errors)
      *errors << "run: " << PrintableLine(what) << '\n' << std::flush;
    else
      out << "[app] " << PrintableLine(what) << '\n' << std::flush;
    return 1;
  };
  auto created = Session::Create(options, out, Session::Settings{});
  if (!created) return fail(created.error());
  Session& session = **created;
  World& world = session.GetWorld();
  sim::Visitor* visitor = session.Visitor();

  std::unique_ptr<WalkPictures> pictures;
  if (!options.pictures.empty()) {
    // Session::Create refuses pictures with the screen device, so Device() has a simulated device
    // to return here.
    auto made = WalkPictures::Create(world, options.pictures, session.Device().GetRoom(), options.shadows);
    if (!made) return fail(made.error());
    pictures = std::move(*made);
  }

  session.Start();
  // A recorded walk ends the run when it ends (or at the time bound, whichever comes first).
  double bound = options.seconds;
  double recorded = -1.0;
  // Device() dereferences a null pointer without the simulated device, hence the Simulated() test
  // first.
  const auto* recording = session.Simulated()
                              ? dynamic_cast<const sim::TrajectoryDriver*>(session.Device().GetCameraDriver())
                              : nullptr;
  if (recording) {
    recorded = recording->Duration();
    bound = std::min(bound, recorded);
  }
  // Both are positive, so truncation after adding a half rounds.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  const auto frames = static_cast<long>(bound / options.frameSeconds + 0.5);
  bool finished = false;
  ScreenWalk* walk = session.Walk();
  NextOnceHeard next;
  for (long i = 0; i < frames && !world.GetShell().QuitRequested(); ++i) {
    session.Step(options.frameSeconds);
    if (options.onFrame) options.onFrame(world);
    if (pictures) pictures->AfterFrame(world);
    if (walk) next.AfterFrame(world, *walk);
    if ((visitor && visitor->GetState() == sim::Visitor::State::Done) ||
        (walk && walk->GetState() == ScreenWalk::State::Done)) {
      finished = true;
      break;
    }
  }

  std::string prefix = session.Prefix();
  if (pictures) {
    pictures->Finish(world, visitor);
    if (!pictures->Problem().empty())
      out << prefix << "[app] pictures: " << PrintableLine(pictures->Problem()) << '\n';
    else
      out << prefix << "[app] pictures written to " << PrintableLine(options.pictures) << '\n';
  }
  // A 40 s recording under a 60 s limit counts as ended; a 90 s one is cut at 60 s and does not.
  // Without a recording, the -1 fails the first test.
  return EndRun(session, out, finished, bound, recorded >= 0.0 && recorded <= options.seconds);
}

}  // namespace

int RunHeadless(const RunOptions& options, std::ostream& out) {
  return Run(options, out, nullptr);
}

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& errors) {
  return Run(options, out, &errors);
}

}  // namespace pw::app
