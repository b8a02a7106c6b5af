#pragma once

// JSON forms of the system's records, shared by the settings file and the page bridge.
//
// Decoding follows one set of rules everywhere: a key matches its field without regard to
// ASCII letter case, a missing key (or null) leaves the field as it was, an unknown key is
// ignored, the last of duplicate keys wins, and a value of the wrong type is an error.
// Encoding writes records as objects with their keys in field order; maps with their keys in
// ascending byte order; an absent optional as null. `dump` replaces invalid UTF-8 with U+FFFD
// and never throws.
//
// A struct becomes a record by declaring, in its own namespace,
//   constexpr auto jsonFields(const Project*) {
//     return std::make_tuple(codec::field("id", &Project::ID), ...);
//   }

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errors/error.h"

namespace calyra::codec {

using Json = nlohmann::ordered_json;

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

template <class T>
concept JsonRecord = requires {
  jsonFields(static_cast<const T*>(nullptr));
};

bool keysMatch(std::string_view a, std::string_view b);  // ASCII case-insensitive
std::string typeName(const Json& j);
Error typeError(const Json& j, std::string_view expected, std::string_view where);

// ---- encoding -------------------------------------------------------------------------------
inline Json encode(const std::string& s) {
  return s;
}
inline Json encode(bool b) {
  return b;
}
template <class T>
Json encode(const std::vector<T>& list);
template <class T>
Json encode(const std::map<std::string, T>& map);
template <class T>
Json encode(const std::optional<T>& value);
template <JsonRecord R>
Json encode(const R& record);

template <class T>
Json encode(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& item : list) out.push_back(encode(item));
  return out;
}

template <class T>
Json encode(const std::map<std::string, T>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = encode(value);
  return out;
}

template <class T>
Json encode(const std::optional<T>& value) {
  return value ? encode(*value) : Json(nullptr);
}

template <JsonRecord R>
Json encode(const R& record) {
  Json out = Json::object();
  std::apply(
      [&](const auto&... f) { ((out[std::string(f.key)] = encode(record.*(f.member))), ...); },
      jsonFields(static_cast<const R*>(nullptr)));
  return out;
}

// ---- decoding -------------------------------------------------------------------------------
// `where` names the value in error texts (a field's key, or "argument 2").
Status decode(const Json& j, std::string& out, std::string_view where);
Status decode(const Json& j, bool& out, std::string_view where);
// A whole number; a fraction is refused.
Status decode(const Json& j, std::int64_t& out, std::string_view where);
template <class T>
Status decode(const Json& j, std::vector<T>& out, std::string_view where);
template <class T>
Status decode(const Json& j, std::map<std::string, T>& out, std::string_view where);
template <class T>
Status decode(const Json& j, std::optional<T>& out, std::string_view where);
template <JsonRecord R>
Status decode(const Json& j, R& out, std::string_view where);

template <class T>
Status decode(const Json& j, std::vector<T>& out, std::string_view where) {
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (!j.is_array()) return std::unexpected(typeError(j, "an array", where));
  std::vector<T> items(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (auto st = decode(j[i], items[i], where); !st) return st;
  }
  out = std::move(items);
  return {};
}

template <class T>
Status decode(const Json& j, std::map<std::string, T>& out, std::string_view where) {
  if (j.is_null()) return {};
  if (!j.is_object()) return std::unexpected(typeError(j, "an object", where));
  for (const auto& [key, value] : j.items()) {
    T item{};
    if (auto it = out.find(key); it != out.end()) item = it->second;
    if (auto st = decode(value, item, key); !st) return st;
    out[key] = std::move(item);
  }
  return {};
}

template <class T>
Status decode(const Json& j, std::optional<T>& out, std::string_view where) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  T value = out.value_or(T{});
  if (auto st = decode(j, value, where); !st) return st;
  out = std::move(value);
  return {};
}

template <JsonRecord R>
Status decode(const Json& j, R& out, std::string_view where) {
  if (j.is_null()) return {};
  if (!j.is_object()) return std::unexpected(typeError(j, "an object", where));
  Status status;
  const auto fields = jsonFields(static_cast<const R*>(nullptr));
  for (const auto& [key, value] : j.items()) {
    std::apply(
        [&](const auto&... f) {
          // The first field whose key matches takes the value; the rest are not tried.
          (void)((status && keysMatch(key, f.key)
                      ? (status = decode(value, out.*(f.member), f.key), true)
                      : false) ||
                 ...);
        },
        fields);
    if (!status) return status;
  }
  return status;
}

// ---- text -----------------------------------------------------------------------------------
// Every JSON text from outside the process (the page, a settings file, a service's answer) is
// read by `parse`, within limits set by its caller. Nesting is counted as the text is read and
// the tree never grows deeper than the limit, so no later copy or walk of a value can run out
// of stack. An escape of a lone UTF-16 surrogate ("\udc80", valid in a JavaScript string)
// decodes as U+FFFD.
inline constexpr std::size_t kMaxDepth = 256;

struct ParseLimits {
  std::size_t maxBytes = static_cast<std::size_t>(-1);
  std::size_t maxDepth = kMaxDepth;
  // Only the first value is read; what follows it is not looked at (a service's answer).
  bool firstValueOnly = false;
};

// `text` with each escape of a lone surrogate (a high one without a low one after it, or a low
// one on its own) rewritten as "\uFFFD". The two have the same length, so the positions that
// error texts name stay true. nullopt, and nothing copied, when there is none.
std::optional<std::string> withoutLoneSurrogates(std::string_view text);

// Parses one JSON text; the error names the position of the fault, or the limit exceeded
// ("json: nesting deeper than 256 levels", "json: text longer than 1024 bytes").
Result<Json> parse(std::string_view text, const ParseLimits& limits = {});
// Serialises with invalid UTF-8 replaced by U+FFFD. indent < 0 gives the compact form.
std::string dump(const Json& j, int indent = -1);

}  // namespace calyra::codec
