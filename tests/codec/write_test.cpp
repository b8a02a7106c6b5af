/*
 * Holds the functions that append JSON straight to a string to the output of dump, which serves as
 * the reference. Quoting is compared over a shared set of awkward texts and over random bytes,
 * script strings against dump's output with two more characters escaped, and whole records against
 * dump of encode. A change to either route that alters the bytes written shows up here as a
 * mismatch.
 */
#include "internal/codec/write.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace calyra::codec {
namespace {

struct Leaf {
  std::string Text;
  bool On = false;
};
constexpr auto jsonFields(const Leaf*) {
  return std::make_tuple(field("text", &Leaf::Text), field("on", &Leaf::On));
}

struct Tree {
  std::string Name;
  std::optional<std::map<std::string, Leaf>> ByKey;
  std::vector<Leaf> Leaves;
  std::optional<Leaf> Maybe;
  std::vector<std::string> Words;
};
constexpr auto jsonFields(const Tree*) {
  return std::make_tuple(field("name", &Tree::Name), field("by_key", &Tree::ByKey),
                         field("leaves", &Tree::Leaves), field("maybe", &Tree::Maybe),
                         field("words", &Tree::Words));
}

// Takes ints because a constant such as 0x80 does not fit a signed char and would be rejected as
// narrowing in a braced list of char.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Texts that take every branch of the escaper: escapes, every control character, line
// separators, four-byte characters, and ill-formed UTF-8 of each kind (stray continuation
// bytes, bytes that never start a sequence, overlongs, surrogates, beyond U+10FFFF,
// sequences cut short in the middle and at the end).
std::vector<std::string> trickyTexts() {
  // The length 12 keeps the text after the NUL, where a plain C string would end at 4 bytes.
  // Several byte lists sit on either side of a limit: ED 9F BF is U+D7FF and valid, ED A0 80 would
  // be the surrogate U+D800; F4 8F BF BF is U+10FFFF, F4 90 80 80 lies just beyond it.
  std::vector<std::string> texts = {
      "",
      "plain ascii",
      R"(quote " and backslash \ and slash /)",
      "tab\tnewline\nreturn\rbackspace\bformfeed\f",
      std::string("nul \0 inside", 12),
      "del \x7f stays",
      "line\u2028separator\u2029paragraph",
      "h\u00e9llo \u4e2d\u6587 \U0001F600 emoji \U0010FFFF last",
      "</script><!-- -->",
      bytes({0x80}),
      bytes({'a', 0xBF, 'b'}),
      bytes({0xC0, 0xAF}),
      bytes({0xC1, 0x81}),
      bytes({0xC2}),
      bytes({0xC3, 'x'}),
      bytes({0xE0, 0x80, 0x80}),
      bytes({0xE0, 0xA0}),
      bytes({0xED, 0xA0, 0x80}),
      bytes({0xED, 0x9F, 0xBF}),
      bytes({0xE2, 0x82, 'A'}),
      bytes({0xEF, 0xBF, 0xBF, 0xEF, 0xBF}),
      bytes({0xF0, 0x80, 0x80, 0x80}),
      bytes({0xF0, 0x90, 0x80}),
      bytes({0xF4, 0x90, 0x80, 0x80}),
      bytes({0xF4, 0x8F, 0xBF, 0xBF}),
      bytes({0xF5, 0x80, 0x80, 0x80}),
      bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
      bytes({0xFE, 0xFF, '"', 0xE2, 0x80}),
  };
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  texts.push_back(controls);
  // Big, with the escapes spread through it.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " \"q\" \\ \u00e9\n";
  texts.push_back(big);
  return texts;
}

TEST(Write, QuotedTextIsWhatDumpWrites) {
  for (const auto& text : trickyTexts()) {
    // Starting from a non-empty string shows that quoting appends and leaves earlier output alone.
    std::string out = "prefix";
    appendQuoted(out, text);
    EXPECT_EQ(out, "prefix" + dump(Json(text))) << testing::PrintToString(text.substr(0, 40));
  }
}

// Random bytes, weighted towards the bytes UTF-8 is made of, find what a table misses.
TEST(Write, RandomBytesAreQuotedAsDumpQuotesThem) {
  std::mt19937 random(20260101);
  // Includes the limits of the second byte: at least A0 after E0, at most 9F after ED, at least 90
  // after F0, at most 8F after F4.
  const int pool[] = {0x00, 0x0A, 0x1F, '"',  '\\', 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                      0xA8, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xFF};
  std::uniform_int_distribution<int> pick(0, std::size(pool) - 1), length(0, 24);
  std::uniform_int_distribution<int> any(0, 255), coin(0, 3);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The length is drawn once per text and may be 0. One byte in four, on average, comes from the
    // full range, the others from the pool.
    for (int i = length(random); i > 0; --i)
      text.push_back(static_cast<char>(coin(random) == 0 ? any(random) : pool[pick(random)]));
    std::string out;
    appendQuoted(out, text);
    ASSERT_EQ(out, dump(Json(text))) << testing::PrintToString(text);
  }
}

TEST(Write, ScriptStringsAlsoEscapeLineSeparators) {
  for (const auto& text : trickyTexts()) {
    std::string expected = dump(Json(text));
    // JSON allows these two separators raw, but older JavaScript ends a line at them even inside a
    // string literal. Each takes 3 bytes in UTF-8, hence the replaced length.
    for (auto [raw, escaped] : {std::pair{"\u2028", "\\u2028"}, {"\u2029", "\\u2029"}})
      for (auto at = expected.find(raw); at != std::string::npos; at = expected.find(raw, at))
        expected.replace(at, 3, escaped);
    std::string out;
    appendScriptString(out, text);
    EXPECT_EQ(out, expected) << testing::PrintToString(text.substr(0, 40));
    EXPECT_EQ(out.find("\u2028"), std::string::npos);
  }
}

TEST(Write, RecordsAreWrittenAsDumpOfEncode) {
  const auto texts = trickyTexts();
  Tree full;
  full.Name = texts[2];
  // The optional must hold a map before the loop below dereferences it.
  full.ByKey = std::map<std::string, Leaf>{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    (*full.ByKey)[texts[i].substr(0, 8)] = Leaf{texts[i], i % 2 == 0};
    full.Leaves.push_back(Leaf{texts[i], i % 3 == 0});
    full.Words.push_back(texts[i]);
  }
  full.Maybe = Leaf{"\U0001F600", true};
  Tree emptyMap;
  // An optional holding an empty map is a different case from the absent one in Tree{}, so both
  // are compared.
  emptyMap.ByKey.emplace();
  for (const Tree& tree : {Tree{}, emptyMap, full}) EXPECT_EQ(toJsonText(tree), dump(encode(tree)));
  EXPECT_EQ(toJsonText(std::vector<Tree>{}), "[]");
  // Without escapes the size hint is the exact length.
  Tree plain{"name", std::map<std::string, Leaf>{{"k", {"v", true}}}, {{"a", false}}, {}, {"w"}};
  EXPECT_EQ(jsonSizeHint(std::vector{plain, Tree{}}),
            toJsonText(std::vector{plain, Tree{}}).size());
  EXPECT_EQ(toJsonText(std::vector<Tree>{Tree{}, full}), dump(encode(std::vector{Tree{}, full})));
}

}  // namespace
}  // namespace calyra::codec
