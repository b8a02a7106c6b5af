/*
 * Pins down the JSON form of the history records and the project files. Encoding is compared as
 * exact text, so a renamed or reordered key fails, while decoding is checked for what it tolerates
 * and what it refuses.
 */
#include "internal/history/records.h"

#include <gtest/gtest.h>

#include "internal/templates/project_files.h"

namespace calyra::history {
namespace {

template <class R>
R decodeText(std::string_view text) {
  // Value-initialised, so a key missing from the text shows up as an empty field.
  R out{};
  auto j = codec::parse(text);
  EXPECT_TRUE(j) << text;
  auto st = codec::decode(*j, out, "");
  EXPECT_TRUE(st) << st.error().text();
  return out;
}

// The page reads and writes these exact keys, in field order.
TEST(Records, JsonKeysInFieldOrder) {
  // Each field gets a different value, so two swapped fields would show.
  EXPECT_EQ(codec::dump(codec::encode(Project{"i", "n", "t", "p", "v", "m", "c", "u"})),
            R"({"id":"i","name":"n","tagline":"t","path":"p","provider":"v","model":"m",)"
            R"("created_at":"c","updated_at":"u"})");
  EXPECT_EQ(codec::dump(codec::encode(Message{"i", "p", "ph", "r", "c", "t"})),
            R"({"id":"i","project_id":"p","phase":"ph","role":"r","content":"c",)"
            R"("created_at":"t"})");
  EXPECT_EQ(codec::dump(codec::encode(ProviderModel{"p", "m", "d"})),
            R"({"provider":"p","model_id":"m","display_name":"d"})");
  EXPECT_EQ(codec::dump(codec::encode(templates::ProjectFiles{"a", "b", "c", "d"})),
            R"({"ProjectMD":"a","AgentsMD":"b","PlanMD":"c","ReadmeMD":"d"})");
}

TEST(Records, DecodingIgnoresCaseAndUnknownKeysAndLeavesMissingOnesEmpty) {
  EXPECT_EQ(decodeText<Message>(R"({"ID":"i","Project_ID":"p","role":"user","extra":1})"),
            (Message{"i", "p", "", "user", "", ""}));
  // Case is ignored but the whole name must match: "README" does not fill ReadmeMD.
  const auto files = decodeText<templates::ProjectFiles>(R"({"projectmd":"x","README":"no"})");
  EXPECT_EQ(files.ProjectMD, "x");
  EXPECT_EQ(files.ReadmeMD, "");
  Project p{};
  // A number for a text field is an error and is not turned into "3".
  auto wrong = codec::decode(*codec::parse(R"({"name": 3})"), p, "");
  EXPECT_FALSE(wrong);
}

TEST(Records, InvalidUtf8IsReplacedWhenEncoded) {
  // The byte FF cannot occur in UTF-8. It becomes U+FFFD, the bytes EF BF BD, so the output stays
  // valid.
  EXPECT_EQ(codec::dump(codec::encode(ProviderModel{"p", "m\xff", ""})),
            "{\"provider\":\"p\",\"model_id\":\"m\xEF\xBF\xBD\",\"display_name\":\"\"}");
}

}  // namespace
}  // namespace calyra::history
