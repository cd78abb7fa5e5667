#pragma once
// What the command line asks of a run of the experience.
#include <functional>
#include <optional>
#include <string>

namespace pw {
class World;
}

namespace pw::app {

inline constexpr const char* kDefaultLink = "pitchwalk://open?scene=kelo&match=m0";
// The longest run the command line asks for: one day of simulated time.
inline constexpr double kMaxRunSeconds = 86400.0;

struct RunOptions {
  std::optional<std::string> link;  // absent with --no-link
  double seconds = 600.0;           // bound on simulated time
  bool ios = false;
  bool timeline = false;  // prefix each line with the simulated time
  std::string locale;     // decides the decimal separator; empty: from the environment
  float frameSeconds = 1.0f / 60.0f;
  std::string content;            // content root (directory or http(s) URL); empty: the embedded sample
  std::string room;               // room file; empty: the built-in room
  std::string trajectory;         // recorded camera path: replaces the visitor
  std::string light = "default";  // light preset of the simulated room
  // "sim": the simulated device in its room, walked by the visitor; "screen": a phone without augmented
  // reality, the field on the screen and the walk by Next (ScreenWalk), pressed once each narration is over.
  std::string device = "sim";
  bool shadows = true;               // the light's shadows in what is drawn (--no-shadows: none)
  std::string script;                // visitor script
  std::string pictures;              // folder for pictures of the walk; empty: none
  std::string pipeline = "content";  // "content" (the match's delivered content) or "coordinates" (the file)
  std::string coordinates;  // coordinate file for the coordinates pipeline; empty: the shipped sample
  // The shipped data (built-in resources, the sample content and coordinate file); empty: beside the program
  // in an installed tree, else the build's (ShippedDataDirectory). A program of its own that links the
  // installed experience names the installed tree's share/pitchwalk here.
  std::string dataDirectory;
  // For tests: called after every frame with the world, so a test can look at the scene as it runs.
  std::function<void(World&)> onFrame;
};

}  // namespace pw::app
