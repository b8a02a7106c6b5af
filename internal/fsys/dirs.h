#pragma once

#include <filesystem>

#include "internal/errors/error.h"

namespace calyra::fsys {

// Creates `dir` and every missing parent with `mode` (less the umask). Directories that exist
// already are left as they are, permissions included; one that another process makes at the
// same moment counts as made. Errors read "mkdir <path>: <reason>". Any thread may call it.
Status makeDirs(const std::filesystem::path& dir, unsigned mode);

}  // namespace calyra::fsys
