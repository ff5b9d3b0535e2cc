/*
 * Builds compound vocabulary messages from plain words. Words are lower-cased before hashing, so
 * "Haus" and "haus" give the same entry. Vocabulary words are packed with their count into one
 * 64-bit number, while exceptions use a different hash and keep all its bits.
 */
#include "testing/translator_data/compound_vocabulary_writer.h"

#include "util/hash/fingerprint.h"
#include "util/hash/string_hash.h"
#include "util/utf8/unicode/unilib.h"

namespace tolva_testing {

uint64_t PackedCompoundWord(absl::string_view word, uint32_t count) {
  const std::string lower = UniLib::ToLower(word);
  const uint64_t hash = TOLVAx_Hash64StringWithSeed(lower.data(), lower.size(),
                                                    0x2B992DDFA23249D6ULL);
  // The count has the upper 24 bits, so it must stay below 2^24. A count of 1 sets just bit 40.
  return (hash & ((uint64_t{1} << 40) - 1)) | (uint64_t{count} << 40);
}

uint64_t CompoundExceptionHash(absl::string_view word) {
  const std::string lower = UniLib::ToLower(word);
  return FingerprintInterleavedImplementation(lower.data(), lower.size());
}

nlp::CompoundVocabulary MakeCompoundVocabulary(
    i18n::languages::Language language,
    const std::vector<std::pair<std::string, uint32_t>>& words, int minimal_word_length,
    int maximal_word_length) {
  nlp::CompoundVocabulary vocabulary;
  vocabulary.set_language(language);
  // Entries keep the order of `words`, and repeated words are added again.
  for (const auto& [word, count] : words) {
    vocabulary.add_hashed_words(PackedCompoundWord(word, count));
  }
  vocabulary.set_minimal_word_length(minimal_word_length);
  vocabulary.set_maximal_word_length(maximal_word_length);
  return vocabulary;
}

std::string GermanCompoundVocabulariesBytes() {
  nlp::CompoundVocabularies vocabularies;
  // The message stays owned by `vocabularies`; the pointer is used to fill it in place.
  nlp::CompoundVocabulary* german = vocabularies.add_vocabularies();
  *german = MakeCompoundVocabulary(
      i18n::languages::GERMAN,
      {{"haus", 100}, {"tür", 50}, {"arbeit", 80}, {"platz", 60}}, 3, 20);
  german->mutable_morphemes()->add_joint_morphemes("s");
  return vocabularies.SerializeAsString();
}

}  // namespace tolva_testing
