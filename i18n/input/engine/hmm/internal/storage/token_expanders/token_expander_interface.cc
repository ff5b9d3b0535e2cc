/*
 * Builds, filters, stores and measures the metadata block that goes with a token expander's model.
 * PersistMetaData writes the block, LoadMetaData reads the same layout back, and MetaDataSize
 * computes its size without writing, so a change to the layout has to touch all three together.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_interface.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm::token_expander_parts {

proto::TokenExpanderMetaData MakeMetaData(proto::TokenExpansionType type, int language,
                                          int category, bool pass_through) {
  proto::TokenExpanderMetaData meta;
  meta.set_type(type);
  meta.set_category(category);
  meta.set_language(language);
  meta.set_pass_through(pass_through);
  return meta;
}

bool PassesFilters(const proto::TokenExpanderMetaData& meta, const TokenValue& value) {
  return CategoryMatches(meta.category(), token_utils::GetCategory(value.token_id())) &&
         LanguageMatches(meta.language(), value.language());
}

bool LoadMetaData(const MemoryChunk& chunk, size_t* offset, proto::TokenExpanderMetaData* meta) {
  // Reading goes through local copies, which are handed to the caller only once the bounds check
  // and the parse have succeeded.
  size_t at = *offset;
  std::string bytes;
  proto::TokenExpanderMetaData parsed;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, &at, &bytes) ||
      at > chunk.GetSize() || !parsed.ParseFromString(bytes)) {
    return false;
  }
  *meta = std::move(parsed);
  *offset = at;
  return true;
}

bool PersistMetaData(const proto::TokenExpanderMetaData& meta,
                     StoragePersisterInterface* persister) {
  std::string bytes;
  return persister != nullptr && meta.SerializeToString(&bytes) &&
         buffer_utils::PersistStringAligned(bytes, 8, persister);
}

uint64_t MetaDataSize(const proto::TokenExpanderMetaData& meta) {
  // The 4 counts the length header: a 6-byte message takes 4 + 6 = 10 bytes, padded to 16.
  return buffer_utils::PaddedSize(4 + meta.ByteSizeLong(), 8);
}

}  // namespace i18n_input::engine::hmm::token_expander_parts
