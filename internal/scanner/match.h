#pragma once

// File-name patterns. "*" matches any run of characters other than "/" (the empty run and a
// leading "." included); "?" matches one such character; "[...]" is a class of characters and
// ranges ("a-z"), negated by a leading "^"; "\" takes the next character literally, inside a
// class too. Characters are UTF-8 code points; a byte that is not part of valid UTF-8 counts as
// one character of its own. A pattern is malformed when it ends in "\", leaves a class open,
// has an empty class, or has an unescaped "-" or "]" where a class expects a character.
// Any thread may call these.

#include <string>
#include <string_view>
#include <vector>

namespace calyra::scanner {

// Whether `pattern` holds any of the pattern characters "*", "?", "[", "\".
bool hasPatternChars(std::string_view pattern);

bool wellFormedPattern(std::string_view pattern);

// Whether `name` as a whole matches `pattern`; false for a malformed pattern.
bool matchName(std::string_view pattern, std::string_view name);

// Every existing path that matches `pattern` as a whole, each "/"-separated element of it
// matched against the entries of the directories matched so far; matches within one directory
// in ascending byte order of their names, entries of any kind. A pattern without pattern
// characters matches itself when an entry of that name exists (a symbolic link is not
// followed). A malformed pattern, or a directory that cannot be read, contributes no matches.
std::vector<std::string> glob(const std::string& pattern);

// glob of each pattern, in the same order, with each directory named plainly (no pattern
// characters) read once for all the patterns that look into it.
std::vector<std::vector<std::string>> globEach(const std::vector<std::string>& patterns);

}  // namespace calyra::scanner
