/*
 * Serializes a two-level language model into a memory chunk as three aligned items: the parameter
 * record, the high level model and the low level model. MakeDoubleLevelLanguageModel just
 * serializes the parameters and hands over to DoubleLevelModelBytes, which treats all three inputs
 * as opaque bytes.
 */
#include "testing/input_method_models/double_level_language_model_writer.h"

#include <string>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {

std::string DoubleLevelModelBytes(absl::string_view params_record, absl::string_view high_level,
                                  absl::string_view low_level) {
  namespace buffer_utils = i18n_input::engine::buffer_utils;
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  // The items are written in file order, and || stops at the first failure, which aborts. A
  // 20-byte high level model takes 8 bytes of length, its 20 bytes and 4 zeros, 32 in all.
  if (!buffer_utils::PersistStringAligned(params_record, 8, &persister) ||
      !buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(ChunkOf(high_level), 8,
                                                                     &persister) ||
      !buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(ChunkOf(low_level), 8,
                                                                     &persister)) {
    LOG(FATAL) << "The double-level model cannot be written.";
  }
  return ChunkBytes(out);
}

std::string MakeDoubleLevelLanguageModel(
    const i18n_input::engine::hmm::proto::DoubleLevelLanguageModelParams& params,
    absl::string_view high_level, absl::string_view low_level) {
  return DoubleLevelModelBytes(params.SerializeAsString(), high_level, low_level);
}

}  // namespace tolva_testing
