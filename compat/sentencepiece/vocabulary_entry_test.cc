/*
 * Checks the vocabulary rules from both sides of each limit: entry length, UTF-8 form, total size
 * and piece count. The entry tests pair a table of hand-picked strings with a sweep over lead
 * bytes whose expected answer is worked out separately in the test. The counting test builds one
 * model in memory and holds the counter against two other sources, a full protobuf parse and a
 * loaded processor. Refusals are matched on code and, in the table tests, on part of the message
 * too, so a case cannot pass by failing for another reason.
 */
#include "compat/sentencepiece/vocabulary_entry.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sentencepiece_model.pb.h"
#include "sentencepiece_processor.h"

namespace sentencepiece {
namespace {

using ::testing::HasSubstr;

TEST(VocabularyEntryTest, EntriesAreTextOfAtMostTheBound) {
  struct Case {
    std::string name;
    std::string entry;
    // Empty: taken.
    std::string message;
  };
  // Strings with a NUL inside are built with an explicit length, since the constructor from a
  // plain literal would stop at the first NUL. The 1021 letters plus a three-byte character make
  // exactly 1024 bytes, which shows that the limit counts bytes and not characters.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ASCII", "hello", ""},
      {"word start and letters", "\xE2\x96\x81Korea", ""},
      {"two-byte letters", "\xC3\xA9t\xC3\xA9", ""},
      {"Hangul", "\xED\x95\x9C\xEA\xB5\xAD", ""},
      {"last code point below the surrogates", "\xED\x9F\xBF", ""},
      {"four-byte letter", "\xF0\x9F\x98\x80", ""},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", ""},
      {"byte piece", "<0x00>", ""},
      {"longest", std::string(1024, 'a'), ""},
      {"longest, ending in a three-byte letter", std::string(1021, 'x') + "\xE2\x96\x81", ""},
      {"a byte too long", std::string(1025, 'a'),
       "Entry 7 of the vocabulary is 1025 bytes long, more than the 1024 bytes"},
      {"NUL alone", std::string(1, '\0'), "Entry 7 of the vocabulary holds a NUL at byte 0"},
      {"NUL before a word", std::string("\0\xE2\x96\x81Korea", 9),
       "Entry 7 of the vocabulary holds a NUL at byte 0"},
      {"NUL at the end", std::string("ab\0", 3), "holds a NUL at byte 2"},
      {"stray continuation byte", "He\x80llo", "is not valid UTF-8 at byte 2"},
      {"flipped lead byte", "He\xECllo", "is not valid UTF-8 at byte 2"},
      {"truncated at the end", "ab\xE2\x96", "is not valid UTF-8 at byte 2"},
      {"overlong two bytes", "\xC0\xAF", "is not valid UTF-8 at byte 0"},
      {"overlong three bytes", "\xE0\x80\xAF", "is not valid UTF-8 at byte 0"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", "is not valid UTF-8 at byte 0"},
      {"surrogate", "a\xED\xA0\x80", "is not valid UTF-8 at byte 1"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "is not valid UTF-8 at byte 0"},
      {"no lead byte at all", "\xFF", "is not valid UTF-8 at byte 0"},
      // The length is judged first.
      {"too long and not text", std::string(1025, '\xFF'), "1025 bytes long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index 7 has no link to the case's place in the table; it only has to come back in the
    // messages that spell out "Entry 7".
    const absl::Status status = CheckVocabularyEntry(c.entry, 7);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(status.message(), HasSubstr(c.message));
    }
  }
}

TEST(VocabularyEntryTest, EveryLeadByteIsJudgedAsItsSequence) {
  // Each byte alone: ASCII but NUL is taken, no other byte is a character.
  for (int b = 0; b < 256; ++b) {
    const std::string entry(1, static_cast<char>(b));
    // Byte 0 fails as a NUL, and bytes from 0x80 up fail because they are either no lead byte or a
    // lead byte with nothing after it.
    EXPECT_EQ(CheckVocabularyEntry(entry, 0).ok(), b > 0 && b < 0x80) << b;
  }
  // Each lead byte with continuation bytes: taken exactly where the
  // sequence is the shortest form of a scalar value.
  for (int b = 0xC0; b < 0x100; ++b) {
    // The four second bytes sit on the edges of the narrowed ranges: 0x90 divides the sequences
    // after F0 and F4, 0xA0 those after E0 and ED, and 0x80 and 0xBF are the ends of the
    // continuation range.
    for (const unsigned char second : {0x80, 0x90, 0xA0, 0xBF}) {
      const int length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      std::string entry(1, static_cast<char>(b));
      entry += static_cast<char>(second);
      // Fills the sequence up to its full length, so that a refusal comes from the first two bytes
      // and not from a missing one. A two-byte form gets nothing more, a four-byte form gets two
      // bytes.
      entry.append(length - 2, '\x80');
      // Worked edges: E0 A0 80 is U+0800, the first value that needs three bytes; ED A0 80 would
      // be the surrogate U+D800; F0 90 80 80 is U+10000; F4 90 80 80 would be U+110000, past the
      // last code point.
      const bool valid = (b >= 0xC2 && b <= 0xDF) || (b == 0xE0 && second >= 0xA0) ||
                         (b >= 0xE1 && b <= 0xEC) || (b == 0xED && second < 0xA0) ||
                         (b >= 0xEE && b <= 0xEF) || (b == 0xF0 && second >= 0x90) ||
                         (b >= 0xF1 && b <= 0xF3) || (b == 0xF4 && second < 0x90);
      EXPECT_EQ(CheckVocabularyEntry(entry, 0).ok(), valid) << b << " " << int{second};
    }
  }
}

TEST(VocabularyEntryTest, AVocabularyIsAtMostTheBound) {
  struct Case {
    size_t bytes;
    bool taken;
  };
  // The bound is 4194304, so that size passes and 4194305 does not. In the 50,000-line case 1,001
  // is a line of 1,000 bytes with its newline. The largest size_t shows that the check does no
  // arithmetic that could wrap.
  const Case cases[] = {
      {0, true},
      {800 << 10, true},  // a SentencePiece model of 32,000 pieces
      {kMaxVocabularyBytes, true},
      {kMaxVocabularyBytes + 1, false},
      {5'000 * 1'000, false},    // 5,000 pieces of 1,000 bytes
      {12'000 * 1'000, false},   // 12,000 of them
      {50'000 * 1'001, false},   // 50,000 lines of 1,000 bytes
      {~size_t{0}, false},
  };
  for (const Case& c : cases) {
    const absl::Status status = CheckVocabularyBytes(c.bytes);
    EXPECT_EQ(status.ok(), c.taken) << c.bytes;
    if (!c.taken) {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(status.message(),
                  HasSubstr(absl::StrCat("The vocabulary is ", c.bytes,
                                         " bytes, more than the 4194304 bytes of any vocabulary")));
    }
  }
}

// Pieces counted from a model's bytes are the pieces a full parse of the
// message finds, and those a load gives; bytes that are no message, and a
// model past the bound, are refused.
TEST(VocabularyEntryTest, AModelsPiecesAreCountedWithoutLoadingIt) {
  ModelProto model;
  auto* unknown = model.add_pieces();
  unknown->set_piece("<unk>");
  unknown->set_type(ModelProto::SentencePiece::UNKNOWN);
  // With the unknown piece this makes 301 pieces. The scores fall from -1 to -300, so no two of
  // these pieces tie.
  for (int i = 0; i < 300; ++i) {
    auto* piece = model.add_pieces();
    piece->set_piece(absl::StrCat("\xE2\x96\x81", "w", i));
    piece->set_score(-1.0f - i);
  }
  model.mutable_trainer_spec()->set_vocab_size(model.pieces_size());
  model.mutable_normalizer_spec()->set_name("identity");
  const std::string bytes = model.SerializeAsString();
  const std::string settings = model.trainer_spec().SerializeAsString();
  // The case below writes the length of the settings as a single byte, which is a whole varint
  // only for values under 128.
  ASSERT_LT(settings.size(), 128u);
  const std::string cases[] = {
      bytes,
      // Fields come in any order: settings before the pieces too.
      absl::StrCat("\x12", std::string(1, static_cast<char>(settings.size())), settings, bytes),
      "",
      bytes.substr(0, bytes.size() / 2),
      bytes + "\xFF",
      std::string("\x0A\x05\x61\x62", 4),  // a piece shorter than it says
      std::string("\x0B\x0C", 2),          // a group
  };
  for (const std::string& serialized : cases) {
    SCOPED_TRACE(serialized.size());
    ModelProto parsed;
    const absl::StatusOr<int64_t> counted = CountModelPieces(serialized);
    // The full parse decides what is expected, so no case carries its own answer. The empty string
    // parses as a message without pieces and must count 0; the settings put in front leave the
    // count at 301.
    if (parsed.ParseFromString(serialized)) {
      ASSERT_TRUE(counted.ok()) << counted.status();
      EXPECT_EQ(*counted, parsed.pieces_size());
    } else {
      EXPECT_EQ(counted.status().code(), absl::StatusCode::kInvalidArgument);
    }
  }
  SentencePieceProcessor loaded;
  ASSERT_TRUE(loaded.LoadFromSerializedProto(bytes).ok());
  EXPECT_EQ(*CountModelPieces(bytes), loaded.GetPieceSize());
  // Zero bytes would also fail as a bad tag, so the message is matched to prove that the size was
  // refused first.
  EXPECT_THAT(CountModelPieces(std::string(kMaxVocabularyBytes + 1, '\0')).status().message(),
              HasSubstr("more than the 4194304 bytes"));
}

}  // namespace
}  // namespace sentencepiece
