#pragma once
// Runs the app headless on the simulated clock, printing every platform log line to standard output.
#include <iosfwd>

#include "app/Options.h"

namespace pw::app {

// Returns the process exit code.
int RunHeadless(const RunOptions& options, std::ostream& out);

// The log line as printed: exactly the text, with control characters shown as \xNN so that no outside text
// (a link) can break a line or drive the terminal.
std::string PrintableLine(std::string_view text);

}  // namespace pw::app
