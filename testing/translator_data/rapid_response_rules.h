// Serialized rapid-response rule sets for tests of transliteration models.
//
//   std::string rules = testing_translit::RapidResponseRules({{"a", "A"}});
#ifndef TOLVA_TESTING_TRANSLATOR_DATA_RAPID_RESPONSE_RULES_H_
#define TOLVA_TESTING_TRANSLATOR_DATA_RAPID_RESPONSE_RULES_H_

#include <string>
#include <utility>
#include <vector>

namespace testing_translit {

// The rules (source, target) in order, repeats kept.
std::string RapidResponseRules(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace testing_translit

#endif  // TOLVA_TESTING_TRANSLATOR_DATA_RAPID_RESPONSE_RULES_H_
