#pragma once
// How finely a screen's scene is drawn, chosen from the times its frames take, so that the frames keep to
// their budget (a 60 Hz display's 16.7 ms, or an AR session's own rate) on whatever the device can draw.
//
// The choices form a ladder, best first: the most pixels (the ceiling: the device's pixel ratio, capped at 2)
// with multisampling, the same without it, then fewer pixels a step at a time (each step about 0.84 of the
// last in scale, 0.7 in pixels) down to the floor. Each step has two scales: the screen's, which its text
// is drawn at, and the scene's. They go down together to the screen's own floor (below it text would no
// longer read), and from there the scene alone goes on down, drawn smaller and stretched under text of the
// screen's floor (GlRenderer::DrawScaled). A frame's time is the time from one animation frame to the next;
// every window of frames is judged by its mean:
//   - over the budget by a fifth: down the ladder, as far as the pixels must shrink for the frame to fit (at
//     least one step), at once;
//   - within a tenth of the budget for a while: one step up, to try; a step up that turns out too slow is
//     taken back, and the next try waits twice as long (up to half a minute), so the choice settles and does
//     not flicker between two steps;
//   - in between: stay.
// A few frames after each change are not judged (the new target is made, shaders warm up), nor are stalls
// longer than a quarter of a second (a hidden page, a load), which say nothing about drawing, unless a whole
// window of them comes in a row.
//
// Antialiasing: Auto multisamples where the frame fits (the ladder's top step), On always, Off never. A fixed
// scale (above 0) turns the governing off.
#include <cstdint>
#include <string>
#include <vector>

namespace pw {

enum class Antialiasing : std::uint8_t { Auto, On, Off };

struct FrameGovernorSettings {
  float floor = 0.5f;        // the least scale of the scene
  float screenFloor = 0.0f;  // the least scale of the screen (and its text); the floor when below it
  float ceiling = 1.0f;      // the most scale of both
  double budgetMs = 1000.0 / 60.0;
  int samples = 4;  // multisampling where it is used (0: the device offers none)
  Antialiasing antialiasing = Antialiasing::Auto;
  float fixedScale = 0.0f;  // above 0: always this scale (at most the ceiling)
};

class FrameGovernor {
 public:
  // Frames judged together, and frames not judged after a change.
  static constexpr int kWindowFrames = 12;
  static constexpr int kSettleFrames = 4;
  // Windows that fit before the first try one step up, and the longest wait between tries.
  static constexpr int kFirstTryWindows = 6;
  static constexpr int kLongestTryWindows = 150;

  explicit FrameGovernor(const FrameGovernorSettings& settings = {});

  // One frame's time in milliseconds; true when the scale or the multisampling changed with it.
  bool Frame(double milliseconds);

  // The scene's scale, the screen's, and the scene's multisampling.
  float Scale() const { return _steps[_step].scale; }
  float ScreenScale() const { return _steps[_step].screen; }
  int Samples() const { return _steps[_step].samples; }
  // The mean frame time of the last window judged (0 before the first).
  double LastMeanMs() const { return _lastMean; }
  const FrameGovernorSettings& Settings() const { return _settings; }

  // A new ceiling (the page moved to a screen of another pixel ratio) or budget: the ladder is made again,
  // starting from the step nearest the current scale.
  void SetCeiling(float ceiling);
  void SetScreenFloor(float screenFloor);
  void SetBudget(double milliseconds);

  // "scale 0.75, 4x multisampling" as the debug log says it.
  std::string Describe() const;

 private:
  struct Step {
    float scale;
    float screen;
    int samples;
  };
  void MakeLadder();
  void Remake();  // the ladder made again, from the step nearest the current scene scale
  void Go(std::size_t step, bool trying);

  FrameGovernorSettings _settings;
  std::vector<Step> _steps;
  std::size_t _step = 0;
  int _settle = kSettleFrames;
  int _framesInWindow = 0;
  double _windowMs = 0.0;
  double _lastMean = 0.0;
  int _fittingWindows = 0;
  int _stallsInRow = 0;
  int _tryAfter = kFirstTryWindows;
  bool _trying = false;  // the current step was reached by a try up, not yet judged
};

}  // namespace pw
