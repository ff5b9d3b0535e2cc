// Test writer of bigram and class bigram model files, as the input-method
// engine's BigramModelReader and ClassBigramModelReader load them: a
// persisted WordIDTable, then the data section (n, the n run offsets, the
// default codes, n unigram and n backoff codes, the 16-bit second words and
// their codes grouped by first word, padding and the magic "margib\0\0").
//
//   tolva_testing::BigramModelSpec spec;
//   spec.words = {"<s>", "</s>", "<unk>", "das", "haus"};
//   spec.sentence_start_id = 0;
//   spec.sentence_end_id = 1;
//   spec.unk_id = 2;
//   spec.SetUnigram(3, 40, 10);       // code 40, backoff code 10; n becomes 4
//   spec.SetUnigram(4, 30);           // n becomes 5
//   spec.AddBigram(3, 4, 12);         // "das haus" with code 12
//   std::string file = tolva_testing::MakeBigramModel(spec);
//
// A class bigram table (8 special ids) comes with with_class_ids; its class
// ids need no spelling (leave their words empty). To damage a file, patch
// MakeBigramModel's bytes: the data section starts at
// BigramWordIdTableBytes(spec).size().
#ifndef TESTING_BIGRAM_MODEL_WRITER_H_
#define TESTING_BIGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolva_testing {

struct BigramModelEntry {
  uint32_t previous = 0;
  uint16_t word = 0;
  uint8_t code = 0;
};

struct BigramModelSpec {
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;

  // Grows the code tables to word + 1 entries (new entries code 0).
  void SetUnigram(uint32_t word, uint8_t code, uint8_t backoff = 0);
  void AddBigram(uint32_t previous, uint16_t word, uint8_t code) {
    bigrams.push_back({previous, word, code});
  }

  // Word-id table. Spellings of ids 0, 1, ... (MAPPED_IDS); an empty one
  // gives its id no spelling; no words at all give a table without a trie.
  std::vector<std::string> words;
  // Unset: words.size() - 1.
  std::optional<uint32_t> max_term_id;
  uint32_t sentence_start_id = kUnset;
  uint32_t sentence_end_id = kUnset;
  uint32_t unk_id = kUnset;
  uint32_t none_id = kUnset;
  uint32_t unk_not_in_testvoc_id = kUnset;
  // A table of 8 special ids, as the class bigram reader loads.
  bool with_class_ids = false;
  uint32_t first_class_id = kUnset;
  uint32_t last_class_id = kUnset;

  // Data section: n = unigrams.size(); backoffs are padded with 0 to n.
  uint8_t default_unigram = 0;
  uint8_t default_backoff = 0;
  std::vector<uint8_t> unigrams;
  std::vector<uint8_t> backoffs;
  // In any order; the writer groups and sorts them (aborts on a first word
  // not below n or a pair given twice).
  std::vector<BigramModelEntry> bigrams;
};

// The persisted WordIDTable of the spec.
std::string BigramWordIdTableBytes(const BigramModelSpec& spec);
// The data section with its padding and magic.
std::string BigramDataSection(const BigramModelSpec& spec);
// The table followed by the data section.
std::string MakeBigramModel(const BigramModelSpec& spec);

}  // namespace tolva_testing

#endif  // TESTING_BIGRAM_MODEL_WRITER_H_
