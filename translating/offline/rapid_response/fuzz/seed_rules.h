// Rule sets of the three rapid-response kinds, serialized, for the seeds of
// the rule readers and of the SDK's remote value that carries them.
#ifndef TOLVA_TRANSLATING_OFFLINE_RAPID_RESPONSE_FUZZ_SEED_RULES_H_
#define TOLVA_TRANSLATING_OFFLINE_RAPID_RESPONSE_FUZZ_SEED_RULES_H_

#include <string>
#include <tuple>
#include <vector>

#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

namespace tolva_fuzz {

// Two usable rules and one whose bad target is empty, which the NMTRapidResponse constructor drops
// with a warning, so this seed reaches both the keeping and the dropping path.
inline std::string NmtRules() {
  translating::offline::NMTRapidResponseRules rules;
  for (const auto& [source, bad, good] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Bank", "bench", "bank"}, {"Guten Tag", "good tag", "good day"}, {"über", "", "x"}}) {
    auto* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_bad_target(bad);
    rule->set_good_target(good);
    rule->set_attention_threshold(0.5f);
  }
  return rules.SerializeAsString();
}

// Covers a rule by word count, a plain substring, a full match and an empty pattern, so one seed
// holds each shape of rule built here.
inline std::string PbmtRules() {
  translating::offline::FallbackToPBRules rules;
  rules.add_rules()->set_max_src_words(2);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("hallo");
  auto* full = rules.add_rules()->mutable_sub_str_match();
  full->set_source_pattern("Guten Morgen");
  full->set_full_match(true);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("");
  return rules.SerializeAsString();
}

// The repeated source "Guten Tag" matters: the stt fuzzer expects the first target, "Good day",
// and not "second". The empty source is a rule like the others there, so looking up an empty text
// must give "empty".
inline std::string SttRules() {
  translating::offline::STTRapidResponseRules rules;
  for (const auto& [source, target] : std::vector<std::pair<std::string, std::string>>{
           {"Guten Tag", "Good day"}, {"Guten Tag", "second"}, {"", "empty"}}) {
    auto* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_target(target);
  }
  return rules.SerializeAsString();
}


}  // namespace tolva_fuzz

#endif  // TOLVA_TRANSLATING_OFFLINE_RAPID_RESPONSE_FUZZ_SEED_RULES_H_
