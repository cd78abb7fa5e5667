#pragma once
// What a reader says of one place of a JSON file, for tools that point at it (content validate --json): the
// JSON Pointer of the value ("/assets/3/labels"; empty: the whole document), its line and column when the
// text shows them (from 1; 0 when not known), and the text said.
#include <cstddef>
#include <string>

namespace pw::json {

struct TextRemark {
  std::string pointer;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;
};

}  // namespace pw::json
