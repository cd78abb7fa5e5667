// content validate on roots of many matches: each of n hotspot assets labelled with a match of its own (so
// the root holds n matches, each of which lacks the other kinds and gets its lines). The checks of the
// matches look every kind up in an index of the catalog made once, so the time grows with n, not with n
// squared as a scan of every asset for every match did. The records read (one small file, shared) are most
// of the time; the lines go to a stream that keeps nothing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "content/Validate.h"
#include "platform/assets/Sha256.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A root of n one-hotspot matches, written once per n into a folder of its own; empty when it cannot be.
std::string ManyMatches(int n) {
  static std::map<int, std::string> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  const fs::path root = fs::temp_directory_path() /
                        ("pitchwalk-validate-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  std::error_code ec;
  fs::create_directories(root / "m0", ec);
  if (ec) return {};
  std::string files;
  for (const char* name : {"m0/hotspot-1.json", "m0/hotspot-1.png", "m0/hotspot-1.ogg"}) {
    const std::string bytes = ReadAll(kSample / name);
    if (bytes.empty()) return {};
    std::ofstream(root / name, std::ios::binary) << bytes;
    files += std::string(files.empty() ? "" : ",\n") + "{\"path\": \"" + name +
             "\", \"size\": " + std::to_string(bytes.size()) + ", \"sha256\": \"" + pw::Sha256Hex(bytes) +
             "\"}";
  }
  std::string assets;
  for (int i = 0; i < n; ++i)
    assets += std::string(i ? ",\n" : "") + "{\"key\": \"h" + std::to_string(i) +
              "\", \"labels\": [\"hotspot\", \"x" + std::to_string(i) +
              "\"], \"type\": \"HotspotData\", \"file\": \"m0/hotspot-1.json\", \"dependencies\": "
              "[\"m0/hotspot-1.png\", \"m0/hotspot-1.ogg\"]}";
  std::ofstream(root / "catalog.json") << "{\"format\": \"pitchwalk-catalog/1\", \"files\": [" << files
                                       << "], \"assets\": [" << assets << "]}";
  return made[n] = root.string();
}

class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ValidateManyMatches(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string root = ManyMatches(n);
  if (root.empty()) {
    state.SkipWithError("the root could not be written");
    return;
  }
  Discard discard;
  std::ostream out(&discard);
  for (auto _ : state) {
    // Every match lacks its path, players and labels: the verdict is 1, and anything else is a broken setup.
    if (pw::ValidateContent(root, out) != 1) {
      state.SkipWithError("the root did not validate as expected");
      return;
    }
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ValidateManyMatches)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
