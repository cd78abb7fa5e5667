/*
 * Refuses a match id that equals one of the kind labels exactly; every other id, the empty one
 * included, gets an empty answer.
 */
#include "content/MatchKeys.h"

#include <algorithm>

namespace pw {

std::string MatchIdRefusal(std::string_view id) {
  if (std::find(std::begin(kKindLabels), std::end(kKindLabels), id) == std::end(kKindLabels)) return {};
  return "the match id \"" + std::string(id) + "\" is a kind label; " + std::string(kHotspotLabel) + " and " +
         std::string(kPlayerLabel) + " are reserved (its loads would take every " + std::string(id) +
         " of every match)";
}

}  // namespace pw
