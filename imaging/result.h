// SPDX-License-Identifier: Apache-2.0
// The one error model of the engine and imageio/: a value or an error with a code and a sentence.
//
// A function that can fail on what a user gave it (a file, a parameter, the system refusing a read or
// a write) returns Result<T>: either its T or an Error. Status is Result<void>. Exceptions are kept for
// broken preconditions, a caller's fault that no user input reaches (std::invalid_argument,
// std::logic_error), and for std::bad_alloc.
//
// Error::message is one sentence for the user, in the words the programs print (vora-cli after its
// "vora-cli: error: " prefix, the desktop in its message boxes); Error::code says what kind of failure
// it was, for a caller that acts on it; Error::system keeps the system's own code where the system gave
// one (errno's, std::generic_category), so that a caller can compare it with std::errc.
//
// The shape follows std::expected (has_value, value, error, operator bool, operator*, operator->),
// which g++ 12's library offers under C++23 but clang 14's concepts do not reach, so that a later move
// to it is a rename. Example:
//   Result<int> Parse(std::string_view text);
//   if (const Result<int> n = Parse("12")) Use(*n); else Tell(n.error().message);
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace vora {

enum class ErrorCode {
  kInvalidArgument,  // a parameter or an option outside what the operation takes
  kSystem,           // the system refused an open, a read, a write, a rename (Error::system says how)
  kCorrupt,          // a file that is not what it claims to be, or is cut short
  kUnsupported,      // a well-formed file of a kind or variant that is not read
  kTooLarge,         // beyond a limit of size or pixels
};

// Which refusal of a file's content an Error is, where its code alone does not tell: for a caller that
// words the error in its own language (the desktop's Chinese) instead of showing Error::message. The
// parts such a sentence keeps are in Error::format and Error::detail.
enum class FileFault {
  kNone,                  // none of these, or not about a file's content
  kNotAsNamed,            // kCorrupt: the name claims a format (detail: "PNG", "PGM") the content is not in
  kTruncated,             // kCorrupt: a file of `format` cut short
  kCorrupt,               // kCorrupt: a corrupt file of `format`; detail: the decoder's reason
  kCorruptOrUnsupported,  // kCorrupt: the decoder cannot tell which; detail: its reason
  kNotAnImage,            // kUnsupported: disparities (a PFM file) where an image is read
  kNotDisparities,        // kUnsupported: no disparity file where disparities are read
  kNotGreyLevels,         // kUnsupported: not 8-bit grey levels where a ground truth's levels are read
  kTooManyPixels,         // kTooLarge: detail: the size stated, columns x rows ("9000 x 9000")
  kTooManyBytes,          // kTooLarge: a file longer than any image within the limits needs
  kOutOfMemory,           // kTooLarge: not enough memory to read it
};

struct Error {
  ErrorCode code = ErrorCode::kInvalidArgument;
  std::string message;
  std::error_code system;
  // Where the error is about a file, what its sentence is made of, for a caller that acts on it or
  // words it in its own language (the desktop's Chinese); empty where it does not apply.
  std::string file = {};    // the file as the sentence names it ("d/x.png")
  std::string format = {};  // its format, as the content shows it and messages name it ("PNG")
  FileFault fault = FileFault::kNone;
  std::string detail = {};  // as FileFault says

  // An error the system reported: code kSystem, the sentence the system's code gives.
  static Error FromSystem(std::error_code system) { return {ErrorCode::kSystem, system.message(), system}; }
  // A parameter outside what the operation takes; a size or a count beyond a limit.
  static Error Invalid(std::string message) { return {ErrorCode::kInvalidArgument, std::move(message), {}}; }
  static Error TooLarge(std::string message) { return {ErrorCode::kTooLarge, std::move(message), {}}; }
  // A file that is not what it claims to be; a well-formed one of a kind that is not read.
  static Error Corrupt(std::string message) { return {ErrorCode::kCorrupt, std::move(message), {}}; }
  static Error Unsupported(std::string message) { return {ErrorCode::kUnsupported, std::move(message), {}}; }
  // This error as the refusal `kind` of a file's content, with the part `part` a translation keeps.
  Error Fault(FileFault kind, std::string part = {}) && {
    fault = kind;
    detail = std::move(part);
    return std::move(*this);
  }
  // The same kind of error, its sentence after `prefix` ("x.png: ").
  Error Prefixed(const std::string& prefix) const {
    Error prefixed = *this;
    prefixed.message = prefix + message;
    return prefixed;
  }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit, as expected's
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return m_state.index() == 0; }
  bool ok() const { return has_value(); }
  explicit operator bool() const { return has_value(); }

  // The value. Precondition: has_value() (std::logic_error otherwise).
  T& value() & { return std::get<0>(Checked()); }
  const T& value() const& { return std::get<0>(Checked()); }
  T&& value() && { return std::get<0>(std::move(Checked())); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The error. Precondition: !has_value() (std::logic_error otherwise).
  const Error& error() const {
    if (has_value()) throw std::logic_error("Result::error() of a value");
    return std::get<1>(m_state);
  }

 private:
  std::variant<T, Error>& Checked() {
    if (!has_value()) throw std::logic_error("Result::value() of an error: " + std::get<1>(m_state).message);
    return m_state;
  }
  const std::variant<T, Error>& Checked() const {
    if (!has_value()) throw std::logic_error("Result::value() of an error: " + std::get<1>(m_state).message);
    return m_state;
  }

  std::variant<T, Error> m_state;
};

// Success or an Error. A default-made Status is success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT

  bool has_value() const { return !m_failed; }
  bool ok() const { return has_value(); }
  explicit operator bool() const { return has_value(); }

  // Precondition: !has_value() (std::logic_error otherwise).
  const Error& error() const {
    if (!m_failed) throw std::logic_error("Status::error() of a success");
    return m_error;
  }

 private:
  Error m_error;
  bool m_failed = false;
};

using Status = Result<void>;

// Success, or the system's error when `system` holds one.
inline Status StatusOf(std::error_code system) {
  if (!system) return {};
  return Error::FromSystem(system);
}

}  // namespace vora
