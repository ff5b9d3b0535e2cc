/*
 * Tests the deserializer and EmbeddedMap, the lookup table that several of its results use. A
 * KenroDataSet becomes an image through KenroDataSetImage, is changed by a byte or a field where
 * the case needs it, and is placed in memory by AlignedBytes; Deserialized then runs the call and
 * keeps the result with its log lines. Two tests call single readers on literal bytes to see where
 * a failed read leaves its input. The map tests work on records made by hand. Image bytes and
 * record vectors have to outlive the data set or map that looks into them.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_map.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using tolva_testing::AlignedBytes;
using tolva_testing::KenroDataSet;
using tolva_testing::KenroDataSetImage;
using ::testing::Contains;
using ::testing::HasSubstr;

// Every chunk present with count or size 0.
KenroDataSet EmptyDataSet() {
  KenroDataSet d;
  d.connection_data.clear();
  d.rule_ids.clear();
  d.pos_range_tables.clear();
  return d;
}

// A data set with something in every chunk.
KenroDataSet FullDataSet() {
  KenroDataSet d;
  // Five bytes, so the image needs 3 bytes of padding before the next chunk.
  d.dictionary = "DICT5";
  d.connection_data = "conn";
  // The empty string in the middle takes up just its NUL and still has to count as an element.
  d.pos_strings = {"名詞", "", "助詞"};
  // 0xFFFE is one below the terminator and has to come through as an ordinary id.
  d.rule_ids = {7, 0xFFFE, 3};
  // A range reaching the last id must not end its table early.
  d.pos_range_tables = {{{1, 2}, {100, 0xFFFF}}, {}, {{5, 5}}};
  d.counter_suffix_pronunciation_types = {{"本", "hon"}, {"匹", "hiki"}};
  // The ids come out in the order of the calls: 0, 1 and 2 here, and 3 for the suffix below. Later
  // expectations write them as plain numbers.
  const uint16_t ni = d.Reading("に");
  const uint16_t man = d.Reading("まん");
  const uint16_t sen = d.Reading("せん");
  d.kanji_number_big_units = {{"万", man}};
  d.kanji_number_small_units = {{"千", sen}};
  // Key and value are both 0 << 16 | 2, that is 2, so a lookup of 2 finds this rule.
  d.kanji_number_euphonic_rules = {{static_cast<uint32_t>(ni) << 16 | sen, ni << 16 | sen}};
  d.kanji_number_digits = {{"二", ni}};
  d.kanji_number_counter_suffixes = {{"月", d.Reading("がつ")}};
  return d;
}

// Runs one call and keeps the side tables beside the views into them, so the views hold while the
// object stays in place. The image is not kept; its bytes belong to the caller.
struct Deserialized {
  explicit Deserialized(absl::string_view image) {
    ok = DeserializeEmbeddedDataSet(image, &allocated, &data_set);
    messages = log.Messages();
  }
  // A member, so it is constructed before the constructor's body makes the call that logs.
  LogCapture log;
  AllocatedDataSet allocated;
  EmbeddedDataSet data_set;
  bool ok;
  std::vector<std::string> messages;
};

TEST(EmbeddedDataSetTest, EveryChunkEmpty) {
  const std::string image = KenroDataSetImage(EmptyDataSet());
  {
    AlignedBytes aligned(image);
    Deserialized d(aligned.view());
    ASSERT_TRUE(d.ok) << ::testing::PrintToString(d.messages);
    const EmbeddedDataSet& s = d.data_set;
    EXPECT_TRUE(s.dictionary.empty());
    EXPECT_TRUE(s.connection_data.empty());
    EXPECT_EQ(s.pos_strings.data(), nullptr);
    EXPECT_EQ(s.pos_strings.size(), 0u);
    ASSERT_NE(s.rule_ids, nullptr);
    // Zero ids still give an array with its terminator, so code walking to 0xFFFF needs no special
    // case. The range tables do the same with a null pointer.
    EXPECT_EQ(s.rule_ids[0], 0xFFFF);
    EXPECT_EQ(d.allocated.rule_ids.size(), 1u);
    ASSERT_NE(s.pos_ranges, nullptr);
    EXPECT_EQ(s.pos_ranges[0], nullptr);
    EXPECT_EQ(d.allocated.range_tables.size(), 1u);
    EXPECT_TRUE(s.counter_suffix_pronunciation_types.empty());
    EXPECT_TRUE(s.kanji_number_readings.empty());
    EXPECT_TRUE(s.kanji_number_big_units.empty());
    EXPECT_TRUE(s.kanji_number_small_units.empty());
    EXPECT_TRUE(s.kanji_number_euphonic_rules.empty());
    EXPECT_TRUE(s.kanji_number_digits.empty());
    EXPECT_TRUE(s.kanji_number_counter_suffixes.empty());
  }
  {
    AlignedBytes longer(image + "x");
    Deserialized d(longer.view());
    EXPECT_FALSE(d.ok);
    EXPECT_THAT(d.messages, Contains("Unknown data chunk is present"));
  }
  {
    // Moving the image by 1 puts the dictionary's payload, 4 bytes in, off the 4-byte boundary,
    // and this is refused although the dictionary is empty. The reader and its caller each log a
    // line.
    AlignedBytes shifted(image, 1);
    Deserialized d(shifted.view());
    EXPECT_FALSE(d.ok);
    EXPECT_THAT(d.messages, Contains("Array is not aligned at 4 byte boundary"));
    EXPECT_THAT(d.messages, Contains("Failed to read the dictionary chunk"));
  }
}

TEST(EmbeddedDataSetTest, PaddingAfterTheDictionary) {
  // Covers each remainder of the size by 4: sizes 0, 4 and 8 need no padding, 1 and 5 need 3
  // bytes, 6 needs 2 and 7 needs 1.
  for (size_t size : {0, 1, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(size);
    KenroDataSet set = EmptyDataSet();
    set.dictionary = std::string(size, 'd');
    set.connection_data = "CONNECTION";
    std::string image = KenroDataSetImage(set);
    // The connection chunk's size field follows the dictionary and its
    // padding: 4 - size % 4 bytes when the size is not a multiple of 4.
    const size_t padding = size % 4 == 0 ? 0 : 4 - size % 4;
    // For size 5 this is 4 + 5 + 3 = 12, and the connection data follows its size field at 16.
    const size_t field = 4 + size + padding;
    ASSERT_GE(image.size(), field + 4);
    // Checks the image writer first: if the size field were elsewhere, the overwriting below could
    // hit real data. 10 is the length of "CONNECTION".
    EXPECT_EQ(DeserializeUint32(absl::string_view(image).substr(field)), 10u);
    // Whatever the padding holds is skipped.
    for (size_t i = 4 + size; i < field; ++i) image[i] = '\xA5';

    AlignedBytes aligned(image);
    Deserialized d(aligned.view());
    ASSERT_TRUE(d.ok) << ::testing::PrintToString(d.messages);
    EXPECT_EQ(d.data_set.dictionary, set.dictionary);
    EXPECT_EQ(d.data_set.connection_data, "CONNECTION");
    // Comparing addresses shows that the view lies in the image and begins where the padding rule
    // puts it.
    EXPECT_EQ(d.data_set.connection_data.data(), aligned.view().data() + field + 4);
  }
  // Too short for its padding.
  const std::string image("\0\0\0\5" "dictx" "\1\2", 11);
  // The 11 bytes are the size field, 5 payload bytes and 2 of the 3 padding bytes. The length is
  // passed because the literal starts with a NUL.
  AlignedBytes aligned(image);
  Deserialized d(aligned.view());
  EXPECT_FALSE(d.ok);
  EXPECT_THAT(d.messages, Contains("Failed to skip padding: padding size = 3"));
}

TEST(EmbeddedDataSetTest, EveryChunkReadIntoItsView) {
  const KenroDataSet set = FullDataSet();
  AlignedBytes aligned(KenroDataSetImage(set));
  Deserialized d(aligned.view());
  ASSERT_TRUE(d.ok) << ::testing::PrintToString(d.messages);
  const EmbeddedDataSet& s = d.data_set;
  EXPECT_EQ(s.dictionary, "DICT5");
  EXPECT_EQ(s.connection_data, "conn");
  ASSERT_EQ(s.pos_strings.size(), 3u);
  EXPECT_STREQ(s.pos_strings[0], "名詞");
  EXPECT_STREQ(s.pos_strings[1], "");
  EXPECT_STREQ(s.pos_strings[2], "助詞");
  // Reads one element past the three ids to see the terminator.
  EXPECT_THAT(std::vector<uint16_t>(s.rule_ids, s.rule_ids + 4),
              ::testing::ElementsAre(7, 0xFFFE, 3, 0xFFFF));

  // Each table's ranges, then its terminator; then the null pointer.
  const auto ranges = [&](int table) {
    std::vector<std::pair<int, int>> out;
    // Stops only when both bounds are 0xFFFF; testing the upper bound alone would end table 0 at
    // (100, 0xFFFF).
    for (const PosRange* r = s.pos_ranges[table]; !(r->lower == 0xFFFF && r->upper == 0xFFFF);
         ++r) {
      out.emplace_back(r->lower, r->upper);
    }
    return out;
  };
  EXPECT_THAT(ranges(0), ::testing::ElementsAre(std::pair(1, 2), std::pair(100, 0xFFFF)));
  EXPECT_THAT(ranges(1), ::testing::IsEmpty());
  EXPECT_THAT(ranges(2), ::testing::ElementsAre(std::pair(5, 5)));
  EXPECT_EQ(s.pos_ranges[3], nullptr);

  const auto* hon = s.counter_suffix_pronunciation_types.find("本");
  ASSERT_NE(hon, s.counter_suffix_pronunciation_types.end());
  EXPECT_EQ(hon->value, "hon");
  ASSERT_EQ(s.kanji_number_readings.size(), 4u);
  EXPECT_STREQ(s.kanji_number_readings[1], "まん");
  ASSERT_EQ(s.kanji_number_big_units.size(), 1u);
  EXPECT_EQ(s.kanji_number_big_units[0].key, "万");
  EXPECT_EQ(s.kanji_number_big_units[0].value, 1);
  EXPECT_EQ(s.kanji_number_small_units[0].key, "千");
  EXPECT_EQ(s.kanji_number_euphonic_rules.find(2)->value, 2u);
  EXPECT_EQ(s.kanji_number_digits.find("二")->value, 0);
  EXPECT_EQ(s.kanji_number_counter_suffixes.find("月")->value, 3);

  // Strings and keys are views into the image, not copies.
  const absl::string_view image = aligned.view();
  const auto inside = [image](const char* p) {
    return p >= image.data() && p < image.data() + image.size();
  };
  EXPECT_TRUE(inside(s.pos_strings[0]));
  EXPECT_TRUE(inside(s.kanji_number_digits.begin()->key.data()));
  EXPECT_TRUE(inside(hon->value.data()));
}

// Every cut of a valid image is refused, never taken for a smaller data set,
// and each read stays inside the bytes it is given.
TEST(EmbeddedDataSetTest, EveryTruncationFails) {
  const std::string image = KenroDataSetImage(FullDataSet());
  // Starts at the empty image and stops one byte short of the whole one, which would be accepted.
  for (size_t n = 0; n < image.size(); ++n) {
    SCOPED_TRACE(n);
    // An exact heap copy, so that a sanitized build sees any read past it.
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), image.data(), n);
    Deserialized d(absl::string_view(copy.get(), n));
    // A cut exactly between two chunks fails too, because the next chunk's count is missing.
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.messages.empty());
  }
}

TEST(EmbeddedDataSetTest, StringWithoutItsNulIsRefused) {
  // The length of 3 leaves out the literal's own NUL, which sits right behind the view and must
  // not be found.
  absl::string_view input("abc", 3);
  absl::string_view s;
  LogCapture log;
  EXPECT_FALSE(ReadStringPiece(&input, &s));
  EXPECT_EQ(input.size(), 3u);
  absl::string_view empty;
  EXPECT_FALSE(ReadStringPiece(&empty, &s));
  EXPECT_THAT(log.Messages(),
              Contains("At least 1 byte is expected for absl::string_view. Actual = empty"));
  absl::string_view two("ab\0cd\0", 6);
  ASSERT_TRUE(ReadStringPiece(&two, &s));
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(two, absl::string_view("cd\0", 3));
}

TEST(EmbeddedDataSetTest, FailedReadLeavesTheInputBeforeTheItem) {
  // A map of two records whose second value is cut short.
  std::string bytes("\0\0\0\2" "a\0" "\0\1" "b\0" "\0", 11);
  absl::string_view input(bytes);
  std::vector<Uint32AndUint32> u32;
  LogCapture log;
  absl::string_view as_u32(bytes);
  // Read as uint32 pairs, the count of 2 is followed by 7 bytes: 4 for the first key, then 3 where
  // its value needs 4.
  EXPECT_FALSE(ReadMapFromUint32ToUint32(&as_u32, &u32));
  EXPECT_EQ(as_u32.size(), bytes.size());
  std::vector<StringAndUint16> pairs;
  // The first record, "a" with 1, reads well; "b" has one byte left for its value. The input still
  // shows all 11 bytes: it stands in front of the count, not in front of the bad value.
  EXPECT_FALSE(ReadMapFromStringPieceToUint16(&input, &pairs));
  EXPECT_EQ(input.size(), bytes.size());
  EXPECT_THAT(log.Messages(), Contains("Failed to read the 1-th value"));
  EXPECT_THAT(log.Messages(), Contains("2 bytes are expected for uint16. Actual = 1 bytes"));
}

// Reading ids index the readings without a further check, so the data set
// is refused when one reaches their number.
TEST(EmbeddedDataSetTest, ReadingIdsBelowTheNumberOfReadings) {
  // Each case puts the given id in one place and leaves the other ids of the full data set valid,
  // so a refusal can come from that place alone. The rule cases use key 9; a value of 4 << 16
  // names ids 4 and 0, a plain 4 names 0 and 4.
  const std::vector<std::pair<const char*, std::function<void(KenroDataSet*, uint16_t)>>> cases =
      {
          {"big unit", [](KenroDataSet* d, uint16_t id) { d->kanji_number_big_units[0].second = id; }},
          {"small unit",
           [](KenroDataSet* d, uint16_t id) { d->kanji_number_small_units[0].second = id; }},
          {"digit", [](KenroDataSet* d, uint16_t id) { d->kanji_number_digits["二"] = id; }},
          {"suffix",
           [](KenroDataSet* d, uint16_t id) { d->kanji_number_counter_suffixes["月"] = id; }},
          {"rule, first id",
           [](KenroDataSet* d, uint16_t id) { d->kanji_number_euphonic_rules[9] = id << 16; }},
          {"rule, second id",
           [](KenroDataSet* d, uint16_t id) { d->kanji_number_euphonic_rules[9] = id; }},
      };
  for (const auto& [name, set_id] : cases) {
    SCOPED_TRACE(name);
    KenroDataSet set = FullDataSet();
    // There are 4 readings, so id 3 is the last one accepted and 4 the first one refused.
    const uint16_t readings = set.kanji_number_readings.size();
    set_id(&set, readings - 1);
    AlignedBytes last(KenroDataSetImage(set));
    EXPECT_TRUE(Deserialized(last.view()).ok);
    set_id(&set, readings);
    AlignedBytes past(KenroDataSetImage(set));
    Deserialized d(past.view());
    EXPECT_FALSE(d.ok);
    EXPECT_THAT(d.messages, Contains(HasSubstr("reading id 4 of 4 readings")));
  }
}

using StringMap = EmbeddedMap<absl::string_view, uint16_t>;

// The value of each record is its index, so a test can tell records apart by number. The returned
// vector owns the records and must outlive a map built on it.
std::vector<StringMap::Record> Records(std::vector<absl::string_view> keys) {
  std::vector<StringMap::Record> records;
  for (absl::string_view key : keys) records.push_back({key, static_cast<uint16_t>(records.size())});
  return records;
}

TEST(EmbeddedMapTest, LongestPrefixMatch) {
  struct Case {
    std::vector<absl::string_view> keys;  // sorted
    absl::string_view text;
    const char* found;  // null: nothing
  };
  // A shorter key is no fallback once the text has followed a longer one beyond it: with "A" and
  // "ABC", both "AB" and "ABD" are expected to find nothing. "一二" still finds "一", as the first
  // byte of 二 (0xE4) already differs from that of 十 (0xE5).
  const Case cases[] = {
      {{}, "一", nullptr},
      {{"一", "一十"}, "一十二", "一十"},
      {{"一", "一十"}, "一二", "一"},
      {{"一", "一十"}, "一", "一"},
      {{"一", "一十"}, "", nullptr},
      {{"A", "ABC"}, "ABD", nullptr},
      {{"A", "ABC"}, "AB", nullptr},
      {{"A", "ABC"}, "ABCD", "ABC"},
      {{"A", "ABC"}, "B", nullptr},
      {{"A", "B", "C"}, "Cx", "C"},
      // Bytes compare as unsigned: 0xE4 sorts after 'z'.
      {{"z", "\xE4"}, "\xE4", "\xE4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto records = Records(c.keys);
    StringMap map(records.data(), records.data() + records.size());
    const auto* hit = map.LongestPrefixMatch(c.text);
    if (c.found == nullptr) {
      EXPECT_EQ(hit, map.end());
    } else {
      ASSERT_NE(hit, map.end());
      EXPECT_EQ(hit->key, c.found);
    }
  }
}

TEST(EmbeddedMapTest, FindNeedsTheWholeKey) {
  // The values are 0, 1 and 2. "AB" extends "A" and begins "ABC", yet equals neither, so find has
  // to miss it.
  const auto records = Records({"A", "ABC", "B"});
  StringMap map(records.data(), records.data() + records.size());
  EXPECT_EQ(map.find("AB"), map.end());
  EXPECT_EQ(map.find("ABCD"), map.end());
  EXPECT_EQ(map.find(""), map.end());
  ASSERT_NE(map.find("ABC"), map.end());
  EXPECT_EQ(map.find("ABC")->value, 1);
  EXPECT_EQ(map.find("B")->value, 2);

  // 70000 does not fit in 16 bits and 0xFFFFFFFF is the largest key, so narrowing the keys or
  // comparing them as signed would show up here.
  const std::vector<Uint32AndUint32> numbers = {{1, 10}, {70000, 20}, {0xFFFFFFFF, 30}};
  EmbeddedMap<uint32_t, uint32_t> by_number(numbers.data(), numbers.data() + numbers.size());
  EXPECT_EQ(by_number.find(70000)->value, 20u);
  EXPECT_EQ(by_number.find(0xFFFFFFFF)->value, 30u);
  EXPECT_EQ(by_number.find(2), by_number.end());
  EmbeddedMap<uint32_t, uint32_t> empty;
  EXPECT_EQ(empty.find(1), empty.end());
}

// Keys out of order give no answer to rely on, but the narrowing range
// never turns over and nothing outside the records is read.
TEST(EmbeddedMapTest, UnsortedKeysStayInside) {
  const auto records = Records({"C", "A", "B", "AB"});
  StringMap map(records.data(), records.data() + records.size());
  // Which key is found is left open; a hit only has to be a true prefix of the text or, for find,
  // the text itself.
  for (absl::string_view text : {"A", "AB", "B", "C", "CA", "Z", ""}) {
    const auto* hit = map.LongestPrefixMatch(text);
    if (hit != map.end()) {
      EXPECT_TRUE(absl::StartsWith(text, hit->key)) << text;
    }
    const auto* found = map.find(text);
    if (found != map.end()) EXPECT_EQ(found->key, text);
  }
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
