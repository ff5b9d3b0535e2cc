// Compound-splitting vocabularies for tests, benchmarks and fuzz seeds:
// each word is lower-cased and hashed here, the way the package builder
// does, never through the splitter's own look-up code.
//
//   nlp::CompoundVocabularies v;
//   *v.add_vocabularies() = MakeCompoundVocabulary(
//       i18n::languages::GERMAN, {{"haus", 100}, {"tür", 50}}, 3, 20);
#ifndef TESTING_COMPOUND_VOCABULARY_WRITER_H_
#define TESTING_COMPOUND_VOCABULARY_WRITER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"

namespace tolva_testing {

// The packed entry of a word: low 40 bits of its seeded hash, count above.
uint64_t PackedCompoundWord(absl::string_view word, uint32_t count);
// The exception entry of a word: its lower-cased fingerprint.
uint64_t CompoundExceptionHash(absl::string_view word);

// A vocabulary of the words with their counts; weights and morphemes unset.
nlp::CompoundVocabulary MakeCompoundVocabulary(
    i18n::languages::Language language,
    const std::vector<std::pair<std::string, uint32_t>>& words, int minimal_word_length,
    int maximal_word_length);

// A German vocabulary of haus 100 and tür 50 (lengths 3 and 20) with the
// linking element "s", arbeit and platz; serialised, as a package holds it.
std::string GermanCompoundVocabulariesBytes();

}  // namespace tolva_testing

#endif  // TESTING_COMPOUND_VOCABULARY_WRITER_H_
