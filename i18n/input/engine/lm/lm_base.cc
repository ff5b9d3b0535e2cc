/*
 * Builds the history-based, sequence and batch calls of an n-gram model on the primitives a
 * subclass supplies. A call by history decodes it into ids, adds the new word where there is one,
 * and passes the ids to the matching n-gram look-up. Sequences feed the history from one step into
 * the next, while batch calls drop old look-ups, announce the coming ones, wait, and only then
 * score. Some optional operations end the process by default; others do nothing, so that shared
 * code can call them on simple models.
 */
#include "i18n/input/engine/lm/lm_base.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"

namespace {

// Room for the words of a history and one more; on the stack for the orders
// models have.
using WordBuffer = absl::InlinedVector<uint32_t, 64>;

WordBuffer HistoryBuffer(const LMBase& lm) {
  const int order = lm.StoredMaxOrder();
  // A negative order must stop here, since the cast to size_t would turn -2, say, into a huge
  // length. Order 3 gives 4 slots: up to 3 history words and the one a caller appends.
  CHECK_GE(order, 0);
  return WordBuffer(static_cast<size_t>(order) + 1);
}

// The words `history` stands for, with room for one more after `*nwords`.
// A history the model does not know ends the process with `check`, the
// condition that failed.
WordBuffer WordsOfHistory(const LMBase& lm, const uint64_t& history, absl::string_view check,
                          int* nwords) {
  WordBuffer words = HistoryBuffer(lm);
  *nwords = 0;
  if (!lm.FindHistory(history, words.data(), nwords)) {
    LOG(FATAL) << "Check failed: " << check << ": history=" << absl::StrCat(absl::Hex(history))
               << " not found";
  }
  // Leaves at least one free slot, so callers can write words[nwords++] without a check of their
  // own. With order 3 the buffer has 4 slots: 3 words pass, 4 do not.
  CHECK(*nwords >= 0 && static_cast<size_t>(*nwords) < words.size());
  return words;
}

constexpr absl::string_view kFindHistory = "FindHistory(lm_history, words.data(), &nwords)";
constexpr absl::string_view kFindOldHistory = "FindHistory(old_history, words.data(), &nwords)";

}  // namespace

void LMBase::SetDefaultTag(uint32_t) { LOG(FATAL) << "SetDefaultTag not implemented"; }

uint32_t LMBase::GetDefaultTag() const { return kNoTag; }

void LMBase::GetTagsUsed(std::vector<uint32_t>*) const {
  if (!has_tagged_models()) return;
  CHECK(!has_tagged_models()) << "LMBase sub-class " << LMType()
                              << " has tagged models but did not implement GetTagsUsed()";
}

void LMBase::SetWeights(const std::vector<float>&) { LOG(FATAL) << "SetWeights not implemented"; }

void LMBase::SetStupidFactors(const std::vector<float>&) {
  LOG(FATAL) << "SetStupidFactors not implemented";
}

uint64_t LMBase::GetHistory(const uint64_t& history, uint32_t word) const {
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, history, kFindHistory, &nwords);
  words[nwords++] = word;
  // The new history holds at most UsedMaxOrder() - 1 words, the context one look-up can use. With
  // order 3, [3 4] plus 5 makes 3 words, keep is 2 and first 1, leaving [4 5]. With order 1, keep
  // is 0, so first equals nwords and an empty n-gram goes on.
  const int keep = UsedMaxOrder() - 1;
  int first = 0;
  if (nwords >= UsedMaxOrder()) first = keep > 0 ? nwords - keep : nwords;
  return GetHistoryFromNGram(words.data() + first, nwords - first);
}

void LMBase::LookupNGramNextWords(const uint32_t*, int, int, int*, const uint32_t**,
                                  const float**, int*) const {
  LOG(FATAL) << "LookupNGramNextWords not implemented";
}

// Must stay harmless, unlike the next-words form below, because SynchronousLookup calls it without
// asking has_dummy_lookup() first.
void LMBase::DummyLookupNGram(const uint32_t*, int, uint64_t*) const {}

void LMBase::DummyLookupNGramNextWords(const uint32_t*, int, int) const {
  LOG(FATAL) << "DummyLookupNGramNextWords not implemented";
}

void LMBase::StartRawLookupNGram(const uint32_t*, int, uint64_t*, int*) const {
  LOG(FATAL) << "StartRawLookupNGram not implemented";
}

// Models that answer at once can keep these empty versions; SynchronousLookup deletes and waits
// whatever the model.
void LMBase::FlushLookups() {}
void LMBase::WaitForLookups() {}
void LMBase::DeleteNGramLookups() {}
void LMBase::DeleteVocabLookups() {}

void LMBase::SetParameter(const std::string& name, const std::string& value) {
  LOG(FATAL) << "Cannot set parameter " << name << " ( " << value << " ) ";
}

bool LMBase::GetParameter(const std::string&, std::string*) const { return false; }

void LMBase::GetStats(std::map<std::string, double>* stats) const {
  CHECK(stats != nullptr) << "stats";
  stats->clear();
}

void LMBase::GetErrorMessages(std::vector<std::string>*) const {}

void LMBase::DeleteLookups() {
  DeleteNGramLookups();
  DeleteVocabLookups();
}

void LMBase::Strings2WordIDs(const std::vector<std::string>& words,
                             std::vector<uint32_t>* ids) const {
  if (ids == nullptr) return;
  // Resizing drops surplus old entries, and ids[i] then belongs to words[i]; SynchronousLookup
  // relies on this one-to-one match when it slices the ids by phrase.
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = String2WordID(words[i]);
}

void LMBase::WordIDs2Strings(const std::vector<uint32_t>& ids,
                             std::vector<std::string>* words) const {
  if (words == nullptr) return;
  words->resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) (*words)[i] = WordID2String(ids[i]);
}

std::string LMBase::HistoryToDebugString(const uint64_t& history) const {
  // Calls FindHistory itself instead of WordsOfHistory, so an unknown history yields a readable
  // text rather than ending the process.
  WordBuffer words = HistoryBuffer(*this);
  int nwords = 0;
  if (!FindHistory(history, words.data(), &nwords)) {
    return absl::StrCat("[*UNKNOWN HISTORY 0x", absl::Hex(history), "*]");
  }
  return NGramToDebugString(words.data(), nwords);
}

float LMBase::Lookup(const uint64_t& old_history, uint32_t word, uint64_t* next_history,
                     int* order) const {
  int nwords = 0;
  // The ids are copied out before the model writes next_history, so a caller may pass the same
  // variable as old_history and next_history.
  WordBuffer words = WordsOfHistory(*this, old_history, kFindOldHistory, &nwords);
  words[nwords++] = word;
  return LookupNGram(words.data(), nwords, next_history, order);
}

void LMBase::DummyLookup(const uint64_t& lm_history, uint32_t word,
                         uint64_t* next_history) const {
  // Comes before the history is decoded: without dummy look-ups even an unknown history is
  // ignored, and next_history stays untouched.
  if (!has_dummy_lookup()) return;
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, lm_history, kFindHistory, &nwords);
  words[nwords++] = word;
  DummyLookupNGram(words.data(), nwords, next_history);
}

void LMBase::StartRawLookup(const uint64_t& lm_history, uint32_t word, uint64_t* result,
                            int* nwords_found) const {
  CHECK(result != nullptr) << "result";
  CHECK(nwords_found != nullptr) << "nwords_found";
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, lm_history, kFindHistory, &nwords);
  words[nwords++] = word;
  StartRawLookupNGram(words.data(), nwords, result, nwords_found);
}

void LMBase::LookupNextWords(const uint64_t& lm_history, int k, int* count,
                             const uint32_t** ids, const float** scores, int* orders) const {
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, lm_history, kFindHistory, &nwords);
  LookupNGramNextWords(words.data(), nwords, k, count, ids, scores, orders);
}

void LMBase::LookupNextWordsContinuedBackoff(const uint64_t& lm_history, int k, int* count,
                                             std::vector<uint32_t>* ids,
                                             std::vector<float>* scores,
                                             std::vector<int>* orders) const {
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, lm_history, kFindHistory, &nwords);
  LookupNGramNextWordsContinuedBackoff(words.data(), nwords, k, count, ids, scores, orders);
}

void LMBase::LookupNGramNextWordsContinuedBackoff(const uint32_t*, int, int, int*,
                                                  std::vector<uint32_t>*, std::vector<float>*,
                                                  std::vector<int>*) const {
  LOG(FATAL) << "LookupNGramNextWordsContinuedBackoff not implemented.";
}

void LMBase::DummyLookupNextWords(const uint64_t& lm_history, int k) const {
  if (!has_dummy_lookup()) return;
  int nwords = 0;
  WordBuffer words = WordsOfHistory(*this, lm_history, kFindHistory, &nwords);
  DummyLookupNGramNextWords(words.data(), nwords, k);
}

bool LMBase::DummyLookupSequence(const uint32_t* words, int nwords, bool from_sentence_start,
                                 bool add_sentence_end) const {
  if (!has_dummy_lookup()) return false;
  CHECK(words != nullptr) << "words";
  CHECK_GE(nwords, 0);
  uint64_t history = from_sentence_start ? SentenceStartHistory() : NullHistory();
  for (int i = 0; i < nwords; ++i) {
    // Starts as the current history, so a dummy look-up that writes nothing, as the base
    // DummyLookupNGram does, still leaves a known history for the next step.
    uint64_t next = history;
    DummyLookup(history, words[i], &next);
    history = next;
  }
  if (add_sentence_end) DummyLookup(history, SentenceEndID(), nullptr);
  return true;
}

float LMBase::LookupSequence(const uint32_t* words, int nwords, bool from_sentence_start,
                             bool add_sentence_end) const {
  CHECK(words != nullptr) << "words";
  CHECK_GE(nwords, 0);
  uint64_t history = from_sentence_start ? SentenceStartHistory() : NullHistory();
  // Summed in double so that rounding errors of many float scores build up less; narrowed once at
  // the end. In the test model, ids 3 and 4 with start and end give -2.3 - 3.4 - 3.1 = -8.8.
  double total = 0;
  for (int i = 0; i < nwords; ++i) {
    uint64_t next = history;
    total += Lookup(history, words[i], &next, nullptr);
    history = next;
  }
  if (add_sentence_end) total += Lookup(history, SentenceEndID(), nullptr, nullptr);
  return static_cast<float>(total);
}

void LMBase::SynchronousLookupSequence(const std::vector<uint32_t>& tags,
                                       const std::vector<std::string>& words,
                                       bool from_sentence_start, bool add_sentence_end,
                                       std::vector<float>* scores) {
  CHECK(scores != nullptr) << "costs";
  DeleteLookups();
  const uint32_t remembered = GetDefaultTag();
  // Tracks the default tag so that SetDefaultTag runs only on a change; an untagged model given
  // just its own kNoTag does not reach the fatal base version. With default 1, tags {1, 2} and no
  // dummy look-ups, the calls set 2, then 1 to restore.
  uint32_t current = remembered;
  std::vector<uint32_t> ids;
  if (!has_tagged_vocabulary()) Strings2WordIDs(words, &ids);
  auto use_tag = [&](uint32_t tag) {
    if (tag != current) {
      SetDefaultTag(tag);
      current = tag;
    }
    // Must follow the switch of tag, since a tagged vocabulary may give the same word another id
    // under each tag.
    if (has_tagged_vocabulary()) Strings2WordIDs(words, &ids);
  };
  // An empty vector's data() may be null; LookupSequence wants a pointer.
  const uint32_t none = 0;
  // Asked for anew at each use because refilling ids can move its storage. The zero behind none is
  // never read, as the length passed is then 0.
  auto data = [&] { return ids.empty() ? &none : ids.data(); };
  if (has_dummy_lookup()) {
    // Announces the words for all tags before the single wait, so the model can batch across tags;
    // the second pass then repeats the same walk for the scores.
    for (uint32_t tag : tags) {
      use_tag(tag);
      DummyLookupSequence(data(), static_cast<int>(ids.size()), from_sentence_start,
                          add_sentence_end);
    }
    WaitForLookups();
  }
  scores->clear();
  for (uint32_t tag : tags) {
    use_tag(tag);
    scores->push_back(LookupSequence(data(), static_cast<int>(ids.size()),
                                     from_sentence_start, add_sentence_end));
  }
  if (current != remembered) SetDefaultTag(remembered);
}

float LMBase::SynchronousLookupSequence(const std::vector<std::string>& words,
                                        bool from_sentence_start, bool add_sentence_end) {
  std::vector<float> costs;
  SynchronousLookupSequence({GetDefaultTag()}, words, from_sentence_start, add_sentence_end,
                            &costs);
  CHECK(costs.size() == 1);
  return costs[0];
}

void LMBase::SynchronousLookup(const std::vector<std::string>& phrases,
                               std::vector<float>* costs, std::vector<int>* nwords_found) {
  CHECK(costs != nullptr) << "costs";
  costs->resize(phrases.size());
  if (nwords_found != nullptr) nwords_found->resize(phrases.size());
  std::vector<std::string> words;
  std::vector<int> counts;
  counts.reserve(phrases.size());
  for (const std::string& phrase : phrases) {
    const size_t oldsize = words.size();
    for (absl::string_view piece : absl::StrSplit(phrase, ' ', absl::SkipEmpty())) {
      words.emplace_back(piece);
    }
    // A phrase of spaces alone would give a count of 0 and an n-gram with no last word to score.
    // This runs before the model is touched.
    CHECK(words.size() > oldsize);
    counts.push_back(static_cast<int>(words.size() - oldsize));
  }
  DeleteLookups();
  std::vector<uint32_t> ids;
  Strings2WordIDs(words, &ids);
  // Walks the flat id list by counts: {"a   b", " c"} gives counts 2 and 1, so the n-grams start
  // at 0 and 2. The scoring loop below must slice the same way, or the announced look-ups would
  // not match.
  size_t pos = 0;
  for (int count : counts) {
    DummyLookupNGram(ids.data() + pos, count, nullptr);
    pos += count;
  }
  CHECK(pos == ids.size());
  WaitForLookups();
  pos = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    int found = 0;
    (*costs)[i] = LookupNGram(ids.data() + pos, counts[i], nullptr, &found);
    if (nwords_found != nullptr) (*nwords_found)[i] = found;
    pos += counts[i];
  }
  CHECK(pos == ids.size());
}

float LMBase::SynchronousLookupOne(const std::string& phrase, int* nwords_found) {
  std::vector<float> costs;
  std::vector<int> nwordsfoundlist;
  SynchronousLookup({phrase}, &costs, &nwordsfoundlist);
  CHECK(costs.size() == 1);
  CHECK(nwordsfoundlist.size() == 1);
  if (nwords_found != nullptr) *nwords_found = nwordsfoundlist[0];
  return costs[0];
}

void LMBase::ResetStaticCache(int) { LOG(FATAL) << "ResetStaticCache() is not implemented."; }

std::string LMBase::NGramToDebugString(const uint32_t* words, int nwords) {
  CHECK_GE(nwords, 0) << "nwords >= 0";
  if (nwords > 0) CHECK(words != nullptr) << "words";
  std::string out = "[";
  for (int i = 0; i < nwords; ++i) {
    if (i > 0) out += ' ';
    absl::StrAppend(&out, words[i]);
  }
  out += ']';
  return out;
}

std::string LMBase::NGramToDebugString(uint32_t tag, const uint32_t* words, int nwords) {
  // Only kNoTag drops the prefix; 0 is an ordinary tag and prints, as in 0:[3].
  if (tag == kNoTag) return NGramToDebugString(words, nwords);
  return absl::StrCat(tag, ":", NGramToDebugString(words, nwords));
}
