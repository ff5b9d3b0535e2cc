// TransliteratorFactory: the transliterators of a factory configuration,
// one decoder wrapper per transliterator type, shared by every language
// pair of that type.
//
//   proto::TransliteratorFactoryConfig config;  // pairs, types, model files
//   std::unique_ptr<TransliteratorFactory> factory = TransliteratorFactory::Create(
//       config, std::make_unique<ContentProviderByFileHandle>(handles));
//   proto::TransliteratorOptions options;  // source "ko", target "en", type HMM_DECODER
//   std::unique_ptr<HmmDecoderTransliterator> t = factory->CreateTransliterator(options);
//
// Failures are logged with the language pair as "(source,target)" and come
// back as null or false. A pair whose model does not load is left out
// without failing the others.
#ifndef I18N_INPUT_TRANSLITERATION_TRANSLITERATOR_FACTORY_H_
#define I18N_INPUT_TRANSLITERATION_TRANSLITERATOR_FACTORY_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "i18n/input/transliteration/decoder_wrapper_interface.h"
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"

namespace i18n_input::transliteration {

class TransliteratorFactory {
 public:
  TransliteratorFactory() = default;
  TransliteratorFactory(const TransliteratorFactory&) = delete;
  TransliteratorFactory& operator=(const TransliteratorFactory&) = delete;
  ~TransliteratorFactory();

  // A factory over the binary configuration in the file `config_path`, its
  // models read from their directories; null when the file cannot be read
  // or parsed or the models cannot be loaded.
  static std::unique_ptr<TransliteratorFactory> Create(const std::string& config_path);
  // A factory over `config` and `provider` (may be null: files come from the
  // model directories); null when LoadModels fails.
  static std::unique_ptr<TransliteratorFactory> Create(
      const proto::TransliteratorFactoryConfig& config,
      std::unique_ptr<ContentProviderInterface> provider);

  // Keeps `provider` and loads every configured transliterator. False only
  // when a type has no wrapper; a pair whose model fails is skipped.
  bool LoadModels(const proto::TransliteratorFactoryConfig& config,
                  std::unique_ptr<ContentProviderInterface> provider);

  // The transliterator of the options' pair and type (any type for
  // UNKNOWN), from the first wrapper that took such a pair; null when none.
  std::unique_ptr<HmmDecoderTransliterator> CreateTransliterator(
      const proto::TransliteratorOptions& options);

 private:
  using LanguagePair = std::pair<std::string, std::string>;

  // Declared first, so released last: the wrappers' models read its bytes.
  std::unique_ptr<ContentProviderInterface> content_provider_;
  std::map<proto::TransliteratorType, std::unique_ptr<DecoderWrapperInterface>> wrappers_;
  // Per pair, its wrappers in the order they took it.
  std::map<LanguagePair, std::vector<std::pair<proto::TransliteratorType, DecoderWrapperInterface*>>>
      pair_wrappers_;
};

}  // namespace i18n_input::transliteration

#endif  // I18N_INPUT_TRANSLITERATION_TRANSLITERATOR_FACTORY_H_
