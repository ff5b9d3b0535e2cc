// InputNormalizerInterface: rewrites one word of string input before the
// engine keys its characters (a Hangul word into romanised sounds, say).
// Normalizers register without creator arguments and are created by the
// name a decoder setting gives.
//
//   // my_normalizer.cc
//   TOLVA_REGISTER_CLASS(InputNormalizerRegisterer, MyNormalizer, "MyNormalizer");
//
//   // user.cc
//   absl::StatusOr<std::unique_ptr<InputNormalizerInterface>> normalizer =
//       InputNormalizerRegisterer::CreateByName(name);
//   std::string keyed = (*normalizer)->NormalizeInput(word);
//   if (keyed.empty()) keyed = word;  // empty: the word stays as it was
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_INPUT_NORMALIZER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_INPUT_NORMALIZER_INTERFACE_H_

#include <string>

#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class InputNormalizerInterface {
 public:
  virtual ~InputNormalizerInterface() = default;
  // The normalized word; empty when the normalizer cannot rewrite it.
  virtual std::string NormalizeInput(const std::string& input) const = 0;
};

using InputNormalizerRegisterer = util_registration::ClassRegisterer<InputNormalizerInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_INPUT_NORMALIZER_INTERFACE_H_
