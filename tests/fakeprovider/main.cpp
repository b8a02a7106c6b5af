// calyra-fake-provider [--port N]
//
// A fake model service on 127.0.0.1 for end-to-end tests. On start it prints exactly one line,
//   fake-provider: listening http://127.0.0.1:PORT
// on stdout (flushed), then serves until it is killed. PORT is free and chosen by the system
// unless --port is given.
//
// Provider API, under any path prefix (so any endpoint URL pointing here works):
//   POST .../chat/completions  chat-completions form (DeepSeek, OpenCode). With "stream": true
//                              in the request, a text/event-stream answer: one
//                              `data: {"choices":[{"delta":{"content":PIECE}}]}` event per piece,
//                              a finish reason, then `data: [DONE]`; otherwise one JSON answer
//                              whose choices[0].message.content is the pieces joined.
//   POST .../messages          Claude Messages form: message_start, content_block_start, one
//                              content_block_delta (text_delta) per piece, content_block_stop,
//                              message_delta, message_stop; or, not streamed, {"content":
//                              [{"type":"text","text":JOINED}]}.
//   GET  .../models            {"data":[{"id":ID},...]}; under .../messages/models the Claude
//                              form {"data":[{"id":ID,"display_name":"Fake ID"},...]}.
// Answers name the model as the request's model followed by "-20990101".
//
// Control API (answers {"ok":true} unless said otherwise):
//   POST /__script   JSON {"pieces": [TEXT...], "delay_ms": N, "status": N, "body": TEXT,
//                    "reject_keys": [KEY...], "models": [ID...], "endless": BOOL} sets how
//                    every later request is answered; keys left out take their defaults: pieces
//                    ["Hello", " from", " the fake provider."], delay_ms 0 (wait before each
//                    streamed piece), status 200, no body, no rejected keys, models
//                    ["fake-model-a", "fake-model-b"], endless false. An endless stream sends
//                    its pieces over and over until the next /__script or /__reset, and then
//                    ends as a stream ends. A status other than 200 answers chat requests with that
//                    status and "body" (or a small JSON error). With status 200, a "body"
//                    replaces the built answer verbatim. A request whose key (Bearer token or
//                    x-api-key) is in reject_keys gets 401 with a small JSON error body, for
//                    chat and model requests alike. Beside the text, a script may give
//                    "reasoning": [TEXT...] (streamed first: chat reasoning_content pieces with
//                    content null, a Claude thinking block), "hold_after_reasoning": BOOL (the
//                    stream then stalls as after /__hold), "finish_reason": TEXT (default "stop",
//                    Claude "end_turn"), "usage": {"input": N, "output": N, "cached": N} (chat: a
//                    last chunk with empty choices; Claude: message_start and message_delta),
//                    or "recorded": "reasoner" | "claude-max-tokens" (a stream written byte for
//                    byte as the service documents it, event by event after delay_ms each).
//                    An invalid script answers 400.
//   POST /__hold     chat answers stall (before answering, and streams before each piece)...
//   POST /__release  ...until this is called.
//   POST /__reset    back to the default script, released, recorded requests cleared.
//   GET  /__requests the provider requests received so far, oldest first, as a JSON array of
//                    {"method", "path" (query included), "headers" (object, name as sent →
//                    value), "body" (text)}. Control requests are not recorded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "tests/support/fake_provider.h"
#include "tests/support/provider_emulation.h"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
      return 2;
    }
  }
  try {
    auto emulation = calyra::fake::ProviderEmulation::create();
    calyra::fake::FakeProvider server(emulation->handler(), port);
    std::printf("fake-provider: listening %s\n", server.url().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
