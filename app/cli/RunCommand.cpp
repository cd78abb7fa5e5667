/*
 * Sets up the headless `run` subcommand and turns its command line into a RunOptions for
 * RunHeadless. Registration binds each option to a shared state and returns an action; parsing
 * fills the state, and the action, called after parsing, checks the combinations of options that a
 * single validator can't see, settles the link and starts the run. The two validators reject bad
 * values during parsing, before the action is reached, and the `view` command uses them as well.
 */
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/Commands.h"
#include "app/session/Options.h"
#include "app/session/Runner.h"
#include "platform/core/NumberFormat.h"
#include "platform/sim/LightModel.h"

namespace pw::app {

// Accepts values up to and including `most`; zero passes only with `zeroAllowed`. With (1.0,
// true), 0 and 1 pass while 1.5 and -1 are refused. CLI11 takes an empty string as acceptance and
// other text as the error to show.
CLI::Validator SecondsValidator(double most, bool zeroAllowed) {
  return CLI::Validator(
      [most, zeroAllowed](std::string& text) -> std::string {
        double v = 0.0;
        // "inf" and "nan" can parse as doubles, so the finite check refuses them before the range
        // is looked at.
        const bool number = CLI::detail::lexical_cast(text, v) && std::isfinite(v);
        if (number && v <= most && (v > 0.0 || (zeroAllowed && v == 0.0))) return {};
        return text + ": give a number of seconds " + (zeroAllowed ? "from 0" : "above 0") + " and at most " +
               FormatNumber(static_cast<float>(most));
      },
      "SECONDS");
}

CLI::Validator LightValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // Only success or the error counts here: the parsed preset is dropped and the option keeps
        // its text.
        Result<sim::LightPreset> preset = sim::ParseLightPreset(text);
        return preset ? std::string() : preset.error();
      },
      "PRESET");
}

// The returned action gives -1 when `run` was not the subcommand given, 2 for options that exclude
// each other, and otherwise the result of RunHeadless.
CommandAction RegisterRunCommand(CLI::App& cli) {
  struct State {
    RunOptions run;
    std::string link;
    bool noLink = false;
    std::string os = "android";
  };
  // CLI11 keeps references to these fields and writes them during parsing, after this function has
  // returned, so the state must live on the heap; the lambdas' copies of the pointer keep it
  // alive.
  auto s = std::make_shared<State>();
  auto* command = cli.add_subcommand("run", "Run the experience headless on the simulated device and clock");
  auto* linkOption = command->add_option("link", s->link,
                                         std::string("The deep link that opens the app (default ") +
                                             kDefaultLink + "; an empty one is no link)");
  command->add_flag("--no-link", s->noLink, "Start without any launch link (nothing is loaded)");
  command
      ->add_option("--seconds", s->run.seconds,
                   "Bound on the simulated time, in seconds (above 0, at most 86400)")
      ->check(SecondsValidator(kMaxRunSeconds, false));
  command->add_option("--os", s->os, "Operating system flavour")->check(CLI::IsMember({"android", "ios"}));
  command->add_flag("--timeline", s->run.timeline, "Prefix each line with the simulated time");
  command->add_option("--locale", s->run.locale, "Locale whose decimal separator numbers use (e.g. de_DE)");
  command->add_option("--content", s->run.content,
                      "Content root: a directory or an http(s) URL (default: the embedded sample)");
  command->add_option("--room", s->run.room,
                      "Room file of the simulated device (default: the built-in room)");
  command->add_option("--trajectory", s->run.trajectory,
                      "Recorded camera path (TUM format); replaces the visitor");
  command->add_option("--light", s->run.light, "Light of the simulated room: default, window or evening")
      ->check(LightValidator());
  command
      ->add_option(
          "--device", s->run.device,
          "sim (the simulated phone in its room, the visitor walking) or screen (a phone without AR: "
          "the field on the screen, the walk by Next, pressed once each narration is over)")
      ->check(CLI::IsMember({"sim", "screen"}));
  command->add_option("--script", s->run.script,
                      "Visitor script: taps, button presses and waits at given times");
  command->add_option("--pictures", s->run.pictures,
                      "Write pictures of the walk and a map of the field into this folder");
  // A callback is needed because giving the flag has to store false, where a bound flag would
  // store true.
  command->add_flag_callback(
      "--no-shadows", [s] { s->run.shadows = false; }, "Draw the pictures without the light's shadows");
  command
      ->add_option("--pipeline", s->run.pipeline,
                   "What builds the field: content (the match the link names) or coordinates (a coordinate "
                   "file; the link is not routed)")
      ->check(CLI::IsMember({"content", "coordinates"}));
  command->add_option("--coordinates", s->run.coordinates,
                      "Coordinate file of the coordinates pipeline (default: the shipped sample)");
  // `command` and `linkOption` are plain pointers to objects the CLI::App owns, so `cli` must
  // outlive this action.
  return [s, command, linkOption]() -> int {
    if (!command->parsed()) return -1;
    // Testing the text rather than the count lets --no-link go together with an empty link, since
    // both ask for the same thing.
    if (s->noLink && !s->link.empty()) {
      std::cerr << "run: --no-link and a LINK exclude each other\n";
      return 2;
    }
    const bool coordinates = s->run.pipeline == "coordinates";
    if (coordinates && !s->link.empty()) {
      std::cerr << "run: the coordinates pipeline routes no link; leave the LINK out\n";
      return 2;
    }
    // The reverse is allowed: the coordinates pipeline without a file uses the shipped sample.
    if (!coordinates && !s->run.coordinates.empty()) {
      std::cerr << "run: --coordinates needs --pipeline coordinates\n";
      return 2;
    }
    // The coordinate file itself is read and checked when the run starts, before any scene runs (Session);
    // a malformed one ends the run with its error and exit status 1.

    // An empty link given on the command line ('') is no link, as with --no-link; the default link stands in
    // only for a link left out.
    if (!s->noLink && !coordinates) {
      // `s->link` is empty both for a link left out and for '', so only the count tells them
      // apart. For '' neither branch runs and `run.link` keeps its initial value.
      if (linkOption->count() == 0)
        s->run.link = std::string(kDefaultLink);
      else if (!s->link.empty())
        s->run.link = s->link;
    }
    s->run.ios = s->os == "ios";
    return RunHeadless(s->run, std::cout, std::cerr);
  };
}

}  // namespace pw::app
