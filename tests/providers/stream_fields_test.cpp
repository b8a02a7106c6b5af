// The plain scanner that reads stream payloads must never disagree with the library's parser
// and the record decoder: where it answers, the payload is JSON and its fields are the ones the
// record decoder gives; everything else it leaves to them. Checked over hand-picked payloads
// and over many damaged copies of real ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "internal/providers/chat_chunk_shape.h"
#include "internal/providers/stream.h"
#include "internal/providers/stream_fields.h"
#include "internal/providers/wire.h"

namespace {

using calyra::Status;
using calyra::providers::decodeChatLine;
using calyra::providers::decodeClaudeLine;
using calyra::providers::Picked;
using calyra::providers::PickedFields;
using calyra::providers::scanFields;
using calyra::providers::Shape;
using calyra::providers::ShapeField;
using calyra::providers::textOnly;
namespace wire = calyra::providers::wire;

using calyra::providers::chat_chunk::kChunk;

// What the record decoder makes of a payload: the contents of its choices, or nothing when it
// is not a chunk (read for its text alone when its other fields have other forms).
std::optional<std::vector<std::string>> reference(std::string_view payload) {
  auto json = calyra::codec::parse(payload);
  if (!json) return std::nullopt;
  std::vector<std::string> out;
  wire::StreamChunk chunk;
  if (calyra::codec::decode(*json, chunk, "")) {
    for (const auto& choice : chunk.Choices) out.push_back(choice.Delta.Content);
    return out;
  }
  // Other fields of forms of their own do not cost the text.
  wire::StreamTextChunk text;
  if (!calyra::codec::decode(*json, text, "")) return std::nullopt;
  for (const auto& choice : text.Choices) out.push_back(choice.Delta.Content);
  return out;
}

std::vector<std::string> pieces(std::string_view payload) {
  std::vector<std::string> got;
  auto next =
      decodeChatLine("data: " + std::string(payload), textOnly([&](const std::string& p) -> Status {
                       got.push_back(p);
                       return {};
                     }));
  EXPECT_TRUE(next);
  return got;
}

// The scanner's answer, if any, agrees with the reference, and the decoder passes on exactly
// the reference's non-empty contents.
void check(std::string_view payload) {
  SCOPED_TRACE(::testing::PrintToString(std::string(payload)));
  const auto want = reference(payload);
  // A choice without content reads as an empty one; neither is passed on.
  std::vector<std::string> nonEmpty;
  if (want)
    for (const auto& c : *want)
      if (!c.empty()) nonEmpty.push_back(c);
  PickedFields picked;
  if (scanFields(payload, kChunk, picked) == Picked::Done) {
    ASSERT_TRUE(want) << "scanner accepted what the decoder rejects";
    std::vector<std::string> got;
    for (std::size_t i = 0; i < picked.size(); ++i)
      if (picked.slot(i) == calyra::providers::chat_chunk::kContentSlot && !picked.text(i).empty())
        got.emplace_back(picked.text(i));
    EXPECT_EQ(got, nonEmpty);
  }
  EXPECT_EQ(pieces(payload), nonEmpty);
}

bool scanned(std::string_view payload) {
  PickedFields picked;
  return scanFields(payload, kChunk, picked) == Picked::Done;
}

std::string chunk(const std::string& contentJson) {
  return R"({"id":"c","object":"chat.completion.chunk","created":1700000000,"choices":[{"index":0,"delta":{"content":)" +
         contentJson + R"(},"finish_reason":null}]})";
}

TEST(StreamFields, TheScannerAgreesWithTheDecoderOnChosenPayloads) {
  const std::vector<std::string> payloads = {
      // ordinary and escaped texts
      chunk(R"("plain")"),
      chunk(R"("")"),
      chunk(R"("tab\tnew\nline\r \"q\" \\ \/ \b\f")"),
      chunk(R"("caf\u00e9 \u00E9 \u20ac")"),
      chunk(R"("\ud83d\ude00 smile")"),
      chunk(R"("\u0000nul")"),
      chunk("\"raw caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""),
      chunk(R"("long text that is well over the eight bytes a word holds, more than once")"),
      // escapes and UTF-8 that are not JSON
      chunk(R"("\ud83d alone")"),
      chunk(R"("\ude00 alone")"),
      chunk(R"("\ud83d\u0041")"),
      chunk(R"("\x41")"),
      chunk(R"("\u12")"),
      chunk(R"("\u12g4")"),
      chunk("\"\xc0\x80\""),
      chunk("\"\xed\xa0\x80\""),
      chunk("\"\xf4\x90\x80\x80\""),
      chunk("\"\xe2\x82\""),
      chunk("\"\xff\""),
      chunk("\"\x80\""),
      chunk("\"ctl\x01\""),
      chunk("\"ctl\x1f\""),
      chunk("\"\x7f del\""),
      // other types where a text belongs, and missing fields
      chunk("null"),
      chunk("7"),
      chunk("true"),
      chunk("[]"),
      chunk("{}"),
      R"({"choices":null})",
      R"({"choices":{}})",
      R"({"choices":[null]})",
      R"({"choices":[{"delta":null}]})",
      R"({"choices":[{}]})",
      R"({"choices":[{"delta":{}}]})",
      R"({})",
      R"([])",
      R"("text")",
      R"(5)",
      R"(null)",
      // keys: case, duplicates, escapes, unknown keys with any value
      R"({"Choices":[{"DELTA":{"Content":"cased"}}]})",
      R"({"choices":[{"delta":{"content":"a","content":"b"}}]})",
      R"({"choices":[],"choices":[{"delta":{"content":"late"}}]})",
      R"({"ch\u006fices":[{"delta":{"content":"escaped key"}}]})",
      R"({"x":{"y":[1,2,{"z":null}]},"choices":[{"delta":{"content":"deep"}}],"w":false})",
      "{\"k\xc3\xa9y\":1,\"choices\":[{\"delta\":{\"content\":\"utf8 key\"}}]}",
      // numbers
      R"({"n":0,"choices":[]})",
      R"({"n":-0,"choices":[]})",
      R"({"n":-12.50,"choices":[]})",
      R"({"n":1e5,"choices":[]})",
      R"({"n":1E-5,"choices":[]})",
      R"({"n":1e999,"choices":[]})",
      R"({"n":01,"choices":[]})",
      R"({"n":1.,"choices":[]})",
      R"({"n":.5,"choices":[]})",
      R"({"n":-,"choices":[]})",
      R"({"n":+1,"choices":[]})",
      "{\"n\":" + std::string(400, '9') + ",\"choices\":[]}",
      "{\"n\":" + std::string(250, '9') + ",\"choices\":[]}",
      // literals and structure
      R"({"t":true,"f":false,"z":null,"choices":[]})",
      R"({"t":tru,"choices":[]})",
      R"({"t":truex,"choices":[]})",
      R"({"choices":[],})",
      R"({"choices":[{"delta":{}},]})",
      R"({"choices" [] })",
      R"({"choices":[]} x)",
      R"({"choices":[]}{})",
      R"({"choices":[])",
      R"(  {  "choices" : [ { "delta" : { "content" : "spaced" } } ] }  )",
      "\t{\"choices\":[]}\r",
      std::string("{\"choices\":[]}\0tail", 19),
      "\xef\xbb\xbf{\"choices\":[{\"delta\":{\"content\":\"bom\"}}]}",
      "",
      " ",
      std::string(200, '[') + std::string(200, ']'),
      "{\"x\":" + std::string(100, '[') + std::string(100, ']') + ",\"choices\":[]}",
      R"({"choices":[{"delta":{"content":"one"}},{"delta":{"content":""}},{"delta":{"content":"three"}}]})",
  };
  for (const std::string& p : payloads) check(p);

  // The payloads streams are made of are the scanner's to read.
  EXPECT_TRUE(scanned(chunk(R"("plain")")));
  EXPECT_TRUE(scanned(chunk(R"("tab\tnew\nline \u00e9 \ud83d\ude00")")));
  EXPECT_TRUE(scanned(R"({"Choices":[{"DELTA":{"Content":"cased"}}]})"));
  EXPECT_TRUE(scanned(R"({"choices":[{"delta":{"content":null,"reasoning_content":"hm"}}]})"));
}

TEST(StreamFields, TheScannerAgreesWithTheDecoderOnDamagedPayloads) {
  const std::vector<std::string> seeds = {
      chunk(R"("word 12 ")"),
      chunk(R"("caf\u00e9 \"q\"\n\ud83d\ude00")"),
      chunk("\"raw \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""),
      R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}],"usage":{"n":1.5}})",
  };
  // Bytes that matter to JSON, and some that do not belong anywhere.
  const std::string alphabet = std::string("\"\\{}[],:0123456789-+.eEtrufalsn u\x01\x7f") +
                               "\xc3\xa9\xed\xa0\x80\xf4\x90\xff" + std::string(1, '\0');
  std::mt19937 rng(20261215);
  for (int round = 0; round < 20000; ++round) {
    std::string p = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !p.empty(); ++e) {
      const std::size_t at = rng() % p.size();
      switch (rng() % 3) {
        case 0:
          p[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          p.insert(p.begin() + static_cast<long>(at), alphabet[rng() % alphabet.size()]);
          break;
        default:
          p.erase(at, 1);
      }
    }
    check(p);
    if (::testing::Test::HasFailure()) break;  // one damaged payload tells the story
  }
}

TEST(StreamFields, ClaudeEventsReadTheSameWithEscapesAndOddForms) {
  struct Case {
    std::string payload;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a\nb \u00e9"}})",
       {"a\nb \xc3\xa9"}},
      {R"({"TYPE":"content_block_delta","delta":{"Type":"text_delta","Text":""}})", {""}},
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":null}})", {""}},
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"x"},"type":"ping"})",
       {}},
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":1e3}})", {}},
      {R"({"type":"content_block_delta","n":1e3,"delta":{"type":"text_delta","text":"exp"}})",
       {"exp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    std::vector<std::string> got;
    auto next =
        decodeClaudeLine("data: " + c.payload, textOnly([&](const std::string& p) -> Status {
                           got.push_back(p);
                           return {};
                         }));
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
