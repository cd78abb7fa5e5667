#pragma once
// What a reader says of one place of a JSON file, for tools that point at it (content validate --json): the
// JSON Pointer of the value ("/assets/3/labels"; empty: the whole document), its line and column when the
// text shows them (from 1; 0 when not known), and the text said. And which keys a reader knows where.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pw::json {

struct TextRemark {
  std::string pointer;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;
};

// The keys an object of a document may hold, as its reader knows them. `where` names the object by the JSON
// Pointer of its place, "*" standing for every entry of a list ("", "/files/*", "/hotspotSprite"), so a
// schema of the document can be held against the reader.
struct KnownKeys {
  std::string_view where;
  std::span<const std::string_view> keys;
};

}  // namespace pw::json
