#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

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

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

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
