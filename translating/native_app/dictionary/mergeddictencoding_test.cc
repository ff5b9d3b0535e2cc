/*
 * Checks the character mappings, the UTF-8 helpers and the word-number lookups against small
 * segments built in memory. Each segment is produced as a byte string by the writer helpers,
 * sometimes patched at fixed offsets to reach a rare case, then copied into an EncodingTestSegment
 * and read through its typed views. The tests cover one-byte codes, two-byte paged codes, text
 * that ends in the middle of a character, and number ranges with gaps. The views point into the
 * holder, so the holder has to outlive them.
 */
#include "translating/native_app/dictionary/mergeddictencoding.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/translator_data/merged_dict_writer.h"

namespace translating::native_app::mergeddict {
namespace {

namespace edw = tolva_testing;

// Segment bytes in word-aligned storage, as a loaded file holds them.
class EncodingTestSegment {
 public:
  // The size is rounded up to whole 32-bit words, so 5 bytes take 2 words and the unused tail
  // stays zero. A std::string's own buffer does not promise the alignment that the segment structs
  // need.
  explicit EncodingTestSegment(const std::string& bytes) : words_((bytes.size() + 3) / 4) {
    std::memcpy(words_.data(), bytes.data(), bytes.size());
  }
  // Reads the words as an encoding segment without a check, so the holder must have been built
  // from the bytes of one.
  const EncodingSegment& encoding() const {
    return *reinterpret_cast<const EncodingSegment*>(words_.data());
  }
  // The same bytes seen as a table segment, for the holders built from word segments.
  const GenericSegment* generic() const {
    return reinterpret_cast<const GenericSegment*>(words_.data());
  }

 private:
  std::vector<uint32_t> words_;
};

TEST(MergedDictEncodingTest, OneByteCodes) {
  edw::EncodingTables tables = edw::Latin1EncodingTables();
  const EncodingTestSegment latin(edw::MakeEncodingSegment(tables));
  const EncodingSegment& e = latin.encoding();
  EXPECT_EQ(ToInternal(e, 'A'), 65);
  EXPECT_EQ(ToInternal(e, 0xE9), 0xE9);
  // The string overload decodes just the first character: C3 A9 gives 0xE9, and the x after it is
  // ignored.
  EXPECT_EQ(ToInternal(e, "\xC3\xA9x"), 0xE9);
  EXPECT_EQ(ToInternal(e, ""), -1);
  EXPECT_EQ(ToInternal(e, 0x4E2D), -1);
  // The code point is wider than the 16-bit keys, so no key can equal it.
  EXPECT_EQ(ToInternal(e, 0x1F600), -1);

  // Printable ASCII needs no table; é is found only through it.
  tables.fromuni.clear();
  const EncodingTestSegment bare(edw::MakeEncodingSegment(tables));
  EXPECT_EQ(ToInternal(bare.encoding(), 'A'), 65);
  EXPECT_EQ(ToInternal(bare.encoding(), 0xE9), -1);

  EXPECT_EQ(ToUpper(e, 0xE9), 0xC9);
  EXPECT_EQ(ToLower(e, 'Q'), 'q');
  // Case mapping returns a code outside the byte range as it came, while the accent and hash
  // tables below answer −1 for it.
  EXPECT_EQ(ToUpper(e, 300), 300);
  EXPECT_EQ(ToLower(e, -4), -4);
  EXPECT_EQ(ToUnaccented(e, 0xC9), 'E');
  EXPECT_EQ(ToUnaccented(e, 256), -1);
  // é falls into hash class 5, and FromHash takes that class to the plain letter e: the two tables
  // are not inverses of each other, since several codes can share a class.
  EXPECT_EQ(ToHash(e, 0xE9), 5);
  EXPECT_EQ(ToHash(e, '!'), -1);
  // The clamped form turns both a negative class and an out-of-range code into 0, so the result
  // cannot tell these apart from a real class 0.
  EXPECT_EQ(ToHashClamp(e, '!'), 0);
  EXPECT_EQ(ToHashClamp(e, 999), 0);
  EXPECT_EQ(FromHash(e, 5), 'e');
  EXPECT_EQ(FromHash(e, 32), '?');
  EXPECT_EQ(FromHash(e, -1), '?');
  EXPECT_EQ(ToUnicode(e, 0xE9), 0xE9);
  EXPECT_EQ(ToUnicode(e, 0x1234), 0x1234);

  EXPECT_EQ(UTF8ToInternal(e, "Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(UTF8ToInternal(e, ""), "");
  // The letters a and b do have codes, yet the single character between them makes the whole text
  // the marker. The literal is split because a hex escape would otherwise take the b as another
  // digit.
  EXPECT_EQ(UTF8ToInternal(e, "a\xE4\xB8\xAD" "b"), "-BOGUS-");
  EXPECT_EQ(InternalToUTF8(e, "Caf\xE9"), "Caf\xC3\xA9");
  // Covers three outcomes in one text: é is raised, ß has no other upper form in this table and
  // stays, and the last two characters have no code and pass through.
  EXPECT_EQ(UTF8ToCapsUTF8(e, "stra\xC3\x9F" "e caf\xC3\xA9 \xE4\xB8\xAD \xC4\x81"),
            "STRA\xC3\x9F" "E CAF\xC3\x89 \xE4\xB8\xAD \xC4\x81");

  std::string odd = edw::MakeEncodingSegment(tables);
  // Sets charactersize to 3, which neither conversion supports. Both report it with the marker,
  // while UTF8ToCapsUTF8 hands its text back unchanged.
  edw::SetU32(&odd, 16, 3);
  const EncodingTestSegment three(odd);
  EXPECT_EQ(UTF8ToInternal(three.encoding(), "a"), "-BOGUS_charactersize-");
  EXPECT_EQ(InternalToUTF8(three.encoding(), "a"), "-BOGUS_charactersize-");
  EXPECT_EQ(UTF8ToCapsUTF8(three.encoding(), "a"), "a");
}

TEST(MergedDictEncodingTest, TwoByteCodes) {
  // The list gives page 0x00 the number 0 and page 0x4E the number 1, so 0x4E2D is stored as
  // 0x012D and a as 0x0061.
  const EncodingTestSegment paged(edw::MakeEncodingSegment(edw::PagedEncodingTables({0x00, 0x4E})));
  const EncodingSegment& e = paged.encoding();
  EXPECT_EQ(ToInternal(e, 0x4E2D), 0x012D);
  EXPECT_EQ(ToInternal(e, 'a'), 0x0061);
  // Its page 0x5B is not in the list, so the lookup fails before the low byte matters.
  EXPECT_EQ(ToInternal(e, 0x5B57), -1);
  EXPECT_EQ(ToUnicode(e, 0x012D), 0x4E2D);
  // The length 4 is passed explicitly because the expected bytes contain a NUL, which would end
  // the literal early.
  EXPECT_EQ(UTF8ToInternal(e, "\xE4\xB8\xAD" "a"), std::string("\x01\x2D\x00\x61", 4));
  EXPECT_EQ(UTF8ToInternal(e, "\xE5\xAD\x97"), "-BOGUS-");
  // Three bytes: one character, the odd byte ignored.
  EXPECT_EQ(InternalToUTF8(e, std::string("\x01\x2D\x01", 3)), "\xE4\xB8\xAD");
  EXPECT_EQ(UTF8ToCapsUTF8(e, "abc"), "abc");
}

TEST(MergedDictEncodingTest, Utf8Helpers) {
  // The two writers differ on this one code point: appending spells it as two letters, ToUTF8
  // keeps it.
  std::string ss;
  AppendUTF8Char(0x1E9E, &ss);
  EXPECT_EQ(ss, "SS");
  EXPECT_EQ(ToUTF8(0x1E9E), "\xE1\xBA\x9E");
  EXPECT_EQ(ToUTF8(0x24), "$");
  EXPECT_EQ(ToUTF8(0xA2), "\xC2\xA2");
  EXPECT_EQ(ToUTF8(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(ToUTF8(0x10348), "\xF0\x90\x8D\x88");
  // The first and last code point of each encoded length, from one byte to four. Each must survive
  // the round trip, with the pointer landing exactly on the end. For 0 this shows that a NUL is
  // one real byte of text.
  for (int cp : {0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}) {
    const std::string text = ToUTF8(cp);
    const char* p = text.data();
    EXPECT_EQ(NextUTF8Char(&p, text.data() + text.size()), cp);
    EXPECT_EQ(p, text.data() + text.size());
    EXPECT_EQ(GetUTF8Char(text.data(), text.data() + text.size()), cp);
  }
  // Ten bytes in characters of 1, 2, 3 and 4 bytes count as 4.
  EXPECT_EQ(UTF8CharCount("a\xC3\xA9\xE4\xB8\xAD\xF0\x90\x8D\x88"), 4);
  EXPECT_EQ(UTF8CharCount(""), 0);

  // A sequence cut short by the end of the input: the decoder stops there.
  for (const char* cut : {"\xE4", "\xE4\xB8", "\xF0\x90\x8D", "\xC3"}) {
    GuardedBuffer buffer(cut);
    const char* p = buffer.data();
    const char* end = buffer.data() + buffer.size();
    NextUTF8Char(&p, end);
    EXPECT_EQ(p, end);
    // A further call at the end returns 0 and does not move, so a loop that calls once too often
    // cannot run away.
    EXPECT_EQ(NextUTF8Char(&p, end), 0);
    EXPECT_EQ(p, end);
  }
  GuardedBuffer tail("ab\xE4\xB8");
  // The cut character takes the rest of the input, so no text follows it and no space is added.
  EXPECT_EQ(MakePhraseCharPerWord(tail.view()), "ab\xE4\xB8");
  // a, b and the lead byte E4 count; the continuation byte B8 does not.
  EXPECT_EQ(UTF8CharCount(tail.view()), 3);

  // Probes the edges of both ranges: the value just past each range must be refused.
  EXPECT_TRUE(IsUnsegmentedLanguageChar(0x0E01));
  EXPECT_TRUE(IsUnsegmentedLanguageChar(0x3000));
  EXPECT_TRUE(IsUnsegmentedLanguageChar(0xFFFF));
  EXPECT_FALSE(IsUnsegmentedLanguageChar(0x0F00));
  EXPECT_FALSE(IsUnsegmentedLanguageChar(0x10000));
  EXPECT_FALSE(IsUnsegmentedLanguageChar('a'));

  EXPECT_EQ(MakePhraseCharPerWord("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"),
            "\xE4\xB8\xAD \xE6\x96\x87 \xE5\xAD\x97");
  // An existing space is not doubled.
  EXPECT_EQ(MakePhraseCharPerWord("\xE4\xB8\xAD \xE6\x96\x87"), "\xE4\xB8\xAD \xE6\x96\x87");
  // The space comes after the character only, so the letters before it stay joined to it.
  EXPECT_EQ(MakePhraseCharPerWord("ab\xE4\xB8\xAD" "cd"), "ab\xE4\xB8\xAD cd");
  EXPECT_EQ(MakePhraseCharPerWord("\xE0\xB8\x81\xE0\xB8\x82"), "\xE0\xB8\x81 \xE0\xB8\x82");
  EXPECT_EQ(MakePhraseCharPerWord(""), "");
}

TEST(MergedDictEncodingTest, WordNumbers) {
  // The three segments cover the numbers 2 to 4, 5, and 20 to 23, which leaves 6 in no segment.
  const edw::EncodingTables latin = edw::Latin1EncodingTables();
  std::map<std::string, uint32_t> numbers;
  const EncodingTestSegment first(edw::MakeWordSegment(
      {.type = kSegSharedWordsLangA, .firstnum = 2}, latin, {"a", "haus", "das"}, &numbers));
  std::map<std::string, uint32_t> more;
  const EncodingTestSegment second(edw::MakeWordSegment(
      {.type = kSegSourceOnlyWordsLangA, .firstnum = 5}, latin, {"ist"}, &more));
  // Runs starting above the segment's first number: 20 and 21 have no entry.
  std::string gap_bytes = edw::MakeWordSegment({.type = kSegTargetOnlyWordsLangA, .firstnum = 20},
                                               latin, {"x", "y"}, nullptr);
  // The side table starts at byte 48 with an 8-byte head, and its entries take 16 bytes each.
  // Moving the run's start to 22 and the marker to 24 makes 20 and 21 valid for the segment but
  // unknown to its table.
  edw::SetU32(&gap_bytes, 48 + 8, 22);       // first run
  edw::SetU32(&gap_bytes, 48 + 8 + 16, 24);  // end marker
  edw::SetU32(&gap_bytes, 28, 24);           // nextnum
  const EncodingTestSegment gap(gap_bytes);
  const std::vector<const GenericSegment*> segments = {first.generic(), second.generic(),
                                                       gap.generic()};

  EXPECT_EQ(FindContainingSegment(segments, 4), first.generic());
  EXPECT_EQ(FindContainingSegment(segments, 5), second.generic());
  EXPECT_EQ(FindContainingSegment(segments, 6), nullptr);
  EXPECT_EQ(WordNumToInternal(segments, 0), "");
  EXPECT_EQ(WordNumToInternal(segments, 1), "-IDENTITY-");
  // A number in no segment gives the marker, whereas 20 on the next line lies in a segment without
  // an entry and gives an empty string.
  EXPECT_EQ(WordNumToInternal(segments, 6), "-bogus-");
  EXPECT_EQ(WordNumToInternal(segments, 20), "");
  for (const auto& [word, n] : numbers) EXPECT_EQ(WordNumToInternal(segments, n), word);
  EXPECT_EQ(WordNumToInternal(segments, more["ist"]), "ist");
  EXPECT_EQ(WordNumToInternal(segments, 22), "x");
  EXPECT_EQ(WordNumToInternal(segments, 23), "y");

  uint32_t size = 0;
  const uint8_t* haus = WordNumToPointer(segments, numbers["haus"], &size);
  ASSERT_NE(haus, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(haus), size), "haus");
  // The pointer form folds four cases into null: the two reserved numbers, a number in no segment,
  // and one without an entry.
  for (uint32_t n : {0u, 1u, 6u, 20u}) EXPECT_EQ(WordNumToPointer(segments, n), nullptr) << n;
}

}  // namespace
}  // namespace translating::native_app::mergeddict
