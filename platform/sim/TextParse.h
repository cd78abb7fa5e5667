#pragma once
// Small helpers for the simulator's line-based text files (rooms, trajectories), once they are read whole
// (ReadWholeFile, platform/core/FileRead.h): walking one line by line, splitting a line into fields, and
// numbers that must be finite. Every error names the file and the line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/TextLines.h"

namespace pw::sim {

// Splits at blanks and tabs; a '#' starts a comment that runs to the end of the line.
std::vector<std::string_view> SplitFields(std::string_view line);

// Walks a text line by line (TextLines), numbered from 1, handing out the fields of each line that has any.
// The text must outlive the reader: the fields point into it.
class FieldLines {
 public:
  explicit FieldLines(std::string_view text) : _lines(text) {}

  // Moves to the next line with fields; false at the end of the text.
  bool Next();
  // The line Next() stopped at; once it returns false, the number of lines in the text (a text ending in a
  // newline counts the empty line after it).
  int LineNumber() const { return static_cast<int>(_lines.LineNumber()); }
  const std::vector<std::string_view>& Fields() const { return _fields; }

 private:
  TextLines _lines;
  std::vector<std::string_view> _fields;
};

// A finite number written in full (no trailing characters) that a float can hold; nothing for text, NaN,
// infinity or a number beyond the float range (1e39 would become infinity on the way into the scene).
std::optional<double> ParseFinite(std::string_view field);
// Why ParseFinite refused the field: "'1e39' is too large for a float" or "'x' is not a finite number".
std::string NumberProblem(std::string_view field);

// A coordinate of a position in the room: a finite number within the room's bound (kMaxRoomCoordinate, in
// metres, or pixels for a point on the screen), or nothing.
std::optional<double> ParsePosition(std::string_view field);
// Why ParsePosition refused the field: NumberProblem's reasons, or "'1e20' lies outside the room (every
// position lies within 10000 of its origin)".
std::string PositionProblem(std::string_view field);

// "FILE:LINE: what"
std::string Where(const std::string& source, int line, const std::string& what);

}  // namespace pw::sim
