#pragma once

// Writes a record's JSON form straight into text, without building a JSON tree: the same bytes
// as dump(encode(value)) (keys in field order, maps in ascending byte order of their keys, an
// absent optional as null, invalid UTF-8 replaced with U+FFFD), at the cost of one pass over
// the record's text.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::codec {

// Appends `text` as a JSON string, escaped exactly as dump escapes it: the quote, the backslash
// and control characters escaped, everything else (U+2028 and U+2029 included) as it is, each
// ill-formed UTF-8 subsequence replaced with one U+FFFD.
void appendQuoted(std::string& out, std::string_view text);

// As appendQuoted, but the result is also a valid JavaScript string literal: U+2028 and U+2029
// (line terminators in older engines' string literals) are escaped as well.
void appendScriptString(std::string& out, std::string_view text);
// The inside of that literal, without its quotes, so that one literal can be written from
// several texts in turn (each of them whole UTF-8: a character split between two texts would be
// replaced).
void appendScriptContent(std::string& out, std::string_view text);

// A value already written as compact JSON text, passed on as it stands. Whoever writes it may
// leave spare capacity at the end, so that a short head can be put in front of a long value
// without a second buffer.
struct EncodedJson {
  std::string text;
};

// ---- records --------------------------------------------------------------------------------
inline void writeJson(std::string& out, const EncodedJson& value) {
  out.append(value.text);
}
inline void writeJson(std::string& out, const std::string& s) {
  appendQuoted(out, s);
}
inline void writeJson(std::string& out, bool b) {
  out.append(b ? "true" : "false");
}
template <class T>
void writeJson(std::string& out, const std::vector<T>& list);
template <class T>
void writeJson(std::string& out, const std::map<std::string, T>& map);
template <class T>
void writeJson(std::string& out, const std::optional<T>& value);
template <JsonRecord R>
void writeJson(std::string& out, const R& record);

template <class T>
void writeJson(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  for (const auto& item : list) {
    writeJson(out, item);
    out.push_back(',');
  }
  if (list.empty())
    out.push_back(']');
  else
    out.back() = ']';
}

template <class T>
void writeJson(std::string& out, const std::map<std::string, T>& map) {
  // std::map<std::string> iterates in ascending byte order, the order dump writes.
  out.push_back('{');
  for (const auto& [key, value] : map) {
    appendQuoted(out, key);
    out.push_back(':');
    writeJson(out, value);
    out.push_back(',');
  }
  if (map.empty())
    out.push_back('}');
  else
    out.back() = '}';
}

template <class T>
void writeJson(std::string& out, const std::optional<T>& value) {
  if (value)
    writeJson(out, *value);
  else
    out.append("null");
}

template <JsonRecord R>
void writeJson(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (!first) out.push_back(',');
              first = false;
              appendQuoted(out, f.key);
              out.push_back(':');
              writeJson(out, record.*(f.member));
            }(),
            ...);
      },
      jsonFields(static_cast<const R*>(nullptr)));
  out.push_back('}');
}

// ---- sizes ----------------------------------------------------------------------------------
// The length of the JSON text of `value` when no character needs escaping: what to reserve
// before writing a long list, so that it is written into one buffer.
inline std::size_t jsonSizeHint(const std::string& s) {
  return s.size() + 2;
}
inline std::size_t jsonSizeHint(bool b) {
  return b ? 4 : 5;
}
template <class T>
std::size_t jsonSizeHint(const std::vector<T>& list);
template <class T>
std::size_t jsonSizeHint(const std::map<std::string, T>& map);
template <class T>
std::size_t jsonSizeHint(const std::optional<T>& value);
template <JsonRecord R>
std::size_t jsonSizeHint(const R& record);

// Brackets, and a comma between each two of `count` items.
constexpr std::size_t jsonFrameSize(std::size_t count) {
  return count == 0 ? 2 : count + 1;
}

template <class T>
std::size_t jsonSizeHint(const std::vector<T>& list) {
  std::size_t size = jsonFrameSize(list.size());
  for (const auto& item : list) size += jsonSizeHint(item);
  return size;
}

template <class T>
std::size_t jsonSizeHint(const std::map<std::string, T>& map) {
  std::size_t size = jsonFrameSize(map.size());
  for (const auto& [key, value] : map) size += key.size() + 3 + jsonSizeHint(value);
  return size;
}

template <class T>
std::size_t jsonSizeHint(const std::optional<T>& value) {
  return value ? jsonSizeHint(*value) : 4;
}

template <JsonRecord R>
std::size_t jsonSizeHint(const R& record) {
  const auto fields = jsonFields(static_cast<const R*>(nullptr));
  std::size_t size = jsonFrameSize(std::tuple_size_v<decltype(fields)>);
  std::apply(
      [&](const auto&... f) {
        ((size += f.key.size() + 3 + jsonSizeHint(record.*(f.member))), ...);
      },
      fields);
  return size;
}

// The compact JSON text of `value`.
template <class T>
std::string toJsonText(const T& value) {
  std::string out;
  writeJson(out, value);
  return out;
}

}  // namespace calyra::codec
