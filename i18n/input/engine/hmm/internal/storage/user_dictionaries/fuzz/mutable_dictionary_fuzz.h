// The body of the mutable dictionary fuzz targets. The first byte picks the
// header (below 0x80 the latest, else major 2 with its legacy meta data);
// the rest is the image. An image either loads or fails and leaves the
// dictionary unloaded; a loaded one consumed exactly its size for that
// header, persists in the message form to bytes that reload to the same
// bytes, keeps its look-ups inside it, and survives an addition and a
// removal through its editor.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_MUTABLE_DICTIONARY_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_MUTABLE_DICTIONARY_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/fuzz/dictionary_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace mutable_dictionary_fuzz {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::DataVersionHeader;
using i18n_input::engine::MemoryChunk;

// Editors size their buffers from the meta data's payload size.
inline constexpr int32_t kMaxEditedPayload = 64;

template <typename Dictionary>
void FuzzMutableDictionary(const uint8_t* data, size_t size) {
  if (size == 0) return;
  DataVersionHeader header = hmm::mutable_dictionary_utils::LatestHeader();
  if (data[0] >= 0x80) header.major_version = 2;
  const MemoryChunk chunk =
      tolva_testing::ChunkOf(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Dictionary dict;
  const uint64_t consumed = dict.Load(chunk, header);
  if (consumed == 0) {
    FUZZ_CHECK(dict.Size() == 0 && dict.GetSerializedSizeInBytes() == 0)
        << "a failed load leaves the dictionary unloaded";
    return;
  }
  FUZZ_CHECK(consumed == dict.GetSerializedSizeInBytes(header)) << "consumed size";
  const std::string bytes = dictionary_fuzz::Persisted(dict);
  FUZZ_CHECK(bytes.size() == dict.GetSerializedSizeInBytes()) << "persisted size";
  Dictionary again;
  FUZZ_CHECK(again.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok())
      << "a persisted image reloads";
  FUZZ_CHECK(dictionary_fuzz::Persisted(again) == bytes) << "a reload persists the same bytes";
  const hmm::PayloadEncoderV21 encoder;
  dict.SetPayloadEncoder(&encoder);
  hmm::DictionaryInterface::BFSIteratorOptions ranked;
  ranked.ranking_score_function = [](const MemoryChunk& payload, const MemoryChunk&) {
    return static_cast<float>(payload.GetSize());
  };
  dictionary_fuzz::WalkAll(dict);
  dictionary_fuzz::WalkAll(dict, ranked);
  MemoryChunk payload;
  dict.GetKeyValuePayloadByString("a", "b", &payload);
  const int32_t payload_size = dict.GetBytesPerKeyValuePayload();
  const int32_t value_payload_size = dict.meta_data().bytes_per_value_payload();
  if (payload_size < 0 || payload_size > kMaxEditedPayload ||
      value_payload_size > kMaxEditedPayload) {
    return;
  }
  hmm::scoped_destroyable_ptr<hmm::DictionaryInterface::Editor> editor(dict.Edit());
  if (editor == nullptr) return;
  const MemoryChunk added = tolva_testing::ChunkOf(std::string(payload_size, '\x01'));
  for (const char* value : {"b", "a", "kx"}) {
    if (editor->Add("a", value, added, MemoryChunk())) {
      // A phrase table may keep records wider than the meta data's payload
      // size: the added bytes lead the stored payload.
      FUZZ_CHECK(dict.GetKeyValuePayloadByString("a", value, &payload) &&
                 tolva_testing::ChunkBytes(payload).substr(0, payload_size) ==
                     tolva_testing::ChunkBytes(added))
          << "an added pair reads back";
    }
  }
  editor->Remove("a", "b");
  dictionary_fuzz::WalkAll(dict);
  dictionary_fuzz::Persisted(dict);
}

}  // namespace mutable_dictionary_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_MUTABLE_DICTIONARY_FUZZ_H_
