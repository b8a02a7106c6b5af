#include "internal/errors/os_error.h"

#include <cctype>
#include <cstring>
#include <string>

namespace calyra {

Error osError(std::string_view op, std::string_view path, int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  std::string reason = strerror_r(errnum, buf, sizeof buf);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  std::string text(op);
  if (!path.empty()) text.append(" ").append(path);
  text.append(": ").append(reason);
  return Error(std::move(text));
}

}  // namespace calyra
