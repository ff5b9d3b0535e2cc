// StaticDictionaryMetaFields: the metadata fields that both static
// dictionaries keep after their trie names, and their bytes: `size` and
// `supported_token_category` as u32, then the five flag bytes.
//
//   struct MetaData : StaticDictionaryMetaFields { std::string trie_type_name; };
//   if (!meta.ReadFields(base, length, &offset)) return 0;
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_META_FIELDS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_META_FIELDS_H_

#include <cstddef>
#include <cstdint>

#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

struct StaticDictionaryMetaFields {
  static constexpr size_t kSerializedSize = 13;

  // Moves `offset` past the fields; false when they are short.
  bool ReadFields(const uint8_t* base, size_t length, size_t* offset) {
    uint8_t flags[5];
    if (!buffer_utils::ReadFromPtr(base, length, 4, offset, &size) ||
        !buffer_utils::ReadFromPtr(base, length, 4, offset, &supported_token_category) ||
        !buffer_utils::ReadFromPtr(base, length, 5, offset, flags)) {
      return false;
    }
    has_value_fingerprint = flags[0];
    compact = flags[1];
    build_value_only = flags[2];
    reserved_flag = flags[3];
    values_are_full_words = flags[4];
    return true;
  }
  bool PersistFields(StoragePersisterInterface* persister) const {
    const uint8_t flags[5] = {has_value_fingerprint, compact, build_value_only, reserved_flag,
                              values_are_full_words};
    return persister->Append(&size, 4) && persister->Append(&supported_token_category, 4) &&
           persister->Append(flags, 5);
  }

  uint32_t size = 0;
  uint32_t supported_token_category = 0;
  uint8_t has_value_fingerprint = 0;
  uint8_t compact = 0;
  uint8_t build_value_only = 0;
  // Carried, not interpreted.
  uint8_t reserved_flag = 1;
  uint8_t values_are_full_words = 1;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_META_FIELDS_H_
