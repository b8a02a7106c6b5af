// The file-name pattern matcher against a plain backtracking matcher written from the rules in
// match.h. Input: pattern, a NUL byte, name. Names come from directory listings, so the two
// are compared on names without "/"; other names only have to be handled without harm.
//
// A pattern holding "/" is also looked for in a fixture tree whose links point back at their
// own directory (a link "*" among them), so that patterns in the directory part multiply the
// paths: glob must give exactly what a plain unbounded walk gives while that walk stays within
// the bounds, and no match once it does not.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/check.h"
#include "internal/scanner/match.h"
#include "internal/scanner/paths.h"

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

// ---- globbing over a self-linked tree ---------------------------------------------------------

namespace fs = std::filesystem;

// root/{* -> ., d1 -> ., d2 -> ., next.config.js, a/*/b/.eslintrc, a/x/b/tsconfig.json, f}
struct Fixture {
  std::string root;
  Fixture() {
    std::string templ = (fs::temp_directory_path() / "glob-fuzz.XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
    root = templ;
    for (const char* link : {"*", "d1", "d2"}) fs::create_symlink(".", root + "/" + link);
    for (const char* dir : {"a/*/b", "a/x/b"}) fs::create_directories(root + "/" + dir);
    for (const char* file : {"next.config.js", "a/*/b/.eslintrc", "a/x/b/tsconfig.json", "f"})
      std::ofstream(root + "/" + file) << "x";
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fixture().root, ec);
    });
  }
  // Never destroyed: the clean-up at exit still needs its root.
  static Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
  }
};

// The work of an unbounded walk, counted as glob counts it.
struct Work {
  std::size_t listings = 0, matches = 0, matchBytes = 0, names = 0;
  bool tooMuch() const {
    const calyra::scanner::GlobLimits limits;
    return listings > limits.listingsPerPattern || matches > limits.matchesPerPattern ||
           matchBytes > limits.matchBytesPerPattern || names > limits.namesPerCall;
  }
};

// glob without bounds, from the rules in match.h; gives up (nullopt) once its work is past
// them.
std::optional<std::vector<std::string>> walk(const std::string& pattern, Work& work) {
  using namespace calyra::scanner;
  if (!wellFormedPattern(pattern)) return std::vector<std::string>{};
  if (!hasPatternChars(pattern)) {
    struct stat st {};
    return ::lstat(pattern.c_str(), &st) != 0 ? std::vector<std::string>{}
                                              : std::vector<std::string>{pattern};
  }
  const std::size_t cut = pattern.rfind('/') + 1;
  const std::string element = pattern.substr(cut);
  std::string dir = pattern.substr(0, cut);
  dir = dir.empty() ? "." : dir == "/" ? dir : dir.substr(0, dir.size() - 1);
  std::vector<std::string> dirs = {dir};
  if (hasPatternChars(dir)) {
    auto found = walk(dir, work);
    if (!found) return std::nullopt;
    dirs = std::move(*found);
  }
  std::vector<std::string> out;
  for (const std::string& d : dirs) {
    ++work.listings;
    if (work.tooMuch()) return std::nullopt;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
      ++work.names;
      if (work.tooMuch()) return std::nullopt;
      const std::string name = it->path().filename().string();
      if (!matchName(element, name)) continue;
      names.push_back(name);
      work.matchBytes += d.size() + 1 + name.size();
      ++work.matches;
      if (work.tooMuch()) return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back(joinPath(d, name));
  }
  return out;
}

void checkGlob(std::string_view pattern) {
  // Only within the fixture: no way up and out of it, and no path of a size the walk or the
  // file system would refuse for its own reasons.
  if (pattern.size() > 200 || pattern.find("..") != std::string_view::npos) return;
  const std::string full = Fixture::fixture().root + "/" + std::string(pattern);
  const std::vector<std::string> got = calyra::scanner::glob(full);
  FUZZ_CHECK(got.size() <= calyra::scanner::GlobLimits{}.matchesPerPattern);
  Work work;
  const auto expected = walk(full, work);
  if (!expected) {
    FUZZ_CHECK(got.empty());
  } else {
    FUZZ_CHECK(got == *expected);
  }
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
  if (pattern.find('/') != std::string_view::npos) checkGlob(pattern);
  return 0;
}
