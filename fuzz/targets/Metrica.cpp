// A match in Metrica Sports' open format: the events and, when the input holds them, the tracking, given as
// one input split at its NUL bytes (the seeds are the importer's fixtures joined that way). The first byte
// picks the tracking's form: none, the two teams' CSV files, or EPTS data and metadata.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "importer/Metrica.h"

PW_FUZZ_TARGET(metrica) {
  if (size == 0) return 0;
  using pw::importer::MetricaTracking;
  const auto kind = static_cast<MetricaTracking>(data[0] % 3);
  const std::string text = pw::fuzz::Text(data + 1, size - 1);
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t nul = text.find('\0', from);
    parts.push_back(text.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
    if (nul == std::string::npos) break;
    from = nul + 1;
  }
  pw::importer::MetricaSources sources{{"events", parts[0]}, kind, {}};
  const char* names[2] = {"tracking1", "tracking2"};
  for (std::size_t i = 1; i < parts.size() && i <= 2 && kind != MetricaTracking::None; ++i)
    sources.tracking.push_back({names[i - 1], parts[i]});
  auto story = pw::importer::ReadMetricaGoal(sources, 1, pw::importer::PitchSize{});
  if (!story) {
    pw::fuzz::Refused(story.error());
    PW_FUZZ_CHECK(!story.error().empty(), "a refusal without a reason");
    return 0;
  }
  for (const auto& p : story->ballPath)
    PW_FUZZ_CHECK(std::isfinite(p.along) && std::isfinite(p.across) && p.along >= 0 && p.along <= 105 &&
                      p.across >= 0 && p.across <= 68,
                  "a ball position off the pitch");
  for (const auto& p : story->players)
    PW_FUZZ_CHECK(std::isfinite(p.at.along) && std::isfinite(p.at.across),
                  "a player position that is not finite");
  PW_FUZZ_CHECK(!story->moments.empty(), "a goal without its shot");
  return 0;
}
