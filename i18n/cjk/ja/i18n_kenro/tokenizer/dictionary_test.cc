/*
 * Builds small dictionary images with a test writer, opens them and compares what look-ups report
 * with the exact expected sequence. Recorder turns each callback into a line of text and can
 * answer with skip or stop, while OpenDictionary keeps the image alive next to the dictionary that
 * reads it. Later tests swap single sections for damaged or hand-encoded ones, to show that Init
 * refuses bad structure and that token decoding ends early on bad token lists. In the size checks,
 * each reported key counts as one line and each token as another.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using dictionary::InternalSystemDictionaryCodec;
using dictionary::SystemDictionaryCodec;
using dictionary::SystemDictionaryCodecInterface;
using dictionary::Token;
using dictionary::TokenInfo;
using tolva_testing::KenroDictionaryWriter;
using tolva_testing::MakeKenroToken;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Sections = std::vector<std::pair<std::string, std::string>>;

// Records what the dictionary reports, answering from fixed tables.
class Recorder : public Dictionary::Callback {
 public:
  ResultType OnKey(absl::string_view key) override {
    seen.push_back(absl::StrCat("key ", key));
    // Looking with count first keeps operator[] from adding a default entry, whose value 0 would
    // mean LOOKUP_STOP.
    return on_key.count(std::string(key)) ? on_key[std::string(key)] : LOOKUP_CONTINUE;
  }
  ResultType OnToken(absl::string_view key, const Token& token) override {
    seen.push_back(absl::StrCat(key, " ", token.value, " ", token.cost, " ", token.lid, ",",
                                token.rid));
    return on_token.count(token.value) ? on_token[token.value] : LOOKUP_CONTINUE;
  }

  std::map<std::string, ResultType> on_key;
  std::map<std::string, ResultType> on_token;
  std::vector<std::string> seen;
};

// A dictionary over a guarded copy of its image.
class OpenDictionary {
 public:
  OpenDictionary(const SystemDictionaryCodecInterface* codec, const std::string& image)
      : image_(image) {
    // Init gets the member copy, not the argument, because the dictionary goes on reading the
    // image after the constructor returns.
    ok_ = dictionary_.Init(codec, image_.data(), image_.size());
  }
  bool ok() const { return ok_; }
  // The recorder is taken by value, so a call can add to its record without changing the caller's,
  // and the default argument starts each call with an empty one.
  std::vector<std::string> Prefix(absl::string_view text, Recorder recorder = {}) const {
    dictionary_.LookupPrefix(text, &recorder);
    return recorder.seen;
  }
  std::vector<std::string> Exact(absl::string_view key, Recorder recorder = {}) const {
    dictionary_.LookupExact(key, &recorder);
    return recorder.seen;
  }

 private:
  // Declared before the dictionary, so it is built before it and destroyed after it.
  GuardedBuffer image_;
  Dictionary dictionary_;
  bool ok_ = false;
};

const char kKi[] = "\u304D";                  // き
// Begins with き, so a text starting with きょう has two of the small dictionary's keys as prefixes.
const char kKyou[] = "\u304D\u3087\u3046";    // きょう
const char kKana[] = "\u304B\u306A";          // かな

// Three keys with two tokens each, added so that the second token differs from the first in
// another way each time: a new value with the same POS ids, a value equal to the key, and a
// repeated value with other POS ids.
std::string SmallDictionary(const SystemDictionaryCodecInterface* codec) {
  KenroDictionaryWriter writer(codec);
  writer.Add(MakeKenroToken(kKi, "\u6728", 3000, 10, 10));                 // 木
  writer.Add(MakeKenroToken(kKi, "\u6c17", 3500, 10, 10));                 // 気
  writer.Add(MakeKenroToken(kKyou, "\u4eca\u65e5", 2000, 12, 34));         // 今日
  writer.Add(MakeKenroToken(kKyou, kKyou, 4000, 12, 34));                  // as the key
  writer.Add(MakeKenroToken(kKana, "\u30AB\u30CA", 5000, 7, 8));           // katakana
  writer.Add(MakeKenroToken(kKana, "\u30AB\u30CA", 5100, 10, 10));         // as previous
  return writer.Build();
}

TEST(DictionaryTest, PrefixLookupReportsShorterKeysFirst) {
  for (const SystemDictionaryCodecInterface* codec :
       {static_cast<const SystemDictionaryCodecInterface*>(new SystemDictionaryCodec),
        static_cast<const SystemDictionaryCodecInterface*>(new InternalSystemDictionaryCodec)}) {
    OpenDictionary d(codec, SmallDictionary(codec));
    ASSERT_TRUE(d.ok());
    // The walk passes き, which is a key, then きょ, which is only a path in the trie and reports
    // nothing, then きょう. The は after it leads to no further key.
    EXPECT_THAT(d.Prefix(std::string(kKyou) + "\u306F"),
                ElementsAre(absl::StrCat("key ", kKi), absl::StrCat(kKi, " \u6728 3000 10,10"),
                            absl::StrCat(kKi, " \u6c17 3500 10,10"),
                            absl::StrCat("key ", kKyou),
                            absl::StrCat(kKyou, " \u4eca\u65e5 2000 12,34"),
                            absl::StrCat(kKyou, " ", kKyou, " 4000 12,34")));
    EXPECT_THAT(d.Exact(kKana), ElementsAre(absl::StrCat("key ", kKana),
                                            absl::StrCat(kKana, " \u30AB\u30CA 5000 7,8"),
                                            absl::StrCat(kKana, " \u30AB\u30CA 5100 10,10")));
    EXPECT_THAT(d.Prefix("x\u304D"), IsEmpty());  // no edge from the root
    EXPECT_THAT(d.Prefix(""), IsEmpty());
    // A path inside the trie that does not end a key is not an exact match.
    EXPECT_THAT(d.Exact("\u304D\u3087"), IsEmpty());
    delete codec;
  }
}

TEST(DictionaryTest, CallbackAnswersSkipAndStop) {
  InternalSystemDictionaryCodec codec;
  OpenDictionary d(&codec, SmallDictionary(&codec));
  ASSERT_TRUE(d.ok());
  // Skipping in OnKey drops the tokens of き, but the walk still goes on to the longer key.
  Recorder skip_ki;
  skip_ki.on_key[kKi] = Recorder::LOOKUP_SKIP_KEY;
  EXPECT_THAT(d.Prefix(kKyou, skip_ki),
              ElementsAre(absl::StrCat("key ", kKi), absl::StrCat("key ", kKyou),
                          absl::StrCat(kKyou, " \u4eca\u65e5 2000 12,34"),
                          absl::StrCat(kKyou, " ", kKyou, " 4000 12,34")));
  // Skipping at the first token hides the second token of き, 気, and again leaves きょう unaffected.
  Recorder skip_token;
  skip_token.on_token["\u6728"] = Recorder::LOOKUP_SKIP_KEY;
  EXPECT_THAT(d.Prefix(kKyou, skip_token),
              ElementsAre(absl::StrCat("key ", kKi), absl::StrCat(kKi, " \u6728 3000 10,10"),
                          absl::StrCat("key ", kKyou),
                          absl::StrCat(kKyou, " \u4eca\u65e5 2000 12,34"),
                          absl::StrCat(kKyou, " ", kKyou, " 4000 12,34")));
  // Stop ends the whole look-up: neither the second token of き nor the key きょう is reported.
  Recorder stop;
  stop.on_token["\u6728"] = Recorder::LOOKUP_STOP;
  EXPECT_THAT(d.Prefix(kKyou, stop),
              ElementsAre(absl::StrCat("key ", kKi), absl::StrCat(kKi, " \u6728 3000 10,10")));
  Recorder exact_skip;
  exact_skip.on_key[kKana] = Recorder::LOOKUP_SKIP_KEY;
  EXPECT_THAT(d.Exact(kKana, exact_skip), ElementsAre(absl::StrCat("key ", kKana)));
}

TEST(DictionaryTest, AccentsOfTheReadingDictionary) {
  ReverseDictionaryCodec codec;
  KenroDictionaryWriter writer(&codec, /*values_by_id=*/true);
  // The accent comes back as the suffix _2 on the value, while the token without one returns the
  // plain reading. Both share a key and a reading, so only the suffix and the cost tell them
  // apart.
  writer.Add(MakeKenroToken("\u7BB8", "\u306F\u3057", 100, 1, 1), 2);  // 箸 はし, accent 2
  writer.Add(MakeKenroToken("\u7BB8", "\u306F\u3057", 120, 1, 1));     // no accent
  OpenDictionary d(&codec, writer.Build());
  ASSERT_TRUE(d.ok());
  EXPECT_THAT(d.Exact("\u7BB8"), ElementsAre("key \u7BB8", "\u7BB8 \u306F\u3057_2 100 1,1",
                                             "\u7BB8 \u306F\u3057 120 1,1"));
  EXPECT_THAT(d.Prefix("\u7BB8\u3092"), ElementsAre("key \u7BB8", "\u7BB8 \u306F\u3057_2 100 1,1",
                                                    "\u7BB8 \u306F\u3057 120 1,1"));
}

// Keys longer than the piece of text encoded at a time, found in long texts
// with either codec, and texts whose bytes stop decoding.
TEST(DictionaryTest, LongKeysInLongTexts) {
  std::string long_key;
  // LookupPrefix takes text in pieces of at least 16 bytes without cutting characters, so 3-byte
  // characters give pieces of 18 bytes. This key spans 5 pieces, and the 120-byte reading below
  // ends inside its seventh.
  for (int i = 0; i < 30; ++i) long_key += "\u6771";  // 東 x 30, 90 bytes
  std::string long_reading;
  for (int i = 0; i < 40; ++i) long_reading += "\u3042";  // あ x 40, 120 bytes
  ReverseDictionaryCodec reverse;
  KenroDictionaryWriter by_surface(&reverse, /*values_by_id=*/true);
  by_surface.Add(MakeKenroToken("\u6771", "\u3068\u3046", 100, 1, 1));
  by_surface.Add(MakeKenroToken(long_key, "\u306A\u304C\u3044", 100, 1, 1));
  OpenDictionary surfaces(&reverse, by_surface.Build());
  ASSERT_TRUE(surfaces.ok());
  SystemDictionaryCodec system;
  KenroDictionaryWriter by_reading(&system);
  by_reading.Add(MakeKenroToken(long_reading, "\u9577", 100, 1, 1));
  by_reading.Add(MakeKenroToken("\u3042", "\u4E9C", 100, 1, 1));
  OpenDictionary readings(&system, by_reading.Build());
  ASSERT_TRUE(readings.ok());

  // Four lines: the one-character key and the long key, each with its single token.
  EXPECT_EQ(surfaces.Prefix(long_key + long_key).size(), 4u);
  EXPECT_EQ(readings.Prefix(long_reading + "\u3044").size(), 4u);
  // One character short of the long key: the short key only.
  EXPECT_EQ(surfaces.Prefix(long_key.substr(0, 87) + "x").size(), 2u);
  // A byte that does not decode ends the reading dictionary's keys there,
  // before or after the first piece of text.
  EXPECT_EQ(surfaces.Prefix(long_key.substr(0, 87) + "\x80" + "\u6771").size(), 2u);
  // The bad byte is in the first piece, which therefore runs to the end of the text. 東 before it
  // is still found with its token, and the long key after it is not, since a walk starts only at
  // the beginning of the text.
  EXPECT_EQ(surfaces.Prefix("\u6771\x80" + long_key).size(), 2u);
  EXPECT_THAT(surfaces.Prefix("\x80\u6771"), IsEmpty());
}

TEST(DictionaryTest, SameImageSameBytes) {
  SystemDictionaryCodec codec;
  // Section padding is pseudo-random, so two builds are equal only if the padding repeats as well.
  EXPECT_EQ(SmallDictionary(&codec), SmallDictionary(&codec));
}

// Replaces one section's bytes.
std::string WithSection(Sections sections, size_t which, const std::string& bytes) {
  // The sections are passed by value, so the caller's good set stays intact for the next case.
  sections[which].second = bytes;
  return tolva_testing::KenroSectionsImage(sections);
}

TEST(DictionaryTest, InitFailsWithAMessageAndAnswersNothing) {
  InternalSystemDictionaryCodec codec;
  const Sections sections = KenroDictionaryWriter(&codec).Sections();
  const Sections good = [] {
    InternalSystemDictionaryCodec c;
    KenroDictionaryWriter w(&c);
    w.Add(MakeKenroToken(kKi, "\u6728", 3000, 10, 10));
    return w.Sections();
  }();
  const std::string trie = good[0].second;
  // Returns a copy of the good key trie with the four bytes at one offset overwritten. One case
  // puts such a copy in the value trie's place.
  const auto patched = [&trie](size_t at, int32_t v) {
    std::string out = trie;
    std::memcpy(&out[at], &v, 4);
    return out;
  };
  std::string array = good[2].second;
  // Changes four bytes of an otherwise good token array, so its size still matches what was built.
  std::memcpy(&array[12], "\x01\0\0\0", 4);
  // Sections 0 to 3 are the key trie, the value trie, the token array and the POS table, in the
  // order Init opens them. Each case with a missing or altered section keeps the other three good,
  // so the message must name that one.
  struct Case {
    std::string image;
    const char* message;
  } cases[] = {
      {"junk", "Failed to open a dictionary file from image"},
      {tolva_testing::KenroSectionsImage({good[1], good[2], good[3]}),
       "Failed to open key trie image."},
      {tolva_testing::KenroSectionsImage({good[0], good[2], good[3]}),
       "Failed to open value trie image."},
      {tolva_testing::KenroSectionsImage({good[0], good[1], good[3]}),
       "Failed to open token array image."},
      {tolva_testing::KenroSectionsImage({good[0], good[1], good[2]}),
       "Failed to get frequent pos section."},
      {WithSection(good, 0, patched(8, 16)), "Failed to open key trie image."},
      {WithSection(good, 1, patched(12, 0)), "Failed to open value trie image."},
      {WithSection(good, 0, patched(0, 6)), "Failed to open key trie image."},
      {WithSection(good, 0, patched(4, 4096)), "Failed to open key trie image."},
      {WithSection(good, 2, array), "Failed to open token array image."},
      {WithSection(good, 2, array.substr(0, 10)), "Failed to open token array image."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    OpenDictionary d(&codec, c.image);
    EXPECT_FALSE(d.ok()) << c.message;
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    ASSERT_FALSE(errors.empty());
    // Only the last error is compared because lower layers may log their own reason first. "junk"
    // is four bytes, long enough to hold a magic, so the file codec logs an invalid magic before
    // Init adds its own line.
    EXPECT_EQ(errors.back(), c.message);
    EXPECT_THAT(d.Prefix(kKi), IsEmpty());
    EXPECT_THAT(d.Exact(kKi), IsEmpty());
  }
  LogCapture log;
  Dictionary dictionary;
  const std::string image = tolva_testing::KenroSectionsImage(sections);
  // The image itself is well formed, and the codec is checked before the image is opened, so
  // exactly one error is logged.
  EXPECT_FALSE(dictionary.Init(nullptr, image.data(), image.size()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("codec must not be nullptr"));
}

// Token lists from the image end at the first token that would leave the
// key's element or point outside the value trie or the POS table.
TEST(DictionaryTest, TokenDecodingStaysInsideTheKeysElement) {
  InternalSystemDictionaryCodec codec;
  KenroDictionaryWriter writer(&codec);
  writer.Add(MakeKenroToken(kKi, "\u6728", 3000, 10, 10));
  writer.Add(MakeKenroToken(kKyou, "\u6c17", 3500, 10, 10));
  const Sections sections = writer.Sections();
  // Two tokens per list: a good one, then the case's.
  const auto list = [&codec](int value_id, TokenInfo::PosType pos_type, int pos_index) {
    // The first token is the same in every list and refers to value id 0. Only the second takes
    // the case's value id and POS settings, so the number of tokens reported shows where decoding
    // ended.
    Token a = MakeKenroToken("", "", 100, 3, 4), b = MakeKenroToken("", "", 200, 5, 6);
    TokenInfo ia(&a), ib(&b);
    ia.Clear();
    ib.Clear();
    ia.value_id = 0;
    ib.value_id = value_id;
    ib.pos_type = pos_type;
    ib.pos_index = pos_index;
    std::string out;
    codec.EncodeTokens({ia, ib}, &out);
    return out;
  };
  // The writer was given two values, so ids 0 and 1 exist and 2 is the first id outside the value
  // trie.
  const std::string good = list(1, TokenInfo::POS_EXPLICIT, -1);
  // The token counts include those decoded before the bad one: cutting the last byte loses only
  // the second token, while keeping just 3 bytes cuts into the first and leaves none.
  struct Case {
    const char* name;
    std::string element;
    size_t tokens;
  } cases[] = {
      {"both good", good, 2},
      {"second runs past", good.substr(0, good.size() - 1), 1},
      {"value id past the trie", list(2, TokenInfo::POS_EXPLICIT, -1), 1},
      {"large value id", list(0x3FFFFF, TokenInfo::POS_EXPLICIT, -1), 1},
      {"POS index past the table", list(1, TokenInfo::POS_FREQUENT, 1), 1},
      {"first runs past", good.substr(0, 3), 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    // Element 0 is the case's list and element 1 is a good one.
    const std::string tokens =
        tolva_testing::KenroBitVectorArrayImage({c.element, good}, 0, 1);
    OpenDictionary d(&codec, WithSection(sections, 2, tokens));
    ASSERT_TRUE(d.ok()) << c.name;
    // き is key id 0 and reads the case's element.
    EXPECT_EQ(d.Exact(kKi).size(), 1 + c.tokens) << c.name;
    // One line for the key and two for its tokens in every case: a bad element ends only its own
    // list and does not disturb the next key.
    EXPECT_EQ(d.Exact(kKyou).size(), 3u) << c.name;
  }
}

TEST(DictionaryTest, KeysWithoutAnElementHaveNoTokens) {
  InternalSystemDictionaryCodec codec;
  KenroDictionaryWriter writer(&codec);
  writer.Add(MakeKenroToken(kKi, "\u6728", 3000, 10, 10));
  writer.Add(MakeKenroToken(kKyou, "\u6c17", 3500, 10, 10));
  const Sections sections = writer.Sections();
  // An array of one element: the second key's id has none.
  std::string one;
  {
    // A valid single-token list, so that き still reports a token and only the id without an
    // element comes back empty.
    Token t = MakeKenroToken("", "", 1, 2, 3);
    TokenInfo info(&t);
    info.Clear();
    info.value_id = 0;
    codec.EncodeTokens({info}, &one);
  }
  // The key trie still holds two keys, so the id of きょう lies past the array's single element. Init
  // accepts this mismatch, and the look-up reports the key without tokens.
  OpenDictionary d(&codec,
                   WithSection(sections, 2, tolva_testing::KenroBitVectorArrayImage({one}, 0, 1)));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.Prefix(kKyou).size(), 3u);  // き and its token, then きょう alone
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
