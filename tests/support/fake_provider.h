#pragma once

// A loopback HTTP/1.1 server that plays a model provider in tests. The handler decides every
// byte of the answer: it may write exact bytes, pause between writes, stop writing in the middle
// of a stream (the connection is closed when the handler returns), or never answer at all.
// Every request is recorded (method, target, headers, body) for assertions.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace calyra::fake {

struct RecordedRequest {
  std::string method;
  std::string path;  // the request target as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The value of the first header called `name` (any letter case), if there is one.
  std::optional<std::string> header(std::string_view name) const;
};

class FakeProvider;

// The server's side of one exchange. Used only by the connection's own thread.
class Exchange {
 public:
  // Sends the bytes as they stand; false once the client has gone.
  bool write(std::string_view bytes);
  // Waits; false (early) when the server is stopping.
  bool pause(std::chrono::milliseconds ms);
  // Never answers: waits until the server stops.
  void hold();
  bool stopping() const;

 private:
  friend class FakeProvider;
  Exchange(FakeProvider& server, int fd) : server_(server), fd_(fd) {}
  FakeProvider& server_;
  int fd_;
};

using Handler = std::function<void(const RecordedRequest&, Exchange&)>;

// Listens on 127.0.0.1 at a free port (or `port`) from construction to destruction; each
// connection carries one request and runs on a thread of its own. Any thread may call the
// public operations. Construction throws std::runtime_error when the port cannot be bound.
class FakeProvider {
 public:
  explicit FakeProvider(Handler handler, int port = 0);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"
  void setHandler(Handler handler);
  std::vector<RecordedRequest> requests() const;
  void clearRequests();

 private:
  friend class Exchange;
  struct Connection {
    int fd;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void acceptLoop();
  void serve(Connection& conn);
  bool waitStopping(std::chrono::steady_clock::time_point until);

  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd that ends the accept loop
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::list<Connection> connections_;
  std::thread acceptor_;
};

// ---- exact bytes --------------------------------------------------------------------------
// "HTTP/1.1 <status> <reason>\r\n" with the headers, "Connection: close" and the blank line.
std::string head(int status, const std::vector<std::pair<std::string, std::string>>& headers = {});
// A whole answer with Content-Length.
std::string response(int status, std::string_view body,
                     std::string_view contentType = "application/json");
// The head of a chunked answer; each write of the body is framed with chunk(), and the
// answer ends with lastChunk(). A stream that stops before lastChunk() was dropped.
std::string streamHead(int status = 200, std::string_view contentType = "text/event-stream");
std::string chunk(std::string_view data);
std::string lastChunk();

// A handler that writes `writes` in order, pausing `pause` before each one after the first.
Handler replay(std::vector<std::string> writes,
               std::chrono::milliseconds pause = std::chrono::milliseconds(0));
// A chunked 200 stream of `pieces` (each one chunk); with `drop`, the end marker is left out.
Handler stream(std::vector<std::string> pieces,
               std::chrono::milliseconds pause = std::chrono::milliseconds(0), bool drop = false);

}  // namespace calyra::fake
