// Status and Result: how every layer of the platform reports a failure.
// A small closed set of codes plus a message meant for the operator; no
// exception crosses a module boundary.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace rt {

enum class Code {
  kOk,
  kNotFound,      // file, field, alias, name
  kCorrupt,       // bytes on disk that do not follow the format
  kIo,            // the operating system refused (full disk, permission)
  kLocked,        // held by another process; try again later
  kInvalid,       // bad argument or bad syntax
  kOverflow,      // a value that does not fit its field
  kChanged,       // changed by another process since it was read
  kUnsupported,
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return {}; }
  static Status NotFound(std::string m) { return {Code::kNotFound, std::move(m)}; }
  static Status Corrupt(std::string m) { return {Code::kCorrupt, std::move(m)}; }
  static Status Io(std::string m) { return {Code::kIo, std::move(m)}; }
  static Status Locked(std::string m) { return {Code::kLocked, std::move(m)}; }
  static Status Invalid(std::string m) { return {Code::kInvalid, std::move(m)}; }
  static Status Overflow(std::string m) { return {Code::kOverflow, std::move(m)}; }
  static Status Unsupported(std::string m) { return {Code::kUnsupported, std::move(m)}; }
  static Status Changed(std::string m) { return {Code::kChanged, std::move(m)}; }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // "what: message" for a caller that adds where it happened.
  Status context(const std::string& where) const {
    return ok() ? *this : Status(code_, where + ": " + message_);
  }

 private:
  Code code_ = Code::kOk;
  std::string message_;
};

// A value or the Status that explains why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status status) : status_(std::move(status)) { assert(!status_.ok()); }

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() & { assert(ok()); return *value_; }
  const T& value() const& { assert(ok()); return *value_; }
  T&& value() && { assert(ok()); return std::move(*value_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace rt

// Early return of a failed Status from a function returning Status or Result.
#define RT_TRY(expr)                       \
  do {                                     \
    ::rt::Status rt_try_s_ = (expr);       \
    if (!rt_try_s_.ok()) return rt_try_s_; \
  } while (0)
