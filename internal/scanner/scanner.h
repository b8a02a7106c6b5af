#pragma once

#include <string>

namespace calyra::scanner {

// The Markdown analysis of the file or directory a user named in a message. Never fails:
// problems become sentences in the text. Keeps no state; any thread may call it.
std::string AnalyzePath(const std::string& path);

}  // namespace calyra::scanner
