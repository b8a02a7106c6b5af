// The plain scanner behind pickFields: one pass over the payload, no tree, no allocation for
// strings without escapes. It answers only where it is sure that the library's parser would
// accept the payload and the record decoder would give the same strings; everything else
// (numbers with an exponent, a byte order mark, ill-formed UTF-8, a lone surrogate, invalid
// JSON of any kind, nesting deeper than kMaxDepth) is left to the SAX reader.

#include <bit>
#include <cstdint>
#include <cstring>

#include "internal/providers/stream_fields.h"

namespace calyra::providers {
namespace {

constexpr int kMaxDepth = 64;
// A number longer than this could overflow a double once written as an integer or a
// fraction; the library rejects those, so they are left to it.
constexpr std::ptrdiff_t kMaxNumber = 300;

bool sameKey(std::string_view raw, std::string_view key) {
  if (raw.size() != key.size()) return false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char a = raw[i];
    char b = key[i];
    if (a == b) continue;  // services write the keys as documented
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Skips the bytes that stand for themselves in a JSON string: printable ASCII other than the
// quote and the backslash. Eight at a time (bit tricks on a 64-bit word): a high
// bit marks a byte that is zero after the XOR (a quote, a backslash), below 0x20, or 0x80 and
// above. A borrow can mark bytes after the first such byte, never before it, so the mark of the
// lowest address is the first byte to stop at.
const char* skipPlain(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t slash = w ^ (kOnes * '\\');
    const std::uint64_t special =
        (((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | (w - kOnes * 0x20) | w) & kHigh;
    if (special) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(special)
                                                                 : std::countl_zero(special);
      return p + bit / 8;
    }
    p += 8;
  }
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    ++p;
  }
  return p;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Reads one payload on the calling thread; a new one for each payload.
class Scanner {
 public:
  Scanner(std::string_view payload, PickedFields& out)
      : p_(payload.data()), end_(payload.data() + payload.size()), out_(out) {}

  bool document(const Shape& root) {
    // A byte order mark is skipped by the library at the very start only; leave it to it.
    if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;
    skipSpace();
    if (!value(&root, 0)) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  // The hot loops work on a local copy of the position: the member would be stored and
  // loaded again at every step.
  void skipSpace() {
    const char* p = p_;
    // Compact payloads have none: one comparison settles most calls.
    while (p < end_ && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
      ++p;
    p_ = p;
  }

  bool value(const Shape* shape, int depth) {
    if (p_ == end_) return false;
    const char c = *p_;
    if (c == '"') {
      if (shape && shape->kind != Shape::Kind::String) return false;
      return string(shape ? shape->slot : -1);
    }
    if (c == '{') {
      if (shape && shape->kind != Shape::Kind::Record) return false;
      return object(shape, depth + 1);
    }
    if (c == '[') {
      if (shape && shape->kind != Shape::Kind::List) return false;
      return array(shape ? shape->item : nullptr, depth + 1);
    }
    // The record decoder leaves a field that is null as it was, empty here since no key comes
    // twice: the same as an absent one (a reasoning model's lines carry "content": null).
    if (c == 'n') return literal("null");
    // Any other scalar where the shape expects something is for the record decoder to judge.
    if (shape) return false;
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    return number();
  }

  bool literal(std::string_view word) {
    if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).starts_with(word)) {
      p_ += word.size();
      return true;
    }
    return false;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)? only; exponents are left to the library.
  bool number() {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      const char* digits = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == digits) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return false;
    return p_ - start <= kMaxNumber;
  }

  bool object(const Shape* shape, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '{'
    std::uint32_t seen = 0;
    skipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      std::string_view key;
      if (p_ == end_ || *p_ != '"' || !plainKey(key)) return false;
      const Shape* expected = nullptr;
      if (shape) {
        for (std::size_t i = 0; i < shape->fields.size(); ++i) {
          if (!sameKey(key, shape->fields[i].key)) continue;
          // A repeated key: the record decoder's "last one wins" is left to it.
          if (seen & (1u << i)) return false;
          seen |= 1u << i;
          expected = shape->fields[i].shape;
          break;
        }
      }
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      if (!value(expected, depth)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
  }

  bool array(const Shape* item, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '['
    skipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      if (!value(item, depth)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
  }

  // A key of printable ASCII without escapes; anything else is left to the library.
  bool plainKey(std::string_view& key) {
    const char* start = p_ + 1;
    const char* p = skipPlain(start, end_);
    if (p == end_ || *p != '"') return false;  // an escape, a control or non-ASCII byte
    key = std::string_view(start, static_cast<std::size_t>(p - start));
    p_ = p + 1;
    return true;
  }

  // A string; its text goes to `slot` when the shape names it (slot >= 0).
  bool string(int slot) {
    const char* start = ++p_;
    // The common case: nothing to decode, so the text is a view into the payload.
    for (;;) {
      const char* p = skipPlain(p_, end_);
      p_ = p;
      if (p == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        if (slot >= 0)
          out_.addView(slot, std::string_view(start, static_cast<std::size_t>(p - start)));
        p_ = p + 1;
        return true;
      }
      if (c == '\\') break;
      if (c < 0x20) return false;
      if (!utf8()) return false;  // c is 0x80 or above: skipPlain stops at nothing else
    }
    std::string scratch;
    std::string& text = slot >= 0 ? out_.addOwned(slot) : scratch;
    text.assign(start, static_cast<std::size_t>(p_ - start));
    for (;;) {
      if (p_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escape(text)) return false;
        continue;
      }
      if (c < 0x20) return false;
      const char* from = p_;
      if (c < 0x80) {
        ++p_;
      } else if (!utf8()) {
        return false;
      }
      text.append(from, static_cast<std::size_t>(p_ - from));
    }
  }

  // One well-formed UTF-8 sequence (Unicode's table of well-formed byte sequences).
  bool utf8() {
    const unsigned char c = static_cast<unsigned char>(*p_);
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= more) return false;
    for (int i = 1; i <= more; ++i) {
      const unsigned char b = static_cast<unsigned char>(p_[i]);
      if (b < lo || b > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    p_ += more + 1;
    return true;
  }

  bool hex4(std::uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(p_[i]);
      if (d < 0) return false;
      unit = unit << 4 | static_cast<std::uint32_t>(d);
    }
    p_ += 4;
    return true;
  }

  bool escape(std::string& text) {
    ++p_;  // '\\'
    if (p_ == end_) return false;
    const char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        text += c;
        return true;
      case 'b':
        text += '\b';
        return true;
      case 'f':
        text += '\f';
        return true;
      case 'n':
        text += '\n';
        return true;
      case 'r':
        text += '\r';
        return true;
      case 't':
        text += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(text, unit);
    return true;
  }

  const char* p_;
  const char* const end_;
  PickedFields& out_;
};

}  // namespace

Picked scanFields(std::string_view payload, const Shape& root, PickedFields& out) {
  out.clear();
  Scanner scanner(payload, out);
  if (scanner.document(root)) return Picked::Done;
  out.clear();
  return Picked::Unusual;
}

}  // namespace calyra::providers
