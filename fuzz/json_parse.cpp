// The reader of JSON text from outside (calls from the page under either host, the settings
// file, services' answers) against the library's own parser. A text the library accepts and
// that nests no deeper than the limit reads as the library reads it; a deeper one is refused
// with the nesting error; no text throws, crashes or yields a tree deeper than the limit, and
// what is read writes out as a text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/codec/json.h"

namespace {

using calyra::codec::Json;

// Accepts or refuses like the library's parser and measures the nesting, building no tree.
struct DepthMeter {
  std::size_t depth = 0;
  std::size_t deepest = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool open() {
    if (++depth > deepest) deepest = depth;
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
};

// The nesting of a tree, walked without recursion.
std::size_t depthOf(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&root, 0}};
  while (!pending.empty()) {
    auto [value, above] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    if (above + 1 > deepest) deepest = above + 1;
    for (const Json& child : *value) pending.emplace_back(&child, above + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calyra::Result<Json> ours = calyra::codec::parse(text);
  calyra::Result<Json> first = calyra::codec::parse(text, {.firstValueOnly = true});
  if (ours) {
    FUZZ_CHECK(depthOf(*ours) <= calyra::codec::kMaxDepth);
    FUZZ_CHECK(first && *first == *ours);
    calyra::Result<Json> back = calyra::codec::parse(calyra::codec::dump(*ours));
    FUZZ_CHECK(back && *back == *ours);
  } else {
    FUZZ_CHECK(ours.error().text().starts_with("json: "));
  }
  if (first) FUZZ_CHECK(depthOf(*first) <= calyra::codec::kMaxDepth);

  DepthMeter meter;
  const bool accepted = Json::sax_parse(text.data(), text.data() + text.size(), &meter);
  if (!accepted) return 0;  // lone surrogates aside, the library refuses what we refuse
  if (meter.deepest > calyra::codec::kMaxDepth) {
    FUZZ_CHECK(!ours && ours.error().text() == "json: nesting deeper than 256 levels");
    return 0;
  }
  FUZZ_CHECK(ours.has_value());
  FUZZ_CHECK(*ours == Json::parse(text));
  return 0;
}
