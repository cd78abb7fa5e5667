#include "platform/render/FrameGovernor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace pw {
namespace {

// A device whose frame costs `fixedMs` plus `perPixelMs` for each scene pixel per unit squared (1.5 times as
// much multisampled), plus `shadowMs` where the shadows are drawn, shown on a display that refreshes every
// `refreshMs`: a frame takes the next refresh after its work is done.
struct Device {
  double fixedMs = 2.0;
  double perPixelMs = 10.0;
  double refreshMs = 1000.0 / 60.0;
  double shadowMs = 0.0;
  double Frame(const FrameGovernor& g) const {
    const double work = fixedMs + perPixelMs * g.Scale() * g.Scale() * (g.Samples() > 0 ? 1.5 : 1.0) +
                        (g.Shadows() ? shadowMs : 0.0);
    return std::ceil(work / refreshMs - 1e-9) * refreshMs;
  }
};

struct Outcome {
  int changes = 0;
  std::map<float, int> framesAt;  // the frames drawn at each scale, over the run's second half
  float last = 0.0f;
  int lastSamples = 0;
  double fitShare = 0.0;  // the share of the second half's frames that kept to the refresh
};

Outcome Drive(FrameGovernor& g, const Device& d, int frames) {
  Outcome run;
  int fitting = 0;
  for (int i = 0; i < frames; ++i) {
    const double ms = d.Frame(g);
    if (i >= frames / 2) {
      ++run.framesAt[g.Scale()];
      fitting += ms <= d.refreshMs * 1.01 ? 1 : 0;
    }
    run.changes += g.Frame(ms) ? 1 : 0;
  }
  run.last = g.Scale();
  run.lastSamples = g.Samples();
  run.fitShare = static_cast<double>(fitting) / (frames - frames / 2);
  return run;
}

// A device that draws everything in time keeps the best: the ceiling, multisampled, and never changes.
TEST(FrameGovernor, AFastDeviceKeepsTheCeilingMultisampled) {
  FrameGovernor g({.floor = 0.5f, .ceiling = 2.0f});
  const Outcome run = Drive(g, Device{.perPixelMs = 2.0}, 6000);
  EXPECT_EQ(run.changes, 0);
  EXPECT_EQ(run.last, 2.0f);
  EXPECT_EQ(run.lastSamples, 4);
}

// A device that cannot draw the ceiling in time comes down at once to what it can draw, and there it stays:
// over a long run (ten minutes at 60 Hz) nearly every frame keeps to the refresh, the tries up are few, and
// the frames are drawn at the highest step that fits.
TEST(FrameGovernor, ASlowDeviceSettlesOnTheFinestScaleThatFits) {
  struct Case {
    const char* what;
    Device device;
    float ceiling;
  };
  const Case cases[] = {
      {"a phone at pixel ratio 2", Device{.perPixelMs = 12.0}, 2.0f},
      {"a desktop window at ratio 1", Device{.perPixelMs = 30.0}, 1.0f},
      {"all but hopeless", Device{.fixedMs = 5.0, .perPixelMs = 40.0}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameGovernor g({.floor = 0.5f, .ceiling = c.ceiling});
    const Outcome run = Drive(g, c.device, 36000);
    // The finest scale whose frame fits, without multisampling.
    const double pixels = (c.device.refreshMs - c.device.fixedMs) / c.device.perPixelMs;
    const float fits = static_cast<float>(std::sqrt(pixels));
    float mostFrames = 0.0f;
    int most = 0;
    for (const auto& [scale, frames] : run.framesAt) {
      if (frames > most) {
        most = frames;
        mostFrames = scale;
      }
    }
    EXPECT_LE(mostFrames, fits);
    EXPECT_GT(mostFrames, fits * 0.8f) << "a step finer would not fit";
    EXPECT_GE(run.fitShare, 0.97);
    // It settles instead of flickering: a try up (and back) at most every half minute.
    EXPECT_LE(run.changes,
              2 * 36000 / (FrameGovernor::kLongestTryWindows * FrameGovernor::kWindowFrames) + 10);
    EXPECT_EQ(run.lastSamples, 0);
  }
}

// A device that cannot keep up even at the floor stays at the floor, one whose every frame is a stall comes
// down all the same; a stall now and then (a hidden page) says nothing.
TEST(FrameGovernor, FloorCeilingStallsAndFixedScales) {
  FrameGovernor hopeless({.floor = 0.5f, .ceiling = 2.0f});
  Drive(hopeless, Device{.fixedMs = 40.0}, 3000);
  EXPECT_EQ(hopeless.Scale(), 0.5f);
  FrameGovernor crawling({.floor = 0.5f, .ceiling = 2.0f});
  Drive(crawling, Device{.fixedMs = 300.0}, 600);
  EXPECT_EQ(crawling.Scale(), 0.5f);

  FrameGovernor stalled({.floor = 0.5f, .ceiling = 2.0f});
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(stalled.Frame(i % 10 == 0 ? 900.0 : 16.7));
  EXPECT_EQ(stalled.Scale(), 2.0f);

  FrameGovernor fixed({.floor = 0.5f, .ceiling = 2.0f, .fixedScale = 1.25f});
  const Outcome run = Drive(fixed, Device{.fixedMs = 40.0}, 3000);
  EXPECT_EQ(run.changes, 0);
  EXPECT_EQ(fixed.Scale(), 1.25f);
}

// The screen's scale (its text) goes down with the scene's only to the screen's floor; from there the scene
// alone goes on down. Above the screen's floor the two are one.
TEST(FrameGovernor, TheScreenStopsAtItsFloorAndTheSceneGoesOn) {
  FrameGovernor g({.floor = 0.5f, .screenFloor = 1.2f, .ceiling = 2.0f});
  float leastScreen = 2.0f;
  for (int i = 0; i < 3000; ++i) {
    const double ms = 2.0 + 30.0 * g.Scale() * g.Scale();
    g.Frame(std::ceil(ms / 16.667) * 16.667);
    EXPECT_GE(g.ScreenScale(), g.Scale());
    if (g.Scale() >= 1.2f) {
      EXPECT_EQ(g.ScreenScale(), g.Scale());
    }
    leastScreen = std::min(leastScreen, g.ScreenScale());
  }
  EXPECT_LT(g.Scale(), 1.0f);
  EXPECT_EQ(leastScreen, 1.2f);
  g.SetScreenFloor(0.5f);
  EXPECT_EQ(g.ScreenScale(), g.Scale()) << "a lower floor: the screen follows the scene again";
}

// Antialiasing: Auto multisamples only where the frame fits; On always; Off never.
TEST(FrameGovernor, AntialiasingFollowsItsSetting) {
  const Device slow{.perPixelMs = 20.0};
  for (auto [mode, highSamples, lowSamples] :
       {std::tuple{Antialiasing::Auto, 4, 0}, std::tuple{Antialiasing::On, 4, 4},
        std::tuple{Antialiasing::Off, 0, 0}}) {
    FrameGovernor fast({.floor = 0.5f, .ceiling = 1.0f, .antialiasing = mode});
    EXPECT_EQ(Drive(fast, Device{.perPixelMs = 1.0}, 1000).lastSamples, highSamples);
    FrameGovernor g({.floor = 0.5f, .ceiling = 2.0f, .antialiasing = mode});
    EXPECT_EQ(Drive(g, slow, 3000).lastSamples, lowSamples);
  }
}

// An AR session at 90 Hz has a budget of its own: a frame that fits 60 Hz does not fit it.
TEST(FrameGovernor, TheBudgetIsTheSessionsOwn) {
  const Device at90{.perPixelMs = 12.0, .refreshMs = 1000.0 / 90.0};
  FrameGovernor g({.floor = 0.5f, .ceiling = 1.0f, .budgetMs = 1000.0 / 90.0});
  const Outcome run = Drive(g, at90, 9000);
  EXPECT_LT(run.last, 1.0f);
  EXPECT_GE(run.fitShare, 0.95);
}

// The shadows are the last step down, taken only at the floor: a device that fits there with them keeps them;
// one that does not draws the floor without them; the visitor's setting off keeps them off whatever the
// frames; a fixed scale keeps them as the setting says.
TEST(FrameGovernor, TheShadowsGoOnlyAtTheFloor) {
  struct Case {
    const char* what;
    FrameGovernorSettings settings;
    Device device;
    float scale;
    bool shadows;
  };
  const Device tooSlowWithShadows{
      .fixedMs = 8.0, .perPixelMs = 10.0, .shadowMs = 8.0};  // 18.5 ms at the floor
  const Case cases[] = {
      {"fits at the floor with shadows",
       {.floor = 0.5f, .ceiling = 2.0f},
       Device{.perPixelMs = 40.0, .shadowMs = 3.0},
       0.5f,
       true},
      {"fits above the floor",
       {.floor = 0.5f, .ceiling = 2.0f},
       Device{.perPixelMs = 12.0, .shadowMs = 1.0},
       0.0f,
       true},
      {"over budget at the floor", {.floor = 0.5f, .ceiling = 2.0f}, tooSlowWithShadows, 0.5f, false},
      {"the setting off (the frame fits higher)",
       {.floor = 0.5f, .ceiling = 2.0f, .shadows = false},
       tooSlowWithShadows,
       0.0f,
       false},
      {"a fixed scale", {.floor = 0.5f, .ceiling = 2.0f, .fixedScale = 1.0f}, tooSlowWithShadows, 1.0f, true},
      {"a fixed scale, the setting off",
       {.floor = 0.5f, .ceiling = 2.0f, .fixedScale = 1.0f, .shadows = false},
       tooSlowWithShadows,
       1.0f,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameGovernor g(c.settings);
    bool everOn = false, everOff = false;
    for (int i = 0; i < 12000; ++i) {
      // Shadows go only at the floor.
      if (!g.Shadows() && c.settings.shadows && c.settings.fixedScale == 0.0f) {
        EXPECT_EQ(g.Scale(), 0.5f);
      }
      everOn = everOn || g.Shadows();
      everOff = everOff || !g.Shadows();
      g.Frame(c.device.Frame(g));
    }
    if (c.scale > 0.0f) {
      EXPECT_EQ(g.Scale(), c.scale);
    } else {
      EXPECT_GT(g.Scale(), 0.5f);
    }
    EXPECT_EQ(g.Shadows(), c.shadows);
    if (!c.settings.shadows) {
      EXPECT_FALSE(everOn) << "the visitor's setting holds";
    }
    if (c.settings.fixedScale > 0.0f) {
      EXPECT_FALSE(everOn && everOff) << "a fixed scale leaves the shadows alone";
    }
  }
}

// A window far too slow above the floor comes down to the floor with its shadows, not past it; another there
// takes them off. The debug log says so.
TEST(FrameGovernor, AFarTooSlowWindowStopsAtTheFloorWithShadows) {
  FrameGovernor g({.floor = 0.5f, .ceiling = 1.0f});
  EXPECT_EQ(g.Describe(), "scale 1 (the screen's 1), 4x multisampling, shadows on");
  auto slowWindow = [&] {
    bool changed = false;
    for (int i = 0; i < FrameGovernor::kSettleFrames + FrameGovernor::kWindowFrames; ++i)
      changed = g.Frame(200.0) || changed;
    return changed;
  };
  EXPECT_TRUE(slowWindow());
  EXPECT_EQ(g.Scale(), 0.5f);
  EXPECT_TRUE(g.Shadows());
  EXPECT_TRUE(slowWindow());
  EXPECT_EQ(g.Scale(), 0.5f);
  EXPECT_FALSE(g.Shadows());
  EXPECT_EQ(g.Describe(), "scale 0.5 (the screen's 0.5), no multisampling, shadows off");
  EXPECT_FALSE(slowWindow()) << "nothing below the last step";
  // A new ceiling or screen floor keeps the step, shadows and all.
  g.SetCeiling(2.0f);
  g.SetScreenFloor(0.6f);
  EXPECT_EQ(g.Scale(), 0.5f);
  EXPECT_FALSE(g.Shadows());
  // The visitor's setting: off, nothing changes here; on again, the governor goes on from where it was.
  g.SetShadows(false);
  EXPECT_FALSE(g.Shadows());
  EXPECT_FALSE(slowWindow());
  g.SetShadows(true);
  EXPECT_FALSE(g.Shadows());
  EXPECT_EQ(g.Scale(), 0.5f);
}

// Coming back up, the shadows come on before the scale rises; a try that does not fit is taken back and the
// next try waits twice as long, as on every other step.
TEST(FrameGovernor, RecoveringTurnsTheShadowsOnFirst) {
  FrameGovernor g({.floor = 0.5f, .ceiling = 1.0f});
  Device device{.fixedMs = 8.0, .perPixelMs = 10.0, .shadowMs = 8.0};  // the floor fits only without shadows
  std::vector<int> triesOn;  // the frames at which the shadows came on again
  bool wentOff = false;
  for (int i = 0; i < 6000; ++i) {
    const bool wasOn = g.Shadows();
    g.Frame(device.Frame(g));
    if (!wentOff) {
      wentOff = !g.Shadows();
      continue;
    }
    if (g.Shadows() && !wasOn) triesOn.push_back(i);
    EXPECT_EQ(g.Scale(), 0.5f) << "frame " << i << ": the scale waits for the shadows";
  }
  EXPECT_FALSE(g.Shadows());
  ASSERT_GE(triesOn.size(), 3u);
  for (std::size_t i = 2; i < triesOn.size(); ++i) {
    const int before = triesOn[i - 1] - triesOn[i - 2], after = triesOn[i] - triesOn[i - 1];
    if (before < FrameGovernor::kLongestTryWindows * FrameGovernor::kWindowFrames) {
      EXPECT_GT(after, before * 3 / 2) << "try " << i << " waits longer";
    }
  }

  // The device gets faster (the walk leaves a crowded view): shadows first, then the scale.
  device = Device{.fixedMs = 2.0, .perPixelMs = 2.0, .shadowMs = 1.0};
  bool scaleRose = false;
  for (int i = 0; i < 6000 && !scaleRose; ++i) {
    g.Frame(device.Frame(g));
    if (g.Scale() > 0.5f) {
      scaleRose = true;
      EXPECT_TRUE(g.Shadows());
    }
  }
  EXPECT_TRUE(scaleRose);
}

}  // namespace
}  // namespace pw
