// Frame cost of the headless renderer at 1280x720: a lit, textured floor, 40 alpha-blended pictures and some
// canvas text over the simulated room, the same with the light's shadows off and on; and the cost of writing
// one such frame as PNG.
// Run: render_bench [--benchmark_filter=...]; set PW_RENDER_BENCH_PNG=path to keep a frame for inspection.
// Time is wall-clock; CPU is the whole process's (the rasterizer's threads too), which stays meaningful on a
// busy machine where the wall-clock time does not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/support/BenchMain.h"
#include "bench/support/RenderScene.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"

namespace pw {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench::Checker;

struct Scene {
  std::vector<std::uint8_t> pitch = Checker(512, 512, {40, 140, 60, 255}, {50, 160, 70, 255}, 32);
  std::vector<std::uint8_t> portrait = Checker(128, 128, {230, 200, 160, 255}, {30, 60, 160, 160}, 16);
  RenderFrame frame =
      bench::FloorAndPictures({1, 1, 512, 512, pitch.data()}, {2, 1, 128, 128, portrait.data()});

  Scene() {
    frame.light.colorTemperature = 5200.0f;
    frame.background.boxes.push_back({{1.5f, 0.0f, 1.0f}, {2.5f, 0.75f, 2.0f}, {0.5f, 0.35f, 0.25f, 1.0f}});
    OverlayRect panel;
    panel.position = {40, 460};
    panel.size = {600, 220};
    panel.color = {1.0f, 1.0f, 1.0f, 1.0f};
    panel.opacity = 0.85f;
    OverlayText title;
    title.text = "Kick-off: the first pass";
    title.position = {60, 475};
    title.fontSize = 36.0f;
    OverlayText body;
    body.text =
        "The ball leaves the centre spot and travels 16.5 metres to the left back, who turns and plays it "
        "long down the wing. Walk on to follow the arrow to the next point.";
    body.position = {60, 530};
    body.fontSize = 22.0f;
    body.wrapWidth = 560.0f;
    frame.overlay = {panel, title, body};
  }
};

std::unique_ptr<Renderer> MakeRenderer(benchmark::State& state, int samples = 1) {
  RendererOptions options;
  options.samples = samples;
  auto renderer = Renderer::Create(kWidth, kHeight, options);
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return nullptr;
  }
  return std::move(*renderer);
}

void BM_DrawFrame(benchmark::State& state) {
  auto renderer = MakeRenderer(state, static_cast<int>(state.range(0)));
  if (!renderer) return;
  Scene scene;
  (void)renderer->Draw(scene.frame);  // first frame uploads the pictures and bakes the glyphs
  renderer->Finish();
  for (auto _ : state) {
    auto drawn = renderer->Draw(scene.frame);
    renderer->Finish();
    if (!drawn) state.SkipWithError(drawn.error().c_str());
  }
  if (const char* path = std::getenv("PW_RENDER_BENCH_PNG")) (void)renderer->SavePng(path);
}
BENCHMARK(BM_DrawFrame)
    ->ArgName("samples")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The frame with the light's shadows: each picture on an opaque board with a post (casters), the floor lit
// (a receiver) and a shadow catcher under it, drawn with shadows off and on (the map is 256 texels a side);
// their difference is what shadows cost a frame.
void BM_DrawFrameShadows(benchmark::State& state) {
  auto renderer = MakeRenderer(state, static_cast<int>(state.range(1)));
  if (!renderer) return;
  Scene scene;
  const std::size_t pictures = scene.frame.items.size();
  for (std::size_t i = 1; i < pictures; ++i) {
    const glm::mat4& at = scene.frame.items[i].model;
    DrawItem board;
    board.mesh = MeshKind::Box;
    board.model = glm::scale(glm::translate(at, {0.0f, 0.0f, 0.03f}), {1.1f, 1.1f, 0.05f});
    board.material.color = {0.1f, 0.1f, 0.12f, 1.0f};
    scene.frame.items.push_back(board);
    DrawItem post = board;
    post.model = glm::scale(glm::translate(at, {0.0f, -0.6f, 0.06f}), {0.06f, 0.8f, 0.06f});
    scene.frame.items.push_back(post);
  }
  DrawItem catcher;
  catcher.mesh = MeshKind::Plane;
  catcher.model = glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 1.0f}), {4.0f, 1.0f, 5.5f});
  catcher.material.color = {0.0f, 0.0f, 0.0f, 1.0f};
  catcher.material.shadowCatcher = true;
  catcher.material.transparent = true;
  scene.frame.items.push_back(catcher);
  scene.frame.shadows.enabled = state.range(0) != 0;
  auto first = renderer->Draw(scene.frame);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  renderer->Finish();
  for (auto _ : state) {
    auto drawn = renderer->Draw(scene.frame);
    renderer->Finish();
    if (!drawn) state.SkipWithError(drawn.error().c_str());
  }
}
BENCHMARK(BM_DrawFrameShadows)
    ->ArgNames({"shadows", "samples"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The parts of the frame on their own: 0 clear only, 1 room, 2 room and floor, 3 room, floor and pictures,
// 4 overlay only; single-sampled or 4x multisampled (what pictures use).
void BM_DrawPart(benchmark::State& state) {
  auto renderer = MakeRenderer(state, static_cast<int>(state.range(1)));
  if (!renderer) return;
  Scene scene;
  const auto part = state.range(0);
  scene.frame.background.drawRoom = part >= 1 && part <= 3;
  if (part < 2 || part == 4) scene.frame.items.clear();
  if (part == 2) scene.frame.items.resize(1);
  if (part != 4) scene.frame.overlay.clear();
  (void)renderer->Draw(scene.frame);
  renderer->Finish();
  for (auto _ : state) {
    (void)renderer->Draw(scene.frame);
    renderer->Finish();
  }
}
BENCHMARK(BM_DrawPart)
    ->ArgNames({"part", "samples"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_DrawAndReadPixels(benchmark::State& state) {
  auto renderer = MakeRenderer(state);
  if (!renderer) return;
  Scene scene;
  (void)renderer->Draw(scene.frame);
  for (auto _ : state) {
    (void)renderer->Draw(scene.frame);
    benchmark::DoNotOptimize(renderer->ReadPixels());
  }
}
BENCHMARK(BM_DrawAndReadPixels)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_WritePng(benchmark::State& state) {
  auto renderer = MakeRenderer(state);
  if (!renderer) return;
  Scene scene;
  (void)renderer->Draw(scene.frame);
  const std::vector<std::uint8_t> pixels = renderer->ReadPixels();
  const std::string path = (std::filesystem::temp_directory_path() / "pw_render_bench.png").string();
  for (auto _ : state) {
    auto written = WritePng(path, kWidth, kHeight, pixels);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
