/*
 * Checks the shared calls of LMBase through a small model whose scores and recorded n-grams show
 * which ids the base passed down. Expected scores follow from the formula -(n + last id / 10), so
 * -3.5 means three ids ending in 5. The deleted list shows that old look-ups were dropped, and the
 * last test covers calls that end the process.
 */
#include "i18n/input/engine/lm/lm_base.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A model over the words "<s>", "</s>", "<unk>", "a", "b", "c" (ids 0 to 5)
// whose history holds up to three ids as 16-bit fields of id + 1. A score
// tells the n-gram it came from: -(n + last id / 10). It counts the look-ups
// the base makes of it.
class CountingModel : public LMBase {
 public:
  std::string LMType() const override { return "CountingModel"; }
  uint32_t String2WordID(const std::string& word) const override {
    for (uint32_t id = 0; id < kWords.size(); ++id) {
      if (kWords[id] == word) return id;
    }
    return UnkID();
  }
  std::string WordID2String(uint32_t id) const override {
    return id < kWords.size() ? kWords[id] : "?";
  }
  uint32_t VocSize() const override { return static_cast<uint32_t>(kWords.size()); }
  uint32_t MaxTermID() const override { return VocSize() - 1; }
  uint32_t SentenceStartID() const override { return 0; }
  uint32_t SentenceEndID() const override { return 1; }
  uint32_t UnkID() const override { return 2; }
  uint32_t NoneID() const override { return 0xFFFFFFFFu; }
  uint32_t UnkNotInTestvocID() const override { return 2; }
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return GetHistoryFromNGram(&kStart, 1); }
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override {
    ngrams.push_back(NGramToDebugString(words, n));
    // Mirrors the cut that GetHistory makes: at order 3, [3 4 5] keeps 2 ids and the next history
    // is [4 5], while [3 4] is kept whole. The reported order is simply n.
    const int keep = n < used_order_ ? n : used_order_ - 1;
    if (history != nullptr) *history = GetHistoryFromNGram(words + n - keep, keep);
    if (order != nullptr) *order = n;
    return -(static_cast<float>(n) + static_cast<float>(words[n - 1]) / 10);
  }
  bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const override {
    // Three 16-bit fields fill the low 48 bits, so a higher bit marks a history as unknown; the
    // tests use 1 << 50 and 0xAB << 48 for this.
    if (history >> 48 != 0) return false;
    *n = 0;
    for (uint64_t h = history; h != 0; h >>= 16) words[(*n)++] = static_cast<uint32_t>(h & 0xFFFF) - 1;
    return true;
  }
  uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const override {
    uint64_t history = 0;
    // Packs from the last id to the first, which puts the first id in the low bits where
    // FindHistory starts. [3 4] becomes 5 << 16 | 4 = 0x50004. Storing id + 1 keeps id 0 distinct
    // from an empty field, where decoding stops. At most three ids give a history that FindHistory
    // accepts.
    for (int i = n - 1; i >= 0; --i) history = history << 16 | (words[i] + 1);
    return history;
  }
  int StoredMaxOrder() const override { return 3; }
  int UsedMaxOrder() const override { return used_order_; }
  void SetMaxOrder(int order) override { used_order_ = order; }
  void DeleteNGramLookups() override { deleted.push_back("ngram"); }
  void DeleteVocabLookups() override { deleted.push_back("vocab"); }

  mutable std::vector<std::string> ngrams;
  std::vector<std::string> deleted;

 private:
  static inline const std::vector<std::string> kWords = {"<s>", "</s>", "<unk>", "a", "b", "c"};
  static constexpr uint32_t kStart = 0;
  int used_order_ = 3;
};

TEST(NGramToDebugStringTest, ListsIdsWithTheTagInFront) {
  const uint32_t ids[] = {3, 9};
  struct Case {
    uint32_t tag;
    int n;
    std::string expected;
  };
  for (const Case& c : {Case{LMBase::kNoTag, 2, "[3 9]"}, Case{LMBase::kNoTag, 0, "[]"},
                        Case{7, 2, "7:[3 9]"}, Case{0, 1, "0:[3]"}}) {
    EXPECT_EQ(LMBase::NGramToDebugString(c.tag, ids, c.n), c.expected) << c.tag;
  }
  EXPECT_EQ(LMBase::NGramToDebugString(ids, 2), "[3 9]");
  EXPECT_EQ(LMBase::NGramToDebugString(nullptr, 0), "[]");
}

TEST(LMBaseTest, DefaultsOfAnUntaggedModel) {
  CountingModel lm;
  EXPECT_EQ(lm.GetDefaultTag(), 4294967295u);
  // The preset value shows that a failed GetParameter leaves the output alone; the preset tag
  // below does the same for GetTagsUsed, while GetStats must empty its map.
  std::string value = "kept";
  EXPECT_FALSE(lm.GetParameter("anything", &value));
  EXPECT_EQ(value, "kept");
  std::map<std::string, double> stats = {{"old", 1}};
  lm.GetStats(&stats);
  EXPECT_THAT(stats, IsEmpty());
  EXPECT_FALSE(lm.has_lookup_nextwords());
  std::vector<uint32_t> tags = {1};
  lm.GetTagsUsed(&tags);
  EXPECT_THAT(tags, ElementsAre(1u));
  lm.DeleteLookups();
  EXPECT_THAT(lm.deleted, ElementsAre("ngram", "vocab"));
}

TEST(LMBaseTest, HistoryDebugStringNamesUnknownHistories) {
  CountingModel lm;
  const uint32_t ab[] = {3, 4};
  EXPECT_EQ(lm.HistoryToDebugString(lm.GetHistoryFromNGram(ab, 2)), "[3 4]");
  EXPECT_EQ(lm.HistoryToDebugString(uint64_t{0xAB} << 48), "[*UNKNOWN HISTORY 0xab000000000000*]");
}

TEST(LMBaseTest, GetHistoryKeepsTheLastUsedOrderMinusOneWords) {
  CountingModel lm;
  const uint32_t ab[] = {3, 4};
  const uint32_t bc[] = {4, 5};
  EXPECT_EQ(lm.GetHistory(lm.GetHistoryFromNGram(ab, 2), 5), lm.GetHistoryFromNGram(bc, 2));
  // Shorter than the order: nothing is dropped.
  EXPECT_EQ(lm.GetHistory(lm.GetHistoryFromNGram(ab, 1), 4), lm.GetHistoryFromNGram(ab, 2));
  // With order 1 a look-up uses no context, so the result packs no ids and equals the null
  // history, 0.
  lm.SetMaxOrder(1);
  EXPECT_EQ(lm.GetHistory(lm.GetHistoryFromNGram(ab, 2), 5), lm.NullHistory());
}

TEST(LMBaseTest, LookupAppendsTheWordToTheHistorysWords) {
  CountingModel lm;
  const uint32_t ab[] = {3, 4};
  uint64_t next = 0;
  int order = 0;
  EXPECT_FLOAT_EQ(lm.Lookup(lm.GetHistoryFromNGram(ab, 2), 5, &next, &order), -3.5f);
  EXPECT_EQ(order, 3);
  EXPECT_EQ(lm.HistoryToDebugString(next), "[4 5]");
  EXPECT_THAT(lm.ngrams, ElementsAre("[3 4 5]"));
}

TEST(LMBaseTest, LookupSequenceSumsFromStartOrNullAndAddsTheEnd) {
  CountingModel lm;
  const uint32_t ab[] = {3, 4};
  // The start is id 0, so the n-grams are [0 3], [0 3 4] and, after the cut to two ids, [3 4 1]
  // with 1 as the sentence end.
  EXPECT_FLOAT_EQ(lm.LookupSequence(ab, 2, true, true), -(2.3f + 3.4f + 3.1f));
  EXPECT_THAT(lm.ngrams, ElementsAre("[0 3]", "[0 3 4]", "[3 4 1]"));
  lm.ngrams.clear();
  // Without a start the first word is a unigram: [3] gives -1.3 and [3 4] gives -2.4.
  EXPECT_FLOAT_EQ(lm.LookupSequence(ab, 2, false, false), -(1.3f + 2.4f));
  // No words with the end: the end after the start alone.
  EXPECT_FLOAT_EQ(lm.LookupSequence(ab, 0, true, true),
                  lm.Lookup(lm.SentenceStartHistory(), lm.SentenceEndID(), nullptr, nullptr));
}

TEST(LMBaseTest, SynchronousLookupSkipsRunsOfSpaces) {
  CountingModel lm;
  std::vector<float> costs;
  std::vector<int> found;
  lm.SynchronousLookup({"a   b", " c"}, &costs, &found);
  EXPECT_THAT(lm.ngrams, ElementsAre("[3 4]", "[5]"));
  EXPECT_THAT(costs, ElementsAre(-2.4f, -1.5f));
  EXPECT_THAT(found, ElementsAre(2, 1));
  int one = 0;
  EXPECT_FLOAT_EQ(lm.SynchronousLookupOne("b  zzz", &one), -2.2f);  // "zzz" is <unk>
  EXPECT_EQ(one, 2);
}

TEST(LMBaseTest, SynchronousLookupSequenceScoresUnderTheDefaultTag) {
  CountingModel lm;
  // CountingModel keeps the fatal SetDefaultTag, so passing here also shows that no tag switch
  // took place. The n-gram is [0 3], which scores -2.3.
  EXPECT_FLOAT_EQ(lm.SynchronousLookupSequence({"a"}, true, false), -2.3f);
  EXPECT_THAT(lm.deleted, ElementsAre("ngram", "vocab"));
}

TEST(LMBaseTest, ConversionsResizeToTheInputAndSkipNullOutputs) {
  CountingModel lm;
  // Three stale ids and two words: the result must shrink as well as be overwritten.
  std::vector<uint32_t> ids = {9, 9, 9};
  lm.Strings2WordIDs({"b", "nope"}, &ids);
  EXPECT_THAT(ids, ElementsAre(4u, 2u));
  lm.Strings2WordIDs({"b"}, nullptr);
  std::vector<std::string> words;
  lm.WordIDs2Strings({5, 0}, &words);
  EXPECT_THAT(words, ElementsAre("c", "<s>"));
  lm.WordIDs2Strings({}, &words);
  EXPECT_THAT(words, IsEmpty());
}

TEST(LMBaseDeathTest, UnknownHistoriesAndMissingOperationsEndTheProcess) {
  CountingModel lm;
  // Bit 50 lies outside the id fields. The patterns are regular expressions, hence the escaped
  // parentheses, and each statement dies in a child process, so the test goes on.
  EXPECT_DEATH(lm.Lookup(uint64_t{1} << 50, 3, nullptr, nullptr),
               "FindHistory\\(old_history, words.data\\(\\), &nwords\\)");
  EXPECT_DEATH(lm.SetDefaultTag(3), "SetDefaultTag not implemented");
  EXPECT_DEATH(lm.SetParameter("k", "v"), "Cannot set parameter k \\( v \\) ");
  EXPECT_DEATH(lm.ResetStaticCache(1), "ResetStaticCache\\(\\) is not implemented.");
  std::vector<float> costs;
  // The first phrase is valid; the second has only spaces, so the check fires while the phrases
  // are split, before any look-up.
  EXPECT_DEATH(lm.SynchronousLookup({"a", "  "}, &costs, nullptr), "words.size\\(\\) > oldsize");
}

}  // namespace
