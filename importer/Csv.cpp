/*
 * Cuts CSV text into trimmed string fields and turns those into numbers, with no state kept
 * between calls. The pieces fit together in order: take the numbered lines, split each one, look
 * columns up in a header lower-cased beforehand, then test a field for a missing value before
 * parsing it. Text is cut into lines before quotes are looked at, so a quoted field cannot run
 * over a line end.
 */
#include "importer/Csv.h"

#include <cctype>
#include <cstdlib>

#include "platform/core/TextLines.h"

namespace pw::importer {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F are where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::optional<std::vector<std::string>> SplitCsv(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, so this test must come before the
      // closing one: "a ""b"", c",d gives the fields a "b", c and d.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (quoted) return std::nullopt;
  // The last field has no comma after it; an empty line therefore gives one empty field, not none.
  fields.push_back(Trim(field));
  return fields;
}

std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Trailing spaces count as leftovers, so "12 " fails unless trimmed first. strtod itself reads
  // "nan" as a number, which is why IsMissing has to be asked before this.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

bool IsMissing(const std::string& text) {
  const std::string l = Lower(text);
  return l.empty() || l == "nan" || l == "null" || l == "na";
}

std::optional<std::size_t> FindColumn(const std::vector<std::string>& header,
                                      std::initializer_list<const char*> names) {
  for (const char* name : names)
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
  return std::nullopt;
}

std::vector<NumberedLine> NonBlankLines(std::string_view text) {
  std::vector<NumberedLine> lines;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  for (TextLines walk(text); walk.Next();)
    if (!Trim(walk.Line()).empty()) lines.push_back({walk.LineNumber(), walk.Line()});
  return lines;
}

}  // namespace pw::importer
