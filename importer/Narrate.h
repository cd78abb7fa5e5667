#pragma once
// Speaks the narration of a content root's hotspots: every hotspot whose clip is missing, or older than its
// record, is spoken from its text with espeak-ng into its clip (Ogg Vorbis), then the catalog is written
// from the files on disk (content/CatalogRefresh), so the clips' sizes and digests are in it.
//
// The text is the hotspot record's "narration" when it has one, else its "subtitle": the panel's caption and
// the speech come from one text unless the author wants them to differ (a name spelt as it is said). The
// language is the record's "lang" (espeak-ng's language names: "en-gb", "de", "fr", ...), else the one
// given, else "en-gb"; a match in one language says so in each of its hotspots. The clip is the record's
// "audioClip", which must name an ".ogg" file.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/CatalogRefresh.h"
#include "importer/Narration.h"
#include "platform/core/Result.h"

namespace pw::importer {

struct NarrateOptions {
  std::string root;
  std::string match;  // only this match's hotspots; empty: every match's
  std::string lang;   // for hotspots whose record names no language; empty: en-gb
  std::string voice;  // an espeak-ng voice variant for all of them; empty: the language's own
  std::vector<CatalogAsset> addToCatalog;  // entries the catalog gets beside what is on disk (content new)
  // Makes the narrator for a voice, given a scratch folder; empty: espeak-ng and oggenc (the voice checked
  // with espeak-ng first).
  std::function<std::unique_ptr<Narrator>(const std::string& workDir, const SpeechVoice& voice)> narrator;
};

struct NarrateReport {
  std::vector<std::string> spoken;  // "m0/hotspot-1.ogg (en-gb): The first goal"
  std::size_t upToDate = 0;         // clips newer than their records, left as they are
  CatalogRefreshReport catalog;
};

Result<NarrateReport> NarrateContent(const NarrateOptions& options);

}  // namespace pw::importer
