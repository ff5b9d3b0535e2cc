/*
 * Answers whether a word is in a packed list, and with what count. The constructor copies and
 * sorts the entries; lookups map the word, hash it to the same 40-bit key and search the sorted
 * array. Stored hashes must therefore come from the same seed and mapping.
 */
#include "nlp/morphology/compound_splitting/hashed_vocabulary.h"

#include <algorithm>
#include <string>

#include "util/hash/string_hash.h"

namespace nlp {

uint64_t HashedVocabulary::HashKey(absl::string_view mapped_word) {
  return TOLVAx_Hash64StringWithSeed(mapped_word.data(), mapped_word.size(), kHashSeed) &
         kHashMask;
}

HashedVocabulary::HashedVocabulary(i18n::languages::Language language,
                                   const CompoundVocabulary& vocabulary, const WordMapper* mapper)
    : word_mapper_(mapper),
      entries_(vocabulary.hashed_words().begin(), vocabulary.hashed_words().end()),
      language_(language),
      minimal_word_length_(vocabulary.minimal_word_length()),
      maximal_word_length_(vocabulary.maximal_word_length()) {
  // The binary search in HasWord needs this order, and its descending counts put the largest
  // first.
  std::sort(entries_.begin(), entries_.end(), PackedHashAndValueSortVocabulary());
}

bool HashedVocabulary::HasWord(absl::string_view word) const {
  uint32_t count = 0;
  return HasWord(word, &count);
}

bool HashedVocabulary::HasWord(absl::string_view word, uint32_t* count) const {
  if (entries_.empty()) return false;
  const uint64_t key = word_mapper_ != nullptr
                           ? HashKey(word_mapper_->MapWord(language_, word))
                           : HashKey(word);
  // The first entry of the key holds its largest count.
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](PackedHashAndValue entry, uint64_t k) { return (entry & kHashMask) < k; });
  // lower_bound may stop at a larger key, so equality is checked.
  if (found != entries_.end() && (*found & kHashMask) == key) {
    *count = static_cast<uint32_t>(*found >> kHashBits);
    return true;
  }
  *count = 0;
  return false;
}

std::vector<uint64_t> HashedVocabulary::Print() const {
  std::vector<uint64_t> raw(entries_.begin(), entries_.end());
  // Counts sit in the high bits, so this orders by count before hash, unlike entries_.
  std::sort(raw.begin(), raw.end());
  return raw;
}

}  // namespace nlp
