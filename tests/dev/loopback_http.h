#pragma once

// A small HTTP/1.1 client for 127.0.0.1 that sends exactly the headers it is given (so tests
// can send a foreign Host or Origin) and reads chunked or sized bodies.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calyra::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request on a connection of its own ("Connection: close" is added). Host is sent only
// as given in `headers`. status 0 when the exchange failed.
HttpResponse httpRequest(int port, const std::string& method, const std::string& target,
                         const Headers& headers, const std::string& body = "");

// A server-sent event stream, read as it arrives.
class EventStream {
 public:
  EventStream(int port, const std::string& target, const Headers& headers);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  int status() const { return status_; }
  // The next message's data, or nullopt when none came within `timeout` or the stream ended.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);  // reads more bytes

  int fd_ = -1;
  int status_ = 0;
  std::string raw_;   // bytes received and not yet decoded
  std::string body_;  // decoded body not yet split into messages
  bool ended_ = false;
};

}  // namespace calyra::testing
