#pragma once
// A value or an error text. Used wherever outside input can fail (files, downloads, links): the error names
// what was wrong, and nothing throws across a component boundary.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pw {

struct Error {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _v(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error)
      : _v(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  static Result Fail(std::string message) { return Result(Error{std::move(message)}); }

  bool ok() const { return _v.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(_v); }
  const T& value() const& { return std::get<0>(_v); }
  T&& value() && { return std::get<0>(std::move(_v)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(_v).message; }

 private:
  std::variant<T, Error> _v;
};

// Result<void>: success or an error text.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : _error(std::move(error.message)) {}  // NOLINT(google-explicit-constructor)
  static Result Fail(std::string message) { return Result(Error{std::move(message)}); }
  bool ok() const { return !_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *_error; }

 private:
  std::optional<std::string> _error;
};

}  // namespace pw
