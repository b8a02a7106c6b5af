#include "internal/codec/write.h"

#include <array>
#include <cstddef>

namespace calyra::codec {
namespace {

enum ByteKind : unsigned char {
  kPlain,    // copied as it is
  kEscaped,  // the quote, the backslash, a control character
  kHigh,     // the first byte of a multi-byte sequence, or a byte that cannot start one
};

constexpr std::array<unsigned char, 256> kKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c)
    kinds[c] = c < 0x20 || c == '"' || c == '\\' ? kEscaped : c >= 0x80 ? kHigh : kPlain;
  return kinds;
}();

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out.append("\\\"");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\b':
      out.append("\\b");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\f':
      out.append("\\f");
      return;
    case '\r':
      out.append("\\r");
      return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// The length of the well-formed UTF-8 sequence at `p` (2 to 4 bytes), or 0 when there is none;
// then `prefix` is how many bytes, at least one, begin a sequence that goes wrong after them.
// Those bytes become one U+FFFD and reading resumes after them, as dump does.
std::size_t sequenceAt(const unsigned char* p, std::size_t avail, std::size_t& prefix) {
  const unsigned char lead = p[0];
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range (Unicode table 3-7)
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    prefix = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < need && k < avail; ++k) {
    if (p[k] < lo || p[k] > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (k == need) return need;
  prefix = k;
  return 0;
}

template <bool Script>
void appendEscaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out.reserve(out.size() + n + 2);
  std::size_t i = 0;
  std::size_t copied = 0;  // bytes before this are in `out`
  const auto flush = [&] { out.append(text.data() + copied, i - copied); };
  while (i < n) {
    // Runs of plain bytes are the common case: find the end of one before copying it.
    while (i < n && kKinds[p[i]] == kPlain) ++i;
    if (i == n) break;
    if (kKinds[p[i]] == kEscaped) {
      flush();
      appendEscape(out, p[i]);
      copied = ++i;
      continue;
    }
    std::size_t prefix = 0;
    const std::size_t length = sequenceAt(p + i, n - i, prefix);
    if (length == 0) {
      flush();
      out.append(kReplacement, 3);
      copied = i += prefix;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (Script && length == 3 && p[i] == 0xE2 && p[i + 1] == 0x80 &&
        (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
      flush();
      out.append(p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029");
      copied = i += 3;
      continue;
    }
    i += length;
  }
  flush();
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  appendEscaped<false>(out, text);
  out.push_back('"');
}

void appendScriptString(std::string& out, std::string_view text) {
  out.push_back('"');
  appendEscaped<true>(out, text);
  out.push_back('"');
}

void appendScriptContent(std::string& out, std::string_view text) {
  appendEscaped<true>(out, text);
}

}  // namespace calyra::codec
