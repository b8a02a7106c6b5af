/*
 * Makes the run's token and compares candidates with it.
 */
#include "internal/shell/dev/token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "internal/errors/os_error.h"

namespace calyra::shell::dev {

Result<std::string> randomToken() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from `got` until the buffer is full.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError("getrandom", "", errno));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: 0xa7 becomes "a7", so 32 bytes give 64 characters.
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

bool sameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace calyra::shell::dev
