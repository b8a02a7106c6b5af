/*
 * Runs a small HTTP/1.1 server on loopback sockets, one thread per connection, and builds the
 * bytes its handlers send. The accept loop hands each new socket to serve(), which reads one
 * request, records it, runs a copy of the handler with an Exchange, then closes the socket. The
 * stop flag, handler, recorded requests and connection list are shared between threads under
 * mutex_. Shutdown sets the flag first, then wakes blocked threads, then joins the acceptor before
 * the connection threads. The free functions at the end produce framed text and ready-made
 * handlers that only need an Exchange.
 */
#include "tests/support/fake_provider.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace calyra::fake {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A carriage return is dropped only at the back, where a line ending can leave one.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// send() may accept only part of the bytes, so the sent prefix is cut off and the rest tried
// again. MSG_NOSIGNAL turns a vanished client into a false result instead of a SIGPIPE that would
// end the test process. Empty input succeeds without touching the socket.
bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one request (head and a Content-Length body). False when the client sent none.
bool readRequest(int fd, RecordedRequest& req) {
  std::string data;
  char buf[16384];
  std::size_t headEnd;
  // The whole buffer is searched on each pass, so a blank line split across two reads is still
  // found. Bytes read past it are the start of the body and are kept.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // The views below point into data, which must not change while they are in use.
  std::string_view headText(data.data(), headEnd);
  std::size_t lineEnd = headText.find("\r\n");
  std::string_view requestLine = headText.substr(0, lineEnd);
  std::size_t sp1 = requestLine.find(' ');
  // The target lies between the first and last space. In "POST /v1/messages HTTP/1.1" these are at
  // 4 and 17, so 12 characters from index 5 give "/v1/messages". With a single space both searches
  // meet at one index and the request is refused.
  std::size_t sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 <= sp1) return false;
  req.method = std::string(requestLine.substr(0, sp1));
  req.path = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));

  std::size_t contentLength = 0;
  bool expectContinue = false;
  std::string_view rest = lineEnd == std::string_view::npos ? "" : headText.substr(lineEnd + 2);
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    // A line without a colon is skipped rather than failing the request.
    if (colon == std::string_view::npos) continue;
    std::string name(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (equalsIgnoreCase(name, "content-length")) contentLength = std::stoul(value);
    if (equalsIgnoreCase(name, "expect") && equalsIgnoreCase(value, "100-continue"))
      expectContinue = true;
    req.headers.emplace_back(std::move(name), std::move(value));
  }
  // A client that sent Expect may hold its body back until it sees this interim answer, so it must
  // go out before the body is awaited.
  if (expectContinue && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return false;

  req.body = data.substr(headEnd + 4);
  while (req.body.size() < contentLength) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    req.body.append(buf, static_cast<std::size_t>(n));
  }
  // Cuts off bytes beyond the declared length. Without a Content-Length header the body ends up
  // empty, whatever followed the head.
  req.body.resize(contentLength);
  return true;
}

// Codes not listed get a neutral word, so the status line keeps its three parts for a scripted
// status of any value.
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) return v;
  return std::nullopt;
}

// ---- Exchange -----------------------------------------------------------------------------

bool Exchange::write(std::string_view bytes) {
  return sendAll(fd_, bytes);
}

// waitStopping() returns true when the server stops, so the result is turned round: true means the
// full time passed and the handler may go on.
bool Exchange::pause(std::chrono::milliseconds ms) {
  return !server_.waitStopping(std::chrono::steady_clock::now() + ms);
}

void Exchange::hold() {
  server_.waitStopping(std::chrono::steady_clock::time_point::max());
}

bool Exchange::stopping() const {
  std::lock_guard lock(server_.mutex_);
  return server_.stopping_;
}

// ---- FakeProvider -------------------------------------------------------------------------

FakeProvider::FakeProvider(Handler handler, int port) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("fake provider: socket failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error(std::string("fake provider: cannot listen: ") + std::strerror(errno));
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeProvider::~FakeProvider() {
  {
    // The flag is set under the same lock the accept loop takes before adding a connection. A
    // socket is therefore either in the list and shut down here, or seen by the loop after the
    // flag and closed there.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Unblocks connection threads that are reading or writing.
    for (auto& c : connections_) ::shutdown(c.fd, SHUT_RDWR);
  }
  stopCv_.notify_all();
  // The eventfd is never read, so it stays readable and ends the poll even if the acceptor was
  // busy when it was written.
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  acceptor_.join();
  // No lock is held here: serve() needs mutex_ to finish, so joining under it would deadlock. The
  // acceptor has ended, so the list no longer changes. A handler that doesn't return keeps the
  // destructor waiting.
  for (auto& c : connections_) c.thread.join();
  ::close(listenFd_);
  ::close(wakeFd_);
}

std::string FakeProvider::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Applies to requests read after the call; a handler already running goes on from its own copy.
void FakeProvider::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeProvider::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool FakeProvider::waitStopping(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  // The largest time point means no deadline and takes the plain wait, which avoids clock
  // arithmetic on an extreme value.
  if (until == std::chrono::steady_clock::time_point::max()) {
    stopCv_.wait(lock, [&] { return stopping_; });
    return true;
  }
  // Gives the flag's value when the wait ends, so a timeout yields false and a stop yields true
  // early.
  return stopCv_.wait_until(lock, until, [&] { return stopping_; });
}

void FakeProvider::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Threads of finished connections are joined here, so a long-running server stays small.
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Joining while holding mutex_ can't deadlock, because serve() sets done after its last use
      // of the lock.
      if (it->done) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    // A std::list keeps its elements in place, so the reference given to the thread stays valid
    // while others are added or erased. The descriptor is set before the thread starts to read it.
    Connection& conn = connections_.emplace_back();
    conn.fd = fd;
    conn.thread = std::thread([this, &conn] { serve(conn); });
  }
}

void FakeProvider::serve(Connection& conn) {
  RecordedRequest req;
  if (readRequest(conn.fd, req)) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a test that has received an answer finds its request
      // in requests(). The handler is copied out so that it runs without the lock, which Exchange
      // calls such as pause() need themselves.
      requests_.push_back(req);
      handler = handler_;
    }
    Exchange ex(*this, conn.fd);
    // An empty handler sends nothing; the client just sees the connection close.
    if (handler) handler(req, ex);
  }
  {
    // Closing and clearing the descriptor under the lock keeps the destructor from shutting down a
    // number the system has since given to another socket.
    std::lock_guard lock(mutex_);
    ::shutdown(conn.fd, SHUT_RDWR);
    ::close(conn.fd);
    conn.fd = -1;
  }
  conn.done = true;
}

// ---- exact bytes --------------------------------------------------------------------------

std::string head(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

std::string response(int status, std::string_view body, std::string_view contentType) {
  return head(status, {{"Content-Type", std::string(contentType)},
                       {"Content-Length", std::to_string(body.size())}}) +
         std::string(body);
}

std::string streamHead(int status, std::string_view contentType) {
  return head(status,
              {{"Content-Type", std::string(contentType)}, {"Transfer-Encoding", "chunked"}});
}

// The size line is hexadecimal: 26 bytes of data are framed as "1a\r\n", the data, then "\r\n".
std::string chunk(std::string_view data) {
  if (data.empty()) return "";  // an empty frame would end the body
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

std::string lastChunk() {
  return "0\r\n\r\n";
}

// Three writes with a 50 ms pause wait twice, about 100 ms in all. A failed write or a stopping
// server ends the handler early, which leaves the answer cut short. The captured list isn't
// changed, so each request gets the same writes.
Handler replay(std::vector<std::string> writes, std::chrono::milliseconds pause) {
  return [writes = std::move(writes), pause](const RecordedRequest&, Exchange& ex) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
      if (i > 0 && pause.count() > 0 && !ex.pause(pause)) return;
      if (!ex.write(writes[i])) return;
    }
  };
}

// The head counts as the first write, so the pause also comes before the first piece and before
// the end marker. Pieces "a" and "b" give four writes, or three with drop.
Handler stream(std::vector<std::string> pieces, std::chrono::milliseconds pause, bool drop) {
  std::vector<std::string> writes;
  writes.push_back(streamHead(200));
  for (const auto& p : pieces) writes.push_back(chunk(p));
  if (!drop) writes.push_back(lastChunk());
  return replay(std::move(writes), pause);
}

}  // namespace calyra::fake
