#pragma once
// What the command line asks of a run of the experience.
#include <optional>
#include <string>

namespace pw::app {

inline constexpr const char* kDefaultLink = "pitchwalk://open?scene=kelo&match=m0";

struct RunOptions {
  std::optional<std::string> link;  // absent with --no-link
  double seconds = 600.0;           // bound on simulated time
  bool ios = false;
  bool timeline = false;            // prefix each line with the simulated time
  std::string locale;               // decides the decimal separator; empty: from the environment
  float frameSeconds = 1.0f / 60.0f;
};

}  // namespace pw::app
