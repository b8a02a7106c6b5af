// How file content is shown: cut to a limit and fenced.

#include "internal/scanner/files.h"
#include "internal/scanner/steps.h"

namespace calyra::scanner {

std::string truncate(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::string out(text.substr(0, limit));
  out += kTruncationMarker;
  return out;
}

std::string readFirstLines(const std::string& path) {
  // One byte past the limit is enough to know whether the content is cut.
  const auto content = readPrefix(path, kShownFileLimit + 1);
  if (!content) return "(could not read)";
  return "```\n" + truncate(*content, kShownFileLimit) + "\n```";
}

}  // namespace calyra::scanner
