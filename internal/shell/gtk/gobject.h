#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

#include "internal/errors/error.h"

namespace calyra::shell::gtk {

// Owns one reference to a GObject. Move-only; the reference is dropped when it goes.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Owns a GLib string (g_free).
class OwnedText {
 public:
  explicit OwnedText(gchar* text) : text_(text) {}
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { g_free(text_); }
  const char* c_str() const { return text_ ? text_ : ""; }

 private:
  gchar* text_;
};

// Takes over a GError (which may be null) and words it as an Error.
inline Error takeError(GError* error, std::string_view words) {
  std::string text(words);
  if (error) {
    text.append(": ").append(error->message);
    g_error_free(error);
  }
  return Error(std::move(text));
}

}  // namespace calyra::shell::gtk
