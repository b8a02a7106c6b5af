// The expansion of a go.mod: its directive lines and its first require block.

#include <array>
#include <string_view>

#include "internal/scanner/files.h"
#include "internal/scanner/steps.h"

namespace calyra::scanner {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) + 1 - first);
}

// Calls `visit` with every line of `text` split at each line feed; a text ending in a line feed
// has an empty last line. `visit` returns false to stop.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  while (true) {
    const std::size_t end = text.find('\n');
    if (!visit(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string extractRequireBlock(std::string_view text) {
  std::string out;
  bool inside = false;
  forEachLine(text, [&](std::string_view line) {
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.starts_with("require (") || trimmed.starts_with("require(")) {
      inside = true;
      return true;
    }
    if (!inside) return true;
    if (trimmed == ")") return false;
    out += line;
    out += '\n';
    return true;
  });
  return out;
}

std::string expandGoMod(const std::string& path) {
  const auto content = readPrefix(path, kManifestReadLimit);
  if (!content) return "(could not read)";
  std::string out = "```\n";
  static constexpr std::array<std::string_view, 3> kDirectives{"module ", "go ", "require "};
  forEachLine(*content, [&](std::string_view line) {
    const std::string_view trimmed = trimSpace(line);
    for (std::string_view directive : kDirectives) {
      if (trimmed.starts_with(directive)) {
        out += line;
        out += '\n';
        break;
      }
    }
    return true;
  });
  out += "\n```";
  if (const std::string block = extractRequireBlock(*content); !block.empty()) {
    out += "\n\n**Require:**\n```\n" + block + "\n```";
  }
  return out;
}

}  // namespace calyra::scanner
