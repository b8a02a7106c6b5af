// The added providers' file (providers.json): any text is decoded or refused without harm, and a
// decoded list written out and read back is the same list, written the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/settings/custom_providers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calyra::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = decodeCustomProviders(text);
  if (!list) {
    FUZZ_CHECK(!list.error().text().empty());
    return 0;
  }
  const std::string written = encodeCustomProviders(*list);
  auto back = decodeCustomProviders(written);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *list);
  FUZZ_CHECK(encodeCustomProviders(*back) == written);
  return 0;
}
