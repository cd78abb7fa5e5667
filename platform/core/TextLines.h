#pragma once
// The one way a text file is walked line by line (rooms, trajectories, tracking clips): each line numbered
// from 1, without its "\n" and without a "\r" before it. A text ending in a newline has an empty last line
// after it, so the count at the end is the count an editor shows. The text must outlive the walker: the
// lines point into it.
#include <cstddef>
#include <string_view>

namespace pw {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : _text(text) {}

  // Moves to the next line; false once the text has no more.
  bool Next() {
    if (_pos > _text.size()) return false;
    std::size_t end = _text.find('\n', _pos);
    if (end == std::string_view::npos) end = _text.size();
    _line = _text.substr(_pos, end - _pos);
    if (!_line.empty() && _line.back() == '\r') _line.remove_suffix(1);
    _pos = end + 1;
    ++_number;
    return true;
  }
  std::string_view Line() const { return _line; }
  // The line Next() moved to; once it returns false, the number of lines in the text.
  std::size_t LineNumber() const { return _number; }

 private:
  std::string_view _text;
  std::size_t _pos = 0;
  std::size_t _number = 0;
  std::string_view _line;
};

}  // namespace pw
