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
// mismatch it is enough to let the most recent "*" swallow one more character and retry. The
// name is decoded as it is walked: it runs once per directory entry, so it allocates nothing.
bool matchTokens(const std::vector<Token>& tokens, std::string_view name) {
  std::size_t t = 0;
  std::string_view rest = name;
  // The token after the most recent "*", and the rest of the name it has not swallowed.
  std::optional<std::pair<std::size_t, std::string_view>> retry;
  while (!rest.empty() || t < tokens.size()) {
    if (t < tokens.size()) {
      const Token& token = tokens[t];
      if (token.kind == Token::star) {
        retry.emplace(t + 1, rest);
        ++t;
        continue;
      }
      if (!rest.empty()) {
        std::string_view after = rest;
        if (token.matches(takeChar(after))) {
          ++t;
          rest = after;
          continue;
        }
      }
    }
    if (!retry || retry->second.empty()) return false;
    std::string_view swallowed = retry->second;
    if (takeChar(swallowed) == U'/') return false;  // "*" never crosses a separator
    retry->second = swallowed;
    t = retry->first;
    rest = swallowed;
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

// The work one call has done against its limits.
struct Budget {
  const GlobLimits& limits;
  std::size_t listings = 0;
  std::size_t names = 0;
};

// The work done for one pattern; once `over`, the pattern has no matches.
struct PatternWork {
  std::size_t listings = 0;
  std::size_t matches = 0;
  std::size_t matchBytes = 0;
  bool over = false;
};

// A last element looked for in a listing, where its matches go, and whose work it counts as.
struct Target {
  const std::vector<Token>* element;
  std::vector<std::string>* out;
  PatternWork* work;
};

// One listing matched against several last elements: entries matching a target's element are
// appended to its `out`, in byte order of their names. A directory that cannot be read adds
// nothing; a target whose pattern reaches a bound is marked over and gets nothing more.
void matchEntries(const std::string& dir, const std::vector<Target>& targets, Budget& budget) {
  const GlobLimits& limits = budget.limits;
  bool wanted = false;
  for (const Target& t : targets) {
    if (t.work->over) continue;
    t.work->over = ++t.work->listings > limits.listingsPerPattern;
    wanted = wanted || !t.work->over;
  }
  if (!wanted) return;
  const auto overAll = [&] {
    for (const Target& t : targets) t.work->over = true;
  };
  if (++budget.listings > limits.listingsPerCall) return overAll();
  auto reader = NameReader::open(dir);
  if (!reader) return;
  std::vector<std::vector<std::string>> matched(targets.size());
  while (const auto name = reader->next()) {
    if (++budget.names > limits.namesPerCall) return overAll();
    for (std::size_t k = 0; k < targets.size(); ++k) {
      PatternWork& work = *targets[k].work;
      if (work.over || !matchTokens(*targets[k].element, *name)) continue;
      work.matchBytes += dir.size() + 1 + name->size();
      if (++work.matches > limits.matchesPerPattern ||
          work.matchBytes > limits.matchBytesPerPattern) {
        work.over = true;
        matched[k].clear();
        continue;
      }
      matched[k].emplace_back(*name);
    }
  }
  for (std::size_t k = 0; k < matched.size(); ++k) {
    if (targets[k].work->over) continue;
    // std::string compares as unsigned char: byte order, whatever the locale.
    std::sort(matched[k].begin(), matched[k].end());
    for (const std::string& name : matched[k]) targets[k].out->push_back(joinPath(dir, name));
  }
}

// A well-formed pattern with pattern characters, split at its last separator.
struct Split {
  std::string dir;
  std::vector<Token> element;
};

// The split of `pattern`, or nullopt when it has no matches to look for in a listing: it is
// malformed, or has no pattern characters and is looked up as it stands.
std::optional<Split> splitPattern(const std::string& pattern) {
  if (!compile(pattern) || !hasPatternChars(pattern)) return std::nullopt;
  const std::size_t split = pattern.rfind('/') + 1;  // 0 when there is no separator
  auto element = compile(std::string_view(pattern).substr(split));
  if (!element) return std::nullopt;
  return Split{globDirectory(std::string_view(pattern).substr(0, split)), std::move(*element)};
}

// glob within the bounds: every listing and every match on the way counts against `work` and
// `budget`, and a pattern that reaches a bound has no matches.
std::vector<std::string> globWithin(const std::string& pattern, PatternWork& work, Budget& budget) {
  auto split = splitPattern(pattern);
  if (!split) {
    if (wellFormedPattern(pattern) && !hasPatternChars(pattern) && entryExists(pattern)) {
      return {pattern};
    }
    return {};
  }
  // The directory part is shorter than the pattern, so the recursion ends.
  const std::vector<std::string> dirs = hasPatternChars(split->dir)
                                            ? globWithin(split->dir, work, budget)
                                            : std::vector<std::string>{split->dir};
  std::vector<std::string> out;
  for (const std::string& d : dirs) {
    if (work.over) break;
    matchEntries(d, {{&split->element, &out, &work}}, budget);
  }
  if (work.over) return {};
  return out;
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

std::vector<std::string> glob(const std::string& pattern, const GlobLimits& limits) {
  Budget budget{limits};
  PatternWork work;
  return globWithin(pattern, work, budget);
}

std::vector<std::vector<std::string>> globEach(const std::vector<std::string>& patterns,
                                               const GlobLimits& limits) {
  Budget budget{limits};
  std::vector<std::vector<std::string>> out(patterns.size());
  std::vector<PatternWork> work(patterns.size());
  // Patterns whose directory part is a plain name share one listing of that directory.
  struct Listing {
    std::string dir;
    std::vector<Split> splits;
    std::vector<std::size_t> indices;
  };
  std::vector<Listing> listings;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    auto split = splitPattern(patterns[i]);
    if (!split || hasPatternChars(split->dir)) {
      out[i] = globWithin(patterns[i], work[i], budget);
      continue;
    }
    auto listing = std::find_if(listings.begin(), listings.end(),
                                [&](const Listing& l) { return l.dir == split->dir; });
    if (listing == listings.end()) listing = listings.insert(listings.end(), {split->dir, {}, {}});
    listing->splits.push_back(std::move(*split));
    listing->indices.push_back(i);
  }
  for (const Listing& listing : listings) {
    std::vector<Target> targets;
    for (std::size_t k = 0; k < listing.splits.size(); ++k) {
      const std::size_t i = listing.indices[k];
      targets.push_back({&listing.splits[k].element, &out[i], &work[i]});
    }
    matchEntries(listing.dir, targets, budget);
    for (std::size_t i : listing.indices) {
      if (work[i].over) out[i].clear();
    }
  }
  return out;
}

}  // namespace calyra::scanner
