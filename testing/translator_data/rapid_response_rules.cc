/*
 * Packs source and target pairs into a rule set message, one rule per pair in the given order, and
 * returns its serialized bytes; no pairs give an empty rule set.
 */
#include "testing/translator_data/rapid_response_rules.h"

#include "nlp/quend/translit/api/translit_rapid_response.pb.h"

namespace testing_translit {

std::string RapidResponseRules(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  translit::api::TransliterateRapidResponseRules rules;
  for (const auto& [source, target] : pairs) {
    translit::api::TransliterateRapidResponseRule* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_target(target);
  }
  return rules.SerializeAsString();
}

}  // namespace testing_translit
