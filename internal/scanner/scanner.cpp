#include "internal/scanner/scanner.h"

namespace calyra::scanner {

std::string AnalyzePath(const std::string& path) {
  return "Path not found: " + path;
}

}  // namespace calyra::scanner
