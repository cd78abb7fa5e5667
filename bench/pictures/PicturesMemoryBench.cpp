// The resident memory of taking pictures headless: a fresh process makes a renderer as `--pictures` does
// (1280x720, the picture options' samples and bands), draws N frames of a scene like the sample walk's
// (a textured 816x1260 field, 40 transparent pictures, the room, a panel with text), reads each back and
// writes it as PNG. Each run forks a child for this, so every case starts from an empty process and its
// peak is its own. Counters, in MiB:
//   peak   the child's peak resident set (VmHWM)
//   added  the peak less what the child had resident before it made the renderer
//   anon   anonymous resident memory at the end (the heap: frame buffers, textures, pictures)
//   file   file-backed resident memory at the end (mostly the GL driver's and LLVM's pages)
// Cases: bands = the picture options' default band height, or 0 (in one piece); samples 4 or 1.
// Time is the child's whole life, GL start-up included.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/RenderScene.h"
#include "platform/render/PictureTaker.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"

namespace pw {
namespace {

struct Memory {
  double peak = 0, rss = 0, anon = 0, file = 0;  // MiB
};

Memory ReadMemory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string line;
  auto mib = [&](std::size_t colon) { return std::atof(line.c_str() + colon + 1) / 1024.0; };
  while (std::getline(status, line)) {
    const std::size_t colon = line.find(':');
    const std::string key = line.substr(0, colon);
    if (key == "VmHWM") m.peak = mib(colon);
    if (key == "VmRSS") m.rss = mib(colon);
    if (key == "RssAnon") m.anon = mib(colon);
    if (key == "RssFile") m.file = mib(colon);
  }
  return m;
}

// Takes the pictures; returns an error text, or empty.
std::string TakePictures(int count, int samples, int bandRows, Memory& before, Memory& after) {
  const std::vector<std::uint8_t> field =
      bench::Checker(816, 1260, {40, 140, 60, 255}, {50, 160, 70, 255}, 48);
  const std::vector<std::uint8_t> portrait =
      bench::Checker(128, 128, {230, 200, 160, 255}, {30, 60, 160, 160}, 16);
  before = ReadMemory();
  RendererOptions options;
  options.samples = samples;
  options.bandRows = bandRows;
  const PictureOptions pictures;
  auto renderer = Renderer::Create(pictures.width, pictures.height, options);
  if (!renderer) return renderer.error();
  RenderFrame frame =
      bench::FloorAndPictures({1, 1, 816, 1260, field.data()}, {2, 1, 128, 128, portrait.data()});
  OverlayRect panel;
  panel.position = {40, 460};
  panel.size = {600, 220};
  panel.opacity = 0.85f;
  OverlayText text;
  text.text = "The ball leaves the centre spot and travels 16.5 metres to the left back.";
  text.position = {60, 480};
  text.fontSize = 24.0f;
  text.wrapWidth = 560.0f;
  frame.overlay = {panel, text};
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pw_pictures_bench_" + std::to_string(getpid()) + ".png"))
          .string();
  for (int i = 0; i < count; ++i) {
    frame.camera.position.x = 0.1f * static_cast<float>(i);
    if (auto drawn = (*renderer)->Draw(frame); !drawn) return drawn.error();
    const std::vector<std::uint8_t> pixels = (*renderer)->TakePixels();  // as pictures do
    if (auto written = WritePng(path, (*renderer)->Width(), (*renderer)->Height(), pixels); !written)
      return written.error();
  }
  std::remove(path.c_str());
  after = ReadMemory();
  return {};
}

void BM_PicturesMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int bandRows = state.range(1) < 0 ? PictureOptions{}.bandRows : static_cast<int>(state.range(1));
  const int samples = static_cast<int>(state.range(2));
  std::array<Memory, 2> result{};  // before, after
  for (auto _ : state) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      ::close(pipe[0]);
      std::array<Memory, 2> measured{};
      const std::string error = TakePictures(count, samples, bandRows, measured[0], measured[1]);
      if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(1);
      }
      _exit(::write(pipe[1], measured.data(), sizeof measured) == sizeof measured ? 0 : 1);
    }
    ::close(pipe[1]);
    const bool read = ::read(pipe[0], result.data(), sizeof result) == sizeof result;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the picture-taking process failed");
      return;
    }
  }
  state.counters["peak"] = result[1].peak;
  state.counters["added"] = result[1].peak - result[0].rss;
  state.counters["anon"] = result[1].anon;
  state.counters["file"] = result[1].file;
  state.counters["bands"] =
      bandRows > 0 && samples > 1 ? (PictureOptions{}.height + bandRows - 1) / bandRows : 1;
}
// pictures, band rows (-1: the picture options' default), samples
BENCHMARK(BM_PicturesMemory)
    ->ArgNames({"pictures", "bandRows", "samples"})
    ->Args({7, -1, 4})
    ->Args({7, 0, 4})
    ->Args({7, 0, 1})
    ->Args({1, -1, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
