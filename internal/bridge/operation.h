#pragma once

// Binding of an object's member functions to the page: each becomes a handler that takes the
// call's JSON argument array, checks its length, decodes every argument into the parameter's
// type, runs the member function and writes the JSON text of what it returns.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/codec/json.h"
#include "internal/codec/write.h"
#include "internal/errors/error.h"

namespace calyra::bridge {

using Json = codec::Json;

// A value's compact JSON text.
struct JsonText {
  std::string text;
};

// Runs one operation with its argument array and appends the JSON text of its result to `out`,
// or returns the error to reject the call with (then whatever it appended is to be dropped).
// Writing into the caller's text lets the result message be built around the value without
// copying it. Handlers keep no state of their own, so any thread may run one.
using Handler = std::function<Status(const Json& args, std::string& out)>;

// "GetProject: expected 1 argument, got 2"
std::string arityText(std::string_view operation, std::size_t expected, std::size_t got);

namespace detail {

// ---- results --------------------------------------------------------------------------------
// Results are written straight into text: a tree of a long list would cost more than the list.
inline void writeResult(std::string& out, bool value) {
  codec::writeJson(out, value);
}
inline void writeResult(std::string& out, const std::string& value) {
  codec::appendQuoted(out, value);
}
// An empty list goes to the page as null, as the history store's empty results always have.
template <class T>
void writeResult(std::string& out, const std::vector<T>& list) {
  if (list.empty()) {
    out.append("null");
    return;
  }
  // One allocation for the whole list (escapes take a little more than the hint).
  const std::size_t hint = codec::jsonSizeHint(list);
  out.reserve(out.size() + hint + hint / 8);
  codec::writeJson(out, list);
}
// An object behind a pointer (a provider client) has no public fields to show.
template <class T>
void writeResult(std::string& out, const std::shared_ptr<T>&) {
  out.append("{}");
}
template <codec::JsonRecord R>
void writeResult(std::string& out, const R& record) {
  codec::writeJson(out, record);
}

template <class T>
Status settle(T&& value, std::string& out) {
  writeResult(out, value);
  return {};
}
template <class T>
Status settle(Result<T>&& result, std::string& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  writeResult(out, *result);
  return {};
}
// A value written as JSON text already goes in as it stands. When `out` holds only a short head
// and the value's buffer has room for it, the head is put in front of the value instead: a long
// value is then neither copied nor written into fresh memory a second time.
inline void writeEncoded(std::string& out, codec::EncodedJson&& value) {
  std::string& text = value.text;
  if (text.capacity() - text.size() >= out.size()) {
    text.insert(0, out);
    out.swap(text);
  } else {
    out.append(text);
  }
}
inline Status settle(Result<codec::EncodedJson>&& result, std::string& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  writeEncoded(out, std::move(*result));
  return {};
}

// An operation with only an error result resolves with no value.
inline Status settle(Status&& status, std::string& out) {
  if (!status) return status;
  out.append("null");
  return {};
}

// ---- arguments ------------------------------------------------------------------------------
template <class Tuple, std::size_t... I>
Status decodeArguments(const Json& args, Tuple& values, std::index_sequence<I...>) {
  Status status;
  // Stops at the first argument that cannot be decoded.
  (void)((status = codec::decode(args[I], std::get<I>(values), "argument " + std::to_string(I + 1)),
          status.has_value()) &&
         ...);
  return status;
}

}  // namespace detail

// The handler for `method` of `target`. The target stays alive as long as the handler does.
template <class T, class R, class... A>
Handler bindMethod(std::string name, std::shared_ptr<T> target, R (T::*method)(A...)) {
  return [name = std::move(name), target = std::move(target), method](const Json& args,
                                                                      std::string& out) {
    using Values = std::tuple<std::decay_t<A>...>;
    constexpr std::size_t expected = sizeof...(A);
    if (!args.is_array()) return Status(fail(name + ": arguments must be an array"));
    if (args.size() != expected) return Status(fail(arityText(name, expected, args.size())));
    Values values;
    if (auto st = detail::decodeArguments(args, values, std::index_sequence_for<A...>{}); !st)
      return Status(fail(name, std::move(st.error())));
    return std::apply(
        [&](auto&... value) {
          return detail::settle(((*target).*method)(std::move(value)...), out);
        },
        values);
  };
}

}  // namespace calyra::bridge
