#pragma once
// Helpers of the importer tests: a scratch folder per test, the fixtures, and imports with a chime in place
// of speech (the end-to-end test speaks for real).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "importer/Importer.h"
#include "platform/core/FileRead.h"

namespace pw::importer::test {

namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name) {
  return std::string(PW_FIXTURES) + "/" + name;
}

// A file the importer wrote or a fixture, read by the program's own reader: a file that is missing fails the
// test with the reader's error instead of reading as empty.
inline std::string ReadText(const fs::path& path) {
  auto text = ReadWholeFile(path.string(), kImportSourceLimit);
  if (!text) throw std::runtime_error(text.error());
  return std::move(text.value());
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "pw-importer-test-XXXXXX").string();
    _path = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  const fs::path& Path() const { return _path; }
  fs::path operator/(const std::string& name) const { return _path / name; }
  // Names in the folder, sorted: what an import left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(_path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path _path;
};

inline ImportOptions StatsBombOptions(const fs::path& out, int goal = 1) {
  ImportOptions o;
  o.format = SourceFormat::StatsBomb;
  o.sources = {Fixture("statsbomb-events.json"), Fixture("statsbomb-lineups.json")};
  o.goal = goal;
  o.matchId = "A12";
  o.outRoot = out.string();
  o.narrator = [](const std::string&) { return MakeChimeNarrator(); };
  return o;
}

inline ImportOptions TrackingOptionsFor(const fs::path& csv, const fs::path& out) {
  ImportOptions o;
  o.format = SourceFormat::Tracking;
  o.sources = {csv.string()};
  o.matchId = "T1";
  o.outRoot = out.string();
  o.narrator = [](const std::string&) { return MakeChimeNarrator(); };
  return o;
}

inline double Distance(AuthoredPoint a, AuthoredPoint b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

inline double DistanceToPath(AuthoredPoint p, const std::vector<AuthoredPoint>& path,
                             std::size_t count = SIZE_MAX) {
  double best = 1e18;
  for (std::size_t i = 0; i < path.size() && i < count; ++i) best = std::min(best, Distance(p, path[i]));
  return best;
}

// Distance from p to the polyline through the path's points.
inline double DistanceToPolyline(AuthoredPoint p, const std::vector<AuthoredPoint>& path) {
  double best = 1e18;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const AuthoredPoint a = path[i], b = path[i + 1];
    const double dx = b.x - a.x, dz = b.z - a.z, length2 = dx * dx + dz * dz;
    const double t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / length2, 0.0, 1.0);
    best = std::min(best, Distance(p, {a.x + t * dx, a.z + t * dz}));
  }
  return best;
}

// The rules of a walk the visitor can do: enough points, evenly spaced, triggers beside the path and clear of
// its start.
inline void ExpectWalkable(const StagedMatch& m) {
  ASSERT_GE(m.path.size(), 40u);
  double least = 1e18, most = 0;
  for (std::size_t i = 1; i < m.path.size(); ++i) {
    least = std::min(least, Distance(m.path[i - 1], m.path[i]));
    most = std::max(most, Distance(m.path[i - 1], m.path[i]));
  }
  EXPECT_LE(most, 0.35);
  // Evenly spaced along the ball's way; a chord across a sharp turn is a little shorter.
  EXPECT_GE(least, 0.5 * most) << "the path points are not evenly spaced";
  ASSERT_FALSE(m.hotspots.empty());
  for (const StagedHotspot& h : m.hotspots) {
    EXPECT_LE(DistanceToPath(h.trigger, m.path), 0.3) << h.moment->title;
    EXPECT_GE(DistanceToPath(h.trigger, m.path, 3), 0.6) << h.moment->title;
    EXPECT_LE(std::fabs(h.marker.x), 3.4) << h.moment->title;
    EXPECT_LE(std::fabs(h.marker.z), 5.25) << h.moment->title;
  }
  for (std::size_t i = 1; i < m.hotspots.size(); ++i)
    EXPECT_GE(Distance(m.hotspots[i].trigger, m.hotspots[i - 1].trigger), 0.35);
  // A hotspot's trigger (0.6 across) and the final mark (0.7) stand apart by both and the visitor's volume
  // (0.45), so a panel has played out before the final card comes.
  for (const StagedHotspot& h : m.hotspots)
    EXPECT_GE(Distance(h.trigger, m.path.back()), 0.3 + 0.35 + 0.45) << h.moment->title;
  // Portraits stand off the path: half a board (0.44 wide) and an arrow's width (0.4) from its line.
  for (const StagedPlayer& p : m.players)
    EXPECT_GE(DistanceToPolyline(p.at, m.path), 0.22 + 0.4) << p.player->name;
}

}  // namespace pw::importer::test
