/*
 * Checks that chat and Claude streams give the same text pieces and the same ending however their
 * bytes are split on arrival. The tables pair a stream with its expected outcome; a helper feeds
 * it to a fresh parser whole, cut in two at each inner byte, and byte by byte, and compares what
 * the callback collected. Feeding goes on until the parser asks to stop or fails, and the parser
 * is told of the end of input only when neither happened. The last test drives the parser
 * directly, to see what becomes of an error returned by the callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/providers/stream.h"
#include "tests/providers/helpers.h"

namespace {

using calyra::Result;
using calyra::Status;
using calyra::http::Next;
using calyra::providers::decodeChatLine;
using calyra::providers::decodeClaudeLine;
using calyra::providers::LineDecoder;
using calyra::providers::StreamParser;
using provider_tests::chatDelta;
using provider_tests::claudeDelta;
using provider_tests::event;

// Pieces and error are compared together, so a stream that fails must also have delivered exactly
// the text that came before the failure.
struct Outcome {
  std::vector<std::string> pieces;
  std::string error;  // empty when the stream ended well
  bool operator==(const Outcome&) const = default;
};

// Used by the test library to print a mismatch; the quotes make empty pieces and leading spaces
// visible.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "[";
  for (const auto& p : o.pieces) os << "\"" << p << "\" ";
  return os << "] error=\"" << o.error << "\"";
}

// Runs the parser over `input` delivered in pieces ending at `cuts`.
Outcome parse(LineDecoder decode, std::string_view input, const std::vector<std::size_t>& cuts) {
  Outcome out;
  calyra::providers::ChunkCallback onChunk = [&](const std::string& piece) -> Status {
    out.pieces.push_back(piece);
    return {};
  };
  StreamParser parser(decode, onChunk);
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(input.size());
  for (std::size_t end : ends) {
    Result<Next> next = parser.feed(input.substr(from, end - from));
    from = end;
    // The pieces delivered before the failure stay in the outcome, and the parser is not finished
    // after it.
    if (!next) {
      out.error = next.error().text();
      return out;
    }
    if (*next == Next::Stop) return out;
  }
  // A last line without its line end is complete only now: in the CR LF case the piece "b" depends
  // on this call. It can fail like a feed, and its error counts as the stream's.
  if (Status st = parser.finish(); !st) out.error = st.error().text();
  return out;
}

// The same outcome for the input whole, split in two at every byte, and byte by byte.
void expectEverySplit(LineDecoder decode, const std::string& input, const Outcome& want) {
  EXPECT_EQ(parse(decode, input, {}), want) << "whole: " << input;
  for (std::size_t cut = 1; cut < input.size(); ++cut)
    ASSERT_EQ(parse(decode, input, {cut}), want) << "cut at " << cut << ": " << input;
  std::vector<std::size_t> every;
  for (std::size_t i = 1; i < input.size(); ++i) every.push_back(i);
  EXPECT_EQ(parse(decode, input, every), want) << "byte by byte: " << input;
}

TEST(ChatStream, PiecesWhereverTheBytesAreSplit) {
  struct Case {
    const char* name;
    std::string input;
    Outcome want;
  };
  // The prefix must be exactly "data: ", with its space and in lower case; "data:{" and "DATA: x"
  // give nothing. When the input is fed whole, the chunk after [DONE] is already in the parser's
  // hands, so the parser itself has to leave it unread.
  const std::vector<Case> cases = {
      {"ends at [DONE]; later lines unread",
       chatDelta("Hel") + chatDelta("lo") + "data: [DONE]\n\n" + chatDelta("after"),
       {{"Hel", "lo"}, ""}},
      {"[DONE] with a trailing space is no end marker",
       chatDelta("a") + "data: [DONE] \n" + chatDelta("b"),
       {{"a", "b"}, ""}},
      {"comments, blank lines, other fields and non-data lines are skipped",
       ": keep-alive\n\nevent: chunk\nid: 7\ndata:" +
           std::string(R"({"choices":[{"delta":{"content":"nospace"}}]})") + "\nDATA: x\n" +
           chatDelta("ok"),
       {{"ok"}, ""}},
      {"payloads that are not JSON of the form are skipped",
       "data: not json\ndata: 5\ndata: {\"choices\":{}}\ndata: "
       "{\"choices\":[{\"delta\":{\"content\":7}}]}\n" +
           chatDelta("kept"),
       {{"kept"}, ""}},
      {"choices in order; empty contents and empty choices give nothing",
       event(R"({"choices":[{"delta":{"content":""}},{"delta":{"content":"second"}}]})") +
           event(R"({"choices":[]})") + event(R"({"choices":[{"delta":{}}]})") +
           event(R"({"choices":[{"delta":{"content":"x"}},{"delta":{"content":"y"}}]})"),
       {{"second", "x", "y"}, ""}},
      {"CR LF line ends and a last line without its end",
       "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\ndata: "
       "{\"choices\":[{\"delta\":{\"content\":\"b\"}}]}",
       {{"a", "b"}, ""}},
      {"unicode and escapes pass through decoded",
       event(R"({"choices":[{"delta":{"content":"caf\u00e9 \"q\"\n"}}]})"),
       {{"caf\xc3\xa9 \"q\"\n"}, ""}},
      {"a body that ends without [DONE] ends well", chatDelta("only"), {{"only"}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectEverySplit(decodeChatLine, c.input, c.want);
  }
}

TEST(ClaudeStream, PiecesWhereverTheBytesAreSplit) {
  // None of these events may give a piece, not even the block start, whose own text is empty: the
  // first case expects a single empty piece, the one from its empty delta.
  const std::string start =
      "event: message_start\n" +
      event(R"({"type":"message_start","message":{"id":"m","model":"x"}})") +
      "event: content_block_start\n" +
      event(
          R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
      event(R"({"type":"ping"})");
  const std::string stop = event(R"({"type":"content_block_stop","index":0})") +
                           event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})") +
                           "event: message_stop\n" + event(R"({"type":"message_stop"})");
  struct Case {
    const char* name;
    std::string input;
    Outcome want;
  };
  // Unlike the chat decoder, which drops empty contents, this one passes an empty text delta on.
  // It also reads past message_stop, so "b" still arrives; an error event does end the reading,
  // and its type and message are joined into the error text.
  const std::vector<Case> cases = {
      {"text deltas, empty ones too",
       start + claudeDelta("Hi") + claudeDelta("") + claudeDelta(" there") + stop,
       {{"Hi", "", " there"}, ""}},
      {"the end-of-message event does not end the reading",
       claudeDelta("a") + stop + claudeDelta("b"),
       {{"a", "b"}, ""}},
      {"other deltas, no space after data:, and non-objects are skipped",
       event(
           R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})") +
           "data:" + R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"no"}})" +
           "\n" + "data: [1,2]\ndata: nonsense\n" + claudeDelta("yes"),
       {{"yes"}, ""}},
      {"a body that ends without message_stop ends well",
       start + claudeDelta("cut"),
       {{"cut"}, ""}},
      {"an error event ends the answer after the text before it",
       claudeDelta("partial") + "event: error\n" +
           event(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})") +
           claudeDelta("never"),
       {{"partial"}, "claude: stream error: overloaded_error: Overloaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectEverySplit(decodeClaudeLine, c.input, c.want);
  }
}

TEST(Stream, TheCallbacksErrorEndsTheStreamUnchanged) {
  // The pair type is spelled out so that both entries of the list have one type, whatever the
  // decoders' own types are.
  for (auto [decode, input] :
       {std::pair<LineDecoder, std::string>{decodeChatLine, chatDelta("a") + chatDelta("b")},
        std::pair<LineDecoder, std::string>{decodeClaudeLine,
                                            claudeDelta("a") + claudeDelta("b")}}) {
    int calls = 0;
    calyra::providers::ChunkCallback onChunk = [&](const std::string&) -> Status {
      ++calls;
      return calyra::fail("page gone");
    };
    StreamParser parser(decode, onChunk);
    Result<Next> next = parser.feed(input);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text(), "page gone");
    // Both deltas were in the same feed, so a count of one shows that the rest of the bytes at
    // hand is dropped once the callback fails.
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
