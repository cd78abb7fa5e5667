// The experience's screens on the phones visitors bring, held upright and sideways, at their pixel ratios, in
// the walk on the screen: once the field is placed and again at the first hotspot, every button that shows
// lies wholly on the screen, overlaps no other and is 44 points or more each way, the panels that show (the
// instruction overlay, the hotspots' panel) keep apart and off the buttons, and every text on a screen canvas
// is 16 points or more.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/scenes/ExperienceProbes.h"
#include "app/session/Runner.h"
#include "guidance/HotspotInfoUI.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"
#include "tests/support/WorldFixture.h"

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

struct Phone {
  float width, height, ratio;  // CSS pixels and device pixels to one
};

// What is wrong with the screen now, in points.
std::vector<std::string> Problems(World& world) {
  std::vector<std::string> problems;
  const float ratio = world.ScreenPixelRatio();
  const Vec2 screen = world.ScreenSize() / ratio;
  struct Shown {
    std::string name;
    Rect r;
  };
  std::vector<Shown> buttons;
  world.VisitComponents<Button>([&](Button& b) {
    const RectPanel* panel = b.Object().GetComponent<RectPanel>();
    if (!panel || !ButtonShows(b)) return true;
    const Rect px = panel->ScreenRect();
    buttons.push_back({b.Object().Name(), {px.x / ratio, px.y / ratio, px.width / ratio, px.height / ratio}});
    return true;
  });
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Rect& r = buttons[i].r;
    std::ostringstream where;
    where << buttons[i].name << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    if (r.x < 0 || r.y < 0 || r.x + r.width > screen.x + 0.01f || r.y + r.height > screen.y + 0.01f)
      problems.push_back(where.str() + " is not wholly on the screen");
    if (r.width < 44 || r.height < 44) problems.push_back(where.str() + " is smaller than 44 points");
    for (std::size_t j = i + 1; j < buttons.size(); ++j) {
      const Rect& o = buttons[j].r;
      if (r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
        problems.push_back(where.str() + " overlaps " + buttons[j].name);
    }
  }
  // The filled panels that show (not the buttons' own): those of different canvases are apart, and none
  // covers a button of another canvas.
  struct Filled {
    std::string name;
    const Canvas* canvas;
    Rect r;
  };
  std::vector<Filled> panels;
  world.VisitComponents<RectPanel>([&](RectPanel& p) {
    const Canvas* canvas = CanvasOf(p.Object());
    if (!canvas || !p.background || p.Object().GetComponent<Button>() || !p.IsActiveAndEnabled() ||
        EffectiveAlpha(p.Object()) <= 0.01f)
      return true;
    const Rect px = p.ScreenRect();
    panels.push_back(
        {p.Object().Name(), canvas, {px.x / ratio, px.y / ratio, px.width / ratio, px.height / ratio}});
    return true;
  });
  auto overlap = [](const Rect& a, const Rect& b) {
    return a.x < b.x + b.width - 0.5f && b.x < a.x + a.width - 0.5f && a.y < b.y + b.height - 0.5f &&
           b.y < a.y + a.height - 0.5f;
  };
  for (std::size_t i = 0; i < panels.size(); ++i) {
    for (std::size_t j = i + 1; j < panels.size(); ++j)
      if (panels[i].canvas != panels[j].canvas && overlap(panels[i].r, panels[j].r))
        problems.push_back("the panel " + panels[i].name + " overlaps the panel " + panels[j].name);
    world.VisitComponents<Button>([&](Button& b) {
      const RectPanel* bp = b.Object().GetComponent<RectPanel>();
      if (!bp || !ButtonShows(b) || CanvasOf(b.Object()) == panels[i].canvas) return true;
      const Rect px = bp->ScreenRect();
      if (overlap(panels[i].r, {px.x / ratio, px.y / ratio, px.width / ratio, px.height / ratio}))
        problems.push_back("the panel " + panels[i].name + " covers the button " + b.Object().Name());
      return true;
    });
  }
  world.VisitComponents<Text>([&](Text& t) {
    const Canvas* canvas = CanvasOf(t.Object());
    if (!canvas || t.text.empty() || !t.IsActiveAndEnabled() || EffectiveAlpha(t.Object()) <= 0.01f)
      return true;
    if (const float points = t.fontSize * canvas->ScaleFactor() / ratio; points < 16.0f - 1e-3f)
      problems.push_back("\"" + t.text + "\" is " + std::to_string(points) + " points");
    return true;
  });
  return problems;
}

class PhoneScreens : public testing::ChannelsFixture {};

TEST_F(PhoneScreens, EveryButtonOnTheScreenApartAndLargeEnoughEveryTextReadable) {
  const Phone upright[] = {{390, 844, 3}, {412, 915, 2.625f}, {360, 780, 3}, {768, 1024, 2}};
  for (const Phone& phone : upright) {
    for (const bool sideways : {false, true}) {
      const float w = sideways ? phone.height : phone.width, h = sideways ? phone.width : phone.height;
      SCOPED_TRACE(std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)));
      RunOptions o;
      o.link = std::string(kDefaultLink);
      o.device = "screen";
      o.seconds = 20;
      int checked = 0;
      double placedAt = -1.0;
      o.onFrame = [&](World& world) {
        if (world.ScreenPixelRatio() != phone.ratio) {
          world.SetScreenSize({w * phone.ratio, h * phone.ratio});
          world.SetScreenPixelRatio(phone.ratio);
        }
        if (placedAt < 0.0 && FieldPlaced(world)) placedAt = world.Time();
        auto* panel = world.FindComponent<HotspotInfoUI>();
        const CanvasGroup* shown = panel ? panel->_cgHotspotInfo.Get() : nullptr;
        // Placed, the size buttons in and the overlay up; then the first hotspot's panel wholly shown.
        const bool atPlacement = checked == 0 && placedAt >= 0.0 && world.Time() - placedAt > 1.5;
        const bool atHotspot = checked == 1 && shown && shown->alpha >= 0.999f;
        if (!atPlacement && !atHotspot) return;
        ++checked;
        for (const std::string& p : Problems(world))
          ADD_FAILURE() << (atHotspot ? "at the hotspot: " : "placed: ") << p;
      };
      testing::RunAndLog(o);
      EXPECT_EQ(checked, 2);
    }
  }
}

}  // namespace
}  // namespace pw::app
