// A match in the StatsBomb open-data format: the events and the lineups, given as one input split at its
// first NUL byte (the seeds are the importer's fixtures joined that way). Both calls the importer makes run.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "importer/StatsBomb.h"

PW_FUZZ_TARGET(statsbomb) {
  const std::string text = pw::fuzz::Text(data, size);
  const std::size_t split = text.find('\0');
  std::vector<pw::importer::SourceFile> files{{"events.json", text.substr(0, split)}};
  if (split != std::string::npos) files.push_back({"lineups.json", text.substr(split + 1)});
  auto listing = pw::importer::ListStatsBombGoals(files);
  if (listing) PW_FUZZ_CHECK(listing->count >= 0, "a negative goal count");
  auto story = pw::importer::ReadStatsBombGoal(files, 1, pw::importer::PitchSize{});
  if (!story) {
    pw::fuzz::Refused(story.error());
    PW_FUZZ_CHECK(!story.error().empty(), "a refusal without a reason");
    return 0;
  }
  for (const auto& p : story->ballPath)
    PW_FUZZ_CHECK(std::isfinite(p.along) && std::isfinite(p.across), "a ball position that is not finite");
  for (const auto& p : story->players)
    PW_FUZZ_CHECK(std::isfinite(p.at.along) && std::isfinite(p.at.across),
                  "a player position that is not finite");
  return 0;
}
