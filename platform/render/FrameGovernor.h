#pragma once
// How finely a screen's scene is drawn, chosen from the times its frames take, so that the frames keep to
// their budget (a 60 Hz display's 16.7 ms, or an AR session's own rate) on whatever the device can draw.
//
// The choices form a ladder, best first: the most pixels (the ceiling: the device's pixel ratio, capped at 2)
// with multisampling, the same without it, then fewer pixels a step at a time (each step about 0.84 of the
// last in scale, 0.7 in pixels) down to the floor. Each step has two scales: the screen's, which its text
// is drawn at, and the scene's. They go down together to the screen's own floor (below it text would no
// longer read), and from there the scene alone goes on down, drawn smaller and stretched under text of the
// screen's floor (GlRenderer::DrawScaled). Below the floor one last step: the same scale without the light's
// shadows (the shadow map and the contact shadow are the most a frame at the floor still costs besides its
// pixels); coming back up, they are the first thing turned on again. A frame's time is the time from one animation frame to the next;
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
// Antialiasing: Auto multisamples where the frame fits (the ladder's top step), On always, Off never. Shadows
// the visitor turned off stay off on every step. A fixed scale (above 0) turns the governing off: one step,
// shadows as the setting says.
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
  bool shadows = true;      // false: never drawn, on any step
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

  // One frame's time in milliseconds; true when the scale, the multisampling or the shadows changed with it.
  bool Frame(double milliseconds);

  // The scene's scale, the screen's, and the scene's multisampling.
  float Scale() const { return _steps[_step].scale; }
  float ScreenScale() const { return _steps[_step].screen; }
  int Samples() const { return _steps[_step].samples; }
  // Whether the light's shadows are drawn.
  bool Shadows() const { return _steps[_step].shadows; }
  // The mean frame time of the last window judged (0 before the first).
  double LastMeanMs() const { return _lastMean; }
  const FrameGovernorSettings& Settings() const { return _settings; }

  // A new ceiling (the page moved to a screen of another pixel ratio) or budget: the ladder is made again,
  // starting from the step nearest the current scale.
  void SetCeiling(float ceiling);
  void SetScreenFloor(float screenFloor);
  void SetBudget(double milliseconds);
  // The visitor's setting of shadows: off, no step draws them; on again, the ladder ends in its step without.
  void SetShadows(bool on);

  // "scale 0.75 (the screen's 0.75), 4x multisampling, shadows on" as the debug log says it.
  std::string Describe() const;

 private:
  struct Step {
    float scale;
    float screen;
    int samples;
    bool shadows;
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
