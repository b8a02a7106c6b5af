// The expansion of a package.json: its raw text and its dependency and script sections.

#include <array>
#include <string_view>

#include "internal/scanner/files.h"
#include "internal/scanner/steps.h"

namespace calyra::scanner {

std::string extractJSONSection(std::string_view text, std::string_view key) {
  std::string quoted = "\"";
  quoted += key;
  quoted += '"';
  const std::size_t at = text.find(quoted);
  if (at == std::string_view::npos) return "";
  const std::size_t colon = text.find(':', at + quoted.size());
  if (colon == std::string_view::npos) return "";

  // Brackets are counted in the plain text: quotes are not tracked and "{" and "[" are not
  // told apart, so a value that is not itself bracketed yields the next bracketed one.
  long depth = 0;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 1 && start != std::string_view::npos) {
        return std::string(text.substr(start, i + 1 - start));
      }
      --depth;
    }
  }
  return "";
}

std::string expandPackageJSON(const std::string& path) {
  const auto content = readPrefix(path, kManifestReadLimit);
  if (!content) return "(could not read)";
  std::string out = "```json\n" + truncate(*content, kShownFileLimit) + "\n```";

  struct Section {
    std::string_view key, heading;
  };
  static constexpr std::array<Section, 3> sections{{
      {"dependencies", "\n\n**Dependencies:**\n```json\n"},
      {"devDependencies", "\n\n**Dev Dependencies:**\n```json\n"},
      {"scripts", "\n\n**Scripts:**\n```json\n"},
  }};
  for (const Section& s : sections) {
    const std::string section = extractJSONSection(*content, s.key);
    if (section.empty()) continue;
    out += s.heading;
    out += section;
    out += "\n```";
  }
  return out;
}

}  // namespace calyra::scanner
