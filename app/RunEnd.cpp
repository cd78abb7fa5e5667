/*
 * Tells how a run ended and gives its exit code. EndRun picks the first outcome that applies,
 * leaves a finished walk to TellWalkEnd, then flushes the stream and stops the session's logging.
 * The code is 1 for a walk that ends without its final card or that opened the experience but did
 * not finish; otherwise it is 0.
 */
#include <optional>
#include <ostream>
#include <string>

#include "app/ExperienceProbes.h"
#include "app/Runner.h"
#include "app/Session.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/shell/Shell.h"
#include "platform/sim/Visitor.h"

namespace pw::app {

int TellWalkEnd(Session& session, std::ostream& out) {
  World& world = session.GetWorld();
  const std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  // The value is the key of the card that did not load, so coming to the end of the path is not
  // enough for code 0.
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
  // The order settles overlaps: a walk that is finished when the app quits is told as finished,
  // and a quit goes before an ended recording.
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
  } else {
    // A visitor or screen walk whose experience never opened also comes here, and the code stays
    // 0.
    out << prefix << "[app] run ended after " << seconds << " s\n";
  }
  out.flush();
  session.StopLogging();
  return code;
}

}  // namespace pw::app
