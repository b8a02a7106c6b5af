#pragma once

#include <cstddef>

// The table that embed.cmake generates from the built page; read only through files.h.
namespace calyra::shell::page {

struct EmbeddedFile {
  const char* path;  // "/index.html"
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace calyra::shell::page
