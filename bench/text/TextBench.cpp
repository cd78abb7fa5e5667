// What text costs: a hotspot panel's texts laid out (shaped, ordered, broken into lines) the first time and
// from the layout cache, for Latin, Arabic, Korean, Chinese and Thai; and the glyph atlas a CJK match's texts
// fill.
// Run: text_bench [--benchmark_filter=...]. The faces are the system's (Noto, as the set-up installs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "platform/render/Font.h"
#include "platform/render/Renderer.h"

namespace pw {
namespace {

struct Panel {
  const char* script;
  std::string title;
  std::string subtitle;
};

const Panel kPanels[] = {
    {"Latin", "12' Ball won",
     "Minute 12: Casimir Oduya wins the ball back for Harbour City, and Renzo Halvorsen is a step too late "
     "to stop the pass down the right wing."},
    {"Arabic", "12' استعادة الكرة",
     "الدقيقة 12: سامي العطار يستعيد الكرة لمدينة الميناء، والمدافع Renzo Halvorsen يتأخر خطوة عن إيقاف "
     "التمريرة على الجناح الأيمن."},
    {"Korean", "12분 볼 탈취",
     "12분: 박도윤이 항구시티를 위해 공을 되찾고, 정시우가 오른쪽 측면의 장지후에게 패스합니다."},
    {"Chinese", "12分钟 抢断",
     "第12分钟：张磊为港城队夺回球权，陈杰把球传给右路的周鹏，周鹏传中，黄涛头球破门。"},
    // Broken between its words by the system's dictionary (read once, before the timing).
    {"Thai", "12' ประตู!",
     "ณัฐพลโหม่งเข้าประตูอย่างสวยงามทำให้ท่าเรือซิตี้ขึ้นนำหนึ่งต่อศูนย์ในนาทีที่สิบสองของการแข่งขัน "
     "ชัยวัฒน์ มีสุข เปิดบอลเข้ากรอบเขตโทษ และกองหลังตามไม่ทัน"},
};

std::unique_ptr<Font> LoadFont(benchmark::State& state) {
  auto font = Font::Load(kDefaultFontPath);
  if (!font) state.SkipWithError(font.error().c_str());
  return font ? std::move(*font) : nullptr;
}

// A panel as the info panel lays it out: the title on one line, the subtitle wrapped in 700 pixels, cut to 3.
void LayOut(Font& font, const Panel& panel, benchmark::State& state) {
  const TextLayout title = font.Layout(panel.title, 32.0f, 700.0f, TextAlign::Center, 1);
  const TextLayout subtitle = font.Layout(panel.subtitle, 22.0f, 700.0f, TextAlign::Left, 3);
  if (title.glyphs.empty() || subtitle.glyphs.empty()) state.SkipWithError("nothing laid out");
  benchmark::DoNotOptimize(subtitle.glyphs.data());
}

// Shaped anew each time: a font whose cache is emptied (by adding nothing to its chain) before each layout.
void BM_PanelFirstLayout(benchmark::State& state) {
  const Panel& panel = kPanels[state.range(0)];
  state.SetLabel(panel.script);
  auto font = LoadFont(state);
  if (!font) return;
  LayOut(*font, panel, state);  // the system's faces found once, as in a run
  for (auto _ : state) {
    state.PauseTiming();
    font->LimitBuiltInFace({});  // empties the cache
    state.ResumeTiming();
    LayOut(*font, panel, state);
  }
}
BENCHMARK(BM_PanelFirstLayout)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// What every frame pays once a panel has been shaped.
void BM_PanelCachedLayout(benchmark::State& state) {
  const Panel& panel = kPanels[state.range(0)];
  state.SetLabel(panel.script);
  auto font = LoadFont(state);
  if (!font) return;
  LayOut(*font, panel, state);
  for (auto _ : state) LayOut(*font, panel, state);
}
BENCHMARK(BM_PanelCachedLayout)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The glyph atlas after a CJK match's texts are drawn: every title and subtitle of a sample-sized match at its
// panel sizes, and the player names at the label size, as pixels a side and bytes.
void BM_CjkMatchAtlas(benchmark::State& state) {
  auto renderer = Renderer::Create(1280, 720);
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return;
  }
  std::vector<OverlayText> texts;
  for (const Panel& panel : {kPanels[2], kPanels[3]}) {
    for (float size : {32.0f, 22.0f, 48.0f}) {
      OverlayText t;
      t.text = panel.title + "\n" + panel.subtitle;
      t.fontSize = size;
      t.wrapWidth = 1200.0f;
      texts.push_back(t);
    }
  }
  RenderFrame frame;
  for (const OverlayText& t : texts) frame.overlay.emplace_back(t);
  for (auto _ : state) {
    if (auto drawn = (*renderer)->Draw(frame); !drawn) {
      state.SkipWithError(drawn.error().c_str());
      return;
    }
  }
  const int side = (*renderer)->Core().GlyphAtlasSize();
  state.counters["atlas_side"] = side;
  state.counters["atlas_bytes"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_CjkMatchAtlas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pw

PW_BENCHMARK_MAIN()
