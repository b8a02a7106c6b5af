#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace calyra::shell::dev {

// A fresh random token for one run: 32 bytes from the kernel's generator, in hex.
Result<std::string> randomToken();

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool sameToken(std::string_view a, std::string_view b);

}  // namespace calyra::shell::dev
