/*
 * A function-local once_flag makes racing first callers wait until libcurl's setup has finished.
 */
#include "internal/http/global.h"

#include <curl/curl.h>

#include <mutex>

namespace calyra::http {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace calyra::http
