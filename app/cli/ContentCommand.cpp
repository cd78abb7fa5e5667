/*
 * Registers the `content` command and runs its validate, import, publish, merge and link tools,
 * handing everything else to the authoring commands. Parsing fills shared option structs; the
 * returned action then looks for the parsed subcommand and passes its struct to a Run function,
 * which reports on the console and returns the exit status. Publishing, and validating with fonts,
 * work on a temporary staged copy of the root when fonts or words have to be added, and translate
 * its path back in what they print. An import into a root that already has a catalog runs in a
 * folder beside it and is then merged in, so RunImport and RunImportIntoRoot call each other.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "content/FolderWriting.h"
#include "content/FontSubsets.h"
#include "content/MatchKeys.h"
#include "content/RootTools.h"
#include "content/StartLinks.h"
#include "content/Validate.h"
#include "importer/Importer.h"
#include "platform/core/Printable.h"

namespace pw::app {
namespace {

// What the import command line fills in. The words for format, pitch, units and axis stay as typed
// here, and RunImport converts them into options before the importer is called.
struct ImportState {
  importer::ImportOptions options;
  std::string format;
  // The defaults are written as a user would type them, so they take the same conversion path as
  // given values.
  std::string pitch = "105x68";
  std::string units = "percent";
  std::string yAxis = "down";
  bool noField = false;
  std::vector<std::string> metricaCsv;   // --tracking HOME.csv AWAY.csv
  std::vector<std::string> metricaEpts;  // --epts DATA.txt METADATA.xml
  // Being non-empty also marks a staged import: RunImport then does not look for existing content
  // again, which ends the recursion between it and RunImportIntoRoot.
  std::string announceRoot;              // the root named in the report, when the import is staged beside it
};

// "105x68": the pitch's length and width in metres.
bool ParsePitch(const std::string& text, importer::PitchSize& pitch) {
  double length = 0, width = 0;
  char x = 0, extra = 0;
  // The fourth conversion is there to catch trailing text. "105x68" fills three fields and passes,
  // "105x68m" fills four and is refused, and "105" fills one and is refused.
  if (std::sscanf(text.c_str(), "%lf%c%lf%c", &length, &x, &width, &extra) != 3 || (x != 'x' && x != 'X'))
    return false;
  pitch = {length, width};
  return true;
}

// "30d", "12h", "90m", "45s" or a plain number of seconds.
std::optional<double> ParseAge(const std::string& text) {
  double value = 0;
  char unit = 's', extra = 0;
  // The count tells the forms apart: "45" gives 1 and keeps the preset unit of seconds, "30d"
  // gives 2, and "30dx" gives 3 because of the extra character and is refused.
  const int got = std::sscanf(text.c_str(), "%lf%c%c", &value, &unit, &extra);
  if (got < 1 || got > 2 || !std::isfinite(value) || value < 0) return std::nullopt;
  // "90m" becomes 90 * 60 = 5400 seconds and "30d" becomes 30 * 86400 = 2592000. An unknown letter
  // yields no value rather than falling back to seconds.
  switch (unit) {
    case 's': return value;
    case 'm': return value * 60;
    case 'h': return value * 3600;
    case 'd': return value * 86400;
    default: return std::nullopt;
  }
}

// A root staged with its fonts, removed when it goes out of scope.
struct StagedFonts {
  // Takes over a folder that already exists: from here on the object is responsible for deleting
  // it.
  explicit StagedFonts(std::string staged) : path(std::move(staged)) {}
  ~StagedFonts() {
    // The error code overload keeps remove_all from throwing for a file system error, which in a
    // destructor would end the program. A folder that cannot be removed is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // A copy would delete the same folder a second time, and possibly while the other owner still
  // uses it.
  StagedFonts(const StagedFonts&) = delete;
  StagedFonts& operator=(const StagedFonts&) = delete;
  // A text about the staged root, naming the author's root instead.
  std::string InRootTerms(std::string text, const std::string& root) const {
    // The search resumes behind the inserted root, not at it. Should the author's root itself
    // contain the staged path, resuming at the same place would find it again and never finish.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + root.size()))
      text.replace(at, path.size(), root);
    return text;
  }
  std::string path;
};

// `content validate --fonts`: the fonts publishing would add, then the root validated as it would be
// published, with them.
int ValidateWithFonts(const std::string& root, const ValidateOptions& options) {
  // Finds the font and word subsets first, then validates either the root itself or a staged copy
  // holding them. The subset steps end with status 1 when they fail; otherwise the status is the
  // validator's own.
  auto fonts = MakeFontSubsets(root);
  if (!fonts) {
    std::cout << root << ": " << fonts.error() << '\n';
    return 1;
  }
  std::vector<std::string> notes;
  auto words = MakeWordSubsets(root, &notes);
  if (!words) {
    std::cout << root << ": " << words.error() << '\n';
    return 1;
  }
  // Under --json these lines are left out, since a reader of that output expects one JSON object
  // on each line.
  if (!options.json) {
    for (const FontSubset& font : *fonts) std::cout << "font " << DescribeSubset(font) << '\n';
    for (const WordSubset& list : *words) std::cout << "words " << DescribeSubset(list) << '\n';
    for (const std::string& note : notes) std::cout << "note: " << note << '\n';
  }
  // With nothing to add, the staged copy would be no different, so the root is validated where it
  // is and its paths need no translation.
  if (fonts->empty() && words->empty()) return ValidateContent(root, std::cout, options);
  auto stage = StageRootWithFonts(root, *fonts, std::filesystem::temp_directory_path().string(), *words);
  if (!stage) {
    std::cout << root << ": " << stage.error() << '\n';
    return 1;
  }
  // Has to outlive the validation below: the staged folder is deleted when this goes out of scope,
  // on return.
  const StagedFonts staged(*stage);
  // The findings are collected instead of streamed because they name files under the temporary
  // path, which has to be replaced by the author's root before anything is shown.
  std::ostringstream out;
  const int code = ValidateContent(staged.path, out, options);
  std::cout << staged.InRootTerms(out.str(), root);
  return code;
}

// The age is kept as text so that RunPublish can parse it and quote it exactly as typed when it is
// refused. Empty means the option was not given.
struct PublishState {
  PublishOptions options;
  std::string pruneAge;
};

int RunPublish(PublishState& s) {
  // Done before any fonts are cut, so a mistyped age fails at once. Status 2 marks a bad argument,
  // while the failures further down return 1.
  if (!s.pruneAge.empty()) {
    s.options.pruneOlderThanSeconds = ParseAge(s.pruneAge);
    if (!s.options.pruneOlderThanSeconds) {
      std::cerr << "content publish: --prune-older-than \"" << s.pruneAge
                << "\" is not an age (e.g. 30d, 12h, 90m or seconds)\n";
      return 2;
    }
  }
  // The fonts the matches need beyond the page's own are cut to their characters and published with them, and
  // so are the words of the Thai dictionary that their Thai texts hold: the root is staged with them added,
  // and the staged root is what is published.
  auto fonts = MakeFontSubsets(s.options.root);
  if (!fonts) {
    std::cerr << "content publish: " << fonts.error() << '\n';
    return 1;
  }
  std::vector<std::string> wordNotes;
  auto words = MakeWordSubsets(s.options.root, &wordNotes);
  if (!words) {
    std::cerr << "content publish: " << words.error() << '\n';
    return 1;
  }
  // A copy whose root may be pointed at the staged folder below. The original keeps the author's
  // root, which the messages still need.
  PublishOptions options = s.options;
  // Declared outside the block that fills it, so the staged folder survives until PublishContent
  // has read it and its error text has been translated. It stays empty when neither fonts nor
  // words are needed.
  std::optional<StagedFonts> staged;
  if (!fonts->empty() || !words->empty()) {
    auto stage =
        StageRootWithFonts(s.options.root, *fonts, std::filesystem::temp_directory_path().string(), *words);
    if (!stage) {
      std::cerr << "content publish: " << stage.error() << '\n';
      return 1;
    }
    staged.emplace(*stage);
    options.root = *stage;
  }
  auto report = PublishContent(options);
  if (!report) {
    std::string error = report.error();
    if (staged) error = staged->InRootTerms(error, s.options.root);
    std::cerr << "content publish: " << error << '\n';
    return 1;
  }
  // Printed only after publishing succeeded, so a failed run does not list fonts as if they had
  // been published.
  for (const FontSubset& font : *fonts) std::cout << "font " << DescribeSubset(font) << '\n';
  for (const WordSubset& list : *words) std::cout << "words " << DescribeSubset(list) << '\n';
  std::cout << "published " << report->files << " files into " << s.options.out << ": " << report->written
            << " written (" << report->bytesWritten << " bytes), " << report->unchanged << " unchanged";
  // The count is shown only when an age was given; without one, no pruning was asked for and a
  // zero would mislead.
  if (s.options.pruneOlderThanSeconds) std::cout << ", " << report->pruned << " old files pruned";
  std::cout << "\n";
  for (const std::string& note : report->notes) std::cout << "note: " << note << '\n';
  for (const std::string& note : wordNotes) std::cout << "note: " << note << '\n';
  return 0;
}

int RunMerge(const MergeOptions& options) {
  auto report = MergeContent(options);
  if (!report) {
    std::cerr << "content merge: " << report.error() << '\n';
    return 1;
  }
  std::cout << "merged " << options.roots.size() << " roots into " << options.out << ": "
            << report->matches.size() << " matches, " << report->assets << " assets, " << report->files
            << " files\n";
  return 0;
}

// A root that already holds content gets the new match added to its catalog: the import goes into a folder
// of its own beside the root, then the two are merged, checked whole and swapped in at once.
bool HoldsContent(const std::string& root) {
  // Only the catalog decides: a folder with other files but no catalog.json does not count. Errors
  // are swallowed, so a path that cannot be examined also reads as holding no content.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(root) / "catalog.json", ec);
}

// Declared ahead because the two import functions call each other.
int RunImport(ImportState& s);

// Adds a match to a root in use without writing the import straight into it. The order is: refuse
// a duplicate id, import into a work folder, merge the root with the result, delete the work
// folder. Up to the merge, a failure leaves the root's content as it was.
int RunImportIntoRoot(ImportState& s) {
  namespace fs = std::filesystem;
  importer::ImportOptions& o = s.options;
  const std::string root = o.outRoot;
  auto present = MatchIdsOfRoot(root);
  if (!present) {
    std::cerr << "content import: " << present.error() << '\n';
    return 1;
  }
  // Checked before the import starts, so a duplicate id is refused without reading the sources or
  // speaking any narration.
  if (!o.replace && std::find(present->begin(), present->end(), o.matchId) != present->end()) {
    std::cerr << "content import: match " << o.matchId << " is in " << root
              << " already (give --force to replace it)\n";
    return 1;
  }
  auto rootPath = ResolveOutputFolder(root);
  if (!rootPath) {
    std::cerr << "content import: " << rootPath.error() << '\n';
    return 1;
  }
  // The import's own folder, ".ROOT.import-PID", beside the root; what killed imports left there goes first.
  RemoveDebrisBeside(*rootPath, "import");
  const std::string work = WorkFolderBeside(*rootPath, "import");
  std::error_code ec;
  if (!fs::create_directory(work, ec)) {
    std::cerr << "content import: " << work << ": cannot be created (" << ec.message() << ")\n";
    return 1;
  }
  // This inner folder does not exist yet, so the nested import finds an absent root, just as in a
  // first import.
  const fs::path staged = fs::path(work) / "root";
  // Works on a copy, so that the caller's replace flag and root stay readable below.
  ImportState into = s;
  into.options.outRoot = staged.string();
  // Replacing is switched off for the nested run, whose root is new anyway. The wish to replace is
  // carried out by the merge instead, through replaceMatch.
  into.options.replace = false;
  into.announceRoot = root;
  int code = RunImport(into);
  // The nested run has printed its own message, so only its status is passed on: 2 for a bad
  // argument, 1 for a failed import.
  if (code != 0) {
    fs::remove_all(work, ec);
    return code;
  }
  MergeOptions merge;
  // The existing root is both the first input and the output, so the merge rewrites it with the
  // staged match added.
  merge.roots = {*rootPath, staged.string()};
  merge.out = *rootPath;
  if (o.replace) merge.replaceMatch = o.matchId;
  auto merged = MergeContent(merge);
  // Removed before the result is looked at, so that success and failure both clean up.
  fs::remove_all(work, ec);
  if (!merged) {
    std::cerr << "content import: " << merged.error() << '\n';
    return 1;
  }
  std::cout << root << " now holds " << merged->matches.size() << " matches\n";
  return 0;
}

int RunImport(ImportState& s) {
  using namespace importer;
  ImportOptions& o = s.options;
  // The id is checked before anything else, because both import paths use it. A refused id returns
  // 2, like other bad arguments.
  if (std::string refusal = MatchIdRefusal(o.matchId); !refusal.empty()) {
    std::cerr << "content import: --match: " << PrintableLine(refusal) << '\n';
    return 2;
  }
  // A root with a catalog takes the detour through a work folder. The staged run carries an
  // announceRoot and so goes straight on.
  if (s.announceRoot.empty() && HoldsContent(o.outRoot)) return RunImportIntoRoot(s);
  // The last choice needs no test of its own: the option's IsMember check lets only the three
  // known words through, so what remains here is "tracking". Units and axis below rely on the same
  // kind of check.
  o.format = s.format == "statsbomb" ? SourceFormat::StatsBomb
             : s.format == "metrica" ? SourceFormat::Metrica
                                     : SourceFormat::Tracking;
  if (!s.metricaCsv.empty() || !s.metricaEpts.empty()) {
    if (o.format != SourceFormat::Metrica) {
      std::cerr << "content import: --tracking and --epts are for metrica\n";
      return 2;
    }
    if (!s.metricaCsv.empty() && !s.metricaEpts.empty()) {
      std::cerr << "content import: give --tracking (CSV) or --epts, not both\n";
      return 2;
    }
    // Exactly one of the two lists is filled at this point, so testing one decides both the file
    // kind and the sources. If neither option was given, this block is skipped and both settings
    // keep their defaults.
    o.metricaTracking = s.metricaCsv.empty() ? MetricaTracking::Epts : MetricaTracking::Csv;
    o.trackingSources = s.metricaCsv.empty() ? s.metricaEpts : s.metricaCsv;
  }
  if (!ParsePitch(s.pitch, o.pitch)) {
    std::cerr << "content import: --pitch \"" << s.pitch
              << "\" is not LENGTHxWIDTH in metres (e.g. 105x68)\n";
    return 2;
  }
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
  std::snprintf(timing, sizeof timing, "%.0f ms, of which %.0f ms narration", report->seconds * 1000.0,
                report->speechSeconds * 1000.0);
  // A staged import reports the author's root, not the work folder, which is deleted after the
  // merge.
  std::cout << "imported " << report->headline << "\n"
            << "match " << o.matchId << " in " << (s.announceRoot.empty() ? o.outRoot : s.announceRoot)
            << ": " << report->pathPoints << " path points, " << report->hotspots << " hotspots, "
            << report->players << " players, " << report->labels << " distance labels (" << timing << ")\n";
  for (const std::string& note : report->notes) std::cout << "note: " << note << '\n';
  if (!o.coordinatesFile.empty()) std::cout << "coordinate file: " << o.coordinatesFile << '\n';
  return 0;
}

// Prints one line per match, with the link, the sheet it went into and a remark when no final card
// picture was available. A missing picture does not change the status.
int RunLink(const StartLinkOptions& options) {
  auto sheets = WriteStartLinks(options);
  if (!sheets) {
    std::cerr << "content link: " << sheets.error() << '\n';
    return 1;
  }
  for (const StartLinkSheet& sheet : *sheets)
    std::cout << sheet.match << ": " << sheet.link << " -> " << sheet.folder << "/sheet.html"
              << (sheet.picture ? "" : " (no final card picture)") << '\n';
  return 0;
}

}  // namespace

// Declares the options and returns the action that runs the chosen tool. Shared pointers hold what
// parsing fills, because CLI11 writes through references long after this function has returned,
// and the action captures them to keep them alive.
CommandAction RegisterContentCommands(CLI::App& cli) {
  auto* content = cli.add_subcommand("content", "Tools for content authors");
  // Makes a bare `content` a usage error at parse time and allows one tool per call, so the tests
  // in the action below cannot compete.
  content->require_subcommand(1);
  auto root = std::make_shared<std::string>();
  auto* validate =
      content->add_subcommand("validate", "Check a content root: catalog, files, records, pictures, clips");
  validate->add_option("root", *root, "The content root (a directory or an http(s) URL)")->required();
  auto validateOptions = std::make_shared<ValidateOptions>();
  validate->add_flag("--json", validateOptions->json,
                     "One JSON object a line per finding (severity, file, line, column, path, message)");
  auto withFonts = std::make_shared<bool>(false);
  validate->add_flag(
      "--fonts", *withFonts,
      "Also cut the fonts the matches need, as publish does, and check the texts with them alone");

  auto s = std::make_shared<ImportState>();
  auto* import = content->add_subcommand(
      "import",
      "Turn one goal of a real match (StatsBomb events and lineups, tracking CSV, or Metrica Sports' events "
      "and tracking) into match content");
  import->add_option("format", s->format, "statsbomb, tracking or metrica")
      ->required()
      ->check(CLI::IsMember({"statsbomb", "tracking", "metrica"}));
  import
      ->add_option(
          "sources", s->options.sources,
          "statsbomb: the events and the lineups JSON; tracking: one CSV; metrica: the events, CSV or "
          "JSON")
      ->required();
  import->add_option("--tracking", s->metricaCsv, "metrica: the home team's and the away team's tracking CSV")
      ->expected(2);
  import
      ->add_option("--epts", s->metricaEpts,
                   "metrica: the tracking as FIFA EPTS, the data file and its metadata XML")
      ->expected(2);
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
  // CLI11 takes an empty string as acceptance and anything else as the message to show. "25" and
  // "1000" pass; "0", "1001", "nan" and plain words are refused.
  const auto framesPerSecond = [](std::string& text) -> std::string {
    double v = 0.0;
    if (CLI::detail::lexical_cast(text, v) && std::isfinite(v) && v > 0.0 && v <= 1000.0) return {};
    return text + ": give a number of frames per second above 0 and at most 1000";
  };
  import->add_option("--fps", s->options.tracking.framesPerSecond, "tracking: frames per second (default 25)")
      ->check(CLI::Validator(framesPerSecond, "FPS"));
  import->add_flag("--force", s->options.replace,
                   "Replace the match when ROOT holds it already (when ROOT holds no content: the files of "
                   "ROOT the import writes; all else in ROOT is kept)");
  import->add_flag("--no-field", s->noField, "Leave the pitch picture out of the content root");

  auto p = std::make_shared<PublishState>();
  auto* publish = content->add_subcommand(
      "publish",
      "Write a content root for a static web server or CDN: every file named by its digest, the catalog last");
  publish->add_option("root", p->options.root, "The content root to publish (a directory)")->required();
  publish
      ->add_option("--out", p->options.out,
                   "The published root (created when absent; publish into it again later)")
      ->required();
  publish->add_option("--prune-older-than", p->pruneAge,
                      "Remove published files no catalog has named for this long (30d, 12h, 90m or seconds)");

  auto m = std::make_shared<MergeOptions>();
  auto* merge = content->add_subcommand(
      "merge", "Join content roots into one; conflicting keys or files write nothing");
  merge->add_option("roots", m->roots, "The content roots to join (directories)")->required();
  merge->add_option("--out", m->out, "The joined root: absent, empty, or one of the roots")->required();

  auto l = std::make_shared<StartLinkOptions>();
  auto* link = content->add_subcommand(
      "link",
      "Write each match's start link with a QR code of it and a printable sheet (title, picture, code)");
  link->add_option("root", l->root, "The content root (a directory or an http(s) URL)")->required();
  link->add_option("--base", l->base,
                   "The page's address as visitors open it, http(s) (with content=URL when the "
                   "page's own root is another)")
      ->required();
  link->add_option("--match", l->match, "One match (default: every match of the root)");
  link->add_option("--out", l->out, "The folder to write into: one folder per match")->required();

  // These subcommands hang under the same parent, so they have to be registered now, before
  // parsing, or their names would be unknown.
  CommandAction authoring = RegisterAuthoringCommands(*content);
  return [validate, root, validateOptions, withFonts, import, s, publish, p, merge, m, link, l,
          authoring]() -> int {
    if (validate->parsed())
      return *withFonts ? ValidateWithFonts(*root, *validateOptions)
                        : ValidateContent(*root, std::cout, *validateOptions);
    if (link->parsed()) return RunLink(*l);
    if (import->parsed()) return RunImport(*s);
    if (publish->parsed()) return RunPublish(*p);
    if (merge->parsed()) return RunMerge(*m);
    // Reached when none of the five tools above was chosen, which leaves the authoring ones; their
    // action returns -1 if it was none of them either.
    return authoring();
  };
}

}  // namespace pw::app
