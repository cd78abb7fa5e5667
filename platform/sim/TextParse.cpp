/*
 * Cuts text into fields line by line and turns fields into bounded numbers. The number checks
 * build on each other: a whole finite double, then one that fits a float, then one within the
 * room's limit. The two problem functions run these checks again to name the one that failed, so
 * they are for fields already refused.
 */
#include "platform/sim/TextParse.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/CharConv.h"
#include "platform/core/Math.h"

namespace pw::sim {

// The fields are views into the line's text and hold only as long as that text does.
std::vector<std::string_view> SplitFields(std::string_view line) {
  // Cuts at the first '#' even inside a field, so "table#1" gives "table".
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool FieldLines::Next() {
  // Blank and comment-only lines are passed over, so after a true result field 0 exists.
  while (_lines.Next()) {
    _fields = SplitFields(_lines.Line());
    if (!_fields.empty()) return true;
  }
  _fields.clear();
  return false;
}

namespace {

// The number written in full, finite as a double, or nothing.
std::optional<double> ParseDouble(std::string_view field) {
  // The standard from_chars takes no leading plus sign, so one is removed here.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double value = 0.0;
  auto [end, ec] = FromChars(field.data(), field.data() + field.size(), value);
  // The whole field must be used up: "1.5m" is refused, not read as 1.5.
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool FitsFloat(double value) {
  // 1e39 is a finite double but lies beyond the float range of about 3.4e38, so narrowing it would
  // be undefined.
  return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

std::optional<double> ParseFinite(std::string_view field) {
  auto value = ParseDouble(field);
  if (!value || !FitsFloat(*value)) return std::nullopt;
  return value;
}

std::string NumberProblem(std::string_view field) {
  const std::string quoted = "'" + std::string(field) + "'";
  if (auto value = ParseDouble(field); value && !FitsFloat(*value))
    return quoted + " is too large for a float";
  return quoted + " is not a finite number";
}

std::optional<double> ParsePosition(std::string_view field) {
  auto value = ParseFinite(field);
  if (!value || !WithinRoom(*value)) return std::nullopt;
  return value;
}

std::string PositionProblem(std::string_view field) {
  // Malformed or oversized numbers get their own message; only a usable number is reported as
  // outside the room.
  if (!ParseFinite(field)) return NumberProblem(field);
  return "'" + std::string(field) + "' lies outside the room (every position lies within " +
         std::to_string(static_cast<int>(kMaxRoomCoordinate)) + " of its origin)";
}

std::string Where(const std::string& source, int line, const std::string& what) {
  return source + ":" + std::to_string(line) + ": " + what;
}

}  // namespace pw::sim
