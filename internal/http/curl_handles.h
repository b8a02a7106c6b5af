#pragma once

// Private to the HTTP layer: owners of libcurl's handles. Included by .cpp files only.

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <utility>

namespace calyra::http {

// One move-only owner per handle kind.
template <class T, void (*Free)(T*)>
class CurlHandle {
 public:
  CurlHandle() = default;
  explicit CurlHandle(T* h) : h_(h) {}
  CurlHandle(CurlHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  CurlHandle& operator=(CurlHandle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  ~CurlHandle() { reset(); }
  T* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(T* h = nullptr) {
    if (h_) Free(h_);
    h_ = h;
  }

 private:
  T* h_ = nullptr;
};

inline void freeEasy(CURL* h) {
  curl_easy_cleanup(h);
}
inline void freeMulti(CURLM* h) {
  curl_multi_cleanup(h);
}
inline void freeList(curl_slist* l) {
  curl_slist_free_all(l);
}

inline void freeUrl(CURLU* u) {
  curl_url_cleanup(u);
}

using EasyHandle = CurlHandle<CURL, freeEasy>;
using MultiHandle = CurlHandle<CURLM, freeMulti>;
using CurlUrl = CurlHandle<CURLU, freeUrl>;

// A header list that grows by append.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(HeaderList&& o) noexcept : list_(std::exchange(o.list_, nullptr)) {}
  HeaderList& operator=(HeaderList&& o) noexcept {
    if (this != &o) {
      curl_slist_free_all(list_);
      list_ = std::exchange(o.list_, nullptr);
    }
    return *this;
  }
  ~HeaderList() { curl_slist_free_all(list_); }

  bool append(const std::string& line) {
    curl_slist* head = curl_slist_append(list_, line.c_str());
    if (!head) return false;  // the list is unchanged
    list_ = head;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// libcurl words its errors with a capital letter; the system's texts are lower case.
inline std::string lowerFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = char(out[0] - 'A' + 'a');
  return out;
}

}  // namespace calyra::http
