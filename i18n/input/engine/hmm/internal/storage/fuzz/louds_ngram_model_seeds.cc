// Seed inputs of louds_ngram_model_reader_fuzzer (a trigram model in each
// label width, one with the unknown-word penalty, one of unigrams only) and
// word_id_table_fuzzer (sequential, mapped and word-class tables).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/louds_ngram_model_writer.h"
#include "testing/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::WordIDTable;
using tolva_testing::LoudsLabels;
using tolva_testing::LoudsNgramModelSpec;

constexpr char kLoudsFolder[] = "i18n/input/engine/hmm/internal/storage";

// Word ids are positions in words, 0 to 6, and none_id 7 is the first id past them. Both halves of
// each trigram are listed as bigrams: {0, 3, 4} has {0, 3} and {3, 4}. Keep this closure when
// adding n-grams. {0, 4} is a bigram that no trigram extends.
LoudsNgramModelSpec LoudsSeedSpec() {
  LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ist", "klein"};
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 1;
  spec.unk_id = 2;
  spec.none_id = 7;
  // One unigram per word, each with its own pair of numbers: word 0 gets 10 and 2, word 6 gets 70
  // and 8. The casts are required because braces forbid narrowing, and the values must stay below
  // 256.
  for (uint32_t w = 0; w < 7; ++w) {
    spec.ngrams.push_back({{w}, static_cast<uint8_t>(10 * (w + 1)), static_cast<uint8_t>(w + 2)});
  }
  spec.ngrams.push_back({{0, 3}, 20, 5});
  spec.ngrams.push_back({{0, 4}, 25, 3});
  spec.ngrams.push_back({{3, 4}, 30, 6});
  spec.ngrams.push_back({{4, 5}, 40, 7});
  // Trigrams are the highest order here and give one number only, leaving the last field at its
  // default.
  spec.ngrams.push_back({{0, 3, 4}, 15});
  spec.ngrams.push_back({{3, 4, 5}, 12});
  return spec;
}

// Aborts when the table does not persist, so a broken table never becomes a seed.
std::string WordIdTableSeedBytes(const WordIDTable& table) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!table.Persist(&persister)) abort();
  return tolva_testing::ChunkBytes(out);
}

}  // namespace

TOLVA_FUZZ_SEEDS(LoudsNgramModelSeeds) {
  const std::pair<const char*, LoudsLabels> widths[] = {
      {"8", LoudsLabels::k8}, {"16", LoudsLabels::k16}, {"compact", LoudsLabels::kCompact}};
  // The index doubles as the leading byte, which the fuzzer reduces modulo 3 to pick a reader: 0
  // for Louds8, 1 for Louds16, 2 for compact. The order of widths must match that switch, or a
  // model would be read with the wrong label width.
  for (int i = 0; i < 3; ++i) {
    tolva_fuzz::Seed(kLoudsFolder, "louds_ngram_model_reader_fuzzer",
                     std::string("trigram_") + widths[i].first,
                     std::string(1, static_cast<char>(i)) +
                         tolva_testing::MakeLoudsNgramModel(LoudsSeedSpec(), widths[i].second));
  }
  LoudsNgramModelSpec penalty = LoudsSeedSpec();
  // With the penalty on, the fuzzer skips its check that each score from a history look-up is
  // finite and not positive, so this seed reaches the other branch.
  penalty.apply_unk_penalty = true;
  penalty.unk_penalty = -3.5f;
  tolva_fuzz::Seed(kLoudsFolder, "louds_ngram_model_reader_fuzzer", "unk_penalty",
                   std::string(1, '\1') +
                       tolva_testing::MakeLoudsNgramModel(penalty, LoudsLabels::k16));
  // No words or n-grams are given, only the highest id and the unknown id. The leading byte 2
  // matches the compact labels.
  LoudsNgramModelSpec unigrams;
  unigrams.max_term_id = 300;
  unigrams.unk_id = 0;
  tolva_fuzz::Seed(kLoudsFolder, "louds_ngram_model_reader_fuzzer", "unigrams_no_trie",
                   std::string(1, '\2') +
                       tolva_testing::MakeLoudsNgramModel(unigrams, LoudsLabels::kCompact));

  WordIDTable sequential;
  sequential.SetWords(10, std::vector<std::string>{"das", "haus", "ist", "klein"});
  sequential.SetSpecialWordID(WordIDTable::UNK_ID, 3);
  tolva_fuzz::Seed(kLoudsFolder, "word_id_table_fuzzer", "sequential",
                   std::string(1, '\0') + WordIdTableSeedBytes(sequential));
  WordIDTable mapped;
  // Ids are out of order and have gaps, unlike a plain sequence. MAX_TERM_ID repeats the largest
  // id, 40, and the unknown id 0 belongs to none of the words.
  mapped.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"das", 7}, {"haus", 3}, {"ist", 40}, {"klein", 1}});
  mapped.SetSpecialWordID(WordIDTable::UNK_ID, 0);
  mapped.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 40);
  tolva_fuzz::Seed(kLoudsFolder, "word_id_table_fuzzer", "mapped",
                   std::string(1, '\0') + WordIdTableSeedBytes(mapped));
  // This table is built with class ids and its seed leads with 1, where the other two tables lead
  // with 0. The class range 100 to 120 lies clear of the word ids 5 and 6.
  WordIDTable classes(/*with_class_ids=*/true);
  classes.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"das", 5}, {std::string(WordIDTable::kWordClassPrefix) + "21", 6}});
  classes.SetSpecialWordID(WordIDTable::FIRST_CLASS_ID, 100);
  classes.SetSpecialWordID(WordIDTable::LAST_CLASS_ID, 120);
  tolva_fuzz::Seed(kLoudsFolder, "word_id_table_fuzzer", "word_classes",
                   std::string(1, '\1') + WordIdTableSeedBytes(classes));
}
