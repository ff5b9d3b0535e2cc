// STTRapidResponse: fixed translations of whole source sentences, looked up
// exactly as given (no normalisation, trimming or case folding).
//
//   STTRapidResponse table(rules_bytes);  // a serialized STTRapidResponseRules
//   std::string translation;
//   if (table.ApplyRules(sentence, &translation)) return translation;
//
// The rules come from remote configuration: a text that does not parse
// leaves an empty table, and a source seen twice keeps its first target.
// Immutable after construction; look-ups may run concurrently.
#ifndef TRANSLATING_OFFLINE_RAPID_RESPONSE_STT_RAPID_RESPONSE_H_
#define TRANSLATING_OFFLINE_RAPID_RESPONSE_STT_RAPID_RESPONSE_H_

#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"

namespace translating::offline {

class STTRapidResponse {
 public:
  explicit STTRapidResponse(absl::string_view serialized_rules);

  // When the table holds `source`, writes its translation to `*target` and
  // returns true; otherwise returns false and leaves `*target` alone.
  // `target` must not be null.
  bool ApplyRules(absl::string_view source, std::string* target) const;

  // False when the rules text did not parse; the table is empty then.
  bool rules_parsed() const { return rules_parsed_; }

 private:
  bool rules_parsed_ = false;
  absl::flat_hash_map<std::string, std::string> rules_;
};

}  // namespace translating::offline

#endif  // TRANSLATING_OFFLINE_RAPID_RESPONSE_STT_RAPID_RESPONSE_H_
