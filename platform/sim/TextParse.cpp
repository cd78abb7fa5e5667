#include "platform/sim/TextParse.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace pw::sim {

std::vector<std::string_view> SplitFields(std::string_view line) {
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
  while (_lines.Next()) {
    _fields = SplitFields(_lines.Line());
    if (!_fields.empty()) return true;
  }
  _fields.clear();
  return false;
}

std::optional<double> ParseFinite(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double value = 0.0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Where(const std::string& source, int line, const std::string& what) {
  return source + ":" + std::to_string(line) + ": " + what;
}

}  // namespace pw::sim
