#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "content/Validate.h"

namespace pw::app {

CommandAction RegisterContentCommands(CLI::App& cli) {
  auto* content = cli.add_subcommand("content", "Tools for content authors");
  content->require_subcommand(1);
  auto root = std::make_shared<std::string>();
  auto* validate = content->add_subcommand("validate", "Check a content root: catalog, files, records, pictures, clips");
  validate->add_option("root", *root, "The content root (a directory or an http(s) URL)")->required();
  return [validate, root]() -> int {
    if (validate->parsed()) return ValidateContent(*root, std::cout);
    return -1;
  };
}

}  // namespace pw::app
