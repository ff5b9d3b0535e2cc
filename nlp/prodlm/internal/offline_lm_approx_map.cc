/*
 * Refuses every block without reading it: the constructor logs an error and reports failure with
 * zero bytes used, and either result pointer may be null.
 */
#include "nlp/prodlm/internal/offline_lm_approx_map.h"

#include "absl/log/log.h"

OfflineLMApproxMap::OfflineLMApproxMap(void* data, uint64_t size,
                                       int padding_factor, bool* ok,
                                       uint64_t* bytes_used) {
  LOG(ERROR) << "phrase-based engine not built";
  if (ok != nullptr) *ok = false;
  if (bytes_used != nullptr) *bytes_used = 0;
}

OfflineLMApproxMap::~OfflineLMApproxMap() = default;

std::string OfflineLMApproxMap::GetVocabFingerprintingName() const {
  return std::string();
}
