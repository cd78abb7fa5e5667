#pragma once
// JSON documents as text, for the readers that must say where a fault stands: the byte-order mark some
// editors write, the JSON path to a value, a value's line and column, and one parse that every reader of a
// content file (the catalog, the records) goes through.
//
// simdjson's document keeps no positions, so they come from a plain scan of the text (TextScanner), run only
// when something is to be reported: after a parse failed, or to find where a value the reader refused stands.
#include <simdjson.h>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pw::json {

// A UTF-8 byte-order mark, as some editors write at the start of a file; it is not part of the document.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// 3 when text starts with the mark, else 0.
std::size_t ByteOrderMarkLength(std::string_view text);

// simdjson refuses documents nested deeper than this; the plain scan keeps the same limit, so that it finds
// the fault simdjson found.
inline constexpr std::size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

// One step of a JSON path: a member of an object (its key and its ordinal among the object's members, so
// that a repeated key is told apart) or an entry of an array (its index).
struct PathStep {
  std::string key;
  std::size_t index = 0;
  bool isMember = false;

  static PathStep Member(std::string_view key, std::size_t ordinal) {
    return {std::string(key), ordinal, true};
  }
  static PathStep Entry(std::size_t index) { return {std::string(), index, false}; }
};

// arrow_coordinates[3].x; a very deep path keeps its first and last steps around "...".
std::string PathText(const std::vector<PathStep>& outermostFirst);
// The same path as a JSON Pointer: "/arrow_coordinates/3/x" ("~" and "/" in keys written "~0" and "~1"); the
// empty text for the whole document.
std::string PointerText(const std::vector<PathStep>& outermostFirst);

// Where a byte of a file stands: line and column from 1 (the column counts characters, not bytes), and the
// byte offset from 0, counted in the file (a byte-order mark included).
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t byte = 0;
};
// text is the document after its byte-order mark, if any, and bomBytes that mark's length: the byte offset
// counts the mark (it is in the file), the column does not (editors do not show it).
TextPosition PositionOf(std::string_view text, std::size_t offset, std::size_t bomBytes);
// "line 3, column 7 (byte 41)".
std::string PositionText(std::string_view text, std::size_t offset, std::size_t bomBytes);
// "line 3, column 7".
std::string LineColumnText(const TextPosition& at);

// A plain scan of a JSON text (after its byte-order mark): it finds where the first fault lies, with the
// JSON path to it, and it walks a path to find where a value stands.
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : _text(text) {}

  // Checks the whole text; false with FaultOffset/Problem/Path set at the first fault.
  bool Validate();
  // The offset of the value at the path (outermost step first) in a text that is valid JSON; the walk starts
  // at the value that begins at `from` (the path is relative to it).
  std::optional<std::size_t> FindValue(const std::vector<PathStep>& path, std::size_t from = 0);
  // The offsets of the entries of the array that begins at `from`, in order.
  std::vector<std::size_t> EntryOffsets(std::size_t from);
  // The offset of the value of the first member named key (as written, escapes and all) of the object that
  // begins at `from`.
  std::optional<std::size_t> FindMember(std::string_view key, std::size_t from);

  std::size_t FaultOffset() const { return _faultOffset; }
  const std::string& Problem() const { return _problem; }
  const std::vector<PathStep>& Path() const { return _faultPath; }

 private:
  bool Value(std::size_t depth);
  bool Object(std::size_t depth);
  bool Array(std::size_t depth);
  bool String(std::string* raw);
  bool Escape();
  bool Utf8Sequence();
  bool Number();
  bool Literal(std::string_view word);
  void SkipSpace();
  bool AtEnd() const { return _pos >= _text.size(); }
  char Peek() const { return _text[_pos]; }
  bool Fail(std::size_t at, std::string problem);
  bool FailHere(const char* expected);

  std::string_view _text;
  std::size_t _pos = 0;
  std::vector<PathStep> _path;  // outermost first, while validating
  std::size_t _faultOffset = 0;
  std::string _problem;
  std::vector<PathStep> _faultPath;
};

// What is wrong with a document and where: the position (when the text shows it) and the path of the value.
struct TextFault {
  std::optional<TextPosition> at;
  std::vector<PathStep> path;
  std::string problem;

  // "line 3, column 7: arrowDatas[1]: problem", leaving out what is not known.
  std::string Text() const;
};

// A key given twice in one object: "duplicate key \"z\" (first at line 2, column 5)", the position left out
// when not known.
std::string DuplicateKeyText(std::string_view key, const std::optional<TextPosition>& firstAt);

// Parses a whole file's text with parser, after its byte-order mark. The document lives until the parser's
// next parse. A fault is the text's first syntax fault ("not valid JSON: expected ',' or '}', found ']'"), or
// a key that occurs twice in one object ("duplicate key \"z\" (first at line 2, column 5)"): readers of JSON
// disagree on which of the two counts, so neither is taken. nullopt on success, with root set.
std::optional<TextFault> ParseDocument(simdjson::dom::parser& parser, std::string_view fileText,
                                       simdjson::dom::element& root);

// Finds where values of one file's text stand, for reporting many of them: the entries of each array walked
// once are remembered, and positions are counted on from the last one asked for, so a report in the file's
// order costs one pass over the text.
class TextLocator {
 public:
  explicit TextLocator(std::string_view fileText);  // the whole file, a byte-order mark included

  // Where the value at the path stands; nullopt when the text holds no such value.
  std::optional<TextPosition> Find(const std::vector<PathStep>& path);
  // The same for a JSON Pointer ("/assets/3/labels"; a member by the first occurrence of its key).
  std::optional<TextPosition> Find(std::string_view pointer);

 private:
  std::optional<std::size_t> EntryAt(TextScanner& scanner, const std::string& arrayPointer, std::size_t from,
                                     std::size_t index);
  TextPosition PositionAt(std::size_t offset);

  std::string_view _text;  // after the byte-order mark
  std::size_t _bomBytes;
  std::map<std::string, std::vector<std::size_t>> _entries;  // by the pointer of the array
  std::map<std::string, std::size_t> _values;                // where each pointer asked for leads
  std::size_t _lastOffset = 0;
  TextPosition _lastPosition;
};

// The members of an object that a reader does not know, in document order, each with the known key it most
// likely misspells.
struct UnknownKey {
  std::string key;
  std::size_t ordinal = 0;
  std::optional<std::string> meant;
};
std::vector<UnknownKey> UnknownKeys(simdjson::dom::object object, std::span<const std::string_view> known);
// "unknown key 'texturerect' in m0/player-1.json; did you mean 'textureRect'?"
std::string UnknownKeyText(const UnknownKey& unknown, std::string_view file);

}  // namespace pw::json
