/*
 * Chooses a decoder wrapper in two steps: the configured transliterator type becomes a name, and
 * the registry makes the object of that name. The provider is passed through untouched, and each
 * failure is logged and ends in null.
 */
#include "i18n/input/transliteration/decoder_wrapper_interface.h"

#include <memory>
#include <string>

#include "absl/log/log.h"

namespace i18n_input::transliteration {

std::string DecoderWrapperName(proto::TransliteratorType type) {
  switch (type) {
    case proto::HMM_DECODER:
      return "HmmDecoderWrapper";
    case proto::DUAL_DECODER:
      return "DualDecoderWrapper";
    // The empty name is the signal by which Create recognises a type without a wrapper.
    default:
      return "";
  }
}

std::unique_ptr<DecoderWrapperInterface> DecoderWrapperInterface::Create(
    const proto::TransliteratorConfig& config, ContentProviderInterface* provider) {
  const std::string name = DecoderWrapperName(config.transliterator_type());
  if (name.empty()) {
    LOG(ERROR) << "Fail to find the decoder wrapper type name for the type: "
               << config.transliterator_type();
    return nullptr;
  }
  // Having a name is not enough: DUAL_DECODER yields "DualDecoderWrapper", which still has to be
  // registered.
  if (!DecoderWrapperRegisterer::Contains(name)) {
    LOG(ERROR) << "There is no decoder wrapper registered with name : " << name << ".";
    return nullptr;
  }
  absl::StatusOr<std::unique_ptr<DecoderWrapperInterface>> wrapper =
      DecoderWrapperRegisterer::CreateByName(name, provider);
  if (!wrapper.ok()) {
    LOG(ERROR) << wrapper.status();
    return nullptr;
  }
  return *std::move(wrapper);
}

}  // namespace i18n_input::transliteration
