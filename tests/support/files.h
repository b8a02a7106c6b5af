#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace calyra::testing {

// Plain file helpers for tests; they fail the running test on an I/O error.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view data);
// Permission bits (07777) of `path`, following links; 0 when it does not exist.
unsigned fileMode(const std::filesystem::path& path);

}  // namespace calyra::testing
