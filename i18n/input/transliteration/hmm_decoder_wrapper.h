// HmmDecoderWrapper: the wrapper of the input-method engine, registered as
// "HmmDecoderWrapper". Each appended pair enrols its data scheme and its
// setting scheme in the wrapper's one engine factory under the engine id
// "<source>-<target>" and the user "default_user_id"; the files come from
// the content provider when there is one, else from the model directory.
//
//   HmmDecoderWrapper wrapper(&provider);
//   if (wrapper.AppendModel(config)) {  // config: ko -> en, HMM decoder options
//     std::unique_ptr<HmmDecoderTransliterator> t = wrapper.CreateTransliterator("ko", "en");
//   }
//
// The wrapper must outlive its transliterators: their engines read its
// factory's models.
#ifndef I18N_INPUT_TRANSLITERATION_HMM_DECODER_WRAPPER_H_
#define I18N_INPUT_TRANSLITERATION_HMM_DECODER_WRAPPER_H_

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/engine.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "i18n/input/transliteration/decoder_wrapper_interface.h"
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"

namespace i18n_input::transliteration {

// The user id under which every pair's settings are enrolled.
inline constexpr char kHmmTransliterationUserId[] = "default_user_id";
// The data-scheme format version the engine reads.
inline constexpr int kHmmEngineFormatVersion = 2;

class HmmDecoderWrapper : public DecoderWrapperInterface {
 public:
  // `content_provider` may be null; it is not owned.
  explicit HmmDecoderWrapper(ContentProviderInterface* content_provider);
  ~HmmDecoderWrapper() override;

  bool AppendModel(const proto::TransliteratorConfig& config) override;
  std::unique_ptr<HmmDecoderTransliterator> CreateTransliterator(
      const std::string& source, const std::string& target) override;

  // Enrols the options' data scheme and every file it names from the
  // provider, the files read in place. True for options without a data
  // scheme; false when the scheme is missing, does not parse or has another
  // format version, or any entry could not be enrolled (the others are).
  bool EnrollDataSchemeByContentProvider(const proto::HmmDecoderOptions& options);

 private:
  std::unique_ptr<engine::hmm::HmmEngineFactory> engine_factory_;
  ContentProviderInterface* const content_provider_;
};

}  // namespace i18n_input::transliteration

#endif  // I18N_INPUT_TRANSLITERATION_HMM_DECODER_WRAPPER_H_
