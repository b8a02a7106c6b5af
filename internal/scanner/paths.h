#pragma once

// Lexical path operations: nothing here touches the file system. Any thread may call them.

#include <string>
#include <string_view>

namespace calyra::scanner {

// The shortest equivalent path: repeated separators become one, "." elements go, each ".."
// removes the element before it (at the root it is dropped), no separator is left at the end.
// The empty path cleans to ".".
std::string cleanPath(std::string_view path);

// `a` and `b` joined by a separator and cleaned; an empty side is left out, and two empty
// sides give the empty path.
std::string joinPath(std::string_view a, std::string_view b);

// The last element, trailing separators ignored: "/" for a path of separators only, "." for
// the empty path.
std::string baseName(std::string_view path);

}  // namespace calyra::scanner
