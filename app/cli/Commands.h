#pragma once
// The program's subcommands. Each registers its options on the command line and returns what runs when it
// was chosen; main() parses and runs the one given.
#include <functional>

namespace CLI {
class App;
class Validator;
}

namespace pw::app {

using CommandAction = std::function<int()>;

// pitchwalk run [LINK]: the experience headless on the simulated device and clock.
CommandAction RegisterRunCommand(CLI::App& cli);
// pitchwalk content validate ROOT (and the content tools beside it).
CommandAction RegisterContentCommands(CLI::App& cli);
// The tools an author writes a match with (catalog, new, narrate, report), under `content`.
CommandAction RegisterAuthoringCommands(CLI::App& content);
// A number of seconds: finite, at most `most`, above 0 (or 0 too when zeroAllowed). NaN and infinities are
// refused with the rest, so no cast of them is ever made.
CLI::Validator SecondsValidator(double most, bool zeroAllowed);
// A light preset of the simulated room, by name (default, window, evening).
CLI::Validator LightValidator();

// pitchwalk view [LINK]: the experience in a window on the real-time clock, the free-flying camera as the phone.
CommandAction RegisterViewCommand(CLI::App& cli);

}  // namespace pw::app
