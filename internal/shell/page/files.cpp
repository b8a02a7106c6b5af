/*
 * Serves the embedded page files by path from a table built at first use. makeTable pairs each
 * generated entry with its MIME type and sorts by path, which find() relies on for its binary
 * search; all() exposes the same table.
 */
#include "internal/shell/page/files.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "internal/shell/page/embedded.h"

namespace calyra::shell::page {

namespace {

std::vector<File> makeTable() {
  std::vector<File> files;
  files.reserve(kEmbeddedFileCount);
  for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
    const auto& f = kEmbeddedFiles[i];
    // The entries only view the embedded path and bytes; nothing is copied.
    files.push_back({f.path, mimeType(f.path), {f.data, f.size}});
  }
  std::ranges::sort(files, {}, &File::path);
  return files;
}

const std::vector<File>& table() {
  // Initialisation of a local static is thread-safe, so first calls may race.
  static const std::vector<File> files = makeTable();
  return files;
}

}  // namespace

std::string_view mimeType(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
  }};
  const auto dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "/v1.2/readme" has no
  // extension. The match is case-sensitive, so ".PNG" gets the fallback type.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    const auto ext = path.substr(dot);
    for (const auto& [suffix, type] : kTypes)
      if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

std::span<const File> all() {
  return table();
}

const File* find(std::string_view path) {
  if (path == "/") path = "/index.html";
  const auto& files = table();
  auto it = std::ranges::lower_bound(files, path, {}, &File::path);
  // lower_bound yields the first path not less than the one asked for, which may be a different
  // file, hence the equality check.
  return it != files.end() && it->path == path ? &*it : nullptr;
}

}  // namespace calyra::shell::page
