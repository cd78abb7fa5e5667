#include "platform/render/FrameGovernor.h"

#include <algorithm>
#include <cmath>

#include "platform/core/NumberFormat.h"

namespace pw {

namespace {

constexpr float kStepFactor = 0.84f;
constexpr double kTooSlow = 1.2;    // a window this many times the budget goes down
constexpr double kFits = 1.1;       // one within this counts toward a try up
constexpr double kStallMs = 250.0;  // a frame longer than this is a stall, not drawing
// Where a window is too slow, the pixels are cut to what would take this share of the budget.
constexpr double kAimShare = 0.9;

}  // namespace

FrameGovernor::FrameGovernor(const FrameGovernorSettings& settings) : _settings(settings) {
  MakeLadder();
}

void FrameGovernor::MakeLadder() {
  FrameGovernorSettings& s = _settings;
  if (!(s.ceiling > 0.0f) || !std::isfinite(s.ceiling)) s.ceiling = 1.0f;
  if (!(s.floor > 0.0f) || !std::isfinite(s.floor) || s.floor > s.ceiling)
    s.floor = std::min(0.5f, s.ceiling);
  if (!(s.budgetMs > 0.0) || !std::isfinite(s.budgetMs)) s.budgetMs = 1000.0 / 60.0;
  s.samples = std::max(s.samples, 0);
  const float screenFloor =
      std::isfinite(s.screenFloor) ? std::clamp(s.screenFloor, s.floor, s.ceiling) : s.floor;
  _steps.clear();
  const bool fixed = s.fixedScale > 0.0f && std::isfinite(s.fixedScale);
  const float top = fixed ? std::min(s.fixedScale, s.ceiling) : s.ceiling;
  const int highSamples = s.antialiasing == Antialiasing::Off ? 0 : s.samples;
  const int lowSamples = s.antialiasing == Antialiasing::On ? s.samples : 0;
  auto add = [&](float scale, int samples) {
    _steps.push_back({scale, std::max(scale, fixed ? 0.0f : screenFloor), samples, s.shadows});
  };
  add(top, highSamples);
  if (fixed) {
    _steps.back().screen = top;
    return;
  }
  if (highSamples != lowSamples) add(top, lowSamples);
  for (float scale = top * kStepFactor; scale > s.floor * 1.001f; scale *= kStepFactor)
    add(scale, lowSamples);
  if (_steps.back().scale > s.floor) add(s.floor, lowSamples);
  // The last step: the floor without shadows (it has the floor's scale, so only a window too slow at the floor
  // itself comes down to it).
  if (s.shadows) {
    add(s.floor, lowSamples);
    _steps.back().shadows = false;
  }
}

void FrameGovernor::Remake() {
  const float scale = Scale();
  const int samples = Samples();
  const bool shadows = Shadows();
  MakeLadder();
  // The nearest scale; among steps of that scale, the one that multisamples and shadows as the current one.
  auto mismatch = [&](const Step& step) {
    return (step.samples != samples ? 2 : 0) + (step.shadows != shadows ? 1 : 0);
  };
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < _steps.size(); ++i) {
    const float d = std::fabs(_steps[i].scale - scale), best = std::fabs(_steps[nearest].scale - scale);
    if (d < best || (d == best && mismatch(_steps[i]) < mismatch(_steps[nearest]))) nearest = i;
  }
  Go(nearest, false);
}

void FrameGovernor::SetCeiling(float ceiling) {
  if (ceiling == _settings.ceiling) return;
  _settings.ceiling = ceiling;
  Remake();
}

void FrameGovernor::SetScreenFloor(float screenFloor) {
  if (screenFloor == _settings.screenFloor) return;
  _settings.screenFloor = screenFloor;
  Remake();
}

void FrameGovernor::SetShadows(bool on) {
  if (on == _settings.shadows) return;
  _settings.shadows = on;
  Remake();
}

void FrameGovernor::SetBudget(double milliseconds) {
  if (!(milliseconds > 0.0) || !std::isfinite(milliseconds)) return;
  _settings.budgetMs = milliseconds;
}

void FrameGovernor::Go(std::size_t step, bool trying) {
  _step = std::min(step, _steps.size() - 1);
  _trying = trying;
  _settle = kSettleFrames;
  _framesInWindow = 0;
  _windowMs = 0.0;
  _fittingWindows = 0;
}

bool FrameGovernor::Frame(double milliseconds) {
  if (_steps.size() < 2) return false;  // fixed
  if (!(milliseconds >= 0.0)) return false;
  // A stall says nothing and the window starts again after it; but a window of nothing but stalls is a device
  // that slow, and is judged.
  _stallsInRow = milliseconds > kStallMs ? _stallsInRow + 1 : 0;
  if (_stallsInRow > 0 && _stallsInRow < kWindowFrames) {
    _framesInWindow = 0;
    _windowMs = 0.0;
    return false;
  }
  if (_settle > 0) {
    --_settle;
    return false;
  }
  _windowMs += milliseconds;
  if (++_framesInWindow < kWindowFrames) return false;
  const double mean = _windowMs / _framesInWindow;
  _lastMean = mean;
  _framesInWindow = 0;
  _windowMs = 0.0;
  const double budget = _settings.budgetMs;
  const std::size_t was = _step;

  if (mean > budget * kTooSlow) {
    if (_trying) {
      // The try up did not fit: back down, and the next try waits longer.
      _tryAfter = std::min(_tryAfter * 2, kLongestTryWindows);
      Go(_step + 1, false);
      return _step != was;
    }
    // As far down as the pixels must shrink to fit, at least one step; the shadows go only from the floor
    // itself (the step below has the same scale).
    const float aim = Scale() * static_cast<float>(std::sqrt(budget * kAimShare / mean));
    std::size_t next = std::min(_step + 1, _steps.size() - 1);
    while (next + 1 < _steps.size() && _steps[next].scale > aim &&
           _steps[next + 1].scale < _steps[next].scale)
      ++next;
    Go(next, false);
    return _step != was;
  }
  _trying = false;  // a try that fits is kept
  if (mean > budget * kFits) {
    _fittingWindows = 0;
    return false;
  }
  if (_step > 0 && ++_fittingWindows >= _tryAfter) {
    Go(_step - 1, true);
    return true;
  }
  return false;
}

std::string FrameGovernor::Describe() const {
  const int samples = Samples();
  return "scale " + FormatNumber(Scale()) + " (the screen's " + FormatNumber(ScreenScale()) + "), " +
         (samples > 0 ? std::to_string(samples) + "x multisampling" : std::string("no multisampling")) +
         (Shadows() ? ", shadows on" : ", shadows off");
}

}  // namespace pw
