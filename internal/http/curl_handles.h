#pragma once

// Private to the HTTP layer: owners of libcurl's handles. Included by .cpp files only.

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <utility>

#include "internal/handles/unique_handle.h"

namespace calyra::http {

using EasyHandle = UniqueHandle<CURL*, curl_easy_cleanup>;
using MultiHandle = UniqueHandle<CURLM*, curl_multi_cleanup>;
using CurlUrl = UniqueHandle<CURLU*, curl_url_cleanup>;
// A string that libcurl allocated.
using CurlText = UniqueHandle<char*, curl_free>;

// A header list that grows by append.
class HeaderList {
 public:
  bool append(const std::string& line) {
    curl_slist* head = curl_slist_append(list_.get(), line.c_str());
    if (!head) return false;  // the list is unchanged
    (void)list_.release();    // now part of `head`
    list_.reset(head);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  UniqueHandle<curl_slist*, curl_slist_free_all> list_;
};

// libcurl words its errors with a capital letter; the system's texts are lower case.
inline std::string lowerFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = char(out[0] - 'A' + 'a');
  return out;
}

}  // namespace calyra::http
