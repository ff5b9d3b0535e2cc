// DecoderWrapperInterface: the engine behind one transliterator type. A
// wrapper takes the models of its language pairs (AppendModel) and makes a
// transliterator per pair. Wrappers are created by their registered name,
// which the type of a transliterator configuration selects:
//
//   std::unique_ptr<DecoderWrapperInterface> wrapper =
//       DecoderWrapperInterface::Create(config, provider);  // null: logged
//   if (wrapper != nullptr && wrapper->AppendModel(config)) {
//     auto transliterator = wrapper->CreateTransliterator("ko", "en");
//   }
#ifndef I18N_INPUT_TRANSLITERATION_DECODER_WRAPPER_INTERFACE_H_
#define I18N_INPUT_TRANSLITERATION_DECODER_WRAPPER_INTERFACE_H_

#include <memory>
#include <string>

#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"
#include "util/registration/registerer.h"

namespace i18n_input::transliteration {

class DecoderWrapperInterface {
 public:
  virtual ~DecoderWrapperInterface() = default;

  // Takes the pair's model; false (logged) when it cannot be loaded.
  virtual bool AppendModel(const proto::TransliteratorConfig& config) = 0;
  // A transliterator of an appended pair; null when there is none.
  virtual std::unique_ptr<HmmDecoderTransliterator> CreateTransliterator(
      const std::string& source, const std::string& target) = 0;

  // The wrapper registered for the configuration's type, over `provider`
  // (which may be null and must outlive the wrapper). Null, logged, when the
  // type has no name or the name is not registered.
  static std::unique_ptr<DecoderWrapperInterface> Create(const proto::TransliteratorConfig& config,
                                                         ContentProviderInterface* provider);
};

// The registered name of a transliterator type: "HmmDecoderWrapper" for
// HMM_DECODER, "DualDecoderWrapper" for DUAL_DECODER, else empty.
std::string DecoderWrapperName(proto::TransliteratorType type);

// Wrappers by registered name; the one argument is the content provider.
using DecoderWrapperRegisterer =
    util_registration::ClassRegisterer<DecoderWrapperInterface, ContentProviderInterface*>;

}  // namespace i18n_input::transliteration

#endif  // I18N_INPUT_TRANSLITERATION_DECODER_WRAPPER_INTERFACE_H_
