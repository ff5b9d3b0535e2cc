// HashedVocabulary: one language's compound-splitting word list, eight
// bytes per word and no text. Each entry packs the low 40 bits of the
// seeded 64-bit hash of the mapped (lower-cased) word and, above them, the
// word's 24-bit count.
//
//   HashedVocabulary words(i18n::languages::GERMAN, vocabulary, mapper);
//   uint32_t count;
//   if (words.HasWord("Haus", &count)) ...   // the count stored for "haus"
//
// Entries are sorted once and searched by binary search; a key stored
// twice answers its larger count. Read-only after construction.
#ifndef TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_HASHED_VOCABULARY_H_
#define TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_HASHED_VOCABULARY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/morphology/compound_splitting/word_mapper.h"

namespace nlp {

class HashedVocabulary {
 public:
  // Bits 0-39 the word's hash, bits 40-63 its count.
  using PackedHashAndValue = uint64_t;

  static constexpr uint64_t kHashSeed = 0x2B992DDFA23249D6ULL;
  static constexpr int kHashBits = 40;
  static constexpr uint64_t kHashMask = (uint64_t{1} << kHashBits) - 1;

  // Ascending hash; for one hash, descending count.
  struct PackedHashAndValueSortVocabulary {
    bool operator()(PackedHashAndValue a, PackedHashAndValue b) const {
      if ((a & kHashMask) != (b & kHashMask)) return (a & kHashMask) < (b & kHashMask);
      return (a >> kHashBits) > (b >> kHashBits);
    }
  };

  // The 40-bit key of a word already mapped.
  static uint64_t HashKey(absl::string_view mapped_word);

  // `mapper` is borrowed and may be null: words are then hashed as given.
  HashedVocabulary(i18n::languages::Language language, const CompoundVocabulary& vocabulary,
                   const WordMapper* mapper);

  bool HasWord(absl::string_view word) const;
  // Sets `count` (0 when not found); an empty list leaves it untouched.
  bool HasWord(absl::string_view word, uint32_t* count) const;

  size_t size() const { return entries_.size(); }
  int32_t GetMinimalWordLength() const { return minimal_word_length_; }
  int32_t GetMaximalWordLength() const { return maximal_word_length_; }
  // Every raw entry, ascending as unsigned numbers.
  std::vector<uint64_t> Print() const;

 private:
  const WordMapper* word_mapper_;
  std::vector<PackedHashAndValue> entries_;
  i18n::languages::Language language_;
  int32_t minimal_word_length_;
  int32_t maximal_word_length_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_HASHED_VOCABULARY_H_
