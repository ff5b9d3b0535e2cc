// Seed inputs of louds_ngram_model_reader_fuzzer and
// louds_reverse_ngram_model_reader_fuzzer (a trigram model in each label
// width, one with the unknown-word penalty, one of unigrams only) and of
// word_id_table_fuzzer (sequential, mapped and word-class tables).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::WordIDTable;
using tolva_testing::LoudsLabels;
using tolva_testing::LoudsNgramEntry;
using tolva_testing::LoudsNgramModelSpec;
// Turns small hand-written specs into seed bytes for three fuzz targets. Each seed is one selector
// byte followed by a serialized model or table, the layout the targets take apart again. For the
// LOUDS targets that byte picks the label width, so it has to match the LoudsLabels value given to
// the writer; for the word-id tables its low bit says whether class ids are present. SevenWordSpec
// holds what the forward and reverse trigram specs have in common, and WordIdTableSeedBytes
// serializes the tables.
constexpr char kReverseLoudsTarget[] = "louds_reverse_ngram_model_reader_fuzzer";

// Seven words, <s> </s> <unk> and four of `words`: unigram w costs
// cost_step * (w + cost_from) with backoff w + backoff_from; then `longer`.
LoudsNgramModelSpec SevenWordSpec(std::vector<std::string> words, int cost_step, int cost_from,
                                  int backoff_from, std::vector<LoudsNgramEntry> longer) {
  // `words` must hold exactly four entries: they take ids 3 to 6, the loop below writes seven
  // unigrams, and none_id 7 is the first id past them.
  LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>"};
  spec.words.insert(spec.words.end(), words.begin(), words.end());
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 1;
  spec.unk_id = 2;
  spec.none_id = 7;
  for (uint32_t w = 0; w < 7; ++w) {
    // The sums are done in int and then cut to a byte, so step and offsets must keep the result
    // within 255. With step 10 and offset 1, word 6 costs 70.
    spec.ngrams.push_back({{w},
                           static_cast<uint8_t>(cost_step * (static_cast<int>(w) + cost_from)),
                           static_cast<uint8_t>(static_cast<int>(w) + backoff_from)});
  }
  spec.ngrams.insert(spec.ngrams.end(), longer.begin(), longer.end());
  return spec;
}

// Unigram costs run from 10 to 70 and backoffs from 2 to 8. Each trigram has both of its bigrams
// listed: 3 4 5 has 3 4 and 4 5. The bigram 0 4 begins no trigram, so 5 after it is covered only
// by the shorter 4 5.
LoudsNgramModelSpec LoudsSeedSpec() {
  return SevenWordSpec({"das", "haus", "ist", "klein"}, 10, 1, 2,
                       {{{0, 3}, 20, 5},
                        {{0, 4}, 25, 3},
                        {{3, 4}, 30, 6},
                        {{4, 5}, 40, 7},
                        {{0, 3, 4}, 15},
                        {{3, 4, 5}, 12}});
}

// Unigram costs run from 18 to 72 and backoffs from 3 to 9. The trigrams overlap in a chain, 0 3
// 4, 3 4 5, 4 5 6, while the bigram 0 5 begins none of them.
LoudsNgramModelSpec ReverseLoudsSeedSpec() {
  return SevenWordSpec({"der", "hund", "bellt", "laut"}, 9, 2, 3,
                       {{{0, 3}, 21, 4},
                        {{0, 5}, 44, 2},
                        {{3, 4}, 18, 6},
                        {{4, 5}, 27, 5},
                        {{5, 6}, 33, 1},
                        {{0, 3, 4}, 11},
                        {{3, 4, 5}, 13},
                        {{4, 5, 6}, 17}});
}

std::string WordIdTableSeedBytes(const WordIDTable& table) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  // Stops the run when the table cannot be written, so that no partial table becomes a seed.
  if (!table.Persist(&persister)) abort();
  return tolva_testing::ChunkBytes(out);
}

}  // namespace

TOLVA_FUZZ_SEEDS(LoudsNgramModelSeeds) {
  const std::pair<const char*, LoudsLabels> widths[] = {
      {"8", LoudsLabels::k8}, {"16", LoudsLabels::k16}, {"compact", LoudsLabels::kCompact}};
  // The index doubles as the selector byte, which FuzzLoudsModel reduces modulo 3: 0 is 8-bit, 1
  // is 16-bit, 2 is bit-packed. The order of `widths` must therefore stay as it is.
  for (int i = 0; i < 3; ++i) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "louds_ngram_model_reader_fuzzer",
                     std::string("trigram_") + widths[i].first,
                     std::string(1, static_cast<char>(i)) +
                         tolva_testing::MakeLoudsNgramModel(LoudsSeedSpec(), widths[i].second));
  }
  LoudsNgramModelSpec penalty = LoudsSeedSpec();
  penalty.apply_unk_penalty = true;
  penalty.unk_penalty = -3.5f;
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "louds_ngram_model_reader_fuzzer", "unk_penalty",
                   std::string(1, '\1') +
                       tolva_testing::MakeLoudsNgramModel(penalty, LoudsLabels::k16));
  // Neither words nor n-grams are given, only the largest id and the unknown id. An id of 300
  // would not fit an 8-bit label.
  LoudsNgramModelSpec unigrams;
  unigrams.max_term_id = 300;
  unigrams.unk_id = 0;
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "louds_ngram_model_reader_fuzzer", "unigrams_no_trie",
                   std::string(1, '\2') +
                       tolva_testing::MakeLoudsNgramModel(unigrams, LoudsLabels::kCompact));

  WordIDTable sequential;
  // One number, 10, serves the whole list here, where SetWordsWithID below takes an id for each
  // word.
  sequential.SetWords(10, std::vector<std::string>{"das", "haus", "ist", "klein"});
  sequential.SetSpecialWordID(WordIDTable::UNK_ID, 3);
  // The count-and-character constructor is needed for the zero byte: a "\0" literal would be read
  // as an empty string and the selector would be lost.
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "word_id_table_fuzzer", "sequential",
                   std::string(1, '\0') + WordIdTableSeedBytes(sequential));
  WordIDTable mapped;
  // The ids are neither sorted nor contiguous. MAX_TERM_ID is set to the largest of them, 40, and
  // the unknown id 0 belongs to no word.
  mapped.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"das", 7}, {"haus", 3}, {"ist", 40}, {"klein", 1}});
  mapped.SetSpecialWordID(WordIDTable::UNK_ID, 0);
  mapped.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 40);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "word_id_table_fuzzer", "mapped",
                   std::string(1, '\0') + WordIdTableSeedBytes(mapped));
  // The flag and the odd selector byte below belong together, since the fuzzer builds its own
  // table from that byte. The class range 100 to 120 does not touch the word ids 5 and 6.
  WordIDTable classes(/*with_class_ids=*/true);
  classes.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"das", 5}, {std::string(WordIDTable::kWordClassPrefix) + "21", 6}});
  classes.SetSpecialWordID(WordIDTable::FIRST_CLASS_ID, 100);
  classes.SetSpecialWordID(WordIDTable::LAST_CLASS_ID, 120);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "word_id_table_fuzzer", "word_classes",
                   std::string(1, '\1') + WordIdTableSeedBytes(classes));
}

TOLVA_FUZZ_SEEDS(LoudsReverseNgramModelSeeds) {
  const std::pair<const char*, LoudsLabels> widths[] = {
      {"8", LoudsLabels::k8}, {"16", LoudsLabels::k16}, {"compact", LoudsLabels::kCompact}};
  for (int i = 0; i < 3; ++i) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kReverseLoudsTarget,
                     std::string("trigram_") + widths[i].first,
                     std::string(1, static_cast<char>(i)) +
                         tolva_testing::MakeLoudsReverseNgramModel(ReverseLoudsSeedSpec(),
                                                                   widths[i].second));
  }
  LoudsNgramModelSpec penalty = ReverseLoudsSeedSpec();
  penalty.unk_penalty = -2.5f;
  // Same selector and label width as trigram_16, so the two seeds differ only in the penalty.
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kReverseLoudsTarget, "unk_penalty",
                   std::string(1, '\1') +
                       tolva_testing::MakeLoudsReverseNgramModel(penalty, LoudsLabels::k16));
  // Three words without any n-gram entry, and with the unknown word at 1 instead of 2.
  LoudsNgramModelSpec unigrams;
  unigrams.words = {"<s>", "<unk>", "ja"};
  unigrams.sentence_start_id = 0;
  unigrams.unk_id = 1;
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kReverseLoudsTarget, "unigrams",
                   std::string(1, '\2') +
                       tolva_testing::MakeLoudsReverseNgramModel(unigrams, LoudsLabels::kCompact));
}
