/*
 * Checks word cutting from the outside: text goes through Tokenize, and the words and byte offsets
 * are compared with hand-worked lists. Some tests use the built-in model; others wrap its provider
 * to force score ties, change parameters or withhold parts, register the wrapper and build a
 * segmenter from its name. Segment() is the common path: it copies the caller-owned tokens into
 * plain values and deletes them. Failure cases are also checked through captured log messages.
 */
#include "nlp/pomar/components/segmentation/mobile/binary_segmenter.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"
#include "nlp/pomar/components/segmentation/mobile/static_model_provider.h"
#include "testing/fixtures/log_capture.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A token's data copied by value, so it outlives the token. Offsets count bytes and `last` is
// inclusive: 漢 at the start of a text is 0..2. Equality serves the matchers, the stream operator
// their failure messages.
struct SegmentedWord {
  std::string word;
  int first;
  int last;
  bool operator==(const SegmentedWord& o) const {
    return word == o.word && first == o.first && last == o.last;
  }
  friend std::ostream& operator<<(std::ostream& os, const SegmentedWord& w) {
    return os << w.word << "@" << w.first << ".." << w.last;
  }
};

std::vector<SegmentedWord> Segment(const SegmenterInterface& segmenter, absl::string_view text) {
  std::vector<Token*> tokens;
  segmenter.Tokenize(text, &tokens);
  std::vector<SegmentedWord> words;
  for (Token* t : tokens) {
    words.push_back({t->word(), t->first_byte(), t->last_byte()});
    delete t;
  }
  return words;
}

std::vector<std::string> SegmentWords(const SegmenterInterface& segmenter, absl::string_view text) {
  std::vector<std::string> words;
  for (const SegmentedWord& w : Segment(segmenter, text)) words.push_back(w.word);
  return words;
}

// The built-in maps and network, with parameters, network outputs or parts
// changed for a test.
class AlteredStaticProvider : public segmenter::ModelProvider {
 public:
  // The output layer all zeros: both labels score the same everywhere.
  class EqualScoreParams : public segmenter::SegmenterParams {
   public:
    // The same zero array serves every index, so whatever the earlier layers yield is multiplied
    // by zero for both labels.
    const void* softmax_weights(int i) const override { return zeros_; }

   private:
    float zeros_[256 * 2] = {};
  };

  AlteredStaticProvider(bool equal_scores, std::vector<std::pair<std::string, std::string>> params)
      : equal_scores_(equal_scores) {
    // The built-in context is copied first and the parameters are set on the copy; in the other
    // order the copy would wipe them.
    context_ = *base_.GetTaskContext();
    for (const auto& [key, value] : params) context_.SetParameter(key, value);
  }

  const TaskContext* GetTaskContext() const override {
    return no_context_ ? nullptr : &context_;
  }
  const EmbeddingNetworkParams* GetNnParams() const override {
    if (no_params_) return nullptr;
    return equal_scores_ ? static_cast<const EmbeddingNetworkParams*>(&equal_)
                         : base_.GetNnParams();
  }
  const segmenter::CJKTCharacterMap* GetCharMap() const override { return base_.GetCharMap(); }
  const segmenter::CJKTCharBigramMap* GetCharBigramMap() const override {
    return base_.GetCharBigramMap();
  }

  // Read at each getter call, so a test has to set them before a segmenter is built on the
  // provider.
  bool no_context_ = false;
  bool no_params_ = false;

 private:
  segmenter::ModelProviderFromStaticData base_;
  EqualScoreParams equal_;
  TaskContext context_;
  const bool equal_scores_;
};

// A segmenter over an altered provider, registered for the test's lifetime.
struct AlteredSegmenter {
  // Declared before `segmenter`: members are built in this order, and the segmenter needs the
  // registered name. Destruction runs backwards, so the segmenter is gone before its registrar.
  segmenter::ScopedModelProviderRegistrar registrar;
  BinarySegmenter segmenter;

  explicit AlteredSegmenter(std::unique_ptr<AlteredStaticProvider> provider)
      : registrar(std::move(provider)), segmenter(registrar.name()) {}
};

std::unique_ptr<AlteredStaticProvider> Altered(
    bool equal_scores, std::vector<std::pair<std::string, std::string>> params = {}) {
  return std::make_unique<AlteredStaticProvider>(equal_scores, std::move(params));
}

// Ten bytes: characters at 0..2 and 3..5, the space at 6, the last character at 7..9.
constexpr char kHanHanSpaceHan[] = "\xE6\xBC\xA2\xE6\xBC\xA2 \xE6\xBC\xA2";  // 漢漢 漢
constexpr char kHan[] = "\xE6\xBC\xA2";

TEST(BinarySegmenterTest, NothingToCut) {
  SegmenterForTranslate segmenter;
  ASSERT_TRUE(segmenter.is_valid());
  // The NUL is added as a char because a C string would end at it. The whole text is expected to
  // give no words, not even the valid character before the NUL.
  const std::string nul(std::string(kHan) + '\0' + kHan);
  for (const std::string& text :
       {std::string(), std::string(" \t\n\xE3\x80\x80\xE2\x80\xA8  "), nul,
        std::string(kHan) + "\xE6\xBC"}) {
    EXPECT_THAT(Segment(segmenter, text), IsEmpty()) << text;
  }
  EXPECT_THAT(Segment(segmenter, kHan), ElementsAre(SegmentedWord{kHan, 0, 2}));
  // The vector's old tokens are the segmenter's to delete.
  std::vector<Token*> tokens = {new Token, new Token};
  segmenter.Tokenize("", &tokens);
  EXPECT_THAT(tokens, IsEmpty());
}

TEST(BinarySegmenterTest, BuiltInModelCutsPerCharacterKeepingMarks) {
  SegmenterForTranslate segmenter;
  ASSERT_TRUE(segmenter.is_valid());
  EXPECT_THAT(Segment(segmenter, kHanHanSpaceHan),
              ElementsAre(SegmentedWord{kHan, 0, 2}, SegmentedWord{kHan, 3, 5},
                          SegmentedWord{kHan, 7, 9}));
  // สวัสดี: the vowel and tone marks stay with their consonants.
  EXPECT_THAT(SegmentWords(segmenter, "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8"
                                      "\x94\xE0\xB8\xB5"),
              ElementsAre("\xE0\xB8\xAA", "\xE0\xB8\xA7\xE0\xB8\xB1", "\xE0\xB8\xAA",
                          "\xE0\xB8\x94\xE0\xB8\xB5"));
  // が written with a combining voiced sound mark, and Latin letters.
  EXPECT_THAT(SegmentWords(segmenter, "\xE3\x81\x8B\xE3\x82\x99x1"),
              ElementsAre("\xE3\x81\x8B\xE3\x82\x99", "x", "1"));
  // A stray continuation byte starts a word of its own that is dropped.
  EXPECT_THAT(Segment(segmenter, std::string("\x80") + kHan),
              ElementsAre(SegmentedWord{kHan, 1, 3}));
}

TEST(BinarySegmenterTest, BuiltInModelAgreesWithTheMarkCategory) {
  SegmenterForTranslate segmenter;
  // Every character of the model's ranges after a base letter: a new word
  // exactly when it is not a mark of the map.
  const segmenter::ModelProvider* provider =
      segmenter::GetModelProvider(segmenter::RegisterModelProviderFromStaticData());
  ASSERT_NE(provider, nullptr);
  int checked = 0;
  // Samples both outcomes, seven marks and seven others. U+0E33 is a Thai vowel sign that Unicode
  // classes as a letter, so it starts a word, unlike U+0E31 and U+0E34 beside it.
  for (UChar32 c : {0x0E01, 0x0E31, 0x0E33, 0x0E34, 0x0E3A, 0x0E47, 0x0E4E, 0x0E4F, 0x3099,
                    0x309A, 0x309B, 0x30A2, 0xAC00, 0x4E00}) {
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    const std::string ch(bytes, length);
    // A character missing from the map would get the shared unknown id, and its cut would say
    // nothing about its category.
    ASSERT_GE(provider->GetCharMap()->Find(ch), 0) << c;
    const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
    // The leading 漢 is needed because the first character of a text starts a word whatever the
    // network says. A mark joins it, giving one word; anything else makes two.
    EXPECT_EQ(SegmentWords(segmenter, std::string(kHan) + ch).size(), mark ? 1u : 2u) << c;
    ++checked;
  }
  EXPECT_EQ(checked, 14);
}

// On a tie PredictLabel returns the lower label, 0, which continues the word: 漢漢 stays whole at
// 0..5.
TEST(BinarySegmenterTest, EqualScoresContinueTheWord) {
  AlteredSegmenter altered(Altered(/*equal_scores=*/true));
  ASSERT_TRUE(altered.segmenter.is_valid());
  // The space still cuts, and the character after it starts a word.
  EXPECT_THAT(Segment(altered.segmenter, kHanHanSpaceHan),
              ElementsAre(SegmentedWord{std::string(kHan) + kHan, 0, 5},
                          SegmentedWord{kHan, 7, 9}));
  // The ideographic full stop is no break character, so with equal scores it stays inside the
  // word; the tab and the space are dropped.
  EXPECT_THAT(SegmentWords(altered.segmenter, "\t\xE6\xBC\xA2\xE3\x80\x82x "),
              ElementsAre("\xE6\xBC\xA2\xE3\x80\x82x"));
}

TEST(BinarySegmenterTest, AnEnglishModelAsksOnlyAroundPunctuation) {
  // The network says "new word" everywhere, but an English model consults
  // it only at punctuation, after it, and before an apostrophe.
  AlteredSegmenter altered(Altered(/*equal_scores=*/false, {{"language", "en"}}));
  ASSERT_TRUE(altered.segmenter.is_valid());
  // `b` and `f` are not asked about and continue. The comma and apostrophe are punctuation, `c`
  // and `s` follow it, `d` stands before the apostrophe, and `e` starts a word because of the
  // space.
  EXPECT_THAT(SegmentWords(altered.segmenter, "ab,cd's ef"),
              ElementsAre("ab", ",", "c", "d", "'", "s", "ef"));
}

TEST(BinarySegmenterTest, ModelsThatCannotServeGiveAnInvalidSegmenter) {
  {
    // The capture has to exist before the segmenter, as the errors are logged while it is
    // constructed.
    LogCapture log;
    BinarySegmenter missing("binary-segmenter-test-no-such-provider");
    EXPECT_FALSE(missing.is_valid());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                Contains("Unable to get model provider binary-segmenter-test-no-such-provider"));
    // Clears the construction messages, so the exact match below sees only what Tokenize logs.
    log.Clear();
    std::vector<Token*> tokens = {new Token};
    missing.Tokenize(kHan, &tokens);
    EXPECT_THAT(tokens, IsEmpty());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                ElementsAre("Tokenize invoked on invalid tokenizer"));
  }
  struct BrokenCase {
    const char* what;
    std::unique_ptr<AlteredStaticProvider> provider;
    const char* logged;
  };
  std::vector<BrokenCase> cases;
  cases.push_back({"no params", Altered(false), "Unable to get NN params"});
  // The flag is set through the stored pointer, before the loop below moves the provider into a
  // segmenter.
  cases.back().provider->no_params_ = true;
  cases.push_back({"no context", Altered(false), "Unable to get TaskContext"});
  cases.back().provider->no_context_ = true;
  cases.push_back({"unknown language", Altered(false, {{"language", "xx-none"}}),
                   "Unknown model language \"xx-none\""});
  cases.push_back({"no language", Altered(false, {{"language", ""}}), "Unknown model language"});
  cases.push_back({"unknown feature", Altered(false, {{"bin_segmenter_features", "no-such; char"}}),
                   "Unable to set up the segmenter's feature extractor"});
  cases.push_back({"bad dimension", Altered(false, {{"bin_segmenter_embedding_dims", "16;x"}}),
                   "Unable to set up the segmenter's feature extractor"});
  for (BrokenCase& c : cases) {
    LogCapture log;
    AlteredSegmenter altered(std::move(c.provider));
    EXPECT_FALSE(altered.segmenter.is_valid()) << c.what;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.logged))) << c.what;
    EXPECT_THAT(Segment(altered.segmenter, kHan), IsEmpty()) << c.what;
  }
}

TEST(BinarySegmenterTest, ThreadsShareOneSegmenter) {
  SegmenterForTranslate segmenter;
  const std::string text = std::string(kHanHanSpaceHan) + " \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1";
  const std::vector<SegmentedWord> expected = Segment(segmenter, text);
  // Three times 漢, then ส, then ว with its vowel mark: five words.
  ASSERT_EQ(expected.size(), 5u);
  // Sized up front, so each thread writes only its own element and needs no lock.
  std::vector<std::vector<SegmentedWord>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) results[t] = Segment(segmenter, text);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_THAT(r, ElementsAreArray(expected));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
