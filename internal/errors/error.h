#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace calyra {

// An error as the system words it. A wrapping error's text is its own words, ": " and the
// cause's text; the cause stays attached so callers can inspect the chain. Immutable, so it is
// safe to copy and share between threads.
class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(std::string_view words, Error cause)
      : text_(std::string(words) + ": " + cause.text()),
        cause_(std::make_shared<const Error>(std::move(cause))) {}

  const std::string& text() const { return text_; }
  // The wrapped error, or nullptr for an error without a cause.
  const Error* cause() const { return cause_.get(); }

  friend bool operator==(const Error& a, const Error& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

// A value or the error that took its place. [[nodiscard]]: a result dropped unread is a
// compile error under the project's warnings (GCC 12's std::expected is not marked itself).
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;
  // What the monadic members (and_then, transform, ...) return.
  Result(Base base) : Base(std::move(base)) {}
};
// Success, or the error that stopped it.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}
inline std::unexpected<Error> fail(std::string_view words, Error cause) {
  return std::unexpected<Error>(Error(words, std::move(cause)));
}
inline std::unexpected<Error> fail(Error e) {
  return std::unexpected<Error>(std::move(e));
}

}  // namespace calyra
