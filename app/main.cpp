// pitchwalk: stages one football match as an augmented-reality walk-through.
//   pitchwalk run [LINK]             the experience headless on the simulated device and clock
//   pitchwalk content validate ROOT  checks a content root as a content author needs
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <vector>

#include "app/Commands.h"

namespace {

int Run(int argc, char** argv) {
  using namespace pw::app;
  CLI::App cli{"pitchwalk: a football match as an augmented-reality walk-through"};
  cli.require_subcommand(1);
  std::vector<CommandAction> commands{RegisterRunCommand(cli), RegisterContentCommands(cli), RegisterViewCommand(cli)};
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
  for (auto& command : commands)
    if (int code = command(); code >= 0) return code;
  return 2;
}

}  // namespace

// A failure that escapes a command ends the program with its reason instead of an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pitchwalk: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "pitchwalk: an unknown failure\n");
  }
  return 1;
}
