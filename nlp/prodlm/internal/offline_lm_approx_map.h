// OfflineLMApproxMap: the phrase-based decoder's target n-gram language
// model, opened in place over a block of package bytes.
//
//   bool ok = false;
//   uint64_t used = 0;
//   OfflineLMApproxMap lm(data, size, /*padding_factor=*/8, &ok, &used);
//   if (ok && lm.GetVocabFingerprintingName() == "Thumbprint") ...
//
// The n-gram store is not part of this build yet: the map accepts no data,
// uses no bytes and names no fingerprinting function, so a pair whose
// package carries a language model is refused by the package checks.
#ifndef TOLVA_NLP_PRODLM_INTERNAL_OFFLINE_LM_APPROX_MAP_H_
#define TOLVA_NLP_PRODLM_INTERNAL_OFFLINE_LM_APPROX_MAP_H_

#include <cstdint>
#include <string>

class OfflineLMApproxMap {
 public:
  // The block must outlive the map. `*ok` tells whether the data were
  // accepted and `*bytes_used` how many bytes of the block the model took.
  OfflineLMApproxMap(void* data, uint64_t size, int padding_factor, bool* ok,
                     uint64_t* bytes_used);
  OfflineLMApproxMap(const OfflineLMApproxMap&) = delete;
  OfflineLMApproxMap& operator=(const OfflineLMApproxMap&) = delete;
  ~OfflineLMApproxMap();

  // The name of the function that turns words into the model's ids; empty
  // when no model was loaded.
  std::string GetVocabFingerprintingName() const;
};

#endif  // TOLVA_NLP_PRODLM_INTERNAL_OFFLINE_LM_APPROX_MAP_H_
