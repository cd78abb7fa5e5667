// The content tools an author writes a match with: new (a match to start from), narrate (the hotspots'
// clips spoken from their texts), catalog (the catalog from the files on disk) and report (a page to look at
// before publishing). They hang under `pitchwalk content`, beside validate, import, merge and publish.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "app/cli/Commands.h"
#include "app/cli/ContentReport.h"
#include "content/CatalogRefresh.h"
#include "content/Validate.h"
#include "importer/Importer.h"
#include "importer/NewMatch.h"

namespace pw::app {
namespace {

// Status 0 means the catalog matches the files or has just been written. Status 1 means either a
// failure or, under --check, a stale catalog. The two are told apart by stream: a failure goes to
// stderr, staleness to stdout with the list of changes before it.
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
  // With nothing stale, both modes end here with status 0. Below this point there is at least one
  // change, so the wording only has to choose between one and several.
  if (report->stale.empty()) {
    std::cout << options.root << "/catalog.json is up to date" << counts << '\n';
    return 0;
  }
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

// Shared by new and narrate, so both describe spoken clips in the same words. Each part prints
// only when it has something to say, and a run that changed nothing may print nothing at all.
void PrintNarration(const importer::NarrateReport& report) {
  for (const std::string& clip : report.spoken) std::cout << "spoken: " << clip << '\n';
  if (report.upToDate > 0)
    std::cout << report.upToDate << (report.upToDate == 1 ? " clip is" : " clips are")
              << " newer than its record and kept\n";
  for (const std::string& note : report.catalog.notes) std::cout << "note: " << note << '\n';
  if (report.catalog.written)
    std::cout << "catalog.json written: " << report.catalog.assets << " assets, " << report.catalog.files
              << " files\n";
}

// The flag is stored apart from the options because it is a negative: RunNew turns its absence
// into a picture path, and the importer never sees the flag itself.
struct NewState {
  importer::NewMatchOptions options;
  bool noField = false;
};

int RunNew(NewState& s) {
  // The shipped picture is looked up when the command runs, not at registration, so the other
  // subcommands never do this work. With --no-field the option keeps its default.
  if (!s.noField) s.options.fieldPicture = importer::ShippedFieldPicture();
  auto report = importer::NewMatch(s.options);
  if (!report) {
    std::cerr << "content new: " << report.error() << '\n';
    return 1;
  }
  for (const std::string& file : report->written) std::cout << "written: " << file << '\n';
  PrintNarration(report->narration);
  // The printed link stands in single quotes because it holds an ampersand, which a shell would
  // otherwise take as the end of the command and cut off the match id.
  std::cout << "match " << s.options.matchId << " is in " << s.options.root
            << "; walk it with: pitchwalk run --content " << s.options.root
            << " 'pitchwalk://open?scene=kelo&match=" << s.options.matchId << "'\n";
  // The validator's result becomes the exit status. A nonzero status from here therefore does not
  // mean that nothing was written: the files listed above are already in the root.
  return ValidateContent(s.options.root, std::cout);
}

int RunNarrate(const importer::NarrateOptions& options) {
  auto report = importer::NarrateContent(options);
  if (!report) {
    std::cerr << "content narrate: " << report.error() << '\n';
    return 1;
  }
  PrintNarration(*report);
  // Both conditions are needed: the catalog can be rewritten although no clip was spoken, and then
  // PrintNarration has already reported it.
  if (report->spoken.empty() && !report->catalog.written) std::cout << "every clip is up to date\n";
  return 0;
}

// Findings and unfinished walks are only told, not turned into a failure: the status is 0 as soon
// as the page is written. A script that must stop on errors should run validate instead.
int RunReport(const ReportOptions& options) {
  auto summary = WriteContentReport(options);
  if (!summary) {
    std::cerr << "content report: " << summary.error() << '\n';
    return 1;
  }
  std::cout << "report written to " << summary->page << ": " << summary->matches
            << (summary->matches == 1 ? " match; " : " matches; ") << summary->errors
            << (summary->errors == 1 ? " error and " : " errors and ") << summary->warnings
            << (summary->warnings == 1 ? " warning" : " warnings") << " of the validator";
  if (!summary->unfinished.empty()) {
    // Continues the same output line, with the match ids after it separated by spaces, as in
    // "final card in m1 m2".
    std::cout << "; the walk does not reach the final card in";
    for (const std::string& m : summary->unfinished) std::cout << ' ' << m;
  }
  std::cout << '\n';
  return 0;
}

}  // namespace

// Binds the four subcommands to option structs and returns the action that picks among them. The
// action asks what was parsed, so it gives a useful answer only after the command line has been
// parsed.
CommandAction RegisterAuthoringCommands(CLI::App& content) {
  // The option structs live on the heap because CLI11 keeps references to their fields and fills
  // them during parsing, after this function has returned. The returned action shares their
  // ownership, so they last as long as it does.
  auto fresh = std::make_shared<NewState>();
  auto* newCommand = content.add_subcommand(
      "new",
      "Lay out a new match to start from: a short path, a spoken hotspot, a portrait, a label, a final card");
  newCommand
      ->add_option("root", fresh->options.root, "The content root (absent, empty, or holding other matches)")
      ->required();
  newCommand->add_option("--match", fresh->options.matchId, "The new match's id (the link's match=)")
      ->required();
  newCommand->add_option("--lang", fresh->options.lang,
                         "The language of its narration, as espeak-ng names it (default en-gb)");
  newCommand->add_option("--voice", fresh->options.voice,
                         "An espeak-ng voice variant (f3, m1, ...; default none)");
  newCommand->add_flag("--no-field", fresh->noField, "Leave the pitch picture out when the root has none");

  auto narrate = std::make_shared<importer::NarrateOptions>();
  auto* narrateCommand = content.add_subcommand(
      "narrate",
      "Speak every hotspot whose clip is missing or older than its record, then write the catalog");
  narrateCommand->add_option("root", narrate->root, "The content root (a directory)")->required();
  narrateCommand->add_option("--match", narrate->match,
                             "Only this match's hotspots (default: every match's)");
  narrateCommand->add_option(
      "--lang", narrate->lang,
      "The language of hotspots whose record names none (\"lang\"), as espeak-ng names it "
      "(default en-gb)");
  narrateCommand->add_option("--voice", narrate->voice,
                             "An espeak-ng voice variant (f3, m1, ...; default none)");

  auto catalog = std::make_shared<CatalogRefreshOptions>();
  auto* catalogCommand = content.add_subcommand(
      "catalog",
      "Write catalog.json from the files on disk: sizes, digests, the records' entries and dependencies");
  catalogCommand->add_option("root", catalog->root, "The content root (a directory)")->required();
  catalogCommand->add_flag("--check", catalog->check,
                           "Only say what is stale (exit status 1 when anything is); write nothing");

  auto report = std::make_shared<ReportOptions>();
  auto* reportCommand = content.add_subcommand(
      "report",
      "Write one HTML page to look at before publishing: per match its map, its walk's pictures, its "
      "hotspots, its downloads and the validator's findings");
  reportCommand->add_option("root", report->root, "The content root (a directory)")->required();
  reportCommand->add_option("--out", report->out, "The folder the page (report.html) goes into")->required();

  return
      [newCommand, fresh, narrateCommand, narrate, catalogCommand, catalog, reportCommand, report]() -> int {
        if (reportCommand->parsed()) return RunReport(*report);
        if (newCommand->parsed()) return RunNew(*fresh);
        if (narrateCommand->parsed()) return RunNarrate(*narrate);
        if (catalogCommand->parsed()) return RunCatalog(*catalog);
        // Tells the caller that none of these four was chosen.
        return -1;
      };
}

}  // namespace pw::app
