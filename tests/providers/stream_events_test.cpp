// The typed events of a stream: reasoning, usage and finish reasons beside the answer text,
// read from streams written as the services document them and from damaged ones, wherever the
// bytes are split.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/providers/stream.h"
#include "tests/providers/helpers.h"
#include "tests/support/recorded_streams.h"

namespace {

using calyra::Result;
using calyra::Status;
using calyra::http::Next;
using calyra::providers::decodeChatLine;
using calyra::providers::decodeClaudeLine;
using calyra::providers::LineDecoder;
using calyra::providers::StreamEvent;
using calyra::providers::StreamParser;
using provider_tests::event;

// An event as a short line: "text:Hello", "reasoning:…", "finish:stop",
// "usage:in=12,out=48,cached=0" (a count not given is left out).
std::string describe(const StreamEvent& e) {
  switch (e.kind) {
    case StreamEvent::Kind::Text:
      return "text:" + std::string(e.text);
    case StreamEvent::Kind::Reasoning:
      return "reasoning:" + std::string(e.text);
    case StreamEvent::Kind::Finish:
      return "finish:" + std::string(e.text);
    case StreamEvent::Kind::Usage:
      break;
  }
  std::string out = "usage:";
  auto add = [&](const char* name, const std::optional<std::int64_t>& n) {
    // Presence is tested, not value: a reported zero is written, as in "cached=0", while a count
    // that was not given adds nothing.
    if (!n) return;
    // A colon still at the end means no count has been written yet, so a lone output count gives
    // "usage:out=64" without a leading comma.
    if (out.back() != ':') out += ",";
    out += name + std::string("=") + std::to_string(*n);
  };
  add("in", e.usage.Input);
  add("out", e.usage.Output);
  add("cached", e.usage.Cached);
  return out;
}

using Events = std::vector<std::string>;

// Cuts are offsets from the start of the input, in rising order, and the input's size is added as
// the last one: ten bytes with a cut at 3 are fed as bytes 0 to 2 and 3 to 9, and no cuts means a
// single feed.
Events parse(LineDecoder decode, std::string_view input, const std::vector<std::size_t>& cuts) {
  Events out;
  StreamParser parser(decode, [&](const StreamEvent& e) -> Status {
    out.push_back(describe(e));
    return {};
  });
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(input.size());
  for (std::size_t end : ends) {
    Result<Next> next = parser.feed(input.substr(from, end - from));
    from = end;
    EXPECT_TRUE(next);
    // After an error or a Stop the parser is neither fed again nor finished; the events collected
    // so far are the result, and an error has already failed the expectation above.
    if (!next || *next == Next::Stop) return out;
  }
  EXPECT_TRUE(parser.finish());
  return out;
}

// Compares the events of the whole input, of the input cut in two at each inner byte, and of one
// byte per feed. The ASSERT in the loop leaves this helper at the first bad cut, so a broken
// parser reports one position and not hundreds; the calling test goes on.
void expectEverySplit(LineDecoder decode, std::string_view input, const Events& want) {
  EXPECT_EQ(parse(decode, input, {}), want);
  for (std::size_t cut = 1; cut < input.size(); ++cut)
    ASSERT_EQ(parse(decode, input, {cut}), want) << "cut at " << cut;
  std::vector<std::size_t> every;
  for (std::size_t i = 1; i < input.size(); ++i) every.push_back(i);
  EXPECT_EQ(parse(decode, input, every), want) << "byte by byte";
}

TEST(StreamEvents, AReasonerStreamAsDocumented) {
  // The third reasoning text is split in the source because a hex escape takes in every hex digit
  // after it: "\x9cb" would swallow the b of "briefly".
  expectEverySplit(
      decodeChatLine, calyra::fake::kReasonerStream,
      {"reasoning:The user", "reasoning: greets me.",
       "reasoning: I should answer \xe2\x80\x9c"
       "briefly\xe2\x80\x9d.",
       "text:Hello", "text:! How can I help?", "finish:stop", "usage:in=12,out=48,cached=0"});
}

// Usage comes twice and is not merged: first the input and cached counts with an early output
// count of 1, then the output count of 64 alone, ahead of the finish reason.
TEST(StreamEvents, AClaudeStreamCutAtTheTokenLimit) {
  // The input is the whole prompt: 410 new tokens and 2048 read from the cache.
  expectEverySplit(decodeClaudeLine, calyra::fake::kClaudeMaxTokensStream,
                   {"usage:in=2458,out=1,cached=2048", "reasoning:Let me list",
                    "reasoning: the steps.\n1. Scaffold", "text:Step one: create",
                    "text: the project dir", "usage:out=64", "finish:max_tokens"});
}

// Events normally follow the order of the keys within a chunk, so content placed before reasoning
// gives the text first. The chunk with the repeated key is the exception: its reasoning comes
// first although it is written last, and the later of the two contents wins.
TEST(StreamEvents, ChatChunksOfEveryForm) {
  struct Case {
    const char* name;
    std::string input;
    Events want;
  };
  // In the usage case six chunks give two events, since a usage without a usable count gives none.
  // 1000000000 is the largest count taken and 1000000001 is dropped, as are negative numbers,
  // strings, fractions and 1e3; the cached 7 survives beside two bad neighbours.
  const std::vector<Case> cases = {
      {"reasoning and content in one chunk are both kept, in order",
       event(R"({"choices":[{"delta":{"reasoning_content":"think","content":"say"}}]})") +
           event(R"({"choices":[{"delta":{"content":"then","reasoning_content":"more"}}]})"),
       {"reasoning:think", "text:say", "text:then", "reasoning:more"}},
      {"a gateway's reasoning key; with both keys the first name wins",
       event(R"({"choices":[{"delta":{"reasoning":"gw"}}]})") +
           event(R"({"choices":[{"delta":{"reasoning":"dup","reasoning_content":"dup"}}]})"),
       {"reasoning:gw", "reasoning:dup"}},
      {"a finish reason the app does not know passes as it is",
       event(R"({"choices":[{"delta":{},"finish_reason":"content_filter"}]})") +
           event(R"({"choices":[{"delta":{"content":""},"finish_reason":"length"}]})"),
       {"finish:content_filter", "finish:length"}},
      {"usage fields that cannot be counts are left out one by one",
       event(
           R"({"choices":[],"usage":{"prompt_tokens":-3,"completion_tokens":1000000001,"prompt_cache_hit_tokens":null}})") +
           event(
               R"({"choices":[],"usage":{"prompt_tokens":"12","completion_tokens":4.5,"prompt_tokens_details":{"cached_tokens":7}}})") +
           event(R"({"choices":[],"usage":{"prompt_tokens":1000000000,"completion_tokens":0}})") +
           event(R"({"choices":[],"usage":{}})") + event(R"({"choices":[],"usage":[1,2]})") +
           event(R"({"choices":[],"usage":{"prompt_tokens":1e3}})"),
       {"usage:cached=7", "usage:in=1000000000,out=0"}},
      {"a null usage on every chunk gives nothing, and the pieces are kept",
       event(R"({"choices":[{"delta":{"content":"a"}}],"usage":null})") +
           event(
               R"({"choices":[{"delta":{"content":"b"},"finish_reason":"stop"}],"usage" : {"prompt_tokens":3,"completion_tokens":2}})"),
       {"text:a", "text:b", "finish:stop", "usage:in=3,out=2"}},
      {"a chunk of unusual form (a repeated key) gives its reasoning, text and finish reason",
       event(
           R"({"n":1e3,"choices":[{"delta":{"content":"x","content":"c","reasoning_content":"r"},"finish_reason":"length"}]})"),
       {"reasoning:r", "text:c", "finish:length"}},
      {"a gateway's reasoning of another form does not cost the text",
       event(
           R"({"choices":[{"delta":{"content":"kept","reasoning":{"steps":1}},"finish_reason":9}]})"),
       {"text:kept"}},
      {"a reasoning stream that never turns into an answer",
       event(R"({"choices":[{"delta":{"content":null,"reasoning_content":"only thinking"}}]})") +
           "data: [DONE]\n\n",
       {"reasoning:only thinking"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectEverySplit(decodeChatLine, c.input, c.want);
  }
}

TEST(StreamEvents, ClaudeEventsOfEveryForm) {
  struct Case {
    const char* name;
    std::string input;
    Events want;
  };
  // An input count of -1 drops the input altogether: the 5 cached tokens are reported as cached
  // but not passed off as the input total. In the last case usage comes before the finish reason
  // although the payload has them the other way round.
  const std::vector<Case> cases = {
      {"empty thinking is no piece; other deltas are skipped",
       event(
           R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":""}})") +
           event(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"x"}})") +
           event(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})"),
       {"reasoning:hm"}},
      {"usage fields that cannot be counts are left out one by one",
       event(
           R"({"type":"message_start","message":{"usage":{"input_tokens":-1,"cache_read_input_tokens":5,"output_tokens":2000000000}}})") +
           event(
               R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":"9"}})"),
       {"usage:cached=5", "finish:end_turn"}},
      {"a stop reason the app does not know passes as it is",
       event(
           R"({"type":"message_delta","delta":{"stop_reason":"refusal","stop_sequence":null},"usage":{"output_tokens":3}})"),
       {"usage:out=3", "finish:refusal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectEverySplit(decodeClaudeLine, c.input, c.want);
  }
}

}  // namespace
