#include <optional>
#include <ostream>
#include <string>

#include "app/scenes/ExperienceProbes.h"
#include "app/session/Runner.h"
#include "app/session/Session.h"
#include "entry/DeepLinkManager.h"
#include "platform/core/Printable.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/shell/Shell.h"
#include "platform/sim/Visitor.h"

namespace pw::app {
namespace {

// The scene parameter of a launch link that opened no scene: a link given (not --no-link, not the empty one),
// on the content pipeline and the android flavour (iOS always opens the experience), and the experience never
// opened. Nothing otherwise.
std::optional<std::string> UnroutedLaunchLink(Session& session) {
  const RunOptions& options = session.Options();
  if (!options.link || options.link->empty() || options.ios || options.pipeline != "content")
    return std::nullopt;
  if (session.ExperienceOpened()) return std::nullopt;
  return DeepLinkManager::Instance ? DeepLinkManager::Instance->scene : std::string();
}

}  // namespace

int TellWalkEnd(Session& session, std::ostream& out) {
  World& world = session.GetWorld();
  const std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  if (std::optional<std::string> card = PathEndWithoutFinalCard(world)) {
    out << session.Prefix() << "[app] the walk came to the end of its path after " << seconds
        << " s, but there is no final card to show: its final card (key " << *card << ") did not load\n";
    return 1;
  }
  out << session.Prefix() << "[app] the walk is complete after " << seconds << " s\n";
  return 0;
}

int EndRun(Session& session, std::ostream& out, bool finished, double bound, bool recordingEnded) {
  World& world = session.GetWorld();
  const std::string prefix = session.Prefix();
  const std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  sim::Visitor* visitor = session.Visitor();
  int code = 0;
  if (finished) {
    code = TellWalkEnd(session, out);
  } else if (world.GetShell().QuitRequested()) {
    out << prefix << "[app] the app quit after " << seconds << " s\n";
  } else if (recordingEnded) {
    out << prefix << "[app] the recorded walk ended after " << seconds << " s\n";
  } else if (visitor && session.ExperienceOpened()) {
    // The bound as it was given: the sum of the frame times it took drifts from it in the last digits.
    out << prefix << "[app] the walk did not finish in " << FormatNumber(static_cast<float>(bound))
        << " s: " << visitor->Where() << '\n';
    code = 1;
  } else if (ScreenWalk* walk = session.Walk(); walk && session.ExperienceOpened()) {
    out << prefix << "[app] the walk did not finish in " << FormatNumber(static_cast<float>(bound))
        << " s: " << walk->Where() << '\n';
    code = 1;
  } else if (std::optional<std::string> scene = UnroutedLaunchLink(session)) {
    // A run that opened nothing it was asked to open is no success.
    out << prefix << "[app] run ended after " << seconds
        << " s: the launch link names no scene to open (its scene is \"" << PrintableLine(*scene)
        << "\"; the experience opens with scene=kelo)\n";
    code = 1;
  } else {
    out << prefix << "[app] run ended after " << seconds << " s\n";
  }
  out.flush();
  session.StopLogging();
  return code;
}

}  // namespace pw::app
