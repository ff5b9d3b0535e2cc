/*
 * Checks which text each kind of string yields, who owns it, how type and length share one word,
 * and what the printers write. The tests build values through StringImpl or directly as Raw; a Raw
 * has no destructor and is freed by hand.
 */
#include "perftools/tracing/string.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace perftools {
namespace tracing {
namespace {

template <typename T>
std::string Printed(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

absl::string_view ResolveTestId(uint32_t id) { return id == 7 ? "seven" : "other"; }

TEST(TracingStringTest, KindsOfText) {
  StringImpl<true> literal("decode");
  EXPECT_EQ(literal.content_type(), StringBase::ContentType::kLiteral);
  EXPECT_EQ(literal.type(), StringBase::Type::kString);
  EXPECT_EQ(literal.view(), "decode");

  std::string source = "temporary";
  StringImpl<true> dynamic = StringImpl<true>::Dynamic(source);
  // Overwrites the source after the copy was taken; a string that only pointed into it would no
  // longer read "temporary".
  source.assign("changed!!");
  EXPECT_EQ(dynamic.view(), "temporary");
  StringImpl<true> copy = dynamic;  // a copy owns its own text
  EXPECT_NE(copy.raw().pointer, dynamic.raw().pointer);
  EXPECT_EQ(copy.view(), "temporary");
  EXPECT_EQ(copy.content_type(), StringBase::ContentType::kDynamic);

  // The resolver goes into the pointer and 7 into the length half of the word; printing calls
  // view(), which runs the resolver.
  StringImpl<true> id = StringImpl<true>::FromStringId(&ResolveTestId, 7);
  EXPECT_EQ(id.type(), StringBase::Type::kStringId);
  EXPECT_EQ(Printed(id), "seven");

  StringImpl<false> empty;
  EXPECT_EQ(empty.type(), StringBase::Type::kEmpty);
  EXPECT_EQ(empty.view(), "");
}

TEST(TracingStringTest, RawValuesCarryTypeAndLength) {
  StringBase::Raw raw = StringBase::Raw::CreateValue("abc");
  EXPECT_EQ(raw.content_type(), StringBase::ContentType::kDynamic);
  EXPECT_EQ(raw.length(), 3u);
  // The length 3 sits in the high 32 bits and the dynamic type, 2, in the low ones.
  EXPECT_EQ(raw.word, (uint64_t{3} << 32) | 2);
  StringBase::Raw copy = StringBase::Raw::CopyValue(raw);
  EXPECT_NE(copy.pointer, raw.pointer);
  EXPECT_EQ(absl::string_view(static_cast<const char*>(copy.pointer), copy.length()), "abc");
  StringBase::Raw::DeleteValue(raw);
  StringBase::Raw::DeleteValue(copy);
}

TEST(TracingStringTest, PrintedNames) {
  EXPECT_EQ(Printed(StringBase::Type::kEmpty), "Empty");
  EXPECT_EQ(Printed(StringBase::Type::kStringId), "StringId");
  EXPECT_EQ(Printed(StringBase::Type::kString), "String");
  // Indexed by the numeric content type; 1 and 5 are both string ids and print alike.
  const char* content[] = {"Empty", "StringId", "Dynamic", "Immortal", "Literal", "StringId"};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Printed(static_cast<StringBase::ContentType>(i)), content[i]);
  }
  EXPECT_EQ(Printed(static_cast<StringBase::ContentType>(6)), "");
  EXPECT_EQ(Printed(StringRegistry::kNoRegistry), "NoRegistry");
  EXPECT_EQ(Printed(StringRegistry::kTestRegistry), "TestRegistry");
  EXPECT_EQ(Printed(StringRegistry::kProduction), "ProductionRegistry");
  EXPECT_EQ(Printed(static_cast<StringRegistry>(9)), "UnknownRegistry");
}

}  // namespace
}  // namespace tracing
}  // namespace perftools
