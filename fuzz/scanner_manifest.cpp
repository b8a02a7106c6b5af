// The package.json and go.mod readers of the path analyzer, on any bytes. The first line of
// the input is the key for extractJSONSection; the rest is the manifest's text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/scanner/steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view key = lf == std::string_view::npos ? "dependencies" : input.substr(0, lf);
  const std::string_view text = lf == std::string_view::npos ? input : input.substr(lf + 1);

  // A section is a bracketed run of the text itself.
  const std::string section = calyra::scanner::extractJSONSection(text, key);
  if (!section.empty()) {
    FUZZ_CHECK(section.front() == '{' || section.front() == '[');
    FUZZ_CHECK(section.back() == '}' || section.back() == ']');
    FUZZ_CHECK(text.find(section) != std::string_view::npos);
  }

  // The block is made of whole lines of the text, each ended by a line feed.
  const std::string block = calyra::scanner::extractRequireBlock(text);
  FUZZ_CHECK(block.empty() || block.back() == '\n');
  FUZZ_CHECK(block.size() <= text.size() + 1);
  std::string_view rest = block;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    FUZZ_CHECK(text.find(rest.substr(0, end)) != std::string_view::npos);
    rest.remove_prefix(end + 1);
  }
  return 0;
}
