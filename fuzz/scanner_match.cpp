// The file-name pattern matcher against a plain backtracking matcher written from the rules in
// match.h. Input: pattern, a NUL byte, name. Names come from directory listings, so the two
// are compared on names without "/"; other names only have to be handled without harm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/scanner/match.h"

namespace {

// UTF-8 code points; a byte outside valid UTF-8 stands for itself, apart from every code point.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMin[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      out.push_back(0xDC00 + b);  // no valid sequence decodes to these
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

struct Item {
  enum Kind { literal, any, star, set } kind;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges{};
};

std::optional<std::vector<Item>> compile(const std::vector<char32_t>& p) {
  std::vector<Item> items;
  std::size_t i = 0;
  auto classChar = [&]() -> std::optional<char32_t> {
    if (i >= p.size() || p[i] == U'-' || p[i] == U']') return std::nullopt;
    if (p[i] == U'\\' && ++i >= p.size()) return std::nullopt;
    return p[i++];
  };
  while (i < p.size()) {
    const char32_t c = p[i++];
    if (c == U'*') {
      items.push_back({Item::star});
    } else if (c == U'?') {
      items.push_back({Item::any});
    } else if (c == U'\\') {
      if (i >= p.size()) return std::nullopt;
      items.push_back({Item::literal, p[i++]});
    } else if (c == U'[') {
      Item set{Item::set};
      if (i < p.size() && p[i] == U'^') set.negated = true, ++i;
      while (!(i < p.size() && p[i] == U']' && !set.ranges.empty())) {
        const auto lo = classChar();
        if (!lo) return std::nullopt;
        char32_t hi = *lo;
        if (i < p.size() && p[i] == U'-') {
          ++i;
          const auto last = classChar();
          if (!last) return std::nullopt;
          hi = *last;
        }
        set.ranges.emplace_back(*lo, hi);
      }
      ++i;
      items.push_back(set);
    } else {
      items.push_back({Item::literal, c});
    }
  }
  return items;
}

bool one(const Item& item, char32_t c) {
  switch (item.kind) {
    case Item::literal:
      return c == item.ch;
    case Item::any:
      return c != U'/';
    case Item::set: {
      bool in = false;
      for (auto [lo, hi] : item.ranges) in = in || (lo <= c && c <= hi);
      return in != item.negated;
    }
    case Item::star:
      break;
  }
  return false;
}

// matches[i][j]: items from i match the name from j; filled from the back.
bool matchAll(const std::vector<Item>& items, const std::vector<char32_t>& name) {
  const std::size_t w = name.size() + 1;
  std::vector<char> m((items.size() + 1) * w, 0);
  m[items.size() * w + name.size()] = 1;
  for (std::size_t i = items.size(); i-- > 0;) {
    for (std::size_t j = name.size() + 1; j-- > 0;) {
      bool ok;
      if (items[i].kind == Item::star)
        ok = m[(i + 1) * w + j] || (j < name.size() && name[j] != U'/' && m[i * w + j + 1]);
      else
        ok = j < name.size() && one(items[i], name[j]) && m[(i + 1) * w + j + 1];
      m[i * w + j] = ok;
    }
  }
  return m[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view name = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const bool matched = calyra::scanner::matchName(pattern, name);
  const auto items = compile(decode(pattern));
  FUZZ_CHECK(calyra::scanner::wellFormedPattern(pattern) == items.has_value());
  if (!items) {
    FUZZ_CHECK(!matched);
    return 0;
  }
  if (name.find('/') == std::string_view::npos && pattern.size() <= 512 && name.size() <= 512)
    FUZZ_CHECK(matched == matchAll(*items, decode(name)));
  // Text without pattern characters matches exactly itself.
  if (!calyra::scanner::hasPatternChars(pattern)) FUZZ_CHECK(matched == (pattern == name));
  return 0;
}
