// pitchwalk: stages one football match as an augmented-reality walk-through.
//   pitchwalk run [LINK]   runs the experience headless on the simulated device and clock
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "app/Options.h"
#include "app/Runner.h"

int main(int argc, char** argv) {
  using namespace pw::app;
  CLI::App cli{"pitchwalk: a football match as an augmented-reality walk-through"};
  cli.require_subcommand(1);

  RunOptions run;
  std::string link;
  bool noLink = false;
  std::string os = "android";
  auto* runCommand = cli.add_subcommand("run", "Run the experience headless on the simulated clock");
  runCommand->add_option("link", link, std::string("The deep link that opens the app (default ") + kDefaultLink + ")");
  runCommand->add_flag("--no-link", noLink, "Start without any launch link (nothing is loaded)");
  runCommand->add_option("--seconds", run.seconds, "Bound on the simulated time, in seconds")->check(CLI::PositiveNumber);
  runCommand->add_option("--os", os, "Operating system flavour")->check(CLI::IsMember({"android", "ios"}));
  runCommand->add_flag("--timeline", run.timeline, "Prefix each line with the simulated time");
  runCommand->add_option("--locale", run.locale, "Locale whose decimal separator numbers use (e.g. de_DE)");
  runCommand->add_option("--content", run.content, "Content root: a directory or an http(s) URL (default: the embedded sample)");
  runCommand->add_option("--room", run.room, "Room file of the simulated device (default: the built-in room)");
  runCommand->add_option("--trajectory", run.trajectory, "Recorded camera path (TUM format); replaces the visitor");
  runCommand->add_option("--light", run.light, "Light of the simulated room: default, window or evening");
  runCommand->add_option("--script", run.script, "Visitor script: taps, button presses and waits at given times");
  runCommand->add_option("--pictures", run.pictures, "Write pictures of the walk and a map of the field into this folder");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return 2;  // a usage error
  }

  if (runCommand->parsed()) {
    if (noLink && !link.empty()) {
      std::cerr << "run: --no-link and a LINK exclude each other\n";
      return 2;
    }
    if (!noLink) run.link = link.empty() ? std::string(kDefaultLink) : link;
    run.ios = os == "ios";
    return RunHeadless(run, std::cout);
  }
  return 2;
}
