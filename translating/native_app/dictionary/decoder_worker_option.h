// How much parallel phrase-based decoding a batch may use, and the script
// conversion that puts a Chinese look-up key into the script of its table.
//
//   DecoderWorkerOption option(pool, /*num_pbmt_decoders=*/8);
//   const int n = option.GetNumPBMTDecoders(sentences.size());  // 1 to 4
//
//   std::string key = PreprocessWithC2C(text, src_lang_code, state.c2c_converter);
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_DECODER_WORKER_OPTION_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_DECODER_WORKER_OPTION_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"

class C2CConverter;
class ThreadPool;

namespace translating::native_app::mergeddict {

// A pair never has more phrase-based decoders than this.
inline constexpr int kMaxPBMTDecoders = 4;

class DecoderWorkerOption {
 public:
  // `thread_pool` (not owned) may be null: decoding then stays on the
  // caller's thread. `num_pbmt_decoders` below 1 is fatal.
  DecoderWorkerOption(ThreadPool* thread_pool, int num_pbmt_decoders);

  // How many decoders `num_sentences` sentences use: 1 without a pool,
  // otherwise the least of the configured count, the sentence count and
  // kMaxPBMTDecoders. With a pool, fewer than one sentence is fatal.
  int GetNumPBMTDecoders(int num_sentences) const;

  ThreadPool* thread_pool() const { return thread_pool_; }
  int num_pbmt_decoders() const { return num_pbmt_decoders_; }

 private:
  ThreadPool* thread_pool_;
  int num_pbmt_decoders_;
};

// A copy of `text`, for a Chinese `lang` converted to traditional script
// ("zh-Hant") or simplified script (any other Chinese code). Other languages
// and failed conversions give the text unchanged. The converter (the
// dictionary state's `c2c_converter`) exists whenever the pair is Chinese;
// `lang` may come from a package file (the offline dictionary's source
// language), so a Chinese `lang` without one is logged at error severity and
// gives the text unchanged.
std::string PreprocessWithC2C(absl::string_view text, absl::string_view lang,
                              const std::optional<C2CConverter>& c2c_converter);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_DECODER_WORKER_OPTION_H_
