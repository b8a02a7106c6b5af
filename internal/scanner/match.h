#pragma once

// File-name patterns. "*" matches any run of characters other than "/" (the empty run and a
// leading "." included); "?" matches one such character; "[...]" is a class of characters and
// ranges ("a-z"), negated by a leading "^"; "\" takes the next character literally, inside a
// class too. Characters are UTF-8 code points; a byte that is not part of valid UTF-8 counts as
// one character of its own. A pattern is malformed when it ends in "\", leaves a class open,
// has an empty class, or has an unescaped "-" or "]" where a class expects a character.
// Any thread may call these.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calyra::scanner {

// Whether `pattern` holds any of the pattern characters "*", "?", "[", "\".
bool hasPatternChars(std::string_view pattern);

bool wellFormedPattern(std::string_view pattern);

// Whether `name` as a whole matches `pattern`; false for a malformed pattern.
bool matchName(std::string_view pattern, std::string_view name);

// Bounds on the work of matching, so that a directory part that matches itself (a link "*"
// pointing to ".") or a tree made to multiply matches cannot run away with time or memory.
// A pattern that reaches a bound has no matches. Ordinary paths stay far below them: a
// directory part holds pattern characters only when a directory's own name does.
struct GlobLimits {
  std::size_t listingsPerPattern = 256;  // directories read for one pattern
  // Paths matched by one pattern, those on the way included, and their bytes.
  std::size_t matchesPerPattern = std::size_t{1} << 16;
  std::size_t matchBytesPerPattern = std::size_t{16} << 20;
  std::size_t listingsPerCall = 1024;  // directories read for all the patterns of one call
  std::size_t namesPerCall = std::size_t{1} << 22;  // entries read for them
};

// Every existing path that matches `pattern` as a whole, each "/"-separated element of it
// matched against the entries of the directories matched so far; matches within one directory
// in ascending byte order of their names, entries of any kind. A pattern without pattern
// characters matches itself when an entry of that name exists (a symbolic link is not
// followed). A malformed pattern, a directory that cannot be read, or a pattern that reaches
// a bound of `limits` contributes no matches.
std::vector<std::string> glob(const std::string& pattern, const GlobLimits& limits = {});

// glob of each pattern, in the same order, with each directory named plainly (no pattern
// characters) read once for all the patterns that look into it; the per-call bounds of
// `limits` hold for all of them together.
std::vector<std::vector<std::string>> globEach(const std::vector<std::string>& patterns,
                                               const GlobLimits& limits = {});

}  // namespace calyra::scanner
