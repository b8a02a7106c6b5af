#pragma once

#include <string_view>

#include "internal/errors/error.h"

namespace calyra {

// A failed file-system step, worded as "<op> <path>: <reason>" with the reason in lower case
// ("open /home/u/.calyra/config.json: permission denied").
Error osError(std::string_view op, std::string_view path, int errnum);

}  // namespace calyra
