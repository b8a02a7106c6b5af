/*
 * Pins down how JSON text and C++ records turn into one another. Inner and Outer list their
 * members through jsonFields overloads; writing goes through encode then dump, reading through
 * parse then decode. decodeText takes the reading path for texts expected to succeed, while the
 * error cases call parse or decode directly to inspect the failure text.
 */
#include "internal/codec/json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calyra::codec {
namespace {

struct Inner {
  std::string Endpoint;
};
constexpr auto jsonFields(const Inner*) {
  return std::make_tuple(field("endpoint", &Inner::Endpoint));
}

struct Outer {
  std::optional<std::map<std::string, Inner>> Providers;
  std::string Name;
  std::vector<Inner> Items;
  bool Flag = false;
};
constexpr auto jsonFields(const Outer*) {
  return std::make_tuple(field("providers", &Outer::Providers), field("name", &Outer::Name),
                         field("items", &Outer::Items), field("flag", &Outer::Flag));
}

Outer decodeText(std::string_view text) {
  Outer out;
  auto j = parse(text);
  EXPECT_TRUE(j.has_value());
  auto st = decode(*j, out, "");
  EXPECT_TRUE(st.has_value()) << st.error().text();
  return out;
}

TEST(Codec, EncodesFieldsInOrderAndMapsSorted) {
  Outer o;
  // std::map compares keys byte by byte, so "Alpha" precedes "beta" because 'A' is 0x41 and 'b' is
  // 0x62.
  o.Providers = std::map<std::string, Inner>{{"zeta", {"z"}}, {"Alpha", {"a"}}, {"beta", {"b"}}};
  o.Name = "n";
  EXPECT_EQ(
      dump(encode(o)),
      R"({"providers":{"Alpha":{"endpoint":"a"},"beta":{"endpoint":"b"},"zeta":{"endpoint":"z"}},)"
      R"("name":"n","items":[],"flag":false})");
  o.Providers.reset();
  EXPECT_TRUE(encode(o)["providers"].is_null());
}

TEST(Codec, DecodesKeysWithoutRegardToCaseAndIgnoresUnknownOnes) {
  Outer o = decodeText(R"({"NAME":"x","Flag":true,"other":[1,2],"ITEMS":[{"EndPoint":"e"}]})");
  EXPECT_EQ(o.Name, "x");
  EXPECT_TRUE(o.Flag);
  ASSERT_EQ(o.Items.size(), 1u);
  EXPECT_EQ(o.Items[0].Endpoint, "e");
  EXPECT_FALSE(o.Providers.has_value());
}

TEST(Codec, MissingKeyAndNullLeaveFieldsAndLastDuplicateWins) {
  // Parsing merges the two exact "name" keys into one holding "first". "Name" remains a separate,
  // later member that matches the same field, so decoding ends with "last".
  Outer o = decodeText(R"({"name":null,"providers":{},"name":"first","Name":"last"})");
  EXPECT_EQ(o.Name, "last");
  ASSERT_TRUE(o.Providers.has_value());
  EXPECT_TRUE(o.Providers->empty());
  EXPECT_FALSE(decodeText(R"({"providers":null})").Providers.has_value());
}

TEST(Codec, WrongTypesAreErrorsNamingTheField) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The error names the innermost key: a number at providers.a.endpoint is reported as "endpoint".
  // The top-level array has no key, so its text lacks the "into" part.
  for (const Case& c : {
           Case{R"({"name":5})", R"(json: cannot decode number into "name": expected a string)"},
           Case{R"({"flag":"yes"})",
                R"(json: cannot decode string into "flag": expected a boolean)"},
           Case{R"({"items":{}})", R"(json: cannot decode object into "items": expected an array)"},
           Case{R"({"providers":{"a":{"endpoint":1}}})",
                R"(json: cannot decode number into "endpoint": expected a string)"},
           Case{R"([])", R"(json: cannot decode array: expected an object)"},
       }) {
    Outer o;
    auto st = decode(*parse(c.text), o, "");
    ASSERT_FALSE(st.has_value()) << c.text;
    EXPECT_EQ(st.error().text(), c.error);
  }
}

TEST(Codec, InvalidJsonIsAnErrorNotAnException) {
  auto j = parse("{\"name\": ");
  ASSERT_FALSE(j.has_value());
  EXPECT_TRUE(j.error().text().starts_with("json: ")) << j.error().text();
}

TEST(Codec, DumpReplacesInvalidUtf8) {
  // 0xFF can never start a UTF-8 sequence and 0xC3 lacks its continuation byte, so they become one
  // U+FFFD apiece.
  Json j = std::string("a\xff\xc3", 3);
  EXPECT_EQ(dump(j), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace calyra::codec
