// What a decoding state knows only through the state decoder that made it:
// its word, the word's fingerprint, its primary data source and the kind of
// candidate it becomes. Every state points at its producer through this
// interface.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_INFO_PROVIDER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_INFO_PROVIDER_INTERFACE_H_

#include <stdint.h>

#include <string>

#include "i18n/input/schemas/engine_hmm_runtime_status.pb.h"

namespace i18n_input::engine::hmm {

struct DecodingState;

class StateInfoProviderInterface {
 public:
  virtual ~StateInfoProviderInterface() = default;
  virtual bool GetWord(const DecodingState* state, std::string* word) const = 0;
  virtual bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const = 0;
  // A data-source index; -1 for none.
  virtual int GetPrimaryDataSource(const DecodingState* state) const = 0;
  virtual proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_INFO_PROVIDER_INTERFACE_H_
