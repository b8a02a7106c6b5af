#include <string_view>

#include "internal/history/versions.h"

namespace calyra::history {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Whether the byte starts a character (is not a UTF-8 continuation byte).
bool startsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

std::string nameFromMessage(const std::string& text) {
  std::string_view rest = text;
  std::string_view line;
  while (line.empty() && !rest.empty()) {
    const std::size_t end = rest.find('\n');
    line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }

  // The byte length of the first kAutoNameChars characters, and where the last space among
  // them (or just after them) is.
  std::size_t chars = 0;
  std::size_t cut = 0;
  std::size_t lastSpace = std::string_view::npos;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && !startsCharacter(line[i])) continue;
    if (chars == kAutoNameChars || i == line.size()) {
      cut = i;
      break;
    }
    if (isSpace(line[i])) lastSpace = i;
    ++chars;
  }
  if (cut == line.size()) return std::string(line);
  // Cut between words: at a space right after the last character that fits, or the last one
  // before it.
  if (isSpace(line[cut])) return std::string(trim(line.substr(0, cut)));
  if (lastSpace != std::string_view::npos && lastSpace > 0)
    return std::string(trim(line.substr(0, lastSpace)));
  return std::string(line.substr(0, cut));
}

}  // namespace calyra::history
