#pragma once
// Field reading for documents parsed with simdjson's DOM, shared by every reader of JSON files (catalogs,
// resource indexes, content records, event feeds, the coordinate file): a member by name, numbers of any
// kind, and what a value is and what is wrong with it, in the words every reader's error texts use, so that
// one fault reads the same whichever reader meets it ("must be a number, found a text").
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pw::json {

// "an array", "an object", "a number", "a text", "true or false" or "null".
const char* KindOf(simdjson::dom::element value);
const char* KindOf(simdjson::dom::element_type type);

// What a reader asks a value to be, in the same words as KindOf.
inline constexpr std::string_view kAnArray = "an array";
inline constexpr std::string_view kAnObject = "an object";
inline constexpr std::string_view kANumber = "a number";
inline constexpr std::string_view kAText = "a text";
inline constexpr std::string_view kAFlag = "true or false";

// The problem of a value of the wrong kind: "must be a number, found a text". Readers put the value's name
// or path in front ("arrowDatas[0]: \"x\" must be ...", "arrow_coordinates[0].x: must be ...").
std::string MustBe(std::string_view expected, simdjson::dom::element found);
std::string MustBe(std::string_view expected, simdjson::dom::element_type found);
// A top level that is not an object: "the record must be a JSON object, found an array".
std::string TopLevelMustBeObject(simdjson::dom::element_type found);
// A number beyond the 32-bit float range, where every number read is used as a float:
// "is out of range (1e+39): a number's magnitude is at most 3.40282e+38".
std::string OutOfFloatRange(double value);
// A position beyond the room's bound: "is 20000, outside the room: a position lies within 10000 field
// units of the centre".
std::string OutsideRoom(double value, double bound);
// A number as error texts show it: "1e+20", "3.5", "-10000.5".
std::string NumberText(double value);

// The member named key (null included: a null member is there); none when the object has no such member.
std::optional<simdjson::dom::element> Member(simdjson::dom::object object, std::string_view key);

// A number of any kind (integer or not) as a double; none for anything that is not a number.
std::optional<double> Number(simdjson::dom::element value);

// An integer that fits a signed 64-bit one; none for anything else (a fraction, a larger number, a text).
std::optional<std::int64_t> Whole(simdjson::dom::element value);

}  // namespace pw::json
