/*
 * Parses the serialized rules once into a hash map, which ApplyRules then searches for the whole
 * sentence. Bytes that fail to parse leave the map empty.
 */
#include "translating/offline/rapid_response/stt_rapid_response.h"

#include <limits>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "strings/encoding/log_excerpt.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

namespace translating::offline {

STTRapidResponse::STTRapidResponse(absl::string_view serialized_rules) {
  STTRapidResponseRules rules;
  // ParseFromArray takes an int, so a larger size is refused before the cast could change it.
  if (serialized_rules.size() > std::numeric_limits<int>::max() ||
      !rules.ParseFromArray(serialized_rules.data(),
                            static_cast<int>(serialized_rules.size()))) {
    LOG(ERROR) << "Cannot parse the speech rapid-response rules ("
               << serialized_rules.size() << " bytes); no sentence is replaced.";
    return;
  }
  rules_parsed_ = true;
  rules_.reserve(rules.rules_size());
  // The sources are the package's bytes: one line, escaped and cut short,
  // however many repeat.
  const std::string* first_repeated = nullptr;
  // Counts surplus rows, not distinct sources: three rows of one source and two of another give 3,
  // logged as the first and 2 more.
  int repeated = 0;
  for (const STTRapidResponseRule& rule : rules.rules()) {
    // emplace leaves an existing entry untouched, which keeps the first target.
    if (!rules_.emplace(rule.source(), rule.target()).second) {
      if (repeated++ == 0) first_repeated = &rule.source();
    }
  }
  if (repeated == 1) {
    LOG(WARNING) << "Duplication of source: " << TOLVAx_strings::LogExcerpt(*first_repeated);
  } else if (repeated > 1) {
    LOG(WARNING) << "Duplication of source: " << TOLVAx_strings::LogExcerpt(*first_repeated)
                 << " and " << repeated - 1 << " more";
  }
}

bool STTRapidResponse::ApplyRules(absl::string_view source,
                                  std::string* target) const {
  // A null target ends the program even when no rule matches.
  CHECK(target != nullptr);
  const auto it = rules_.find(source);
  if (it == rules_.end()) return false;
  *target = it->second;
  return true;
}

}  // namespace translating::offline
