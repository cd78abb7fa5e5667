#pragma once
// The JSON object mapper: fills plain records from a JSON text through a small table per record type,
// each row naming a JSON key and the record field (a member pointer) it fills.
//
//   constexpr JsonField kPointFields[] = {JsonFieldOf<&Point::x>("x"), JsonFieldOf<&Point::name>("name")};
//   constinit const JsonRecordType kPointJson = MakeJsonRecordType<Point>("Point", kPointFields);
//   Result<Point> point = JsonMapper().Map<Point>(text, "point.json", kPointJson);
//
// Field kinds follow the member's type: double (any JSON number of at most the largest 32-bit float's
// magnitude, since every number is used as a float; a row made with JsonPositionOf holds a position, whose
// magnitude is at most the row's bound), std::int32_t (a whole number in range;
// 3.0 is accepted, 3.5 is not), bool (true or false), std::optional<std::string> (a text), another record
// (an object, with its own table) and std::vector of records (an array of objects).
//
// Rules. A UTF-8 byte-order mark at the start of the text is skipped. Keys match field names exactly (byte
// for byte, case-sensitive, after unescaping). Keys the table does not name are skipped, whatever their
// value. A key that is absent or null leaves the field as the record's default (numbers 0, flags false, texts
// absent, lists empty). A key the table names that occurs twice in one object is a failure naming it (its
// second value is where the fault lies); keys the table does not name are not looked at, repeated or not.
//
// Failures. A text that is not valid JSON, whose top level is not an object, or whose values do not have the
// types of the table, gives an error and no record. The message names the file, the position of the fault as
// a line and column (1-based; the column counts characters) and a byte offset (0-based), the JSON path of the
// value (arrow_coordinates[3].x) and the problem:
//   "field.json: line 5, column 10 (byte 96): arrow_coordinates[3].x: must be a number, found a text"
// in the words of every JSON reader (platform/json), so that a fault reads the same from each.
//
// Parsing is simdjson's (the library picks the widest SIMD kernel the CPU has at run time). A read walks the
// table over the text with the on-demand parser first, which builds no document: that walk takes a text only
// when every key is a row's, given once in its object, and every value of its row's type (or null), no number
// longer than 19 characters, no position beyond its row's bound. Anything else is read again through
// the DOM parser, whose tape walk applies the rules above and gives the messages; positions are found by a
// third, plain scan of the text, only when a read fails. The parser reads a little past a text's end: a text
// with that padding to spare past its end (`spare` bytes of a std::string's capacity, as ReadWholeFile's texts
// have) is read where it lies, any other is copied first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Result.h"

namespace pw {

enum class JsonFieldKind : std::uint8_t { Number, WholeNumber, Flag, Text, Record, RecordList };

struct JsonRecordType;

// One row of a record's table.
struct JsonField {
  std::string_view key;
  JsonFieldKind kind;
  void* (*address)(void* record);  // the field inside a record of the table's type
  const JsonRecordType* nested;    // the table of a Record field or of a RecordList's entries, else null
  // A number field that holds a position (or a length in the room): its magnitude is at most this. Zero: any
  // number of the float range.
  double positionBound = 0.0;
};

// The table of one record type, with what the mapper needs to make, reset and collect such records.
struct JsonRecordType {
  std::string_view name;  // the record type's name, for messages
  std::span<const JsonField> fields;
  const void* tag;  // identifies the C++ type, so that Map<R> refuses a table made for another type
  void (*reset)(void* record);
  void (*clearList)(void* list);  // list: a std::vector of this record type
  void (*reserveList)(void* list, std::size_t count);
  void* (*appendToList)(void* list);  // appends a default record and returns it
};

namespace json_detail {

template <typename T>
inline constexpr char kTypeTag = 0;

// Asks the system to make the pages of a large, freshly reserved block that is about to be written whole.
void AdviseLargeBlock(void* data, std::size_t bytes);

template <typename T>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <auto Member>
void* Address(void* record) {
  using Class = typename MemberOf<decltype(Member)>::Class;
  return &(static_cast<Class*>(record)->*Member);
}

template <typename M>
constexpr JsonFieldKind KindOf() {
  if constexpr (std::is_same_v<M, double>) {
    return JsonFieldKind::Number;
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    return JsonFieldKind::WholeNumber;
  } else if constexpr (std::is_same_v<M, bool>) {
    return JsonFieldKind::Flag;
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    return JsonFieldKind::Text;
  } else if constexpr (IsVector<M>::value) {
    return JsonFieldKind::RecordList;
  } else {
    static_assert(std::is_class_v<M>,
                  "a mapped field is a double, int32, bool, optional string, record or list");
    return JsonFieldKind::Record;
  }
}

}  // namespace json_detail

// A row for a number, whole number, flag or text field.
template <auto Member>
constexpr JsonField JsonFieldOf(std::string_view key) {
  using M = typename json_detail::MemberOf<decltype(Member)>::Type;
  constexpr JsonFieldKind kind = json_detail::KindOf<M>();
  static_assert(kind != JsonFieldKind::Record && kind != JsonFieldKind::RecordList,
                "a record or list field names the table of its records");
  return JsonField{key, kind, &json_detail::Address<Member>, nullptr};
}

// A row for a number field that holds a position: a number of magnitude at most bound.
template <auto Member>
constexpr JsonField JsonPositionOf(std::string_view key, double bound) {
  using M = typename json_detail::MemberOf<decltype(Member)>::Type;
  static_assert(json_detail::KindOf<M>() == JsonFieldKind::Number, "a position is a number field");
  return JsonField{key, JsonFieldKind::Number, &json_detail::Address<Member>, nullptr, bound};
}

// A row for a nested record or a list of records, with the table of those records.
template <auto Member>
constexpr JsonField JsonFieldOf(std::string_view key, const JsonRecordType& nested) {
  using M = typename json_detail::MemberOf<decltype(Member)>::Type;
  constexpr JsonFieldKind kind = json_detail::KindOf<M>();
  static_assert(kind == JsonFieldKind::Record || kind == JsonFieldKind::RecordList,
                "only a record or list field takes a nested table");
  return JsonField{key, kind, &json_detail::Address<Member>, &nested};
}

template <typename R>
constexpr JsonRecordType MakeJsonRecordType(std::string_view name, std::span<const JsonField> fields) {
  return JsonRecordType{
      name,
      fields,
      &json_detail::kTypeTag<R>,
      [](void* record) { *static_cast<R*>(record) = R{}; },
      [](void* list) { static_cast<std::vector<R>*>(list)->clear(); },
      [](void* list, std::size_t count) {
        auto* records = static_cast<std::vector<R>*>(list);
        records->reserve(count);
        json_detail::AdviseLargeBlock(records->data(), records->capacity() * sizeof(R));
      },
      [](void* list) -> void* { return &static_cast<std::vector<R>*>(list)->emplace_back(); },
  };
}

// Reads JSON texts into records. Keeps its parser's buffers between reads, so one mapper that reads many
// texts allocates only when a text is larger than any before. Not shared between threads.
class JsonMapper {
 public:
  JsonMapper();
  ~JsonMapper();
  JsonMapper(JsonMapper&&) noexcept;
  JsonMapper& operator=(JsonMapper&&) noexcept;
  JsonMapper(const JsonMapper&) = delete;
  JsonMapper& operator=(const JsonMapper&) = delete;

  // Which walks a read may take: the on-demand walk first (the default), or the tape walk alone. The two give
  // the same answers; tests and the fuzzer hold them to that.
  enum class Walks : std::uint8_t { OnDemandFirst, TapeOnly };
  void UseWalks(Walks walks) { _walks = walks; }

  // Fills *record (of the table's type) from text; on failure *record is left partly filled, so callers map
  // into a scratch record (Map does). `spare`: how many bytes past the text's end may be read (they are
  // ignored).
  Result<void> MapInto(std::string_view text, std::string_view fileName, const JsonRecordType& type,
                       void* record, std::size_t spare = 0);

  template <typename R>
  Result<R> Map(std::string_view text, std::string_view fileName, const JsonRecordType& type,
                std::size_t spare = 0) {
    if (type.tag != &json_detail::kTypeTag<R>) {
      return Result<R>::Fail(std::string(fileName) + ": the JSON table " + std::string(type.name) +
                             " does not describe the record asked for");
    }
    R record{};
    if (Result<void> mapped = MapInto(text, fileName, type, &record, spare); !mapped)
      return Error{mapped.error()};
    return record;
  }

 private:
  struct Parser;
  std::unique_ptr<Parser> _parser;
  Walks _walks = Walks::OnDemandFirst;
};

}  // namespace pw
