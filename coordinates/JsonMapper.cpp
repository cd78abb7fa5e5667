#include "coordinates/JsonMapper.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <sys/mman.h>

#include "platform/core/CharConv.h"
#include "platform/json/JsonFields.h"
#include "platform/json/JsonText.h"

namespace pw {

// A list of many records is written once, front to back, right after its reservation: a 100 000-entry
// coordinate file fills some 33 MB, the text's padded copy as much again. Taken page by page, in 4 KiB pages
// in a fresh process, that is thousands of faults; asking the system to make the pages at once costs less.
// Huge pages would take fewer faults still, but where memory is fragmented the kernel compacts it first
// and the first read becomes several times slower, so they are not asked for. Only whole pages inside the
// block are touched; where the system cannot make pages in advance the advice is refused and nothing changes.
void json_detail::AdviseLargeBlock(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < (std::size_t{8} << 20)) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

namespace {

namespace dom = simdjson::dom;

// The path, position and scan of a JSON text, and the words of its faults, are the shared ones of every JSON
// reader.
using json::PathStep;
using json::PathText;
using json::PositionText;
using json::TextScanner;

std::string NumberText(double value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = ToChars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), end) : std::string("a number");
}

// ---------------------------------------------------------------------------------------------------------
// The table walk over simdjson's tape. On a fault it records the problem and, while returning, the path
// from the faulty value up to the top (innermost step first).

// What the walk of a list works out once, from its first entry, for all of them: where each row's field lies
// in a record (bytes from its start), and each row's key as its first eight bytes, zero-filled.
struct RowPlan {
  std::vector<std::ptrdiff_t> offsets;
  std::vector<std::uint64_t> heads;
};

class TapeMapper {
 public:
  bool MapObject(dom::object object, const JsonRecordType& type, void* record, const RowPlan* plan = nullptr);
  bool MapRoot(dom::element root, const JsonRecordType& type, void* record);

  const std::string& Problem() const { return _problem; }
  std::vector<PathStep> Path() const { return {_steps.rbegin(), _steps.rend()}; }
  // When the fault is a key given twice: the ordinal of its first occurrence in the object (the path's last
  // step is the second one).
  std::optional<std::size_t> FirstOfRepeat() const { return _firstOfRepeat; }

 private:
  bool MapValue(dom::element value, const JsonField& field, void* target);
  bool MapList(dom::array array, const JsonRecordType& type, void* list);
  bool Mismatch(std::string_view expected, dom::element value);

  std::string _problem;
  std::optional<std::size_t> _firstOfRepeat;
  std::vector<PathStep> _steps;  // innermost first
};

bool TapeMapper::MapRoot(dom::element root, const JsonRecordType& type, void* record) {
  if (root.type() != dom::element_type::OBJECT) {
    _problem = json::TopLevelMustBeObject(root.type());
    return false;
  }
  return MapObject(dom::object(root), type, record);
}

// Keys are short, so a byte loop beats a call into the library's memcmp.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::uint64_t KeyHead(std::string_view key) {
  std::uint64_t head = 0;
  std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
  return head;
}

// A key of the document against a row's key: the lengths, then the first eight bytes in one compare, then
// what is left. The document's keys lie in simdjson's string buffer, each followed by its terminating zero
// and then by more strings or the buffer's padding (never under SIMDJSON_PADDING bytes), so eight bytes
// from a key's start may always be read; those past the key are masked off.
static_assert(simdjson::SIMDJSON_PADDING >= sizeof(std::uint64_t));
bool SameKey(std::string_view documentKey, std::string_view rowKey, std::uint64_t rowHead) {
  const std::size_t size = documentKey.size();
  if (size != rowKey.size()) return false;
  std::uint64_t head = 0;
  std::memcpy(&head, documentKey.data(), sizeof head);
  if (size < sizeof head) head &= (std::uint64_t{1} << (8 * size)) - 1;
  if (head != rowHead) return false;
  for (std::size_t i = sizeof head; i < size; ++i) {
    if (documentKey[i] != rowKey[i]) return false;
  }
  return true;
}

bool TapeMapper::MapObject(dom::object object, const JsonRecordType& type, void* record,
                           const RowPlan* plan) {
  const std::span<const JsonField> fields = type.fields;
  auto same = [&](std::string_view key, std::size_t row) {
    return plan != nullptr ? SameKey(key, fields[row].key, plan->heads[row]) : SameKey(key, fields[row].key);
  };
  // Files list an entry's keys in the same order from one entry to the next, so the row after the last
  // match is tried first; the scan of the whole table is only for the first entry or a shuffled one.
  std::size_t next = 0;
  std::size_t ordinal = 0;
  // A key the table names is given once: a second value would quietly replace the first. The rows met so far,
  // as bits (a table of more than 64 rows keeps the rest in a vector, made only for such a table).
  std::uint64_t seenRows = 0;
  std::vector<bool> seenMoreRows;
  auto firstTime = [&](std::size_t row) {
    if (row < 64) {
      const std::uint64_t bit = std::uint64_t{1} << row;
      const bool first = (seenRows & bit) == 0;
      seenRows |= bit;
      return first;
    }
    if (seenMoreRows.empty()) seenMoreRows.resize(fields.size());
    const bool first = !seenMoreRows[row];
    seenMoreRows[row] = true;
    return first;
  };
  for (const dom::key_value_pair member : object) {
    std::size_t row = fields.size();
    if (next < fields.size() && same(member.key, next)) {
      row = next;
    } else {
      for (std::size_t candidate = 0; candidate < fields.size(); ++candidate) {
        if (same(member.key, candidate)) {
          row = candidate;
          break;
        }
      }
    }
    if (row < fields.size()) {
      if (!firstTime(row)) {
        std::size_t first = 0;
        for (const dom::key_value_pair earlier : object) {
          if (SameKey(earlier.key, member.key)) break;
          ++first;
        }
        _firstOfRepeat = first;
        _steps.push_back(PathStep{std::string(member.key), ordinal, true});
        return false;
      }
      const JsonField* field = &fields[row];
      next = row + 1;
      void* target =
          plan != nullptr ? static_cast<char*>(record) + plan->offsets[row] : field->address(record);
      if (!MapValue(member.value, *field, target)) {
        _steps.push_back(PathStep{std::string(member.key), ordinal, true});
        return false;
      }
    }
    ++ordinal;
  }
  return true;
}

bool TapeMapper::MapList(dom::array array, const JsonRecordType& type, void* list) {
  type.clearList(list);
  type.reserveList(list, array.size());
  // The fields of every entry lie at the same distances from its start: found on the first entry, they
  // spare the entries of a long list a call per field.
  RowPlan plan;
  plan.offsets.reserve(type.fields.size());
  plan.heads.reserve(type.fields.size());
  std::size_t index = 0;
  for (const dom::element entry : array) {
    bool mapped = false;
    if (entry.type() != dom::element_type::OBJECT) {
      _problem = json::MustBe(json::kAnObject, entry);
    } else {
      void* record = type.appendToList(list);
      if (plan.offsets.empty()) {
        for (const JsonField& field : type.fields) {
          plan.offsets.push_back(static_cast<char*>(field.address(record)) - static_cast<char*>(record));
          plan.heads.push_back(KeyHead(field.key));
        }
      }
      mapped = MapObject(dom::object(entry), type, record, &plan);
    }
    if (!mapped) {
      _steps.push_back(PathStep{std::string(), index, false});
      return false;
    }
    ++index;
  }
  return true;
}

bool TapeMapper::Mismatch(std::string_view expected, dom::element value) {
  _problem = json::MustBe(expected, value);
  return false;
}

bool TapeMapper::MapValue(dom::element value, const JsonField& field, void* target) {
  const dom::element_type type = value.type();
  if (type == dom::element_type::NULL_VALUE) return true;  // null reads as absent: the default stays
  switch (field.kind) {
    case JsonFieldKind::Number: {
      double number = 0;
      if (value.get_double().get(number) != simdjson::SUCCESS) return Mismatch(json::kANumber, value);
      // Every number is reduced to a 32-bit float where it is used: one beyond that range would stand at
      // infinity, so it is refused here like any other bad value.
      if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        _problem = json::OutOfFloatRange(number);
        return false;
      }
      if (field.positionBound > 0.0 && std::fabs(number) > field.positionBound) {
        _problem = json::OutsideRoom(number, field.positionBound);
        return false;
      }
      *static_cast<double*>(target) = number;
      return true;
    }
    case JsonFieldKind::WholeNumber: {
      constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
      constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
      std::int64_t whole = 0;
      if (type == dom::element_type::INT64) {
        whole = value.get_int64().value_unsafe();
      } else if (type == dom::element_type::UINT64 || type == dom::element_type::DOUBLE) {
        const double number = value.get_double().value_unsafe();
        if (std::trunc(number) != number || number < kMin || number > kMax) {
          _problem = "must be a whole number from -2147483648 to 2147483647, found " + NumberText(number);
          return false;
        }
        whole = static_cast<std::int64_t>(number);
      } else {
        return Mismatch("a whole number", value);
      }
      if (whole < kMin || whole > kMax) {
        _problem = "must be a whole number from -2147483648 to 2147483647, found " + std::to_string(whole);
        return false;
      }
      *static_cast<std::int32_t*>(target) = static_cast<std::int32_t>(whole);
      return true;
    }
    case JsonFieldKind::Flag:
      if (type != dom::element_type::BOOL) return Mismatch(json::kAFlag, value);
      *static_cast<bool*>(target) = value.get_bool().value_unsafe();
      return true;
    case JsonFieldKind::Text: {
      if (type != dom::element_type::STRING) return Mismatch(json::kAText, value);
      const std::string_view text = value.get_string().value_unsafe();
      static_cast<std::optional<std::string>*>(target)->emplace(text.data(), text.size());
      return true;
    }
    case JsonFieldKind::Record:
      if (type != dom::element_type::OBJECT) return Mismatch(json::kAnObject, value);
      field.nested->reset(target);
      return MapObject(dom::object(value), *field.nested, target);
    case JsonFieldKind::RecordList:
      if (type != dom::element_type::ARRAY) return Mismatch(json::kAnArray, value);
      return MapList(dom::array(value), *field.nested, target);
  }
  _problem = "the table names an unknown field kind";
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// The first try: the same table walk straight over the text with simdjson's on-demand parser, which builds
// no tape and copies no key, so a large file's first read (in a fresh process, where every page it writes is
// new) touches half the memory. It takes only what it can read whole: every key one of the table's rows
// (byte for byte, no escapes), every value of its row's type or null, every list entry an object, nothing
// after the top-level object, no key of a row given twice in one object, no position beyond its row's bound.
// Anything else (an unknown key, a mistyped value, a repeated key, a fault) gives up, and the tape walk above
// reads the text again, with its rules and its messages; so the fast walk needs no messages, and every value
// it accepts it has read (and so checked) itself.

namespace od = simdjson::ondemand;

class OnDemandMapper {
 public:
  bool MapRoot(od::document& document, const JsonRecordType& type, void* record) {
    od::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS) return false;
    if (!MapObject(object, type, record, nullptr)) return false;
    // Nothing may follow the top-level object: at the end, the document has no place left to point at.
    const char* after = nullptr;
    return document.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
  }

 private:
  bool MapObject(od::object& object, const JsonRecordType& type, void* record, const RowPlan* plan) {
    const std::span<const JsonField> fields = type.fields;
    // The rows met so far, as bits, so that a repeated key goes to the tape walk (which names it); a table of
    // more rows than that is the tape walk's alone.
    if (fields.size() > 64) return false;
    std::uint64_t seenRows = 0;
    std::size_t next = 0;
    for (auto member : object) {
      od::field field;
      if (std::move(member).get(field) != simdjson::SUCCESS) return false;
      const od::raw_json_string key = field.key();
      std::size_t row = fields.size();
      if (next < fields.size() && key.unsafe_is_equal(fields[next].key)) {
        row = next;
      } else {
        for (std::size_t candidate = 0; candidate < fields.size(); ++candidate) {
          if (key.unsafe_is_equal(fields[candidate].key)) {
            row = candidate;
            break;
          }
        }
      }
      if (row == fields.size()) return false;  // a key of no row, or one with escapes
      const std::uint64_t bit = std::uint64_t{1} << row;
      if ((seenRows & bit) != 0) return false;
      seenRows |= bit;
      next = row + 1;
      void* target =
          plan != nullptr ? static_cast<char*>(record) + plan->offsets[row] : fields[row].address(record);
      if (!MapValue(field.value(), fields[row], target)) return false;
    }
    return true;
  }

  bool MapList(od::array& array, const JsonRecordType& type, void* list) {
    std::size_t count = 0;
    if (array.count_elements().get(count) != simdjson::SUCCESS) return false;
    type.clearList(list);
    type.reserveList(list, count);
    RowPlan plan;
    for (auto entry : array) {
      od::object object;
      if (entry.get_object().get(object) != simdjson::SUCCESS) return false;
      void* record = type.appendToList(list);
      if (plan.offsets.empty()) {
        for (const JsonField& field : type.fields)
          plan.offsets.push_back(static_cast<char*>(field.address(record)) - static_cast<char*>(record));
      }
      if (!MapObject(object, type, record, &plan)) return false;
    }
    return true;
  }

  // A number's token (with the spaces after it) longer than this is left to the tape walk: its digits may be
  // more than a double holds, which simdjson 3.0's on-demand reader misreads in its portable kernel.
  static constexpr std::size_t kLongestNumber = 19;

  bool MapValue(od::value& value, const JsonField& field, void* target) {
    const std::string_view token = value.raw_json_token();
    if (!token.empty() && token.front() == 'n') {  // null reads as absent: the default stays
      bool isNull = false;
      return value.is_null().get(isNull) == simdjson::SUCCESS && isNull;
    }
    if ((field.kind == JsonFieldKind::Number || field.kind == JsonFieldKind::WholeNumber) &&
        token.size() > kLongestNumber)
      return false;
    switch (field.kind) {
      case JsonFieldKind::Number: {
        double number = 0;
        if (value.get_double().get(number) != simdjson::SUCCESS) return false;
        if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) return false;
        if (field.positionBound > 0.0 && std::fabs(number) > field.positionBound) return false;
        *static_cast<double*>(target) = number;
        return true;
      }
      case JsonFieldKind::WholeNumber: {
        od::number number;
        if (value.get_number().get(number) != simdjson::SUCCESS) return false;
        double whole = 0;
        if (number.is_int64()) {
          const std::int64_t exact = number.get_int64();
          if (exact < std::numeric_limits<std::int32_t>::min() ||
              exact > std::numeric_limits<std::int32_t>::max())
            return false;
          *static_cast<std::int32_t*>(target) = static_cast<std::int32_t>(exact);
          return true;
        }
        whole = number.as_double();
        if (std::trunc(whole) != whole || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
          return false;
        *static_cast<std::int32_t*>(target) = static_cast<std::int32_t>(whole);
        return true;
      }
      case JsonFieldKind::Flag: {
        bool flag = false;
        if (value.get_bool().get(flag) != simdjson::SUCCESS) return false;
        *static_cast<bool*>(target) = flag;
        return true;
      }
      case JsonFieldKind::Text: {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) return false;
        static_cast<std::optional<std::string>*>(target)->emplace(text.data(), text.size());
        return true;
      }
      case JsonFieldKind::Record: {
        od::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS) return false;
        field.nested->reset(target);
        return MapObject(object, *field.nested, target, nullptr);
      }
      case JsonFieldKind::RecordList: {
        od::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS) return false;
        return MapList(array, *field.nested, target);
      }
    }
    return false;
  }
};

std::string FaultMessage(std::string_view fileName, std::string_view text, std::size_t bomBytes,
                         std::optional<std::size_t> offset, const std::vector<PathStep>& path,
                         const std::string& problem) {
  std::string message(fileName);
  message += ": ";
  if (offset) {
    message += PositionText(text, *offset, bomBytes);
    message += ": ";
  }
  if (!path.empty()) {
    message += PathText(path);
    message += ": ";
  }
  message += problem;
  return message;
}

}  // namespace

struct JsonMapper::Parser {
  dom::parser dom;
  od::parser onDemand;
  // A copy of a text that has no padding of its own to spare, with the padding the parser reads past its
  // end; kept for the next text.
  std::unique_ptr<char[]> padded;
  std::size_t paddedCapacity = 0;
};

JsonMapper::JsonMapper() : _parser(std::make_unique<Parser>()) {}
JsonMapper::~JsonMapper() = default;
JsonMapper::JsonMapper(JsonMapper&&) noexcept = default;
JsonMapper& JsonMapper::operator=(JsonMapper&&) noexcept = default;

Result<void> JsonMapper::MapInto(std::string_view text, std::string_view fileName, const JsonRecordType& type,
                                 void* record, std::size_t spare) {
  if (!_parser) _parser = std::make_unique<Parser>();  // a mapper moved from reads again
  // A UTF-8 byte-order mark, as some editors write at the start of a file, is not part of the document.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t bomBytes = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  text.remove_prefix(bomBytes);
  if (_walks == Walks::OnDemandFirst) {
    // The on-demand walk first, over the text where it lies when it has the parser's padding to spare.
    Parser& p = *_parser;
    const char* json = text.data();
    std::size_t capacity = text.size() + spare;
    if (spare < simdjson::SIMDJSON_PADDING) {
      if (p.paddedCapacity < text.size() + simdjson::SIMDJSON_PADDING) {
        p.paddedCapacity = text.size() + simdjson::SIMDJSON_PADDING;
        p.padded.reset(new char[p.paddedCapacity]);
        json_detail::AdviseLargeBlock(p.padded.get(), p.paddedCapacity);
      }
      std::memcpy(p.padded.get(), text.data(), text.size());
      std::memset(p.padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
      json = p.padded.get();
      capacity = p.paddedCapacity;
    }
    od::document document;
    if (p.onDemand.iterate(json, text.size(), capacity).get(document) == simdjson::SUCCESS &&
        OnDemandMapper().MapRoot(document, type, record))
      return {};
    type.reset(record);  // read again from the start, by the tape walk
  }
  dom::element root;
  // parse copies the text into the parser's own padded buffer, so any string_view will do.
  if (const simdjson::error_code code = _parser->dom.parse(text.data(), text.size()).get(root)) {
    TextScanner scanner(text);
    if (code != simdjson::CAPACITY && !scanner.Validate()) {
      return Error{FaultMessage(fileName, text, bomBytes, scanner.FaultOffset(), scanner.Path(),
                                "not valid JSON: " + scanner.Problem())};
    }
    // Faults the plain scan does not see (a text too large for the parser, memory): no position.
    return Error{std::string(fileName) + ": not valid JSON: " + simdjson::error_message(code)};
  }
  TapeMapper mapper;
  if (!mapper.MapRoot(root, type, record)) {
    std::vector<PathStep> path = mapper.Path();
    const std::optional<std::size_t> offset = TextScanner(text).FindValue(path);
    if (const std::optional<std::size_t> first = mapper.FirstOfRepeat()) {
      // Said as every reader says a repeated key: at its second value, naming the first, the path ending
      // at the object.
      std::vector<PathStep> firstPath = path;
      firstPath.back().index = *first;
      std::optional<json::TextPosition> firstAt;
      if (const std::optional<std::size_t> at = TextScanner(text).FindValue(firstPath))
        firstAt = json::PositionOf(text, *at, bomBytes);
      const std::string key = path.back().key;
      path.pop_back();
      return Error{
          FaultMessage(fileName, text, bomBytes, offset, path, json::DuplicateKeyText(key, firstAt))};
    }
    return Error{FaultMessage(fileName, text, bomBytes, offset, path, mapper.Problem())};
  }
  return {};
}

}  // namespace pw
