#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errors/error.h"

namespace calyra::http {

// Request headers by name, in the order first set. Names compare without regard to letter case.
class Headers {
 public:
  // Sets the header, replacing any earlier value of the same name.
  void set(std::string_view name, std::string_view value);
  const std::string* find(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One HTTP request: method, absolute http(s) URL, headers and a body sent with its length.
// Made by newRequest, which checks that it can be sent. A plain value; any thread.
struct Request {
  std::string method;
  std::string url;
  Headers headers;
  std::string body;
};

// A request with the method and URL checked: the method must be a plain token and the URL an
// absolute http or https URL. Fails with "parse <url>: <reason>" or "invalid method <method>".
Result<Request> newRequest(std::string method, std::string url, std::string body = {});

}  // namespace calyra::http
