// The scene renderer on a world like the sample match at 1280x720: a textured field, 50 arrows, 4 hotspot
// pictures, 12 portraits, distance labels and a canvas with panels, text and a progress bar, under a light
// and an ambient probe in the simulated room.
//   BM_DrawScene   read the world and draw it headless (waiting for the GPU), no read-back; 1 or 4 samples
//   BM_WorldStep   one World::Step of the scene's logic (per-frame components, a tween)
//   BM_WholeFrame  World::Step and the draw: the logic's share is BM_WorldStep / BM_WholeFrame
//   BM_WritePng    writing one 1280x720 frame as PNG (fast zlib level)
//   BM_TakePicture draw, read back and write: what `--pictures` costs per picture
// The drawing benchmarks report wall-clock time and the whole process's CPU time (the rasterizer's threads
// too), which stays meaningful on a busy machine. Set PW_SCENE_BENCH_PNG=dir to keep a picture and a field
// map of the scene for inspection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/scenes/FieldMap.h"
#include "bench/support/BenchMain.h"
#include "platform/canvas/Canvas.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/lighting/Light.h"
#include "platform/media/Drawable.h"
#include "platform/render/PictureTaker.h"
#include "platform/render/PngWriter.h"
#include "platform/scene/Camera.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

// These set only the world's screen size. The PictureTakers below are created without them, and
// BM_WritePng takes its width and height from the rendered picture.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A texel's colour follows from the parity of its cell column plus its cell row: with a cell of
// 32, texel (40, 10) is in column 1, row 0, so the sum is odd and it gets b. Integer division
// makes the cells, so cell must not be 0. Apply comes once, after the last texel is set.
std::shared_ptr<Texture> Checker(int size, Color a, Color b, int cell) {
  auto texture = Texture::Create(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) texture->SetPixel(x, y, ((x / cell + y / cell) % 2 == 0) ? a : b);
  texture->Apply();
  return texture;
}

// What a marker does each frame: looks at the camera and recolours itself by distance.
class Marker : public Component {
 public:
  // Not owned. The scene sets it to the Drawable on the marker's own object; while it is null,
  // OnFrame leaves everything as it is.
  Drawable* drawable = nullptr;
  void OnFrame() override {
    Camera* camera = GetWorld().MainCamera();
    if (camera == nullptr || drawable == nullptr) return;
    // The camera walks at height 1.5 and the arrows lie at 0.01 + 0.02 = 0.03, so 1.47 of the
    // distance is vertical. Only arrows within about 0.3 horizontally come under 1.5 and turn
    // blue; at exactly 1.5 an arrow is white.
    const float d = glm::distance(camera->Object().Position(), Object().Position());
    drawable->GetMaterial().SetColor(d < 1.5f ? Color(0.1f, 0.5f, 1.0f, 1.0f)
                                              : Color(1.0f, 1.0f, 1.0f, 1.0f));
  }
};

// The visitor walking slowly along the field.
class Walker : public Component {
 public:
  void OnFrame() override {
    // The position is computed afresh from the world's time instead of being added up, so it
    // cannot drift however many steps the benchmarks run. x stays within 0.3 of the middle and z
    // between -3 and -2; at time 0 this is the position the camera is created with.
    const auto t = static_cast<float>(GetWorld().Time());
    Object().SetPosition({0.3f * std::sin(t * 0.2f), 1.5f, -2.5f + 0.5f * std::sin(t * 0.05f)});
  }
};

// The constructor builds the whole world, then the two picture takers that draw it. The world is
// given the address of the ambient member and the takers are created on the world member, so the
// struct has to stay where it was built; Scene() keeps it on the heap.
struct SampleScene {
  World world;
  AmbientSettings ambient;
  std::unique_ptr<PictureTaker> pictures;  // 4x multisampled, as --pictures draws
  // Stays null if its creation fails; BM_DrawScene checks for that before using it.
  std::unique_ptr<PictureTaker> singleSampled;
  std::shared_ptr<Texture> pitch = Checker(512, {0.16f, 0.55f, 0.24f, 1}, {0.2f, 0.62f, 0.28f, 1}, 32);
  std::shared_ptr<Texture> portraits = Checker(256, {0.9f, 0.78f, 0.62f, 1}, {0.12f, 0.24f, 0.62f, 1}, 16);
  std::shared_ptr<Texture> hotspot = Checker(256, {1, 1, 1, 1}, {0.9f, 0.5f, 0.1f, 1}, 32);
  CanvasGroup* panelGroup = nullptr;

  SampleScene() {
    world.SetScreenSize({kWidth, kHeight});
    world.SetService<AmbientSettings>(&ambient);
    SceneObject& camera = world.CreateObject("Camera");
    camera.SetTag("MainCamera");
    camera.SetPosition({0, 1.5f, -2.5f});
    camera.SetRotation(AngleAxis(25.0f, kRight));
    camera.AddComponent<Camera>();
    camera.AddComponent<Walker>();
    SceneObject& sun = world.CreateObject("Sun");
    auto& light = sun.AddComponent<Light>();
    light.LookAlong({0.4f, -1.0f, 0.3f});
    light.colorTemperature = 5200.0f;

    // The field at a tenth of a pitch, 6.8 x 10.5.
    SceneObject& field = world.CreateObject("Field");
    field.SetPosition({0, 0.01f, 2.5f});
    SceneObject& grass = world.CreateObject("Grass", &field);
    // The scale sits on this child and not on Field, so the arrows, players and labels under Field
    // keep their own sizes and unscaled positions.
    grass.SetLocalScale({6.8f, 1, 10.5f});
    auto& grassDrawn = grass.AddComponent<Drawable>();
    grassDrawn.mesh = MeshKind::Plane;
    grassDrawn.GetMaterial().SetShader("lit");
    grassDrawn.GetMaterial().SetMainTexture(pitch);
    for (int i = 0; i < 50; ++i) {
      SceneObject& arrow = world.CreateObject("Arrow", &field);
      // Dividing by 49 makes the last of the 50 arrows reach t = 1, so z runs from -4.5 to 4.5
      // while x swings within 1.5. Scene() repeats this formula for the field map, so change both
      // together.
      const float t = static_cast<float>(i) / 49.0f;
      arrow.SetLocalPosition({1.5f * std::sin(t * 6.0f), 0.02f, -4.5f + 9.0f * t});
      arrow.SetLocalScale(Vec3(0.15f));
      auto& drawn = arrow.AddComponent<Drawable>();
      drawn.mesh = MeshKind::Arrow;
      drawn.GetMaterial().SetShader("lit");
      // The marker keeps a plain pointer to its sibling component, which therefore has to stay at
      // its address for as long as the marker runs.
      arrow.AddComponent<Marker>().drawable = &drawn;
    }
    auto hotspotSprite = std::make_shared<Sprite>(Sprite::Whole(hotspot));
    for (int i = 0; i < 4; ++i) {
      SceneObject& h = world.CreateObject("Hotspot", &field);
      h.SetLocalPosition({-2.0f + 1.3f * static_cast<float>(i), 0.3f, -2.0f + 1.2f * static_cast<float>(i)});
      h.SetLocalScale(Vec3(0.5f));
      h.AddComponent<Image>().sprite = hotspotSprite;
    }
    for (int i = 0; i < 12; ++i) {
      SceneObject& p = world.CreateObject("Player", &field);
      // The remainder staggers the players in three rows, at z 1.0, 1.3 and 1.6, while x goes from
      // -3.0 to 3.05.
      p.SetLocalPosition(
          {-3.0f + 0.55f * static_cast<float>(i), 0.25f, 1.0f + 0.3f * static_cast<float>(i % 3)});
      SceneObject& portrait = world.CreateObject("Portrait", &p);
      // The portrait has its own object for this uneven scale; on the player it would stretch the
      // name as well.
      portrait.SetLocalScale({0.3f, 0.4f, 1});
      auto& drawn = portrait.AddComponent<Drawable>();
      drawn.mesh = MeshKind::Quad;
      drawn.GetMaterial().SetMainTexture(portraits);
      // Both checker colours have alpha 1, so the portraits look solid but are still submitted as
      // transparent.
      drawn.GetMaterial().SetTransparent(true);
      SceneObject& name = world.CreateObject("Name", &p);
      name.SetLocalPosition({0, -0.28f, 0});
      auto& text = name.AddComponent<Text>();
      text.text = "Player " + std::to_string(i + 1);
      text.fontSize = 8.0f;
    }
    for (int i = 0; i < 8; ++i) {
      SceneObject& label = world.CreateObject("Distance", &field);
      label.SetLocalPosition({1.5f, 0.05f, -4.0f + static_cast<float>(i)});
      // A quarter turn about the x axis lays the upright text flat along the field.
      label.SetLocalRotation(AngleAxis(90.0f, kRight));
      auto& text = label.AddComponent<Text>();
      text.text = std::to_string(10 + i) + ".5m";
      text.fontSize = 20.0f;
      text.color = Color(1, 1, 0.4f, 1);
    }

    // The canvas: the hotspot panel with title, text and progress, and the button panels.
    SceneObject& canvas = world.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    // Returns the new object so that the caller can add the Text, Slider or Button to it, or use
    // it as the parent of further panels. Panels that only hold text or group others pass no fill.
    auto panel = [&](const char* name, SceneObject* parent, Vec2 at, Vec2 size,
                     std::optional<Color> fill) -> SceneObject& {
      SceneObject& o = world.CreateObject(name, parent);
      auto& p = o.AddComponent<RectPanel>();
      p.anchoredPosition = at;
      p.size = size;
      p.background = fill;
      return o;
    };
    SceneObject& info = panel("Info", &canvas, {0, -180}, {900, 240}, Color(1, 1, 1, 0.9f));
    panelGroup = &info.AddComponent<CanvasGroup>();
    panel("Title", &info, {0, 80}, {860, 50}, std::nullopt).AddComponent<Text>().text =
        "Kick-off: the first pass";
    auto& body = panel("Body", &info, {0, 0}, {860, 100}, std::nullopt).AddComponent<Text>();
    body.text =
        "The ball leaves the centre spot and travels 16.5 metres to the left back, who turns and plays it "
        "long down the wing. Walk on to follow the arrow to the next point.";
    body.fontSize = 20.0f;
    body.color = Color(0.1f, 0.1f, 0.1f, 1);
    auto& slider =
        panel("Progress", &info, {0, -95}, {860, 12}, Color(0.8f, 0.8f, 0.8f, 1)).AddComponent<Slider>();
    slider.value = 0.4f;
    slider.fill = Color(0.1f, 0.5f, 1.0f, 1);
    SceneObject& controls = panel("Controls", &canvas, {-480, 270}, {140, 60}, std::nullopt);
    for (int i = 0; i < 2; ++i) {
      SceneObject& b = panel("Button", &controls, {-35.0f + 70.0f * static_cast<float>(i), 0}, {60, 60},
                             Color(0.1f, 0.1f, 0.1f, 0.7f));
      b.AddComponent<Button>();
      panel("Label", &b, {0, 0}, {60, 60}, std::nullopt).AddComponent<Text>().text = i == 0 ? "R" : "X";
    }
    // At 1/60 of a second a step this lasts 60,000 steps, counted over all benchmarks because they
    // share one world.
    FadeTo(*panelGroup, 0.5f, 1000.0f);  // a long fade: a tween in every frame

    auto taker =
        PictureTaker::Create(world, (std::filesystem::temp_directory_path() / "pw_scene_bench").string());
    if (!taker) {
      // A constructor has no error to return, and every benchmark but BM_WorldStep draws through a
      // taker, so the process ends here.
      std::fprintf(stderr, "scene bench: %s\n", taker.error().c_str());
      std::abort();
    }
    pictures = std::move(*taker);
    PictureOptions single;
    single.samples = 1;
    auto singleTaker = PictureTaker::Create(world, pictures->Directory(), single);
    // A failure here is tolerated, unlike the one above: only BM_DrawScene needs this taker, and
    // it reports the lack itself.
    if (singleTaker) singleSampled = std::move(*singleTaker);
    // BM_DrawScene never steps the world, so this step lets the walker and the markers run once
    // before anything is drawn.
    world.Step(1.0f / 60.0f);
  }
};

// Built on the first call and never deleted. The benchmarks call it before their timed loops, so
// the construction is not measured. They all share the one world: its time carries on from one
// benchmark to the next.
SampleScene& Scene() {
  static SampleScene* scene = [] {
    auto* s = new SampleScene();
    if (const char* dir = std::getenv("PW_SCENE_BENCH_PNG")) {
      // A separate taker writes into the requested directory, so BM_TakePicture's clean-up of the
      // temporary one does not touch the kept picture. Failing to keep it does not stop the
      // benchmarks.
      if (auto keep = PictureTaker::Create(s->world, dir)) (void)(*keep)->Take("sample");
      app::FieldMapData map;
      map.title = "sample scene";
      for (int i = 0; i < 50; ++i) {
        const float t = static_cast<float>(i) / 49.0f;
        const Vec2 p{1.5f * std::sin(t * 6.0f), -4.5f + 9.0f * t};
        map.path.push_back(p);
        map.arrows.push_back({p, {0, 1}, i < 20});
      }
      map.guideArrow = app::FieldMapArrow{map.path[24], {0.3f, 1}, false};
      map.hotspots.push_back({{-2.0f, -2.0f}, "Kick-off"});
      map.triggers.push_back({{-1.8f, -2.3f}, ""});
      map.players.push_back({{3.0f, 4.5f}, "Nine"});
      map.labels.push_back({{1.5f, 0.0f}, "16.5m"});
      map.track = {{0, -7}, {0, -4.5f}, {0.5f, -3}, {1.2f, -1}};
      (void)app::WriteFieldMap(std::string(dir) + "/field-map.png", map);
    }
    return s;
  }();
  return *scene;
}

void BM_DrawScene(benchmark::State& state) {
  SampleScene& scene = Scene();
  // Checked before the sample count is looked at, so without the single-sampled taker the 4-sample
  // case is skipped too.
  if (!scene.singleSampled) {
    state.SkipWithError("no single-sampled renderer");
    return;
  }
  PictureTaker& taker = state.range(0) == 1 ? *scene.singleSampled : *scene.pictures;
  for (auto _ : state) {
    auto drawn = taker.Draw();
    if (!drawn) state.SkipWithError(drawn.error().c_str());
  }
}
BENCHMARK(BM_DrawScene)
    ->ArgName("samples")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_WorldStep(benchmark::State& state) {
  SampleScene& scene = Scene();
  for (auto _ : state) scene.world.Step(1.0f / 60.0f);
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

// Draws with the 4x taker, so its counterpart is BM_DrawScene with samples 4.
void BM_WholeFrame(benchmark::State& state) {
  SampleScene& scene = Scene();
  for (auto _ : state) {
    scene.world.Step(1.0f / 60.0f);
    auto drawn = scene.pictures->Draw();
    if (!drawn) state.SkipWithError(drawn.error().c_str());
  }
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_WritePng(benchmark::State& state) {
  SampleScene& scene = Scene();
  // Rendered once outside the loop, so only the encoding and writing are timed; every iteration
  // writes to the same path.
  auto picture = scene.pictures->Render();
  if (!picture) {
    state.SkipWithError(picture.error().c_str());
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() / "pw_scene_bench_frame.png").string();
  for (auto _ : state) {
    auto written = WritePng(path, picture->width, picture->height, picture->rgba);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);

void BM_TakePicture(benchmark::State& state) {
  SampleScene& scene = Scene();
  std::filesystem::create_directories(scene.pictures->Directory());  // an earlier run removed it
  for (auto _ : state) {
    auto taken = scene.pictures->Take("frame");
    if (!taken) state.SkipWithError(taken.error().c_str());
  }
  // The library may call this function several times while it settles the iteration count. The
  // taker keeps the directory's name after this removal, which is why each call creates the
  // directory again first.
  std::filesystem::remove_all(scene.pictures->Directory());
}
BENCHMARK(BM_TakePicture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
