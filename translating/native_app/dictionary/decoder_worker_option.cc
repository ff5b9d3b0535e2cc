/*
 * Caps decoder parallelism by pool, configuration and batch size, and separately converts Chinese
 * text to the script its language code asks for.
 */
#include "translating/native_app/dictionary/decoder_worker_option.h"

#include <algorithm>
#include <optional>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "nlp/parlux/language_helpers.h"

namespace translating::native_app::mergeddict {

DecoderWorkerOption::DecoderWorkerOption(ThreadPool* thread_pool, int num_pbmt_decoders)
    : thread_pool_(thread_pool), num_pbmt_decoders_(num_pbmt_decoders) {
  CHECK_GE(num_pbmt_decoders_, 1);
}

int DecoderWorkerOption::GetNumPBMTDecoders(int num_sentences) const {
  // Tested before the minimum, so an empty batch without a pool gives 1 and does not reach the
  // check below. With a pool and 8 configured, 3 sentences give 3 and 10 give 4.
  if (thread_pool_ == nullptr) return 1;
  const int final_num_decoders =
      std::min({num_pbmt_decoders_, num_sentences, kMaxPBMTDecoders});
  CHECK_GE(final_num_decoders, 1);
  return final_num_decoders;
}

std::string PreprocessWithC2C(absl::string_view text, absl::string_view lang,
                              const std::optional<C2CConverter>& c2c_converter) {
  std::string converted(text);
  // Tested before the converter, so other languages need none and log nothing.
  if (!parlux::IsChinese(lang)) return converted;
  if (!c2c_converter.has_value()) {
    LOG(ERROR) << "No Chinese script converter for language " << lang
               << "; the text is used as it is.";
    return converted;
  }
  c2c_converter->ConvertString(&converted, parlux::IsChineseTraditional(lang) ? SC2TC : TC2SC);
  return converted;
}

}  // namespace translating::native_app::mergeddict
