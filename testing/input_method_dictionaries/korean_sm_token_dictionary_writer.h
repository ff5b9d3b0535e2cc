// Test writer of Korean state-machine token dictionaries: a rule map of
// every double lead, compound vowel and compound tail that the jamo tables
// spell as two parts, the dictionary built over it, and its bytes.
//
//   std::unique_ptr<KoreanSMTokenDictionary> dict =
//       tolva_testing::BuildKoreanSMTokenDictionary(0, 26, KoreanSMTokenDictionaryMetaData::GENERAL);
//   std::string file = tolva_testing::KoreanSMTokenDictionaryImage(0, 26, ...);
//   data_manager.EnrollData("korean", DataInfo(proto::TOKEN_DICTIONARY_DATA, scratch.Write(...)));
#ifndef TESTING_KOREAN_SM_TOKEN_DICTIONARY_WRITER_H_
#define TESTING_KOREAN_SM_TOKEN_DICTIONARY_WRITER_H_

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/storage.h"

namespace tolva_testing {

// (first, second) -> combined, in conjoining jamo: 5 double leads, 7
// compound vowels and 13 compound tails.
i18n_input::engine::hmm::KoreanJamoCombiner::Rules KoreanSMRules();

std::unique_ptr<i18n_input::engine::hmm::KoreanSMTokenDictionary> BuildKoreanSMTokenDictionary(
    int category, int language,
    i18n_input::engine::hmm::KoreanSMTokenDictionary::InputMode input_mode);

// What Persist writes; aborts when it fails.
std::string KoreanSMTokenDictionaryBody(
    const i18n_input::engine::hmm::KoreanSMTokenDictionary& dictionary);

// The file the data manager reads: the class-name header, then the body.
std::string KoreanSMTokenDictionaryImage(
    int category, int language,
    i18n_input::engine::hmm::KoreanSMTokenDictionary::InputMode input_mode);

}  // namespace tolva_testing

#endif  // TESTING_KOREAN_SM_TOKEN_DICTIONARY_WRITER_H_
