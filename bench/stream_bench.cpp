// Streamed answers: pieces per second through the stream parser alone, through a provider
// client reading from a loopback server with each piece emitted as the relay emits it, and
// through the whole relay (App::SendMessageStream, when a Secret Service is reachable),
// against a bare libcurl read of the same bytes from the same server. Events go where a shell
// sends them: written as the page's event messages into an ordered outbox.
//
//   build/<dir>/bench/stream_bench
//   tests/support/session.sh build/<dir>/bench/stream_bench   # with the relay case

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "app.h"
#include "internal/bridge/message.h"
#include "internal/bridge/outbox.h"
#include "internal/codec/json.h"
#include "internal/http/global.h"
#include "internal/providers/deepseek.h"
#include "internal/providers/stream.h"
#include "internal/settings/keychain.h"

namespace {

constexpr int kPieces = 20000;

// A chat-completions stream of kPieces pieces of a few words each, then [DONE].
std::string streamBody() {
  std::string body;
  for (int i = 0; i < kPieces; ++i) {
    body +=
        R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"word )" +
        std::to_string(i) + R"( "}}]})" + "\n\n";
  }
  return body + "data: [DONE]\n\n";
}

// Answers every request on 127.0.0.1 with the same stream, as fast as the socket takes it.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::string& body)
      : response_("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Read the request head and its body (Content-Length), then answer.
      std::string in;
      char buf[8192];
      std::size_t need = std::string::npos;
      while (true) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        std::size_t head = in.find("\r\n\r\n");
        if (head == std::string::npos) continue;
        if (need == std::string::npos) {
          std::size_t cl = in.find("Content-Length: ");
          need = head + 4 + (cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16)));
        }
        if (in.size() >= need) break;
      }
      std::string_view out = response_;
      while (!out.empty()) {
        ssize_t n = ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        out.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(c);
    }
  }

  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The shells' side of the context: every event becomes a page message in an outbox.
class PageChannel {
 public:
  calyra::Context context() {
    return calyra::Context(
        {},
        [this](const std::string& name, calyra::codec::Json items) {
          outbox_.push(calyra::bridge::eventMessage(name, items));
        },
        [this](const std::string& name, std::string_view text) {
          outbox_.push(calyra::bridge::eventMessage(name, text));
        });
  }
  // The messages sent since the last call, as the page's side would take them.
  std::size_t take() {
    std::size_t n = 0;
    auto batch = outbox_.take();
    outbox_.written(calyra::bridge::Outbox::sizeOf(batch));
    for (const std::string& message : batch) {
      benchmark::DoNotOptimize(message.data());
      ++n;
    }
    return n;
  }

 private:
  // Taken only after each whole answer, so the queue must hold one: no bound on its room.
  calyra::bridge::Outbox outbox_{{}, std::numeric_limits<std::size_t>::max()};
};

const std::string& body() {
  static const std::string b = streamBody();
  return b;
}

LoopbackServer& server() {
  static LoopbackServer s(body());
  return s;
}

void BM_ParserOnly(benchmark::State& state) {
  long pieces = 0;
  calyra::providers::ChunkCallback count = [&](const std::string&) -> calyra::Status {
    ++pieces;
    return {};
  };
  for (auto _ : state) {
    calyra::providers::StreamParser parser(calyra::providers::decodeChatLine, count);
    // Fed in network-sized reads.
    for (std::size_t i = 0; i < body().size(); i += 16384)
      benchmark::DoNotOptimize(parser.feed(std::string_view(body()).substr(i, 16384)));
    benchmark::DoNotOptimize(parser.finish());
  }
  state.SetItemsProcessed(pieces);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParserOnly)->Unit(benchmark::kMillisecond);

size_t countBytes(char*, size_t size, size_t n, void* total) {
  *static_cast<std::size_t*>(total) += size * n;
  return size * n;
}

void BM_CurlOnly(benchmark::State& state) {
  const std::string url = server().url() + "/v1/chat/completions";
  const std::string request = R"({"model":"m","messages":[],"stream":true})";
  for (auto _ : state) {
    std::size_t total = 0;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &total);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (total != body().size()) state.SkipWithError("short read");
  }
  state.SetItemsProcessed(state.iterations() * kPieces);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_CurlOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientAndEvents(benchmark::State& state) {
  auto client = calyra::providers::NewDeepSeekProvider("sk-bench", server().url() + "/v1");
  PageChannel page;
  const calyra::Context ctx = page.context();
  const std::string event = "stream-chunk";
  std::size_t events = 0;
  for (auto _ : state) {
    // What the relay's chunk callback does for each piece.
    auto st = client->ChatStream(ctx, "m", {{"user", "hi"}}, [&](const std::string& piece) {
      ctx.emitText(event, piece);
      return calyra::Status{};
    });
    if (!st) state.SkipWithError(st.error().text().c_str());
    events += page.take();
  }
  if (events != static_cast<std::size_t>(state.iterations()) * kPieces)
    state.SkipWithError("pieces lost");
  state.SetItemsProcessed(static_cast<int64_t>(events));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ClientAndEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Relay(benchmark::State& state) {
  if (!calyra::settings::SetAPIKey("deepseek", "sk-bench")) {
    state.SkipWithError("no Secret Service here (run under tests/support/session.sh)");
    return;
  }
  char dir[] = "/tmp/calyra-bench.XXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("mkdtemp");
  setenv("HOME", dir, 1);
  std::size_t events = 0;
  {
    PageChannel page;
    calyra::App app({{"deepseek", server().url() + "/v1"}});
    app.startup(page.context());
    page.take();
    for (auto _ : state) {
      if (auto st = app.SendMessageStream("deepseek", "m", {{"user", "hi"}}); !st)
        state.SkipWithError(st.error().text().c_str());
      events += page.take();
    }
    app.shutdown();
  }
  std::filesystem::remove_all(dir);
  if (events != static_cast<std::size_t>(state.iterations()) * kPieces)
    state.SkipWithError("pieces lost");
  state.SetItemsProcessed(static_cast<int64_t>(events));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_Relay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  calyra::http::globalInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
