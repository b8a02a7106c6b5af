#pragma once

#include <filesystem>

#include "internal/errors/error.h"

namespace calyra::fsys {

// Creates `dir` and every missing parent with `mode` (less the umask). Directories that exist
// already are left as they are, permissions included; one that another process makes at the
// same moment counts as made. Errors read "mkdir <path>: <reason>". Any thread may call it.
Status makeDirs(const std::filesystem::path& dir, unsigned mode);

// Whether this process may write `path` (a file, or a directory's entries). A read-only mount
// or a file the user may not write fails with "write <path>: <reason>"; a path that does not
// exist passes (whoever creates it finds out). Any thread may call it.
Status requireWritable(const std::filesystem::path& path);

}  // namespace calyra::fsys
