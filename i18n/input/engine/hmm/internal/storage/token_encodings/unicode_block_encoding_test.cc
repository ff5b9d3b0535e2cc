/*
 * Checks both token encodings against literal byte strings, so a change to a base, a reserved byte
 * or an image layout shows up as a failed comparison. The first tests cover the one-byte block
 * encoding: encoding and decoding, refusals, use without a block, token splitting and the image.
 * The next ones do the same for the 256 encoding, which packs entries into groups of eight behind
 * a lead byte. The last test stores an encoding behind its class name and recreates it through the
 * factory.
 */
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_size256_encoding.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace unicode_block_encoding_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;

// One text and its expected bytes. The refusal test leaves encoded empty and does not read it.
struct BlockCase {
  int language;
  bool use_separator;
  std::string text;
  std::string encoded;
};

TEST(UnicodeBlockEncodingTest, EncodesBlockAsciiAndReservedCharactersAndDecodesBack) {
  // Expected bytes are the code point minus the base: U+3131 - 0x30B0 = 0x81 in Korean. The two
  // Oriya rows are the ends of its range, 0xB01 - 0xA81 = 0x80 and 0xB80 - 0xA81 = 0xFF.
  const BlockCase cases[] = {
      {proto::HINDI, true, "\u0915", "\x95"},
      {proto::HINDI, true, "A", "A"},
      {proto::BENGALI, true, "\u0995\u09CD\u200C", "\x95\t\xCD\t\x01"},
      {proto::BENGALI, false, "\u0995\u09CD\u200D", "\x95\xCD\x02"},
      {proto::KOREAN, true, "\u3131", "\x81"},
      {proto::CHINESE_T, true, "\u02CA", "\x02"},
      {proto::CHINESE_T, true, "\u3105", "\x80"},
      {proto::CHINESE_T, false, "\u3105\u02D9", "\x80\x05"},
      // The Oriya block starts one past its row.
      {proto::ORIYA, true, "\u0B01", "\x80"},
      {proto::ORIYA, true, "\u0B80", "\xFF"},
      {proto::TAMIL, true, "", ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.language);
    UnicodeBlockEncoding encoding(c.use_separator);
    ASSERT_TRUE(encoding.SetLanguage(c.language));
    // The leading "^" shows that Encode appends and does not replace what is there.
    std::string encoded = "^";
    ASSERT_TRUE(encoding.Encode(c.text, &encoded));
    EXPECT_EQ(encoded, "^" + c.encoded);
    std::string decoded;
    ASSERT_TRUE(encoding.Decode(c.encoded, &decoded));
    EXPECT_EQ(decoded, c.text);
  }
}

TEST(UnicodeBlockEncodingTest, EncodeRefusesWhatItCannotWrite) {
  // Two rows miss the range 0x80 to 0xFF on different sides: U+0995 in Hindi gives 0x995 - 0x880 =
  // 0x115, and U+0B00 in Oriya gives 0xB00 - 0xA81 = 0x7F.
  const BlockCase cases[] = {
      {proto::BENGALI, true, "\u0995\t", ""},  // the separator byte
      {proto::BENGALI, false, "\x01", ""},     // a byte reserved for U+200C
      {proto::HINDI, true, "\u0995", ""},      // outside the block
      {proto::HINDI, true, "\u200C", ""},      // reserved only in other scripts
      {proto::HINDI, true, "\xE0\xA4", ""},    // cut off
      {proto::HINDI, true, "\xC0\xAF", ""},    // ill-formed
      {proto::ORIYA, true, "\u0B00", ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.text);
    UnicodeBlockEncoding encoding(c.use_separator);
    ASSERT_TRUE(encoding.SetLanguage(c.language));
    std::string out;
    // Only the result is checked, since out may hold the characters before the refused one, as
    // with U+0995 in the first row.
    EXPECT_FALSE(encoding.Encode(c.text, &out));
  }
  // A tab stays itself without the separator.
  UnicodeBlockEncoding plain(false);
  ASSERT_TRUE(plain.SetLanguage(proto::HINDI));
  std::string out;
  EXPECT_TRUE(plain.Encode("\t", &out));
  EXPECT_EQ(out, "\t");
}

TEST(UnicodeBlockEncodingTest, WithoutBlockEveryOperationFails) {
  UnicodeBlockEncoding encoding;
  std::string out;
  std::vector<std::string> tokens;
  EXPECT_FALSE(encoding.Encode("a", &out));
  EXPECT_FALSE(encoding.Decode("a", &out));
  EXPECT_FALSE(encoding.DecodeToTokens("a", &tokens));
  // Created just before the call whose error message is compared.
  LogCapture log;
  EXPECT_FALSE(encoding.SetLanguage(proto::ENGLISH));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Unsupported language : 0"));
  // The failed SetLanguage set no base, so the encoding still has no block.
  EXPECT_FALSE(encoding.Encode("a", &out));
  // An unknown language keeps the block set before.
  ASSERT_TRUE(encoding.SetLanguage(proto::HINDI));
  EXPECT_FALSE(encoding.SetLanguage(proto::ENGLISH));
  // Works because base_ is still the Hindi 0x880: 0x915 - 0x880 = 0x95.
  EXPECT_TRUE(encoding.Encode("\u0915", &out));
}

TEST(UnicodeBlockEncodingTest, DecodeToTokensSplitsWhereNoSeparatorJoins) {
  UnicodeBlockEncoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(proto::BENGALI));
  std::vector<std::string> tokens;
  // Byte 0x95 opens a token, each tab adds the byte after it (0xCD, then 0x01 for U+200C), and
  // 0x96 has no tab before it and opens the second token.
  ASSERT_TRUE(encoding.DecodeToTokens("\x95\t\xCD\t\x01\x96", &tokens));
  EXPECT_THAT(tokens, ElementsAre("\u0995\u09CD\u200C", "\u0996"));
  // A separator at the start, at the end and doubled: each lacks a character on one side.
  for (const std::string bad : {"\t\x95", "\x95\t", "\x95\t\t\x96"}) {
    // Needed because a failing call can leave tokens behind: "\x95\t" adds one before the trailing
    // tab is refused.
    tokens.clear();
    EXPECT_FALSE(encoding.DecodeToTokens(bad, &tokens)) << bad;
  }
  UnicodeBlockEncoding plain(false);
  ASSERT_TRUE(plain.SetLanguage(proto::BENGALI));
  // Without separators there is nothing to show where a token ends, so splitting is refused even
  // for a single byte.
  EXPECT_FALSE(plain.DecodeToTokens("\x95", &tokens));
}

TEST(UnicodeBlockEncodingTest, ImageKeepsLanguageSeparatorAndItsUse) {
  UnicodeBlockEncoding encoding(false);
  ASSERT_TRUE(encoding.SetLanguage(proto::TELUGU));
  const std::string image = PersistedBytes(encoding);
  ASSERT_EQ(image.size(), encoding.GetSerializedSizeInBytes());
  // The language is at offset 0, the separator at 8 and the zero use_separator flag at 16. The
  // explicit length keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(image, std::string("\x2C\0\0\0\0\0\0\0\t\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24));
  // Starts with the separator on and no block, so the values checked below must come from the
  // image.
  UnicodeBlockEncoding loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(image)), 24u);
  EXPECT_EQ(loaded.language(), proto::TELUGU);
  EXPECT_FALSE(loaded.use_separator());
  std::string out;
  ASSERT_TRUE(loaded.Encode("\u0C15\u200D", &out));
  EXPECT_EQ(out, "\x95\x02");
  // One byte short of the image size.
  EXPECT_EQ(loaded.Load(ChunkOf(image.substr(0, 23))), 0u);

  // A language it does not know loads, and leaves the encoding unusable.
  std::string unknown = image;
  unknown[0] = 3;
  // A new object is needed here, as loaded would keep its Telugu block and go on encoding.
  UnicodeBlockEncoding fresh;
  EXPECT_EQ(fresh.Load(ChunkOf(unknown)), 24u);
  EXPECT_FALSE(fresh.Encode("a", &out));
}

TEST(UnicodeBlock256EncodingTest, GroupsOfEightLedByTheirAsciiBits) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"\u0627\u0628a", "\x0C\x27\x28\x61\xFF"},
      {"a", "\x03\x61\xFF"},
      {"\u0600", std::string("\x02\x00\xFF", 3)},
      // Seven characters leave room for the terminator; eight do not.
      {"\u0627\u0627\u0627\u0627\u0627\u0627\u0627", "\x80\x27\x27\x27\x27\x27\x27\x27\xFF"},
      {"\u0627\u0627\u0627\u0627\u0627\u0627\u0627\u06FF",
       std::string("\x00\x27\x27\x27\x27\x27\x27\x27\xFF\x01\xFF", 11)},
      {"abcdefgh\u0627", "\xFF" "abcdefgh" "\x02\x27\xFF"},
  };
  UnicodeBlock256Encoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(proto::URDU));
  std::string all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string encoded;
    ASSERT_TRUE(encoding.Encode(c.text, &encoded));
    EXPECT_EQ(encoded, c.encoded);
    std::string decoded;
    ASSERT_TRUE(encoding.Decode(encoded, &decoded));
    EXPECT_EQ(decoded, c.text);
    all += encoded;
  }
  std::vector<std::string> tokens;
  // The terminators alone must separate the joined encodings into the original texts, including
  // those that span two groups.
  ASSERT_TRUE(encoding.DecodeToTokens(all, &tokens));
  ASSERT_EQ(tokens.size(), std::size(cases));
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i], cases[i].text);
}

TEST(UnicodeBlock256EncodingTest, RefusesTextOutsideTheBlockWithoutLoggingIt) {
  UnicodeBlock256Encoding encoding;
  std::string out;
  EXPECT_FALSE(encoding.Encode("a", &out));  // no block
  ASSERT_TRUE(encoding.SetLanguage(proto::URDU));
  LogCapture log;
  // Empty text, a character below the block, one just past its end after a valid letter, and a
  // cut-off sequence. Refusing empty text differs from UnicodeBlockEncoding, which accepts it and
  // writes nothing.
  for (const std::string text : {"", "\u00E9", "a\u0700", "\xD8"}) {
    out.clear();
    EXPECT_FALSE(encoding.Encode(text, &out)) << text;
  }
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo), IsEmpty());
}

TEST(UnicodeBlock256EncodingTest, DecodeRefusesAWrongLiteral) {
  UnicodeBlock256Encoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(proto::URDU));
  std::string out;
  EXPECT_TRUE(encoding.Decode("", &out));
  LogCapture log;
  // The set bit announces ASCII or the terminator, and 0x80 is neither.
  EXPECT_FALSE(encoding.Decode("\x01\x80", &out));
  std::vector<std::string> tokens;
  // Here "a" is valid and the second entry, 0x81, is the wrong one. The literal is split so that
  // "a" does not join the \x03 escape.
  EXPECT_FALSE(encoding.DecodeToTokens("\x03" "a\x81", &tokens));
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& e : errors) EXPECT_THAT(e, HasSubstr("Wrong encoding string: "));
  tokens.clear();
  // A lead byte with no entries after it is accepted and yields no token.
  EXPECT_TRUE(encoding.DecodeToTokens("\x01", &tokens));
  EXPECT_THAT(tokens, IsEmpty());
}

TEST(UnicodeBlock256EncodingTest, ImageKeepsLanguageAndTerminator) {
  UnicodeBlock256Encoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(proto::URDU));
  const std::string image = PersistedBytes(encoding);
  EXPECT_EQ(image, std::string("\x32\0\0\0\0\0\0\0\xFF\0\0\0\0\0\0\0", 16));
  std::string changed = image;
  // Offset 8 holds the terminator. Changing it shows that Encode uses the loaded value and not the
  // default 0xFF.
  changed[8] = '\xFE';
  UnicodeBlock256Encoding loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(changed)), 16u);
  EXPECT_EQ(loaded.terminator(), 0xFE);
  std::string out;
  ASSERT_TRUE(loaded.Encode("a", &out));
  EXPECT_EQ(out, "\x03" "a\xFE");
  EXPECT_EQ(loaded.Load(ChunkOf(image.substr(0, 15))), 0u);
}

TEST(TokenEncodingRegistryTest, BothEncodingsAreCreatedByNameAndStoredBehindIt) {
  UnicodeBlockEncoding stored(false);
  ASSERT_TRUE(stored.SetLanguage(proto::KANNADA));
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(storage_utils::PersistModelWithNameHeader8BytesAligned(stored, &persister));
  size_t offset = 0;
  // The factory picks the class from the stored name, so the test names only the interface.
  std::unique_ptr<TokenEncodingInterface> loaded(
      storage_utils::CreateModelWithNameHeaderAligned<TokenEncodingInterface,
                                                      TokenEncodingFactory>(image, 8, &offset));
  ASSERT_NE(loaded, nullptr);
  // The offset ends at the image size, so the name header and the body were both consumed with
  // nothing left over.
  EXPECT_EQ(offset, image.GetSize());
  EXPECT_EQ(loaded->GetClassName(), "UnicodeBlockEncoding");
  std::string out;
  ASSERT_TRUE(loaded->Encode("\u0C95\u200C", &out));
  // No tab between the bytes, so the setting without a separator survived storing: 0xC95 - 0xC00 =
  // 0x95, then the reserved byte for U+200C.
  EXPECT_EQ(out, "\x95\x01");
  // The extra "s" shows that a name must match in full; an unknown one gives null.
  EXPECT_EQ(TokenEncodingFactory::CreateByTypeName("UnicodeBlockEncodings"), nullptr);
}

}  // namespace unicode_block_encoding_test
}  // namespace i18n_input::engine::hmm
