#include <string_view>
#include <vector>

#include "internal/scanner/files.h"
#include "internal/scanner/match.h"
#include "internal/scanner/paths.h"
#include "internal/scanner/steps.h"
#include "internal/scanner/tables.h"

namespace calyra::scanner {
namespace {

void appendSection(std::string& out, std::string_view label, std::string_view name,
                   const std::string& body) {
  out += "### ";
  out += label;
  out += " (";
  out += name;
  out += ")\n";
  out += body;
  out += "\n\n";
}

}  // namespace

std::string scanDirectory(const std::string& dir) {
  std::string out = "Directory: " + dir + "\n\n## Detected\n\n";
  bool found = false;
  for (const KnownFile& row : knownFiles) {
    const std::string path = joinPath(dir, row.name);
    // Any kind of entry counts: a directory or an unreadable file shows "(could not read)".
    if (lookUp(path) == EntryKind::missing) continue;
    appendSection(out, row.label, row.name, row.expand(path));
    found = true;
  }
  // The patterns all look into `dir`: one listing serves them all.
  std::vector<std::string> patterns;
  patterns.reserve(knownPatterns.size());
  for (const KnownPattern& row : knownPatterns) patterns.push_back(joinPath(dir, row.pattern));
  const std::vector<std::vector<std::string>> matches = globEach(patterns);
  for (std::size_t i = 0; i < knownPatterns.size(); ++i) {
    for (const std::string& match : matches[i]) {
      appendSection(out, knownPatterns[i].label, baseName(match), readFirstLines(match));
      found = true;
    }
  }
  if (!found) out += "No project files found.\n";
  return out;
}

}  // namespace calyra::scanner
