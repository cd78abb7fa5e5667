// The visitor's script: "TIME tap X Y", "TIME press NAME", "TIME wait SECONDS", "TIME lose-anchor" and so on.
#include <cmath>

#include "fuzz/FuzzTarget.h"
#include "platform/sim/Visitor.h"

PW_FUZZ_TARGET(visitor) {
  auto steps = pw::sim::ParseVisitorScript(pw::fuzz::Text(data, size), "v.txt");
  if (!steps) {
    pw::fuzz::Refused(steps.error());
    PW_FUZZ_CHECK(steps.error().rfind("v.txt:", 0) == 0,
                  "the error does not start FILE:LINE: " + steps.error());
    return 0;
  }
  double last = 0.0;
  for (const auto& s : *steps) {
    PW_FUZZ_CHECK(std::isfinite(s.time) && s.time >= last, "a time that is not finite or goes back");
    PW_FUZZ_CHECK(std::isfinite(s.point.x) && std::isfinite(s.point.y), "a tap point that is not finite");
    PW_FUZZ_CHECK(std::isfinite(s.seconds) && s.seconds >= 0.0, "a wait that is not finite");
    last = s.time;
  }
  return 0;
}
