#pragma once
// Imports one goal of a real match into match content: reads the source (StatsBomb events and lineups, a
// tracking CSV, or Metrica Sports' events with their tracking), lays the goal out on the field model, draws
// the pictures, speaks the narration, writes a content root that `pitchwalk content validate` accepts and
// `pitchwalk run --content ROOT` walks to its final card, and optionally the same goal as a coordinate file.
//
// Nothing half-written is left behind: everything is built in a temporary folder beside ROOT, checked with
// the content validator, and moved into place with one rename at the end. Any problem gives an error naming
// the file, the event or line and what is wrong, and ROOT is as it was.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importer/GoalStory.h"
#include "importer/Metrica.h"
#include "importer/Narration.h"
#include "importer/Staging.h"
#include "importer/Tracking.h"
#include "platform/core/FileRead.h"
#include "platform/core/Result.h"

namespace pw::importer {

enum class SourceFormat { StatsBomb, Tracking, Metrica };

struct ImportOptions {
  SourceFormat format = SourceFormat::StatsBomb;
  std::vector<std::string> sources;  // StatsBomb: events and lineups, either order; tracking: one CSV;
                                     // Metrica: the events (CSV or JSON)
  MetricaTracking metricaTracking = MetricaTracking::None;  // Metrica: the kind of trackingSources
  std::vector<std::string> trackingSources;  // Metrica: home and away CSV, or EPTS data and metadata
  int goal = 1;
  std::string matchId;  // letters, digits, '-' and '_'
  std::string outRoot;
  double scale = kDefaultScale;
  PitchSize pitch;
  std::string coordinatesFile;  // empty: none
  std::string fieldPicture;  // PNG copied to field/pitch.png and listed as the "field" Texture; empty: none
  TrackingOptions tracking;
  bool replace = false;  // a non-empty ROOT takes the import: the files it writes replaced, the rest kept
  bool validate = true;  // run the content validator over the staged root before moving it into place
  // Makes the narrator, given a scratch folder; empty: espeak-ng and oggenc.
  std::function<std::unique_ptr<Narrator>(const std::string& workDir)> narrator;
  FileLimit sourceLimit = kImportSourceLimit;         // each source file
  FileLimit fieldPictureLimit = kImportPictureLimit;  // the field picture
};

struct ImportReport {
  std::string headline;
  std::size_t pathPoints = 0;
  std::size_t hotspots = 0;
  std::size_t players = 0;
  std::size_t labels = 0;
  std::vector<std::string> notes;
  double seconds = 0.0;        // the whole import
  double speechSeconds = 0.0;  // of which narration
};

Result<ImportReport> ImportMatch(const ImportOptions& options);

// The pitch picture of the shipped sample content (data/content/field/pitch.png), which an import lists as
// the "field" Texture so that the run shows the pitch.
std::string ShippedFieldPicture();

// The parts of an import, for callers that stop short of writing (tests, benchmarks).
Result<GoalStory> ReadGoal(const ImportOptions& options);

}  // namespace pw::importer
