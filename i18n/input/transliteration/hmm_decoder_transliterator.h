// HmmDecoderTransliterator: one language pair's input-method engine used as
// a transliterator. The whole text is one string input; the answer is the
// engine's best candidate.
//
//   std::unique_ptr<HmmDecoderTransliterator> t = wrapper->CreateTransliterator("ko", "en");
//   std::string best = t->Transliterate("한국");        // "h_ a_ n_ g_ u_ k_", or "" without one
//   std::vector<HmmDecoderTransliterator::Result> top = t->Transliterate("한국", 3);
//
// The engine keeps the input between calls, so calls take a lock: one
// transliterator may serve several threads, one at a time.
#ifndef I18N_INPUT_TRANSLITERATION_HMM_DECODER_TRANSLITERATOR_H_
#define I18N_INPUT_TRANSLITERATION_HMM_DECODER_TRANSLITERATOR_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/engine.h"

namespace i18n_input::transliteration {

class HmmDecoderTransliterator {
 public:
  struct Result {
    std::string text;
    float score = 0;
  };

  // `engine` must be released before the factory that made it.
  explicit HmmDecoderTransliterator(std::unique_ptr<engine::hmm::HmmEngine> engine);
  virtual ~HmmDecoderTransliterator();

  // The best candidate's text; empty when the engine has none (or refuses
  // the input, as one longer than its input lattice).
  virtual std::string Transliterate(absl::string_view text);
  // The first min(k, candidate count) candidates, best first, with their
  // ranking scores; none for k <= 0.
  virtual std::vector<Result> Transliterate(absl::string_view text, int k);

 private:
  // Decodes `text` afresh; false when the engine refused it.
  bool Decode(absl::string_view text) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  const std::unique_ptr<engine::hmm::HmmEngine> engine_ ABSL_PT_GUARDED_BY(mutex_);
};

}  // namespace i18n_input::transliteration

#endif  // I18N_INPUT_TRANSLITERATION_HMM_DECODER_TRANSLITERATOR_H_
