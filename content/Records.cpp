/*
 * Builds the text a distance label shows, leaving number formatting to FormatNumber.
 */
#include "content/Records.h"

#include "platform/core/NumberFormat.h"

namespace pw {

std::string DistanceData::getDistance() const {
  return FormatNumber(_distance) + "m";
}

}  // namespace pw
