#pragma once
// Small helpers for the simulator's line-based text files (rooms, trajectories): reading a whole file,
// walking it line by line, splitting a line into fields, and numbers that must be finite. Every error names
// the file and the line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace pw::sim {

Result<std::string> ReadTextFile(const std::string& path);

// Splits at blanks and tabs; a '#' starts a comment that runs to the end of the line.
std::vector<std::string_view> SplitFields(std::string_view line);

// Walks a text line by line, numbered from 1, handing out the fields of each line that has any. The text must
// outlive the reader: the fields point into it.
class FieldLines {
 public:
  explicit FieldLines(std::string_view text) : _text(text) {}

  // Moves to the next line with fields; false at the end of the text.
  bool Next();
  // The line Next() stopped at; once it returns false, the number of lines in the text (a text ending in a
  // newline counts the empty line after it).
  int LineNumber() const { return _lineNumber; }
  const std::vector<std::string_view>& Fields() const { return _fields; }

 private:
  std::string_view _text;
  std::size_t _pos = 0;
  int _lineNumber = 0;
  std::vector<std::string_view> _fields;
};

// A finite number written in full (no trailing characters) that a float can hold; nothing for text, NaN,
// infinity or a number beyond the float range (1e39 would become infinity on the way into the scene).
std::optional<double> ParseFinite(std::string_view field);
// Why ParseFinite refused the field: "'1e39' is too large for a float" or "'x' is not a finite number".
std::string NumberProblem(std::string_view field);

// "FILE:LINE: what"
std::string Where(const std::string& source, int line, const std::string& what);

}  // namespace pw::sim
