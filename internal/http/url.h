#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace calyra::http {

// An absolute URL taken apart. Parts the URL lacks are empty; `host` keeps an IPv6 address's
// brackets. A plain value; any thread.
struct UrlParts {
  std::string scheme;  // lower case
  std::string user;
  std::string password;
  std::string host;
  std::string port;
  std::string path;
  std::string query;
  std::string fragment;
};

// Takes an absolute URL of any scheme apart; "<reason>" in lower case when it is not one.
Result<UrlParts> splitUrl(std::string_view url);

}  // namespace calyra::http
