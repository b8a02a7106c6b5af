// The one reader of JSON text from outside the process: limits on size and nesting, lone
// surrogates decoded as U+FFFD, and a tree built without quadratic work on large objects.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::codec {
namespace {

// Objects with this many members get an index of their keys while they are read: a repeated
// key must find its first place, and a linear search per key would make a long object
// quadratic.
constexpr std::size_t kIndexFrom = 32;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of a "\uXXXX" escape at `at`, or -1 when there is none.
long escapedUnitAt(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hexValue(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Strips the library's "[json.exception.parse_error.101] " tag.
std::string untagged(std::string what) {
  if (auto close = what.find("] "); what.starts_with("[json.") && close != std::string::npos)
    what.erase(0, close + 2);
  return what;
}

// Builds the tree from the parser's events, refusing to open a container below `maxDepth`
// levels: parsing stops there, before anything deeper exists.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(Json& root, std::size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool tooDeep() const { return tooDeep_; }
  const std::string& error() const { return error_; }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool key(string_t& key) override {
    frames_.back().key = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  struct Frame {
    Json* value;
    std::string key;  // of the member being read, in an object
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  bool open(Json&& container) {
    if (frames_.size() >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    Json* placed = place(std::move(container));
    frames_.push_back({placed, {}, nullptr});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }

  // Only the innermost open container ever grows, so the pointers to the open ones stay valid.
  Json* place(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& top = frames_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    return &member(top, std::move(value));
  }

  // A repeated key keeps its first place and takes the last value, as the library's own
  // parser does.
  Json& member(Frame& top, Json&& value) {
    auto& members = top.value->get_ref<Json::object_t&>();
    std::optional<std::size_t> at;
    if (top.index) {
      auto [found, added] = top.index->try_emplace(top.key, members.size());
      if (!added) at = found->second;
    } else {
      auto found = std::find_if(members.begin(), members.end(),
                                [&](const auto& m) { return m.first == top.key; });
      if (found != members.end()) at = static_cast<std::size_t>(found - members.begin());
    }
    if (at) return (members.begin() + static_cast<std::ptrdiff_t>(*at))->second = std::move(value);
    members.emplace_back(std::move(top.key), std::move(value));
    if (!top.index && members.size() >= kIndexFrom) {
      top.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i)
        top.index->emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
    }
    return members.back().second;
  }

  Json& root_;
  const std::size_t maxDepth_;
  std::vector<Frame> frames_;
  bool tooDeep_ = false;
  std::string error_;
};

}  // namespace

// Escapes are walked in order from the first backslash: one outside a string makes the text
// invalid whatever follows, so the walk need not know where strings begin.
std::optional<std::string> withoutLoneSurrogates(std::string_view text) {
  std::optional<std::string> out;
  for (std::size_t i = text.find('\\'); i != std::string_view::npos && i + 1 < text.size();) {
    std::size_t next = i + 2;  // any other escape is two characters
    const long unit = escapedUnitAt(text, i);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const long low = unit <= 0xDBFF ? escapedUnitAt(text, i + 6) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        next = i + 12;
      } else {
        if (!out) out.emplace(text);
        out->replace(i + 2, 4, "FFFD");
        next = i + 6;
      }
    } else if (unit >= 0) {
      next = i + 6;
    }
    i = text.find('\\', next);
  }
  return out;
}

Result<Json> parse(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.maxBytes)
    return fail("json: text longer than " + std::to_string(limits.maxBytes) + " bytes");
  const std::optional<std::string> repaired = withoutLoneSurrogates(text);
  const std::string_view source = repaired ? std::string_view(*repaired) : text;
  Json root;
  TreeBuilder builder(root, limits.maxDepth);
  const bool parsed =
      Json::sax_parse(source.data(), source.data() + source.size(), &builder,
                      Json::input_format_t::json, /*strict=*/!limits.firstValueOnly);
  if (builder.tooDeep())
    return fail("json: nesting deeper than " + std::to_string(limits.maxDepth) + " levels");
  if (!parsed) return fail("json: " + untagged(builder.error()));
  return root;
}

}  // namespace calyra::codec
