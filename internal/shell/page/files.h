#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace calyra::shell::page {

// One file of the built page, compiled into the executable.
struct File {
  std::string_view path;  // from the page's root: "/index.html", "/assets/index-abc.js"
  std::string_view mime;  // the Content-Type to serve it with
  std::span<const unsigned char> bytes;
};

// The file served at `path`: "/" is index.html, every other file is found by its own path.
// nullptr for anything else. Any thread may call it; the files never change.
const File* find(std::string_view path);

// Every embedded file, sorted by path.
std::span<const File> all();

// The Content-Type for a file name, by its extension.
std::string_view mimeType(std::string_view path);

}  // namespace calyra::shell::page
