/*
 * Parses JSON text with simdjson and describes what is wrong with it by line, column and path. The
 * parser gives only an error code, so ParseDocument runs TextScanner, a strict reader of its own,
 * over refused text to learn where and why; text that parses is then searched for duplicate keys,
 * which simdjson accepts. TextLocator maps a path or JSON Pointer to a position and keeps what it
 * found for later calls. Offsets count from after the byte order mark, whose length is added only
 * to the byte that is reported.
 */
#include "platform/json/JsonText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/core/CharConv.h"
#include "platform/core/Words.h"

namespace pw::json {

namespace dom = simdjson::dom;

std::size_t ByteOrderMarkLength(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// arrow_coordinates[3].x; a very deep path keeps its first and last steps around "...".
std::string PathText(const std::vector<PathStep>& outermostFirst) {
  constexpr std::size_t kKeptAtEachEnd = 8;
  std::string text;
  const std::size_t count = outermostFirst.size();
  for (std::size_t i = 0; i < count; ++i) {
    // With 17 steps, steps 0 to 7 are written, then "...", and i jumps to 9, so only step 8 is
    // left out. At 16 or fewer nothing is dropped.
    if (count > 2 * kKeptAtEachEnd && i == kKeptAtEachEnd) {
      text += "...";
      i = count - kKeptAtEachEnd;
    }
    const PathStep& step = outermostFirst[i];
    if (step.isMember) {
      if (!text.empty()) text += '.';
      text += step.key;
    } else {
      text += '[';
      text += std::to_string(step.index);
      text += ']';
    }
  }
  return text;
}

// Writes the path as a JSON Pointer, so "~" and "/" inside a key become "~0" and "~1": the key a/b
// followed by entry 2 gives /a~1b/2. It is not shortened as PathText is, because TextLocator uses
// it as the lookup key for an array's entries, and two arrays must not share one.
std::string PointerText(const std::vector<PathStep>& outermostFirst) {
  std::string text;
  for (const PathStep& step : outermostFirst) {
    text += '/';
    if (!step.isMember) {
      text += std::to_string(step.index);
      continue;
    }
    for (const char c : step.key) {
      if (c == '~')
        text += "~0";
      else if (c == '/')
        text += "~1";
      else
        text += c;
    }
  }
  return text;
}

TextPosition PositionOf(std::string_view text, std::size_t offset, std::size_t bomBytes) {
  offset = std::min(offset, text.size());
  TextPosition at;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // UTF-8 continuation bytes do not start a character
      ++at.column;
    }
  }
  // The offset leaves out the byte order mark, but the reported byte is one of the whole file:
  // offset 3 after a three-byte mark is byte 6.
  at.byte = offset + bomBytes;
  return at;
}

std::string PositionText(std::string_view text, std::size_t offset, std::size_t bomBytes) {
  const TextPosition at = PositionOf(text, offset, bomBytes);
  return LineColumnText(at) + " (byte " + std::to_string(at.byte) + ")";
}

std::string LineColumnText(const TextPosition& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// Returns false in every case, so that a scan step can report and give up in one statement. The
// path is copied at the first report, while it still holds each step down to the fault.
bool TextScanner::Fail(std::size_t at, std::string problem) {
  if (_problem.empty()) {  // the innermost report wins
    _faultOffset = at;
    _problem = std::move(problem);
    _faultPath = _path;
  }
  return false;
}

bool TextScanner::FailHere(const char* expected) {
  if (AtEnd()) return Fail(_pos, std::string("unexpected end of text, expected ") + expected);
  const auto byte = static_cast<unsigned char>(Peek());
  std::string found;
  // Visible ASCII is quoted as it is; a space, a control character or a byte from 0x7f up is
  // written in hex, so a tab reads "byte 0x09" and cannot upset the message.
  if (byte >= 0x21 && byte < 0x7f) {
    found = std::string("'") + static_cast<char>(byte) + "'";
  } else {
    constexpr char kHex[] = "0123456789abcdef";
    found = std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
  }
  return Fail(_pos, std::string("expected ") + expected + ", found " + found);
}

void TextScanner::SkipSpace() {
  while (!AtEnd() && (Peek() == ' ' || Peek() == '\n' || Peek() == '\r' || Peek() == '\t')) ++_pos;
}

// Scanning starts at the current position, which is not reset here, so this wants a new scanner.
// Only white space may follow the one top-level value: "1 2" fails at the 2.
bool TextScanner::Validate() {
  SkipSpace();
  if (AtEnd()) return Fail(_pos, "the text is empty");
  if (!Value(0)) return false;
  SkipSpace();
  if (!AtEnd()) return Fail(_pos, "unexpected content after the top-level value");
  return true;
}

// Expects white space to be skipped already and, on success, leaves the position just after the
// value; the callers rely on that to look for a comma or a closing bracket. Here depth is the
// number of objects and arrays around the value, and it goes up only on entering another one,
// which bounds the recursion.
bool TextScanner::Value(std::size_t depth) {
  if (AtEnd()) return FailHere("a value");
  switch (Peek()) {
    case '{': return Object(depth + 1);
    case '[': return Array(depth + 1);
    case '"': return String(nullptr);
    case 't': return Literal("true");
    case 'f': return Literal("false");
    case 'n': return Literal("null");
    default:
      if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Number();
      return FailHere("a value");
  }
}

bool TextScanner::Object(std::size_t depth) {
  if (depth > kMaxDepth) return Fail(_pos, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  ++_pos;  // '{'
  SkipSpace();
  if (!AtEnd() && Peek() == '}') {
    ++_pos;
    return true;
  }
  // A comma always leads back to the demand for a key, so a trailing comma is refused: {"a":1,}
  // gives "expected a key string, found '}'".
  for (std::size_t ordinal = 0;; ++ordinal) {
    SkipSpace();
    if (AtEnd() || Peek() != '"') return FailHere("a key string");
    std::string key;
    if (!String(&key)) return false;
    SkipSpace();
    if (AtEnd() || Peek() != ':') return FailHere("':' after a key");
    ++_pos;
    SkipSpace();
    // The step is added only once the key and colon are read: a fault in the key is laid to the
    // object, one in the value to the member. The ordinal goes with it because FindValue goes by
    // ordinal, not by key.
    _path.push_back(PathStep{std::move(key), ordinal, true});
    // A failure leaves the path as it is, since Fail has already copied it; only a value that was
    // read in full takes its step off again.
    if (!Value(depth)) return false;
    _path.pop_back();
    SkipSpace();
    if (AtEnd()) return FailHere("',' or '}'");
    if (Peek() == '}') {
      ++_pos;
      return true;
    }
    if (Peek() != ',') return FailHere("',' or '}'");
    ++_pos;
  }
}

bool TextScanner::Array(std::size_t depth) {
  if (depth > kMaxDepth) return Fail(_pos, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  ++_pos;  // '['
  SkipSpace();
  if (!AtEnd() && Peek() == ']') {
    ++_pos;
    return true;
  }
  for (std::size_t index = 0;; ++index) {
    SkipSpace();
    // Added before the value is read, so a missing entry is named too: [1,] fails with the path
    // [1].
    _path.push_back(PathStep{std::string(), index, false});
    if (!Value(depth)) return false;
    _path.pop_back();
    SkipSpace();
    if (AtEnd()) return FailHere("',' or ']'");
    if (Peek() == ']') {
      ++_pos;
      return true;
    }
    if (Peek() != ',') return FailHere("',' or ']'");
    ++_pos;
  }
}

// A string, from its opening quote; *raw (when given) receives its text between the quotes, unescaped only
// as far as the path in messages needs (escapes are kept as written).
bool TextScanner::String(std::string* raw) {
  const std::size_t start = _pos;
  ++_pos;  // '"'
  while (true) {
    // Reported at the opening quote, as the end of the text says nothing about which string was
    // left open.
    if (AtEnd()) return Fail(start, "unterminated string");
    const auto byte = static_cast<unsigned char>(Peek());
    if (byte == '"') break;
    if (byte < 0x20) return Fail(_pos, "control character in a string (it must be escaped)");
    if (byte == '\\') {
      if (!Escape()) return false;
    } else if (byte >= 0x80) {
      if (!Utf8Sequence()) return false;
    } else {
      ++_pos;
    }
  }
  // The position is on the closing quote here, so for "ab" starting at 0 it is 3 and the slice is
  // two bytes from offset 1.
  if (raw != nullptr) raw->assign(_text.substr(start + 1, _pos - start - 1));
  ++_pos;  // '"'
  return true;
}

bool TextScanner::Escape() {
  const std::size_t start = _pos;
  ++_pos;  // '\'
  if (AtEnd()) return Fail(start, "unterminated string");
  const char kind = Peek();
  if (kind != 'u') {
    if (std::string_view("\"\\/bfnrt").find(kind) == std::string_view::npos) {
      return Fail(start, "invalid escape in a string");
    }
    ++_pos;
    return true;
  }
  // Reads the four hex digits after the 'u' without moving the position, so the second half of a
  // pair can be tested before it is accepted. 00E9 builds up as 0, 0, 14, 233. False when the text
  // ends too soon or a digit is not hex.
  auto readUnit = [this](std::size_t at, unsigned& unit) {
    // at: the 'u' of \uXXXX
    if (at + 4 >= _text.size()) return false;
    unit = 0;
    for (std::size_t i = at + 1; i <= at + 4; ++i) {
      const char c = _text[i];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
      unit = unit * 16 + digit;
    }
    return true;
  };
  unsigned unit = 0;
  if (!readUnit(_pos, unit)) return Fail(start, "invalid \\u escape in a string");
  // Past the 'u' and its four digits; the backslash was passed above.
  _pos += 5;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail(start, "unpaired surrogate escape in a string");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    unsigned low = 0;
    if (_pos + 1 >= _text.size() || _text[_pos] != '\\' || _text[_pos + 1] != 'u' ||
        !readUnit(_pos + 1, low) || low < 0xDC00 || low > 0xDFFF) {
      return Fail(start, "unpaired surrogate escape in a string");
    }
    _pos += 6;
  }
  return true;
}

bool TextScanner::Utf8Sequence() {
  const std::size_t start = _pos;
  const auto lead = static_cast<unsigned char>(_text[_pos]);
  std::size_t length = 0;
  // The range allowed for the second byte. Some lead bytes narrow it, which is enough to shut out
  // each bad code point without decoding: E0 80 80 fails because 80 is below A0. Later bytes take
  // the full 80 to BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Lead bytes 80 to BF are continuation bytes without a start, C0 and C1 could only begin
    // overlong forms, and F5 and up would pass U+10FFFF.
    return Fail(start, "invalid UTF-8 in a string");
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (start + i >= _text.size()) return Fail(start, "invalid UTF-8 in a string");
    const auto byte = static_cast<unsigned char>(_text[start + i]);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (byte < min || byte > max) return Fail(start, "invalid UTF-8 in a string");
  }
  _pos += length;
  return true;
}

// Called with the position on a minus sign or a digit. It first walks the JSON grammar, then
// converts the same characters to see whether the value fits, and last checks what follows. Each
// fault is reported at the number's first character.
bool TextScanner::Number() {
  const std::size_t start = _pos;
  auto digits = [this] {
    const std::size_t from = _pos;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++_pos;
    // The count lets the callers refuse a point or an exponent with no digit after it, such as
    // "1." or "1e+".
    return _pos - from;
  };
  if (Peek() == '-') ++_pos;
  if (AtEnd() || !(Peek() >= '0' && Peek() <= '9')) return Fail(start, "invalid number");
  if (Peek() == '0') {
    ++_pos;
    // After a first 0 only a point, an exponent or the end of the number may come: 0 and 0.5 pass,
    // 01 does not.
    if (!AtEnd() && Peek() >= '0' && Peek() <= '9') return Fail(start, "invalid number (leading zero)");
  } else {
    digits();
  }
  bool whole = true;
  if (!AtEnd() && Peek() == '.') {
    whole = false;
    ++_pos;
    if (digits() == 0) return Fail(start, "invalid number");
  }
  if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
    whole = false;
    ++_pos;
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++_pos;
    if (digits() == 0) return Fail(start, "invalid number");
  }
  const char* first = _text.data() + start;
  const char* last = _text.data() + _pos;
  // Whole numbers must fit 64 bits (signed when negative), others a double: simdjson refuses the rest.
  if (whole) {
    std::errc ec{};
    // The sign picks the type, so the limits are -9223372036854775808 below and
    // 18446744073709551615 above. A number with a point or an exponent takes the double branch
    // even when its value is whole, as 1e3 is.
    if (*first == '-') {
      std::int64_t value = 0;
      ec = std::from_chars(first, last, value).ec;
    } else {
      std::uint64_t value = 0;
      ec = std::from_chars(first, last, value).ec;
    }
    if (ec != std::errc()) return Fail(start, "number out of range");
  } else {
    double value = 0;
    if (FromChars(first, last, value).ec != std::errc()) return Fail(start, "number out of range");
  }
  if (!AtEnd() && Peek() != ',' && Peek() != '}' && Peek() != ']' && Peek() != ' ' && Peek() != '\n' &&
      Peek() != '\r' && Peek() != '\t') {
    // Catches text run on to a number, such as 12abc, and names the number rather than a missing
    // comma.
    return Fail(start, "invalid number");
  }
  return true;
}

bool TextScanner::Literal(std::string_view word) {
  // Near the end of the text substr gives a shorter piece, so "tru" just fails to match. What
  // follows the word is left to the caller: truex in an array fails there with "expected ',' or
  // ']', found 'x'".
  if (_text.substr(_pos, word.size()) != word) return FailHere("a value");
  _pos += word.size();
  return true;
}

// Walks from the value at `from` and returns the offset where the path's value starts; an empty
// path gives the first character after white space. Members are counted, not compared by key,
// which lets a path point at either of two members with the same key.
std::optional<std::size_t> TextScanner::FindValue(const std::vector<PathStep>& path, std::size_t from) {
  _pos = from;
  SkipSpace();
  for (const PathStep& step : path) {
    if (AtEnd() || Peek() != (step.isMember ? '{' : '[')) return std::nullopt;
    ++_pos;
    for (std::size_t position = 0;; ++position) {
      SkipSpace();
      if (step.isMember) {
        if (AtEnd() || Peek() != '"' || !String(nullptr)) return std::nullopt;
        SkipSpace();
        if (AtEnd() || Peek() != ':') return std::nullopt;
        ++_pos;
        SkipSpace();
      }
      // For a member the key and colon have been read by now, so the position is on the value
      // itself.
      if (position == step.index) break;
      // Values before the wanted one have to be scanned in full to find their end, so the cost
      // grows with the text that is passed over.
      if (!Value(0)) return std::nullopt;
      SkipSpace();
      if (AtEnd() || Peek() != ',') return std::nullopt;
      ++_pos;
    }
  }
  return _pos;
}

// Finds where each entry of the array at `from` starts, in one pass. No array, or an empty one,
// gives an empty list; a fault inside gives the entries up to and including the one it is in.
std::vector<std::size_t> TextScanner::EntryOffsets(std::size_t from) {
  std::vector<std::size_t> offsets;
  _pos = from;
  SkipSpace();
  if (AtEnd() || Peek() != '[') return offsets;
  ++_pos;
  SkipSpace();
  if (!AtEnd() && Peek() == ']') return offsets;
  for (;;) {
    SkipSpace();
    offsets.push_back(_pos);
    if (!Value(0)) return offsets;
    SkipSpace();
    if (AtEnd() || Peek() != ',') return offsets;
    ++_pos;
  }
}

// The position and the path are left out when absent, so the text can be the bare problem.
std::string TextFault::Text() const {
  std::string text;
  if (at) text += LineColumnText(*at) + ": ";
  if (!path.empty()) text += PathText(path) + ": ";
  return text + problem;
}

namespace {

// The first key that occurs twice in one object of the document, as the path to its second occurrence and
// the ordinal of its first; searched depth first, in document order.
struct Duplicate {
  std::vector<PathStep> path;  // innermost first while it is found, then turned around
  std::size_t firstOrdinal = 0;
};

bool FindDuplicate(dom::element value, Duplicate& found) {
  if (value.type() == dom::element_type::ARRAY) {
    std::size_t index = 0;
    for (const dom::element entry : dom::array(value)) {
      if (FindDuplicate(entry, found)) {
        found.path.push_back(PathStep::Entry(index));
        return true;
      }
      ++index;
    }
    return false;
  }
  if (value.type() != dom::element_type::OBJECT) return false;
  const dom::object object(value);
  std::optional<std::pair<std::size_t, std::size_t>> repeat;  // (first, second) ordinals
  constexpr std::size_t kFewKeys = 16;
  if (object.size() <= kFewKeys) {
    // A record's objects hold a few keys: compared pair by pair, with nothing allocated.
    std::array<std::string_view, kFewKeys> keys;
    std::size_t count = 0;
    for (const dom::key_value_pair member : object) {
      // The keys kept so far all differ, as the loop ends at the first repeat, so `earlier` is the
      // key's first occurrence and `count` its second.
      for (std::size_t earlier = 0; earlier < count && !repeat; ++earlier)
        if (keys[earlier] == member.key) repeat = std::make_pair(earlier, count);
      if (repeat) break;
      keys[count++] = member.key;
    }
  } else {
    // Keys in document order with their ordinals; a sorted copy finds a repeat in n log n.
    std::vector<std::pair<std::string_view, std::size_t>> sorted;
    sorted.reserve(object.size());
    for (const dom::key_value_pair member : object) sorted.emplace_back(member.key, sorted.size());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort keeps equal keys in document order, so neighbours are successive
    // occurrences. If one key is at ordinals 0 and 4 and another at 1 and 3, the pair (1, 3) wins
    // because 3 comes before 4, the same answer the pairwise branch gives.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].first != sorted[i - 1].first) continue;
      // The earliest second occurrence in the document is the one reported.
      if (!repeat || sorted[i].second < repeat->second)
        repeat = std::make_pair(sorted[i - 1].second, sorted[i].second);
    }
  }
  std::size_t ordinal = 0;
  for (const dom::key_value_pair member : object) {
    // The repeat is reported only when the walk reaches it, so a duplicate inside an earlier
    // member comes first: in {"a":{"x":1,"x":2},"b":1,"b":2} the one reported is a.x.
    if (repeat && ordinal == repeat->second) {
      found.path.push_back(PathStep::Member(member.key, ordinal));
      found.firstOrdinal = repeat->first;
      return true;
    }
    if (FindDuplicate(member.value, found)) {
      found.path.push_back(PathStep::Member(member.key, ordinal));
      return true;
    }
    ++ordinal;
  }
  return false;
}

}  // namespace

std::string DuplicateKeyText(std::string_view key, const std::optional<TextPosition>& firstAt) {
  return "duplicate key \"" + std::string(key) + "\"" +
         (firstAt ? " (first at " + LineColumnText(*firstAt) + ")" : std::string());
}

// Returns nothing when the document is good, else the fault. The root refers to memory of the
// parser, so it is usable only while the parser lives and has not parsed another text.
std::optional<TextFault> ParseDocument(dom::parser& parser, std::string_view fileText, dom::element& root) {
  const std::size_t bom = ByteOrderMarkLength(fileText);
  const std::string_view text = fileText.substr(bom);
  // parse copies the text into the parser's own padded buffer, so any string_view will do.
  if (const simdjson::error_code code = parser.parse(text.data(), text.size(), true).get(root)) {
    TextScanner scanner(text);
    if (code != simdjson::CAPACITY && !scanner.Validate())
      return TextFault{PositionOf(text, scanner.FaultOffset(), bom), scanner.Path(),
                       "not valid JSON: " + scanner.Problem()};
    // Faults the plain scan does not see (a text too large for the parser, memory): no position.
    return TextFault{std::nullopt, {}, std::string("not valid JSON (") + simdjson::error_message(code) + ")"};
  }
  Duplicate duplicate;
  if (!FindDuplicate(root, duplicate)) return std::nullopt;
  std::reverse(duplicate.path.begin(), duplicate.path.end());
  TextFault fault;
  fault.path = duplicate.path;
  std::vector<PathStep> first = duplicate.path;
  // Both paths have the same keys and differ only in the last ordinal. The path has at least one
  // step here, because FindDuplicate adds one whenever it returns true.
  first.back().index = duplicate.firstOrdinal;
  TextLocator locator(fileText);
  // The first occurrence is looked up before the second, so PositionAt can count on instead of
  // starting over. Both positions are those of the members' values.
  const std::optional<TextPosition> firstAt = locator.Find(first);
  fault.at = locator.Find(duplicate.path);
  fault.problem = DuplicateKeyText(duplicate.path.back().key, firstAt);
  fault.path.pop_back();  // the path names the object; the problem names the key
  return fault;
}

// Returns the offset of the value of the first member with this key, in document order, or none
// when `from` is not at an object or the object ends without it.
std::optional<std::size_t> TextScanner::FindMember(std::string_view key, std::size_t from) {
  _pos = from;
  SkipSpace();
  if (AtEnd() || Peek() != '{') return std::nullopt;
  ++_pos;
  SkipSpace();
  if (!AtEnd() && Peek() == '}') return std::nullopt;
  for (;;) {
    SkipSpace();
    std::string raw;
    if (AtEnd() || Peek() != '"' || !String(&raw)) return std::nullopt;
    SkipSpace();
    if (AtEnd() || Peek() != ':') return std::nullopt;
    ++_pos;
    SkipSpace();
    if (raw == key) return _pos;
    if (!Value(0)) return std::nullopt;
    SkipSpace();
    if (AtEnd() || Peek() != ',') return std::nullopt;
    ++_pos;
  }
}

TextLocator::TextLocator(std::string_view fileText)
    : _text(fileText.substr(ByteOrderMarkLength(fileText))), _bomBytes(ByteOrderMarkLength(fileText)) {
  _lastPosition.byte = _bomBytes;
}

std::optional<std::size_t> TextLocator::EntryAt(TextScanner& scanner, const std::string& arrayPointer,
                                                std::size_t from, std::size_t index) {
  // An array's entries are found once, then reached at once.
  auto [entries, fresh] = _entries.try_emplace(arrayPointer);
  // `from` matters only on the first call for an array; later calls with the same pointer take the
  // stored offsets.
  if (fresh) entries->second = scanner.EntryOffsets(from);
  if (index >= entries->second.size()) return std::nullopt;
  return entries->second[index];
}

std::optional<TextPosition> TextLocator::Find(const std::vector<PathStep>& path) {
  TextScanner scanner(_text);
  std::optional<std::size_t> at = scanner.FindValue({});
  std::vector<PathStep> walked;
  for (const PathStep& step : path) {
    if (!at) return std::nullopt;
    // One step at a time, each from where the last one ended. Entries go through EntryAt, so
    // asking for many entries of a long array does not scan it again for each.
    at = step.isMember ? scanner.FindValue({step}, *at)
                       : EntryAt(scanner, PointerText(walked), *at, step.index);
    walked.push_back(step);
  }
  if (!at) return std::nullopt;
  return PositionAt(*at);
}

std::optional<TextPosition> TextLocator::Find(std::string_view pointer) {
  TextScanner scanner(_text);
  // The value of the longest prefix found before, or of the whole document.
  std::size_t walked = 0;  // the length of the pointer walked so far
  std::optional<std::size_t> at;
  // Tries the whole pointer, then cuts one token at a time from its end: /a/b, then /a, then the
  // document itself. A pointer without a leading slash also ends up there and is refused by the
  // walk below.
  for (std::size_t end = pointer.size();; end = pointer.rfind('/', end - 1)) {
    if (end == 0 || end == std::string_view::npos) {
      at = scanner.FindValue({});
      break;
    }
    if (auto known = _values.find(std::string(pointer.substr(0, end))); known != _values.end()) {
      at = known->second;
      walked = end;
      break;
    }
  }
  while (at && walked < pointer.size()) {
    if (pointer[walked] != '/') return std::nullopt;
    const std::size_t end = std::min(pointer.find('/', walked + 1), pointer.size());
    std::string token;
    for (std::size_t i = walked + 1; i < end; ++i) {
      // Undoes the pointer's escapes, ~0 for "~" and ~1 for "/"; any other "~" is kept as it is.
      if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token += pointer[++i] == '0' ? '~' : '/';
      } else {
        token += pointer[i];
      }
    }
    // The text decides how a token is read, not its look: 3 is an index in an array but a key in
    // an object.
    if (*at < _text.size() && _text[*at] == '[') {
      std::size_t index = 0;
      const auto [last, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
      // The whole token must be a number, so 1x, -1 and an empty token find nothing.
      if (ec != std::errc() || last != token.data() + token.size()) return std::nullopt;
      at = EntryAt(scanner, std::string(pointer.substr(0, walked)), *at, index);
    } else {
      at = scanner.FindMember(token, *at);
    }
    walked = end;
    // Each prefix on the way is kept, so a later pointer into the same object starts from there.
    // Only values that were found are stored.
    if (at) _values.emplace(std::string(pointer.substr(0, walked)), *at);
  }
  if (!at) return std::nullopt;
  return PositionAt(*at);
}

TextPosition TextLocator::PositionAt(std::size_t offset) {
  offset = std::min(offset, _text.size());
  // Counting goes forward only, so an earlier offset starts again from the beginning. Lookups in
  // document order are the cheap ones.
  if (offset < _lastOffset) {
    _lastOffset = 0;
    _lastPosition = TextPosition{1, 1, _bomBytes};
  }
  // Counted on from the last position asked for, as PositionOf counts from the start.
  const TextPosition more = PositionOf(_text.substr(_lastOffset), offset - _lastOffset, 0);
  TextPosition at;
  at.line = _lastPosition.line + more.line - 1;
  // On the same line the columns add up, less one because both count from 1: from column 5, four
  // characters on, 5 + 5 - 1 is 9. After a newline the earlier column no longer counts.
  at.column = more.line > 1 ? more.column : _lastPosition.column + more.column - 1;
  at.byte = offset + _bomBytes;
  _lastOffset = offset;
  _lastPosition = at;
  return at;
}

std::vector<UnknownKey> UnknownKeys(dom::object object, std::span<const std::string_view> known) {
  std::vector<UnknownKey> unknown;
  std::size_t ordinal = 0;
  for (const dom::key_value_pair member : object) {
    if (std::find(known.begin(), known.end(), member.key) == known.end())
      unknown.push_back({std::string(member.key), ordinal, ClosestWord(member.key, known)});
    // Known members are counted too, so the ordinal is the member's place in the object, as a path
    // step needs it.
    ++ordinal;
  }
  return unknown;
}

std::string UnknownKeyText(const UnknownKey& unknown, std::string_view file) {
  std::string text = "unknown key '" + unknown.key + "' in " + std::string(file);
  // For instance, 'radus' with 'radius' among the known keys is one edit away and gets the
  // suggestion.
  if (unknown.meant) text += "; did you mean '" + *unknown.meant + "'?";
  return text;
}

}  // namespace pw::json
