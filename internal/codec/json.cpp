/*
 * Decodes JSON values into C++ ones, words the type errors, and writes JSON text. The decode
 * overloads share one rule: null succeeds and leaves the target as it was, so a default set by the
 * caller survives. Another wrong type fails through typeError, also without touching the target.
 */
#include "internal/codec/json.h"

#include <cctype>
#include <string>

namespace calyra::codec {

// Compares byte by byte without regard to case; the cast to unsigned char is needed because
// tolower is undefined for most negative values.
bool keysMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string typeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    default:
      return "value";
  }
}

// A number given where "argument 1" should be text reads: json: cannot decode number into
// "argument 1": expected a string.
Error typeError(const Json& j, std::string_view expected, std::string_view where) {
  std::string text = "json: cannot decode " + typeName(j);
  if (!where.empty()) text.append(" into \"").append(where).append("\"");
  text.append(": expected ").append(expected);
  return Error(std::move(text));
}

Status decode(const Json& j, std::string& out, std::string_view where) {
  if (j.is_null()) return {};
  if (!j.is_string()) return std::unexpected(typeError(j, "a string", where));
  out = j.get_ref<const std::string&>();
  return {};
}

Status decode(const Json& j, bool& out, std::string_view where) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return std::unexpected(typeError(j, "a boolean", where));
  out = j.get<bool>();
  return {};
}

Status decode(const Json& j, std::int64_t& out, std::string_view where) {
  if (j.is_null()) return {};
  if (j.is_number_integer()) {
    out = j.get<std::int64_t>();
    return {};
  }
  if (j.is_number_float()) {
    // The bounds are tested first since casting a double outside the int64 range is undefined; NaN
    // fails them too. 2.5 casts to 2, differs, and is rejected.
    const double value = j.get<double>();
    // Whole numbers written with a point (2.0) are numbers all the same.
    if (value >= -9.0e18 && value <= 9.0e18 &&
        value == static_cast<double>(static_cast<std::int64_t>(value))) {
      out = static_cast<std::int64_t>(value);
      return {};
    }
  }
  return std::unexpected(typeError(j, "a whole number", where));
}

std::string dump(const Json& j, int indent) {
  // Invalid UTF-8 becomes the replacement character; the library's default would throw.
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace calyra::codec
