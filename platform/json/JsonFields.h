#pragma once
// Field reading for documents parsed with simdjson's DOM, shared by every reader of JSON files (catalogs,
// resource indexes, content records, event feeds): a member by name, numbers of any kind, and what a value
// is, in the words error texts use ("found a text").
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace pw::json {

// "an array", "an object", "a number", "a text", "true or false" or "null".
const char* KindOf(simdjson::dom::element value);

// The member named key (null included: a null member is there); none when the object has no such member.
std::optional<simdjson::dom::element> Member(simdjson::dom::object object, std::string_view key);

// A number of any kind (integer or not) as a double; none for anything that is not a number.
std::optional<double> Number(simdjson::dom::element value);

// An integer that fits a signed 64-bit one; none for anything else (a fraction, a larger number, a text).
std::optional<std::int64_t> Whole(simdjson::dom::element value);

}  // namespace pw::json
