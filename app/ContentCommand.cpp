/*
 * Defines the validate and import tools and turns their text options into calls on the validator
 * and the importer. Registration only describes the options and returns an action, which is to be
 * run after the command line is parsed and picks the subcommand that was given. Parsing writes
 * into state shared with that action; RunImport then converts the remaining words to enums and
 * sizes before it calls the importer. The action answers -1 when neither subcommand was given,
 * apart from any exit status of RunImport.
 */
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "content/Validate.h"
#include "importer/Importer.h"

namespace pw::app {
namespace {

// Options as CLI11 fills them. The text members hold words that RunImport still has to convert;
// their initial values stand when the option is not given.
struct ImportState {
  importer::ImportOptions options;
  std::string format;
  std::string pitch = "105x68";
  std::string units = "percent";
  std::string yAxis = "down";
  bool noField = false;
};

// "105x68": the pitch's length and width in metres.
bool ParsePitch(const std::string& text, importer::PitchSize& pitch) {
  double length = 0, width = 0;
  char x = 0, extra = 0;
  // The fourth conversion is there to fail: "105x68" fills three values and passes, "105x68m" also
  // fills extra, and "105" fills only one, so both are refused. %c does not skip blanks, so "105 x
  // 68" is refused too.
  if (std::sscanf(text.c_str(), "%lf%c%lf%c", &length, &x, &width, &extra) != 3 || (x != 'x' && x != 'X'))
    return false;
  pitch = {length, width};
  return true;
}

int RunImport(ImportState& s) {
  using namespace importer;
  ImportOptions& o = s.options;
  o.format = s.format == "statsbomb" ? SourceFormat::StatsBomb : SourceFormat::Tracking;
  if (!ParsePitch(s.pitch, o.pitch)) {
    std::cerr << "content import: --pitch \"" << s.pitch
              << "\" is not LENGTHxWIDTH in metres (e.g. 105x68)\n";
    // 2 marks an option that cannot be read, apart from the 1 of an import that failed.
    return 2;
  }
  // Percent is the last branch as well as the default: a word added to the --units check needs its
  // own branch here, or it is taken as percent.
  o.tracking.units = s.units == "unit"      ? TrackingUnits::Unit
                     : s.units == "metres"  ? TrackingUnits::Metres
                     : s.units == "centred" ? TrackingUnits::Centred
                                            : TrackingUnits::Percent;
  o.tracking.yAxis = s.yAxis == "up" ? TrackingYAxis::Up : TrackingYAxis::Down;
  if (!s.noField) o.fieldPicture = ShippedFieldPicture();
  auto report = ImportMatch(o);
  if (!report) {
    std::cerr << "content import: " << report.error() << '\n';
    return 1;
  }
  char timing[96];
  // snprintf cuts the text at the buffer's 96 bytes rather than running over. Both times come in
  // seconds: 1.25 prints as 1250 ms.
  std::snprintf(timing, sizeof timing, "%.0f ms, of which %.0f ms narration", report->seconds * 1000.0,
                report->speechSeconds * 1000.0);
  std::cout << "imported " << report->headline << "\n"
            << "match " << o.matchId << " in " << o.outRoot << ": " << report->pathPoints << " path points, "
            << report->hotspots << " hotspots, " << report->players << " players, " << report->labels
            << " distance labels (" << timing << ")\n";
  for (const std::string& note : report->notes) std::cout << "note: " << note << '\n';
  if (!o.coordinatesFile.empty()) std::cout << "coordinate file: " << o.coordinatesFile << '\n';
  return 0;
}

}  // namespace

CommandAction RegisterContentCommands(CLI::App& cli) {
  auto* content = cli.add_subcommand("content", "Tools for content authors");
  // Exactly one subcommand must follow, so "content" alone is a usage error.
  content->require_subcommand(1);
  // Shared so that the string outlives this function: CLI11 keeps a reference to it until parsing.
  auto root = std::make_shared<std::string>();
  auto* validate = content->add_subcommand("validate", "Check a content root: catalog, files, records, pictures, clips");
  validate->add_option("root", *root, "The content root (a directory or an http(s) URL)")->required();

  auto s = std::make_shared<ImportState>();
  auto* import = content->add_subcommand(
      "import",
      "Turn one goal of a real match (StatsBomb events and lineups, or tracking CSV) into match content");
  import->add_option("format", s->format, "statsbomb or tracking")
      ->required()
      ->check(CLI::IsMember({"statsbomb", "tracking"}));
  import
      ->add_option("sources", s->options.sources,
                   "statsbomb: the events and the lineups JSON; tracking: one CSV")
      ->required();
  import
      ->add_option("--goal", s->options.goal,
                   "Which goal, 1, 2, … in match time, own goals included (default 1)")
      ->check(CLI::PositiveNumber);
  import->add_option("--match", s->options.matchId, "The match id of the content (the link's match=)")
      ->required();
  import
      ->add_option("--out", s->options.outRoot, "The content root to write (absent or empty, or see --force)")
      ->required();
  import->add_option("--scale", s->options.scale,
                     "Field units per metre (default 0.1: the sample field model)");
  import->add_option("--pitch", s->pitch, "Pitch length x width in metres (default 105x68)");
  import->add_option("--coordinates", s->options.coordinatesFile, "Also write the goal as a coordinate file");
  import
      ->add_option("--units", s->units,
                   "tracking: x and y in percent (0-100), unit (0-1), metres from a corner, "
                   "or centred (metres from the centre spot)")
      ->check(CLI::IsMember({"percent", "unit", "metres", "centred"}));
  import
      ->add_option(
          "--y-axis", s->yAxis,
          "tracking: y grows toward the right touchline of a team attacking +x (down, the default) or "
          "toward its left (up)")
      ->check(CLI::IsMember({"down", "up"}));
  import->add_option("--ball-id", s->options.tracking.ballId,
                     "tracking: the player id of the ball (default 0)");
  import->add_option("--fps", s->options.tracking.framesPerSecond, "tracking: frames per second (default 25)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // A CLI11 validator answers with an empty string to accept and with a message to
            // refuse. 25 and 1000 pass; 0, -5, inf, 1001 and text that is no number get the
            // message.
            double v = 0.0;
            if (CLI::detail::lexical_cast(text, v) && std::isfinite(v) && v > 0.0 && v <= 1000.0) return {};
            return text + ": give a number of frames per second above 0 and at most 1000";
          },
          "FPS"));
  import->add_flag("--force", s->options.replace, "Replace ROOT when it holds something already");
  import->add_flag("--no-field", s->noField, "Leave the pitch picture out of the content root");

  return [validate, root, import, s]() -> int {
    if (validate->parsed()) return ValidateContent(*root, std::cout);
    if (import->parsed()) return RunImport(*s);
    return -1;
  };
}

}  // namespace pw::app
