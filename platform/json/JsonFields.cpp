/*
 * Words the error texts about JSON values and reads members and numbers from simdjson's DOM. The
 * MustBe texts take the kind found from KindOf and the range texts their figures from NumberText;
 * the readers answer with an empty optional, leaving the wording to the caller.
 */
#include "platform/json/JsonFields.h"

#include <cfloat>
#include <cstdio>

namespace pw::json {

namespace dom = simdjson::dom;

const char* KindOf(dom::element value) {
  return KindOf(value.type());
}

const char* KindOf(dom::element_type type) {
  switch (type) {
    case dom::element_type::ARRAY: return "an array";
    case dom::element_type::OBJECT: return "an object";
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE: return "a number";
    case dom::element_type::STRING: return "a text";
    case dom::element_type::BOOL: return "true or false";
    case dom::element_type::NULL_VALUE: return "null";
  }
  return "something else";
}

std::string MustBe(std::string_view expected, dom::element found) {
  return MustBe(expected, found.type());
}

std::string MustBe(std::string_view expected, dom::element_type found) {
  return "must be " + std::string(expected) + ", found " + KindOf(found);
}

std::string TopLevelMustBeObject(dom::element_type found) {
  return std::string("the record must be a JSON object, found ") + KindOf(found);
}

std::string NumberText(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 3.5 stays 3.5, while 1234567 becomes
  // 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string OutOfFloatRange(double value) {
  return "is out of range (" + NumberText(value) + "): a number's magnitude is at most " +
         NumberText(static_cast<double>(FLT_MAX));
}

std::string OutsideRoom(double value, double bound) {
  return "is " + NumberText(value) + ", outside the room: a position lies within " + NumberText(bound) +
         " field units of the centre";
}

std::optional<dom::element> Member(dom::object object, std::string_view key) {
  dom::element e;
  // An absent key comes back as an error code, which is turned into an empty result.
  if (object[key].get(e) != simdjson::SUCCESS) return std::nullopt;
  return e;
}

std::optional<double> Number(dom::element value) {
  switch (value.type()) {
    // The case has settled the type, so the unchecked read is allowed. Beyond 2^53 the double may
    // be rounded: 9007199254740993 becomes 9007199254740992.
    case dom::element_type::INT64: return static_cast<double>(value.get_int64().value_unsafe());
    case dom::element_type::UINT64: return static_cast<double>(value.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return value.get_double().value_unsafe();
    default: return std::nullopt;
  }
}

std::optional<std::int64_t> Whole(dom::element value) {
  if (value.type() == dom::element_type::INT64) return value.get_int64().value_unsafe();
  // The bound is tested before the cast: 9223372036854775808, one above INT64_MAX, gives none
  // instead of a negative number.
  if (value.type() == dom::element_type::UINT64 && value.get_uint64().value_unsafe() <= INT64_MAX)
    return static_cast<std::int64_t>(value.get_uint64().value_unsafe());
  return std::nullopt;
}

}  // namespace pw::json
