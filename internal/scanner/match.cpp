#include "internal/scanner/match.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "internal/scanner/files.h"
#include "internal/scanner/paths.h"

namespace calyra::scanner {
namespace {

// Bytes outside valid UTF-8 map to U+DC80..U+DCFF, which no valid sequence decodes to, so each
// stands for itself and still compares byte for byte.
constexpr char32_t kStrayByteBase = 0xDC00;

// Decodes the character at the front of `text` and consumes it.
char32_t takeChar(std::string_view& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  }
  bool valid = length != 0 && text.size() >= length;
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = (byte(i) & 0xC0) == 0x80;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!valid) {
    text.remove_prefix(1);
    return kStrayByteBase + lead;
  }
  text.remove_prefix(length);
  return cp;
}

struct Range {
  char32_t lo, hi;
};

struct Token {
  enum Kind { literal, any, star, set } kind;
  char32_t ch = 0;              // literal
  bool negated = false;         // set
  std::vector<Range> ranges{};  // set

  bool matches(char32_t c) const {
    switch (kind) {
      case literal:
        return c == ch;
      case any:
        return c != U'/';
      case set: {
        bool in = false;
        for (const Range& r : ranges) in = in || (r.lo <= c && c <= r.hi);
        return in != negated;
      }
      case star:
        break;
    }
    return false;
  }
};

// A character where a class expects one: "\" escapes, a bare "-" or "]" is malformed.
std::optional<char32_t> takeClassChar(std::string_view& p) {
  if (p.empty() || p.front() == '-' || p.front() == ']') return std::nullopt;
  if (p.front() == '\\') {
    p.remove_prefix(1);
    if (p.empty()) return std::nullopt;
  }
  return takeChar(p);
}

std::optional<std::vector<Token>> compile(std::string_view p) {
  std::vector<Token> tokens;
  while (!p.empty()) {
    switch (p.front()) {
      case '*':
        p.remove_prefix(1);
        tokens.push_back({Token::star});
        break;
      case '?':
        p.remove_prefix(1);
        tokens.push_back({Token::any});
        break;
      case '\\':
        p.remove_prefix(1);
        if (p.empty()) return std::nullopt;
        tokens.push_back({Token::literal, takeChar(p)});
        break;
      case '[': {
        p.remove_prefix(1);
        Token cls{Token::set};
        if (!p.empty() && p.front() == '^') {
          cls.negated = true;
          p.remove_prefix(1);
        }
        while (true) {
          if (!p.empty() && p.front() == ']' && !cls.ranges.empty()) {
            p.remove_prefix(1);
            break;
          }
          const auto lo = takeClassChar(p);
          if (!lo) return std::nullopt;
          char32_t hi = *lo;
          if (!p.empty() && p.front() == '-') {
            p.remove_prefix(1);
            const auto last = takeClassChar(p);
            if (!last) return std::nullopt;
            hi = *last;
          }
          cls.ranges.push_back({*lo, hi});
        }
        tokens.push_back(std::move(cls));
        break;
      }
      default:
        tokens.push_back({Token::literal, takeChar(p)});
    }
  }
  return tokens;
}

// Classic wildcard matching: every token but "*" consumes exactly one character, so on a
// mismatch it is enough to let the most recent "*" swallow one more character and retry.
bool matchTokens(const std::vector<Token>& tokens, std::string_view text) {
  std::vector<char32_t> name;
  while (!text.empty()) name.push_back(takeChar(text));

  std::size_t t = 0, n = 0;
  std::optional<std::pair<std::size_t, std::size_t>> retry;  // (token after "*", name position)
  while (n < name.size() || t < tokens.size()) {
    if (t < tokens.size()) {
      const Token& token = tokens[t];
      if (token.kind == Token::star) {
        retry.emplace(t + 1, n);
        ++t;
        continue;
      }
      if (n < name.size() && token.matches(name[n])) {
        ++t, ++n;
        continue;
      }
    }
    // "*" never crosses a separator.
    if (!retry || retry->second >= name.size() || name[retry->second] == U'/') return false;
    ++retry->second;
    t = retry->first;
    n = retry->second;
  }
  return true;
}

// The directory part of a pattern split off before its last element: "" stands for the current
// directory, "/" stays, otherwise the separator is dropped.
std::string globDirectory(std::string_view dir) {
  if (dir.empty()) return ".";
  if (dir == "/") return "/";
  dir.remove_suffix(1);
  return std::string(dir);
}

void matchEntries(const std::string& dir, const std::vector<Token>& element,
                  std::vector<std::string>& out) {
  const auto names = listNames(dir);
  if (!names) return;
  std::vector<std::string_view> matched;
  for (const std::string& name : *names) {
    if (matchTokens(element, name)) matched.push_back(name);
  }
  // string_view compares as unsigned char: byte order, whatever the locale.
  std::sort(matched.begin(), matched.end());
  for (std::string_view name : matched) out.push_back(joinPath(dir, name));
}

}  // namespace

bool hasPatternChars(std::string_view pattern) {
  return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

bool wellFormedPattern(std::string_view pattern) {
  return compile(pattern).has_value();
}

bool matchName(std::string_view pattern, std::string_view name) {
  const auto tokens = compile(pattern);
  return tokens && matchTokens(*tokens, name);
}

std::vector<std::string> glob(const std::string& pattern) {
  const auto whole = compile(pattern);
  if (!whole) return {};
  if (!hasPatternChars(pattern)) {
    if (entryExists(pattern)) return {pattern};
    return {};
  }
  const std::size_t split = pattern.rfind('/') + 1;  // 0 when there is no separator
  const std::string dir = globDirectory(std::string_view(pattern).substr(0, split));
  const auto element = compile(std::string_view(pattern).substr(split));
  if (!element) return {};

  // The directory part is shorter than the pattern, so the recursion ends.
  const std::vector<std::string> dirs =
      hasPatternChars(dir) ? glob(dir) : std::vector<std::string>{dir};
  std::vector<std::string> out;
  for (const std::string& d : dirs) matchEntries(d, *element, out);
  return out;
}

}  // namespace calyra::scanner
