#pragma once

// GLib's errors as the system's: included by the modules that call GLib.

#include <glib.h>

#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/handles/unique_handle.h"

namespace calyra {

// A GError that a GLib call may fill in through `out()`.
using GErrorPtr = UniqueHandle<GError*, g_error_free>;

// The error as the system words it: `words` (if any) followed by GLib's message as its cause.
// Without a GError the text is `words`, or "unknown error" without words.
inline Error toError(const GErrorPtr& error, std::string_view words = {}) {
  if (!error) return Error(words.empty() ? std::string("unknown error") : std::string(words));
  Error cause(error.get()->message ? error.get()->message : "unknown error");
  if (words.empty()) return cause;
  return Error(words, std::move(cause));
}

}  // namespace calyra
