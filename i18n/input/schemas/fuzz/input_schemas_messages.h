// The messages that the input-method engine reads from outside bytes: the
// scheme files, the settings they carry, the lexicon configuration a caller
// hands over as a string, transliterator configuration files, the records of
// dictionary and language-model files, user-dictionary properties, touch
// data, n-gram lists and data-installer parameters. The fuzz target and its
// seed writer pick one by its index here; new messages go at the end, so
// that the committed seeds keep their choice.
#ifndef I18N_INPUT_SCHEMAS_FUZZ_INPUT_SCHEMAS_MESSAGES_H_
#define I18N_INPUT_SCHEMAS_FUZZ_INPUT_SCHEMAS_MESSAGES_H_

#include <array>

#include "google/protobuf/message.h"
#include "i18n/input/schemas/engine_gesture.pb.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "i18n/input/schemas/engine_hmm_lexicon.pb.h"
#include "i18n/input/schemas/keyboard_decoder.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"
#include "i18n/input/schemas/transliteration.pb.h"

namespace i18n_input_fuzz {

inline std::array<const google::protobuf::Message*, 19> InputSchemaMessages() {
  namespace hmm = ::i18n_input::engine::hmm::proto;
  return {&hmm::SettingScheme::default_instance(),
          &hmm::DataScheme::default_instance(),
          &hmm::DecoderSetting::default_instance(),
          &hmm::TokenDictionaryDataSetting::default_instance(),
          &hmm::DictionaryDataSetting::default_instance(),
          &hmm::GenerationModelSetting::default_instance(),
          &hmm::MutableDictionaryAccessorSetting::default_instance(),
          &hmm::KeyboardLayoutSetting::default_instance(),
          &hmm::DictionaryBasedLexiconConfig::default_instance(),
          &::i18n_input::engine::gesture::proto::Config::default_instance(),
          &::i18n_input::transliteration::proto::TransliteratorFactoryConfig::default_instance(),
          &hmm::TokenDictionaryMetaData::default_instance(),
          &hmm::ForwardTokenDictionaryMetaData::default_instance(),
          &hmm::MutableDictionaryMetaData::default_instance(),
          &::i18n_input::engine::hmm::internal::proto::DictionaryPropertyProto::default_instance(),
          &hmm::DoubleLevelLanguageModelParams::default_instance(),
          &::keyboard::decoder::TouchDataList::default_instance(),
          &hmm::LanguageModelData::default_instance(),
          &hmm::InstallDataParams::default_instance()};
}

}  // namespace i18n_input_fuzz

#endif  // I18N_INPUT_SCHEMAS_FUZZ_INPUT_SCHEMAS_MESSAGES_H_
