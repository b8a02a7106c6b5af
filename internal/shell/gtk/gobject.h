#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

#include "internal/errors/error.h"
#include "internal/handles/gerror.h"
#include "internal/handles/unique_handle.h"

namespace calyra::shell::gtk {

namespace gobject_detail {
inline void unref(gpointer object) {
  g_object_unref(object);
}
}  // namespace gobject_detail

// Owns one reference to a GObject. Move-only; the reference is dropped when it goes.
template <class T>
class GObjectPtr : public UniqueHandle<T*, gobject_detail::unref> {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }

 private:
  explicit GObjectPtr(T* object) : UniqueHandle<T*, gobject_detail::unref>(object) {}
};

// Owns a GLib string (g_free).
class OwnedText : public UniqueHandle<gchar*, g_free> {
 public:
  explicit OwnedText(gchar* text) : UniqueHandle(text) {}
  const char* c_str() const { return get() ? get() : ""; }
};

// Takes over a GError (which may be null) and words it as an Error.
inline Error takeError(GError* error, std::string_view words) {
  return toError(GErrorPtr(error), words);
}

}  // namespace calyra::shell::gtk
