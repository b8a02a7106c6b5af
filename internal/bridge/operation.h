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

// A value's compact JSON text, as an operation's handler writes it.
struct JsonText {
  std::string text;
};

// Runs one operation with its argument array; the JSON text of its result, or the error to
// reject the call with. Handlers keep no state of their own, so any thread may run one.
using Handler = std::function<Result<JsonText>(const Json& args)>;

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
  if (list.empty())
    out.append("null");
  else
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
Result<JsonText> settle(T&& value) {
  JsonText encoded;
  writeResult(encoded.text, value);
  return encoded;
}
template <class T>
Result<JsonText> settle(Result<T>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  JsonText encoded;
  writeResult(encoded.text, *result);
  return encoded;
}
// An operation with only an error result resolves with no value.
inline Result<JsonText> settle(Status&& status) {
  if (!status) return std::unexpected(std::move(status.error()));
  return JsonText{"null"};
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
  return [name = std::move(name), target = std::move(target), method](const Json& args) {
    using Values = std::tuple<std::decay_t<A>...>;
    constexpr std::size_t expected = sizeof...(A);
    if (!args.is_array()) return Result<JsonText>(fail(name + ": arguments must be an array"));
    if (args.size() != expected)
      return Result<JsonText>(fail(arityText(name, expected, args.size())));
    Values values;
    if (auto st = detail::decodeArguments(args, values, std::index_sequence_for<A...>{}); !st)
      return Result<JsonText>(fail(name, std::move(st.error())));
    return std::apply(
        [&](auto&... value) { return detail::settle(((*target).*method)(std::move(value)...)); },
        values);
  };
}

}  // namespace calyra::bridge
