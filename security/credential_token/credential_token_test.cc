/*
 * Pins how EndUserCredentialToken is stored, merged, copied and written, with a repeated field of
 * entries and an optional text. Small helpers build a token from entries and read them back in
 * order, and the tests compare the result with hand-written bytes. A recurring point is that a
 * field set to empty differs from one that is not set.
 */
#include "security/credential_token/credential_token.pb.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"

namespace credential_token {
namespace {

using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

constexpr int kEntries = 1;
constexpr int kText = 2;

EndUserCredentialToken WithEntries(std::initializer_list<absl::string_view> entries) {
  EndUserCredentialToken token;
  // On a repeated field SetField() appends, so the entries keep the order of the list, including
  // duplicates and empty ones.
  for (absl::string_view entry : entries) SetField(&token, kEntries, entry);
  return token;
}

std::vector<std::string> Entries(const EndUserCredentialToken& token) {
  std::vector<std::string> entries;
  for (int i = 0; i < FieldSize(token, kEntries); ++i) {
    entries.push_back(StringField(token, kEntries, i));
  }
  return entries;
}

// Fixes the message type of the general helper. The call inside is qualified because the plain
// name would find this function.
EndUserCredentialToken Parsed(const std::string& wire) {
  return tolva_testing::Parsed<EndUserCredentialToken>(wire);
}

TEST(EndUserCredentialTokenTest, EmptyTokenWritesNoBytesAndParsesBackEmpty) {
  EXPECT_EQ(EndUserCredentialToken().SerializeAsString(), "");
  EXPECT_EQ(EndUserCredentialToken().ByteSizeLong(), 0u);
  const EndUserCredentialToken back = Parsed("");
  EXPECT_FALSE(HasField(back, kEntries));
  EXPECT_FALSE(HasField(back, kText));
}

TEST(EndUserCredentialTokenTest, EmptyTextIsSetAndStaysSetThroughTheWire) {
  EndUserCredentialToken token;
  SetField(&token, kText, "");
  // The tag 0x12 is field 2 with a length (2 * 8 + 2), followed by the length 0; an unset text
  // would write nothing.
  EXPECT_EQ(token.SerializeAsString(), Wire({0x12, 0x00}));
  EXPECT_TRUE(HasField(Parsed(Wire({0x12, 0x00})), kText));
}

TEST(EndUserCredentialTokenTest, EntriesKeepOrderDuplicatesAndEmptyOnesOnTheWire) {
  const EndUserCredentialToken token = WithEntries({"a", "", "a"});
  const std::string wire = Wire({0x0A, 0x01, 'a', 0x0A, 0x00, 0x0A, 0x01, 'a'});
  EXPECT_EQ(token.SerializeAsString(), wire);
  EXPECT_EQ(token.ByteSizeLong(), wire.size());
  EXPECT_EQ(Entries(Parsed(wire)), (std::vector<std::string>{"a", "", "a"}));
}

TEST(EndUserCredentialTokenTest, MergeAppendsEntriesAndCopiesOnlyASetText) {
  EndUserCredentialToken target = WithEntries({"a", "b"});
  SetField(&target, kText, "kept");
  // The source has no text, so the merge leaves "kept" alone, while its entry is appended even
  // though the target already holds an equal one.
  target.MergeFrom(WithEntries({"a"}));
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(StringField(target, kText), "kept");

  EndUserCredentialToken source;
  SetField(&source, kText, "");
  // This time the source text is set, though empty, and so it overwrites "kept".
  target.MergeFrom(source);
  EXPECT_TRUE(HasField(target, kText));
  EXPECT_EQ(StringField(target, kText), "");
}

TEST(EndUserCredentialTokenTest, CopyFromReplacesAndOntoItselfChangesNothing) {
  EndUserCredentialToken token = WithEntries({"a", "b"});
  SetField(&token, kText, "t");
  const std::string before = token.SerializeAsString();
  // CopyFrom() clears the target before merging, so copying onto itself must be recognised first
  // or the contents would be lost.
  token.CopyFrom(token);
  EXPECT_EQ(token.SerializeAsString(), before);

  token.CopyFrom(WithEntries({"c"}));
  EXPECT_EQ(Entries(token), std::vector<std::string>{"c"});
  // The new source has no text, and unlike a merge the copy drops the old one.
  EXPECT_FALSE(HasField(token, kText));
}

TEST(EndUserCredentialTokenTest, UnknownFieldIsWrittenBackAfterTheKnownOnes) {
  // Field 3 (varint 7) comes first on the wire, then fields 2 and 1.
  const EndUserCredentialToken token =
      Parsed(Wire({0x18, 0x07, 0x12, 0x01, 't', 0x0A, 0x01, 'a'}));
  // The tag 0x18 is field 3 as a varint. Fields 1 and 2 are put in number order and the unknown
  // field moves from the front to the end.
  EXPECT_EQ(token.SerializeAsString(),
            Wire({0x0A, 0x01, 'a', 0x12, 0x01, 't', 0x18, 0x07}));

  // A copy carries it too; Clear drops it.
  EndUserCredentialToken copy(token);
  EXPECT_EQ(copy.SerializeAsString(), token.SerializeAsString());
  copy.Clear();
  EXPECT_EQ(copy.SerializeAsString(), "");
  EXPECT_FALSE(HasField(copy, kText));
}

TEST(EndUserCredentialTokenTest, BytesThatAreNotUtf8RoundTrip) {
  const std::string wire = Wire({0x0A, 0x02, 0xFF, 0xC0, 0x12, 0x01, 0x80});
  // 0xFF, 0xC0 and a lone 0x80 are not valid UTF-8, but neither parsing nor writing rejects or
  // changes them.
  EXPECT_EQ(Parsed(wire).SerializeAsString(), wire);
}

}  // namespace
}  // namespace credential_token
