#pragma once
// Lays out a new match an author starts from: a short path down the middle of the field, one hotspot with
// its picture and a narration spoken from its text, one player portrait, a distance label, a final card with
// its picture, and the pitch picture (the "field" Texture) when the root has none, then the catalog. The
// match validates and walks as it is; every file is plain JSON or PNG to edit.
//
// The root may be absent, empty, or a content root that holds other matches (the new one is added); the
// match's folder ROOT/ID must not exist yet, and no asset of the root may carry the id. When anything fails,
// what was written is removed again and the catalog is as it was.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importer/Narrate.h"
#include "platform/core/Result.h"

namespace pw::importer {

struct NewMatchOptions {
  std::string root;
  std::string matchId;
  std::string lang;          // the hotspot's language ("lang"); empty: en-gb
  std::string voice;         // an espeak-ng voice variant for its narration; empty: the language's own
  std::string fieldPicture;  // the PNG written as field/pitch.png when the root has no "field"; empty: none
  // As NarrateOptions::narrator; empty: espeak-ng and oggenc.
  std::function<std::unique_ptr<Narrator>(const std::string& workDir, const SpeechVoice& voice)> narrator;
};

struct NewMatchReport {
  std::vector<std::string> written;  // the files laid out, relative to the root
  NarrateReport narration;
};

Result<NewMatchReport> NewMatch(const NewMatchOptions& options);

}  // namespace pw::importer
