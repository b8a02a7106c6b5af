// The settings file's decoder: any text is decoded or refused without harm, and a decoded
// record written out and read back is the same record, written the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/settings/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calyra::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calyra::Result<Config> cfg = decodeConfig(text);
  if (!cfg) {
    FUZZ_CHECK(cfg.error().text().starts_with("json: "));
    return 0;
  }
  const std::string written = encodeConfig(*cfg);
  calyra::Result<Config> back = decodeConfig(written);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *cfg);
  FUZZ_CHECK(encodeConfig(*back) == written);
  FUZZ_CHECK(!written.empty() && written.back() == '}');
  return 0;
}
