// pitchwalk: stages one football match as an augmented-reality walk-through.
//   pitchwalk run [LINK]             the experience headless on the simulated device and clock
//   pitchwalk view [LINK]            the experience in a window
//   pitchwalk content validate ROOT  checks a content root as a content author needs (and the other content tools)
//   pitchwalk --version              the program's version
// Exit status: 0 done, 1 failed, 2 a usage error (an unknown command or option, a bad value of an option).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/Commands.h"
#include "platform/core/Printable.h"
#include "platform/core/Words.h"

#ifndef PW_VERSION
#define PW_VERSION "unknown"
#endif

namespace {

// The command that the words before the first option name, level by level ("content validate"), when one of
// them names no command of its level: "unknown command 'runn'", with the nearest command when one is near.
std::optional<std::string> UnknownCommand(CLI::App& cli, int argc, char** argv) {
  CLI::App* level = &cli;
  std::string path = "pitchwalk";
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::vector<CLI::App*> commands = level->get_subcommands([](CLI::App*) { return true; });
    if (commands.empty() || word.empty() || word.front() == '-') return std::nullopt;
    CLI::App* next = nullptr;
    std::vector<std::string_view> names;
    for (CLI::App* command : commands) {
      names.push_back(command->get_name());
      if (command->get_name() == word) next = command;
    }
    if (next == nullptr) {
      std::string text = path + ": unknown command '" + pw::PrintableLine(word) + "'";
      if (std::optional<std::string> near = pw::ClosestWord(word, names))
        text += "; did you mean '" + *near + "'?";
      text += " (commands: ";
      for (std::size_t n = 0; n < names.size(); ++n) text += (n ? ", " : "") + std::string(names[n]);
      return text + ")";
    }
    level = next;
    path += " " + next->get_name();
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  using namespace pw::app;
  CLI::App cli{"pitchwalk: a football match as an augmented-reality walk-through"};
  cli.require_subcommand(1);
  cli.set_version_flag("-V,--version", std::string("pitchwalk ") + PW_VERSION, "Print the version and exit");
  std::vector<CommandAction> commands{RegisterRunCommand(cli), RegisterContentCommands(cli),
                                      RegisterViewCommand(cli)};
  if (std::optional<std::string> unknown = UnknownCommand(cli, argc, argv)) {
    std::cerr << *unknown << "\nRun with --help for more information.\n";
    return 2;  // a usage error
  }
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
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
