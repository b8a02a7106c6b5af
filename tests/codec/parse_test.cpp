#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::codec {
namespace {

// `depth` levels of arrays, the innermost empty.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The library's own reading of a text, the reference for every text within the limits.
Result<Json> libraryParse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    what.erase(0, what.find("] ") + 2);
    return fail("json: " + what);
  }
}

TEST(Parse, NestingIsRefusedPastTheLimitBeforeAnyDeeperTreeExists) {
  const std::string tooDeep = "json: nesting deeper than 256 levels";
  for (std::size_t depth : {10u, 256u, 257u, 100'000u, 1'000'000u}) {
    SCOPED_TRACE(depth);
    // Bare, inside an object (where the library's copies used to recurse when the object
    // grew), and as the first value of a service's answer.
    const std::string texts[] = {
        nested(depth),
        R"({"a":1,"x":)" + nested(depth - 1) + R"(,"data":[],"z":1})",
    };
    for (const std::string& text : texts) {
      for (bool first : {false, true}) {
        Result<Json> j = parse(text, {.firstValueOnly = first});
        if (depth <= kMaxDepth) {
          ASSERT_TRUE(j.has_value()) << j.error().text();
          const Json copy = *j;  // a copy walks the whole depth
          EXPECT_EQ(copy, *libraryParse(text));
        } else {
          ASSERT_FALSE(j.has_value());
          EXPECT_EQ(j.error().text(), tooDeep);
        }
      }
    }
  }
  EXPECT_TRUE(parse(nested(20), {.maxDepth = 20}).has_value());
  EXPECT_EQ(parse(nested(21), {.maxDepth = 20}).error().text(),
            "json: nesting deeper than 20 levels");
}

TEST(Parse, TextsWithinTheLimitsReadAsTheLibraryReadsThem) {
  std::string many = "{";
  for (int i = 0; i < 5'000; ++i)
    many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("k5":"again","k4999":"last"})";  // repeated keys keep their place, last value wins
  for (const std::string& text : std::vector<std::string>{
           R"({"b":1,"a":[true,false,null],"b":2,"c":{"d":-1.5e3,"e":18446744073709551615}})",
           R"("caf\u00e9 \ud83d\ude00 \n\t\\ \"")", R"([{},[],"",0,-0,1E2])", " 7 ", many,
           // invalid: the errors are the library's own, positions included
           R"({"name": )", "[1,]", "1e500", "", R"({"a" 1})", "\"a\x01\"", "\"\xff\"", "{} x"}) {
    SCOPED_TRACE(text.substr(0, 60));
    Result<Json> ours = parse(text);
    Result<Json> theirs = libraryParse(text);
    ASSERT_EQ(ours.has_value(), theirs.has_value());
    if (ours) {
      EXPECT_EQ(dump(*ours), dump(*theirs));  // the same members in the same order
    } else {
      EXPECT_EQ(ours.error().text(), theirs.error().text());
    }
  }
}

TEST(Parse, ObjectsWithVeryManyKeysAreReadInLinearTime) {
  // A search per key over the members read so far would take minutes here.
  std::string text = "{";
  for (int i = 0; i < 200'000; ++i) text += "\"" + std::to_string(i) + "\":0,";
  text += R"("7":1})";
  Result<Json> j = parse(text);
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->size(), 200'000u);
  EXPECT_EQ(j->begin().key(), "0");
  EXPECT_EQ((*j)["7"], 1);
}

TEST(Parse, LoneSurrogatesDecodeAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* text;
    std::string value;
  };
  for (const Case& c : {
           Case{R"("\udc80")", fffd},                      // a lone low one
           Case{R"("a\ud800b")", "a" + fffd + "b"},        // a lone high one
           Case{R"("x\uDBFF")", "x" + fffd},               // at the end of the string
           Case{R"("\ud800\ud800")", fffd + fffd},         // two high ones
           Case{R"("\udc00\ud800")", fffd + fffd},         // a pair the wrong way round
           Case{R"("\ud800\u0041")", fffd + "A"},          // a high one before another escape
           Case{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a pair stays a pair
           Case{R"("\ud800\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
           Case{R"("\\ud800")", "\\ud800"},  // an escaped backslash, then text
           Case{R"("\\\udc80")", "\\" + fffd},
       }) {
    SCOPED_TRACE(c.text);
    Result<Json> j = parse(c.text);
    ASSERT_TRUE(j.has_value()) << j.error().text();
    EXPECT_EQ(j->get<std::string>(), c.value);
  }
  Result<Json> keyed = parse(R"({"\udc80":["\ud800"]})");
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(dump(*keyed), "{\"" + fffd + "\":[\"" + fffd + "\"]}");
  // Other faults keep their texts and positions.
  EXPECT_EQ(parse(R"(["\ud800", x])").error().text(),
            libraryParse(R"(["\uFFFD", x])").error().text());
  EXPECT_FALSE(parse(R"("\ud80")").has_value());
}

TEST(Parse, TextsLongerThanTheLimitAreRefused) {
  EXPECT_TRUE(parse("[1]", {.maxBytes = 3}).has_value());
  Result<Json> j = parse("[12]", {.maxBytes = 3});
  ASSERT_FALSE(j.has_value());
  EXPECT_EQ(j.error().text(), "json: text longer than 3 bytes");
}

TEST(Parse, OnlyTheFirstValueIsReadWhenAsked) {
  Result<Json> j = parse(R"({"a":1} trailing [ garbage)", {.firstValueOnly = true});
  ASSERT_TRUE(j.has_value()) << j.error().text();
  EXPECT_EQ(dump(*j), R"({"a":1})");
  EXPECT_FALSE(parse(R"({"a":1} trailing)").has_value());
}

}  // namespace
}  // namespace calyra::codec
