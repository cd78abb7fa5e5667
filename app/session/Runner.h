#pragma once
// Runs the app headless on the simulated clock, printing every platform log line to standard output.
#include <iosfwd>

#include "app/session/Options.h"
#include "platform/core/Printable.h"

namespace pw::app {

class Session;

// Returns the process exit code. What keeps the run from starting (a file of the options that cannot be read,
// the content root, the pictures' folder) is an "[app] " line on `out`; with `errors`, it goes there instead as
// "run: ..." (the program's standard error), the log lines staying on `out`.
int RunHeadless(const RunOptions& options, std::ostream& out);
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& errors);

// The run's last line, as `pitchwalk run` prints it (the walk complete, the app quit, the recorded walk ended,
// the walk not finished within `bound` seconds, or the run ended, with why when its launch link opened no
// scene), then the end of the log output. Returns the exit code: 1 when the walk did not finish or the link
// opened nothing, else 0.
int EndRun(Session& session, std::ostream& out, bool finished, double bound, bool recordingEnded = false);
// The line of a walk that has come to its end: complete, or at the end of its path with no final card to show
// (then the exit code is 1, else 0). The log goes on.
int TellWalkEnd(Session& session, std::ostream& out);

}  // namespace pw::app
