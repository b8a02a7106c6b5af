/*
 * A small HTTP/1.1 client on plain sockets for the tests, with headers sent just as the caller
 * gives them, so that wrong or missing ones can be tried. httpRequest() asks the server to close,
 * reads to the end and then decodes; EventStream keeps its connection open and decodes as bytes
 * arrive. In the stream, received bytes pass from raw_ through dechunk() into body_, from which
 * next() cuts messages.
 */
#include "tests/dev/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace calyra::testing {
namespace {

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// send() may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection into
// an error return instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string requestText(const std::string& method, const std::string& target,
                        const Headers& headers, const std::string& body, bool close) {
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (close) text += "Connection: close\r\n";
  // A POST without a body still states a length of 0, so the server need not guess whether one
  // follows.
  if (!body.empty() || method == "POST")
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits "status line + headers" off `raw`; false while they are incomplete.
bool readHead(std::string& raw, int& status, std::map<std::string, std::string>& headers) {
  // Leaves `raw` untouched until the blank line has come, so callers can retry with more bytes;
  // what follows the head stays in `raw` as the start of the body.
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const std::string head = raw.substr(0, end);
  raw.erase(0, end + 4);
  // From "HTTP/1.1 204 No Content" the text after the first space is taken, and atoi stops after
  // 204.
  status = std::atoi(head.substr(head.find(' ') + 1).c_str());
  for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
    const auto next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      // Names are stored in lower case because HTTP ignores their case; look them up that way. A
      // repeated header keeps its last value.
      headers[lower(line.substr(0, colon))] = value;
    }
    at = next;
  }
  return true;
}

// Decodes as many whole chunks of `raw` as there are into `out`; true once the last chunk came.
bool dechunk(std::string& raw, std::string& out) {
  for (;;) {
    const auto eol = raw.find("\r\n");
    if (eol == std::string::npos) return false;
    const std::size_t size = std::strtoul(raw.substr(0, eol).c_str(), nullptr, 16);
    // For "5", CRLF, "hello", CRLF, the size line ends at 1 and 1 + 2 + 5 + 2 = 10 bytes are
    // consumed. The closing zero chunk is left in `raw`, so a further call returns true again.
    if (size == 0) return raw.size() >= eol + 4;
    if (raw.size() < eol + 2 + size + 2) return false;
    out.append(raw, eol + 2, size);
    raw.erase(0, eol + 2 + size + 2);
  }
}

}  // namespace

HttpResponse httpRequest(int port, const std::string& method, const std::string& target,
                         const Headers& headers, const std::string& body) {
  HttpResponse response;
  const int fd = connectTo(port);
  if (fd < 0) return response;
  std::string raw;
  if (sendAll(fd, requestText(method, target, headers, body, true))) {
    char buffer[65536];
    pollfd p{fd, POLLIN, 0};
    // The 30 seconds limit each wait for bytes, not the whole exchange.
    while (poll(&p, 1, 30000) > 0) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  if (!readHead(raw, response.status, response.headers)) return {};
  if (lower(response.headers["transfer-encoding"]) == "chunked")
    dechunk(raw, response.body);
  else
    response.body = raw;
  return response;
}

EventStream::EventStream(int port, const std::string& target, const Headers& headers)
    : fd_(connectTo(port)) {
  if (fd_ < 0 || !sendAll(fd_, requestText("GET", target, headers, "", false))) return;
  std::map<std::string, std::string> head;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Body bytes that came along with the head stay in raw_ for next().
  while (!readHead(raw_, status_, head))
    if (!fill(deadline)) return;
}

EventStream::~EventStream() {
  if (fd_ >= 0) close(fd_);
}

// Both a timeout and the end of the connection return false, but just the latter sets ended_, so a
// caller may try again after a timeout.
bool EventStream::fill(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd p{fd_, POLLIN, 0};
  if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[65536];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  raw_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> EventStream::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (dechunk(raw_, body_)) ended_ = true;
    // One message: lines up to an empty line; comments (":") carry nothing.
    for (auto end = body_.find("\n\n"); end != std::string::npos; end = body_.find("\n\n")) {
      const std::string block = body_.substr(0, end);
      body_.erase(0, end + 2);
      std::string data;
      for (std::size_t at = 0; at <= block.size();) {
        auto eol = block.find('\n', at);
        if (eol == std::string::npos) eol = block.size();
        const std::string line = block.substr(at, eol - at);
        // Several data lines of one message are joined by a newline: "data: a" and "data: b" give
        // "a\nb".
        if (line.starts_with("data: ")) data += (data.empty() ? "" : "\n") + line.substr(6);
        at = eol + 1;
      }
      if (!data.empty()) return data;
    }
    // Reached once body_ holds no whole message, so those that arrived before the end are still
    // handed out.
    if (ended_ || fd_ < 0 || !fill(deadline)) return std::nullopt;
  }
}

}  // namespace calyra::testing
