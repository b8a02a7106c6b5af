#include "internal/scanner/scanner.h"

#include "internal/scanner/files.h"
#include "internal/scanner/paths.h"
#include "internal/scanner/steps.h"

namespace calyra::scanner {

std::string AnalyzePath(const std::string& path) {
  const std::string expanded = expandPath(path);
  switch (lookUp(expanded)) {
    case EntryKind::missing:
      return "Path not found: " + path;
    case EntryKind::directory:
      return scanDirectory(expanded);
    case EntryKind::other:
      break;
  }
  // One byte past the limit is enough to know whether the content is cut.
  const auto content = readPrefix(expanded, kDirectFileLimit + 1);
  if (!content) return "Could not read file: " + path;
  return "File: " + baseName(path) + "\n```\n" + truncate(*content, kDirectFileLimit) + "\n```";
}

}  // namespace calyra::scanner
