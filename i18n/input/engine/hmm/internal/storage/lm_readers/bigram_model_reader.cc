/*
 * Scores word pairs from a sparse bigram model whose entries are grouped into one sorted run per
 * first word. LoadFromMemoryChunk clears the reader, validates the sections behind the word id
 * table and only then installs pointers into the chunk. LookupNGram and Lookup go through
 * GetScaledConnectScore, which searches the first word's run and falls back to backoff plus
 * unigram codes if the pair is not stored. A history is simply the id of the last word, or
 * kNullHistory. LookupNGramNextWordsContinuedBackoff walks a run to list the best successors.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Copies the bytes because fields follow a table of varying length and need not be aligned for T;
// the value is taken in the machine's byte order.
template <typename T>
T LoadBigramField(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

void LogShortBigramSection(uint64_t have, uint64_t need) {
  LOG(ERROR) << "chunk doesn't have enough data: " << have << ":" << need;
}

}  // namespace

BigramModelReader::BigramModelReader() : BigramModelReader(false) {}

// The flag is kept as well as passed on, because Clear and each load build a new table with it.
BigramModelReader::BigramModelReader(bool with_class_ids)
    : with_class_ids_(with_class_ids),
      // Backoff scores decode the sum of two codes: 0 to 510.
      quantizer_(2),
      word_id_table_(std::make_unique<WordIDTable>(with_class_ids)) {}

BigramModelReader::~BigramModelReader() = default;

std::string BigramModelReader::LMType() const { return "i18n_input.engine.hmm.BigramModelReader"; }

std::string BigramModelReader::WordID2String(uint32_t id) const {
  return WordStringOf(word_id_table_.get(), id);
}

uint32_t BigramModelReader::StringPiece2WordID(absl::string_view word) const {
  return word_id_table_->GetWordId(word);
}

// Turns a history back into its words: none for the null history, otherwise one. Both outputs may
// be null, and they stay unwritten when an id above the max term id is refused.
bool BigramModelReader::FindHistory(const uint64_t& history, uint32_t* words, int* n) const {
  if (history == kNullHistory) {
    if (n != nullptr) *n = 0;
    return true;
  }
  if (history > max_term_id_) return false;
  if (words != nullptr) words[0] = static_cast<uint32_t>(history);
  if (n != nullptr) *n = 1;
  return true;
}

uint64_t BigramModelReader::GetHistoryFromNGram(const uint32_t* words, int n) const {
  // Earlier words are dropped, since a bigram look-up depends on one preceding word.
  return n <= 0 ? kNullHistory : words[n - 1];
}

// Offset(w) is where the entries of w end, so they begin where those of w - 1 end. With offsets 3,
// 3, 7, word 0 owns [0, 3), word 1 owns nothing and gives false, and word 2 owns [3, 7). Both
// callers check IsKnown(w) first.
bool BigramModelReader::Run(uint32_t w, uint64_t* begin, uint64_t* end) const {
  *begin = w == 0 ? 0 : Offset(w - 1);
  *end = Offset(w);
  return *end > *begin;
}

bool BigramModelReader::GetScaledBigramScore(uint32_t w1, uint32_t w2, uint8_t* code) const {
  // Pairs with the unknown word are never looked up as stored bigrams, so they end in the backoff
  // path.
  if (w1 == unk_id_ || w2 == unk_id_ || !IsKnown(w1)) return false;
  uint64_t lo, hi;
  if (!Run(w1, &lo, &hi)) return false;
  // Relies on second words ascending within a run. It rejects ids outside the run's range at once
  // and guarantees that the search below has an entry not less than w2 to settle on.
  if (w2 < SecondWord(lo) || w2 > SecondWord(hi - 1)) return false;
  // Lower bound without branches on the data: runs of frequent words are
  // long and their comparisons unpredictable.
  for (uint64_t len = hi - lo; len > 1;) {
    // For second words 2, 5, 9, 14 and w2 = 9: half is 2 and 5 < 9 moves lo to the third entry;
    // then half is 1, 9 < 9 fails and lo stays on the match. The length shrinks by half whichever
    // side is taken, so the number of steps depends on the run length alone.
    const uint64_t half = len / 2;
    lo = SecondWord(lo + half - 1) < w2 ? lo + half : lo;
    len -= half;
  }
  if (SecondWord(lo) != w2) return false;
  if (code != nullptr) *code = conditional_codes_[lo];
  return true;
}

float BigramModelReader::GetScaledUnigramScore(uint32_t word, int* order) const {
  // Leaves order untouched for an unknown word; LookupNGram has set it to 0 beforehand.
  if (!IsKnown(word)) return -Decode(default_unigram_code_);
  if (order != nullptr) *order = 1;
  return -Decode(unigram_codes_[word]);
}

// Reports a miss as order 0 with score 0. The score alone cannot signal a miss, so callers have to
// look at the order.
float BigramModelReader::GetScaledConnectScoreNoBackoff(const uint32_t* words, int count,
                                                        uint64_t* /*history*/,
                                                        int* order) const {
  uint8_t code = 0;
  if (count >= 2 && IsKnown(words[0]) && IsKnown(words[1]) &&
      GetScaledBigramScore(words[0], words[1], &code)) {
    if (order != nullptr) *order = 2;
    return -Decode(code);
  }
  if (order != nullptr) *order = 0;
  return 0.0f;
}

float BigramModelReader::GetScaledBackoffScore(const uint32_t* words, int count,
                                               uint64_t* /*history*/, int* order) const {
  if (count < 2) {
    if (order != nullptr) *order = 0;
    return 0.0f;
  }
  const uint32_t w1 = words[0], w2 = words[1];
  // The order follows the first word alone, whether or not the second has a unigram of its own.
  if (order != nullptr) *order = IsKnown(w1) ? 1 : 0;
  const unsigned b = IsKnown(w1) ? backoff_codes_[w1] : default_backoff_code_;
  unsigned u = default_unigram_code_;
  if (IsKnown(w2)) {
    u = unigram_codes_[w2];
  } else if (w2 == sentence_end_id_ && IsKnown(sentence_start_id_)) {
    // Models store no unigram for the sentence end; its start's stands in.
    u = unigram_codes_[sentence_start_id_];
  }
  // The codes are added before decoding, so 20 and 60 decode once as 80; the sum needs a type
  // wider than a byte.
  return -Decode(b + u);
}

float BigramModelReader::GetScaledConnectScore(const uint32_t* words, int count,
                                               int* order) const {
  // A local order is needed to tell a hit from a miss, because the caller may pass null.
  int found = 0;
  const float score =
      BigramModelReader::GetScaledConnectScoreNoBackoff(words, count, nullptr, &found);
  if (found == 0) return BigramModelReader::GetScaledBackoffScore(words, count, nullptr, order);
  if (order != nullptr) *order = found;
  return score;
}

float BigramModelReader::LookupNGram(const uint32_t* words, int n, uint64_t* history,
                                     int* order) const {
  // Preset for the paths that do not write it: an unknown single word and any n other than 1 or 2.
  // Those other lengths score 0 and leave the history unwritten.
  if (order != nullptr) *order = 0;
  if (n == 1) {
    if (history != nullptr) *history = words[0];
    return BigramModelReader::GetScaledUnigramScore(words[0], order);
  }
  if (n == 2) {
    if (history != nullptr) *history = words[1];
    return GetScaledConnectScore(words, 2, order);
  }
  return 0.0f;
}

float BigramModelReader::Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
                                int* order) const {
  // next_history may be the same variable as history here too, since the unigram look-up reads
  // nothing but word.
  if (history == kNullHistory) return LookupNGram(&word, 1, next_history, order);
  // Read before writing: callers pass one variable as both histories.
  const uint32_t pair[2] = {static_cast<uint32_t>(history), word};
  if (order != nullptr) *order = 0;
  if (next_history != nullptr) *next_history = word;
  return GetScaledConnectScore(pair, 2, order);
}

// Lists the stored successors of the last word, best first. If there are none, count becomes 0 and
// the vectors keep their old contents, so callers must check count before reading them.
void BigramModelReader::LookupNGramNextWordsContinuedBackoff(
    const uint32_t* words, int n, int k, int* count, std::vector<uint32_t>* ids,
    std::vector<float>* scores, std::vector<int>* orders) const {
  uint64_t begin = 0, end = 0;
  if (n < 1 || words[n - 1] == unk_id_ || !IsKnown(words[n - 1]) ||
      !Run(words[n - 1], &begin, &end)) {
    if (count != nullptr) *count = 0;
    return;
  }
  // The code comes first in the pair so that sorting puts the lowest cost, and so the highest
  // score, in front; equal codes are ordered by the smaller word id.
  std::vector<std::pair<uint8_t, uint16_t>> run;
  run.reserve(end - begin);
  for (uint64_t i = begin; i < end; ++i) run.emplace_back(conditional_codes_[i], SecondWord(i));
  // A negative k asks for the whole run, as 0 does.
  const size_t best = k > 0 && run.size() >= static_cast<size_t>(k) ? static_cast<size_t>(k)
                                                                    : run.size();
  // Orders just the entries to be returned: k = 3 on a run of 5 sorts three places, while k = 10
  // sorts all five.
  std::partial_sort(run.begin(), run.begin() + best, run.end());
  if (ids != nullptr) ids->clear();
  if (scores != nullptr) scores->clear();
  for (size_t i = 0; i < best; ++i) {
    if (ids != nullptr) ids->push_back(run[i].second);
    if (scores != nullptr) scores->push_back(-Decode(run[i].first));
  }
  if (count != nullptr) *count = static_cast<int>(best);
  // Each result is a stored bigram, hence order 2 throughout.
  if (orders != nullptr) orders->assign(best, 2);
}

// Drops the chunk together with the pointers into it, so that none outlives the data it refers to.
void BigramModelReader::Clear() {
  word_id_table_ = std::make_unique<WordIDTable>(with_class_ids_);
  data_ = MemoryChunk();
  offsets_ = unigram_codes_ = backoff_codes_ = second_words_ = conditional_codes_ = nullptr;
  default_unigram_code_ = default_backoff_code_ = 0;
  n_ = 0;
  unk_id_ = none_id_ = max_term_id_ = WordIDTable::kUnsetId;
  sentence_start_id_ = sentence_end_id_ = WordIDTable::kUnsetId;
}

absl::StatusOr<uint64_t> BigramModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // Nothing of an earlier model, or of a failed load, stays readable.
  Clear();
  // Read into a local table, so that a later failure leaves the member with the empty one from
  // Clear.
  auto table = std::make_unique<WordIDTable>(with_class_ids_);
  absl::StatusOr<uint64_t> table_size = table->LoadFromMemoryChunk(chunk, "");
  if (!table_size.ok()) return absl::InternalError("[BigramModelReader] Empty chunk.");
  const uint64_t v = *table_size;
  // Must precede the subtraction below, which would otherwise wrap.
  if (v > chunk.GetSize()) {
    return absl::InternalError("[BigramModelReader] Failed to load the data sub chunk.");
  }
  const uint64_t size = chunk.GetSize() - v;
  MemoryChunk data = chunk.GetSubChunk(v, size);
  const uint8_t* p = data.GetConstBasePointer();
  if (size < 4) {
    LogShortBigramSection(size, 4);
    return absl::InternalError("[BigramModelReader] Insufficient data to load bigram num limit.");
  }
  // Sizes in 64 bits: n and m near 2^32 must not wrap to a size that fits.
  const uint64_t n = LoadBigramField<uint32_t>(p);
  // Four bytes for n, 4n of offsets, two default codes, then n unigram and n backoff codes: 6n +
  // 6. With n = 3 that is 24, and m = 4 entries of three bytes each bring entries_end to 36.
  const uint64_t tables_end = 6 * n + 6;
  if (size < tables_end) {
    LogShortBigramSection(size, tables_end);
    return absl::InternalError(
        "[BigramModelReader] Insufficient data to load offset, unigram and backoff tables.");
  }
  const uint8_t* offsets = p + 4;
  // The last offset is the total number of entries. It may be read because the check above covers
  // the offset table; with n = 0 there is no last offset.
  const uint64_t m = n == 0 ? 0 : LoadBigramField<uint32_t>(offsets + 4 * (n - 1));
  const uint64_t entries_end = tables_end + 3 * m;
  if (size < entries_end) {
    LogShortBigramSection(size, entries_end);
    return absl::InternalError(
        "[BigramModelReader] Insufficient data to load w2 index and conditional prob table.");
  }
  const uint64_t magic_at = buffer_utils::PaddedSize(entries_end, 8);
  if (magic_at + 8 > size) {
    return absl::InternalError("[BigramModelReader] Insufficient data to load magic number.");
  }
  if (LoadBigramField<uint64_t>(p + magic_at) != kMagic) {
    return absl::InternalError("[BigramModelReader] Unexpected bigram model magic string.");
  }
  // Runs are read between neighbouring offsets: a decrease would make one
  // reach outside the m entries.
  uint32_t previous = 0;
  // As m is the last offset, an ascending sequence also keeps each offset within m.
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t offset = LoadBigramField<uint32_t>(offsets + 4 * i);
    if (offset < previous) {
      return absl::InternalError("[BigramModelReader] Bigram offsets are out of order.");
    }
    previous = offset;
  }

  // All checks are done, so from here on the load cannot fail and the members change together.
  word_id_table_ = std::move(table);
  data_ = std::move(data);
  offsets_ = offsets;
  default_unigram_code_ = p[4 + 4 * n];
  default_backoff_code_ = p[5 + 4 * n];
  unigram_codes_ = p + 6 + 4 * n;
  backoff_codes_ = p + 6 + 5 * n;
  // Second words take two bytes each and their codes one, stored as two parallel arrays indexed by
  // the same entry number.
  second_words_ = p + tables_end;
  conditional_codes_ = p + tables_end + 2 * m;
  n_ = static_cast<uint32_t>(n);
  unk_id_ = UnkID();
  none_id_ = NoneID();
  max_term_id_ = MaxTermID();
  sentence_start_id_ = SentenceStartID();
  sentence_end_id_ = SentenceEndID();
  // Counts the whole rest of the chunk, padded to 8, not just the part up to the magic number.
  return v + buffer_utils::PaddedSize(size, 8);
}

// Maps the file and hands it to the chunk loader. If the mapping fails, the reader keeps its
// earlier model, because Clear has not run yet.
absl::Status BigramModelReader::LoadFromFile(const std::string& path,
                                             const std::string& load_options) {
  MemoryChunk chunk;
  if (!storage_utils::CreateMemoryChunkFromReadonlyFileMMap(path, &chunk)) {
    return absl::InternalError("[BigramModelReader] Create memory chunk from file failed.");
  }
  return LoadFromMemoryChunk(chunk, load_options).status();
}

// Differs from the base class in the flag given to its word id tables; loading and scoring are
// inherited.
ClassBigramModelReader::ClassBigramModelReader() : BigramModelReader(true) {}

ClassBigramModelReader::~ClassBigramModelReader() = default;

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, BigramModelReader, "BigramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "BigramModel", "BigramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "SimpleBigramModel", "BigramModelReader");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, ClassBigramModelReader,
                     "ClassBigramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "ClassBigramModel", "ClassBigramModelReader");

}  // namespace i18n_input::engine::hmm
