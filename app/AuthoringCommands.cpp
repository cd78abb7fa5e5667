// The content tools an author writes a match with: catalog (the catalog from the files on disk), and the
// others beside it. They hang under `pitchwalk content`, beside validate, import, merge and publish.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "content/CatalogRefresh.h"

namespace pw::app {
namespace {

// Gives the process its exit status: 1 when the refresh fails or a check finds something stale, 0
// when the catalog was current or has just been written. The report goes to standard output and
// the failure to standard error, so the two can be redirected apart.
int RunCatalog(const CatalogRefreshOptions& options) {
  auto report = RefreshCatalog(options);
  if (!report) {
    std::cerr << "content catalog: " << report.error() << '\n';
    return 1;
  }
  for (const std::string& line : report->stale) std::cout << line << '\n';
  for (const std::string& note : report->notes) std::cout << "note: " << note << '\n';
  const std::string counts =
      " (" + std::to_string(report->assets) + " assets, " + std::to_string(report->files) + " files)";
  if (report->stale.empty()) {
    std::cout << options.root << "/catalog.json is up to date" << counts << '\n';
    return 0;
  }
  // The stale list is not empty from here on, so a check ends in 1 although nothing failed.
  if (options.check) {
    std::cout << options.root << "/catalog.json is stale: " << report->stale.size()
              << (report->stale.size() == 1 ? " change" : " changes")
              << " to make (pitchwalk content catalog " << options.root << " makes them)\n";
    return 1;
  }
  std::cout << options.root << "/catalog.json written: " << report->stale.size()
            << (report->stale.size() == 1 ? " change" : " changes") << counts << '\n';
  return 0;
}

}  // namespace

CommandAction RegisterAuthoringCommands(CLI::App& content) {
  // Shared because CLI11 writes into these fields while parsing, after this function has returned;
  // the pointer held by the returned action keeps them alive.
  auto catalog = std::make_shared<CatalogRefreshOptions>();
  auto* catalogCommand = content.add_subcommand(
      "catalog",
      "Write catalog.json from the files on disk: sizes, digests, the records' entries and dependencies");
  catalogCommand->add_option("root", catalog->root, "The content root (a directory)")->required();
  catalogCommand->add_flag("--check", catalog->check,
                           "Only say what is stale (exit status 1 when anything is); write nothing");

  return [catalogCommand, catalog]() -> int {
    if (catalogCommand->parsed()) return RunCatalog(*catalog);
    // Tells the caller that another command was parsed; RunCatalog itself returns only 0 or 1.
    return -1;
  };
}

}  // namespace pw::app
