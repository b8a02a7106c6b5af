// A service's non-streamed answer, as the clients read it: only its first JSON value counts,
// nesting past the limit is refused with the reader's words, and whatever is read decodes into
// (or is refused by) each answer record without harm.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "internal/providers/call.h"
#include "internal/providers/wire.h"

namespace {

using namespace calyra;

template <class Record>
void decodeAs(const codec::Json& json) {
  Record out;
  Status st = codec::decode(json, out, "");
  FUZZ_CHECK(st || st.error().text().starts_with("json: cannot decode "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  Result<codec::Json> json = providers::parseFirstValue(body);
  if (!json) {
    FUZZ_CHECK(json.error().text().starts_with("json: "));
    return 0;
  }
  // What follows the first value does not change it.
  Result<codec::Json> again = providers::parseFirstValue(std::string(body) + " ]}garbage");
  FUZZ_CHECK(again && *again == *json);
  decodeAs<providers::wire::ModelsResponse>(*json);
  decodeAs<providers::wire::ChatResponse>(*json);
  decodeAs<providers::wire::ClaudeResponse>(*json);
  decodeAs<providers::wire::ClaudeModelsResponse>(*json);
  return 0;
}
