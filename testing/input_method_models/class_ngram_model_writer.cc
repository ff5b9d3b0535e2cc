/*
 * Turns a ClassNGramModelSpec into the bytes of a model file by joining three sections: serialized
 * metadata, word map and bigram model. SetWordClass fills two parallel per-word vectors, which
 * ClassNGramMapBytes later writes behind a three-word header. The metadata and the map are each
 * padded to 8 bytes, so the section that follows starts aligned. A failed metadata write aborts
 * through LOG(FATAL).
 */
#include "testing/input_method_models/class_ngram_model_writer.h"

#include <cstdint>
#include <string>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {
namespace {

void AppendClassNGramLe32(uint32_t value, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void ClassNGramModelSpec::SetWordClass(uint32_t word, uint32_t class_id, uint8_t emission_code) {
  // Both vectors grow together so that they stay the same length. Ids skipped on the way get
  // offset 0, which means class first_class_id, and code 0.
  if (class_offsets.size() <= word) {
    class_offsets.resize(word + 1, 0);
    emission_codes.resize(word + 1, 0);
  }
  // The offset is relative to first_class_id, so that field must be set before this call. With
  // first_class_id 7 and class 8, the unsigned difference wraps to 0xFFFFFFFF and is stored as -1.
  class_offsets[word] = static_cast<int16_t>(static_cast<int32_t>(first_class_id - class_id));
  emission_codes[word] = emission_code;
}

std::string ClassNGramMetadataBytes(
    const i18n_input::engine::hmm::proto::ClassNGramModelMetadata& metadata) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!i18n_input::engine::buffer_utils::PersistStringAligned(metadata.SerializeAsString(), 8,
                                                              &persister)) {
    LOG(FATAL) << "The class n-gram metadata cannot be written.";
  }
  return ChunkBytes(out);
}

std::string ClassNGramMapBytes(const ClassNGramModelSpec& spec) {
  std::string out;
  const uint32_t entries = static_cast<uint32_t>(spec.class_offsets.size());
  AppendClassNGramLe32(spec.max_term_id.value_or(entries - 1), &out);
  AppendClassNGramLe32(spec.first_class_id, &out);
  AppendClassNGramLe32(spec.class_num, &out);
  for (int16_t offset : spec.class_offsets) {
    const auto bits = static_cast<uint16_t>(offset);
    out.push_back(static_cast<char>(bits & 0xFF));
    out.push_back(static_cast<char>(bits >> 8));
  }
  out.append(spec.emission_codes.begin(), spec.emission_codes.end());
  // The header takes 12 bytes and each word 3, so five words give 27 bytes and five zeros follow;
  // four words give 24 and need none.
  out.append(i18n_input::engine::buffer_utils::Padding(out.size(), 8), '\0');
  return out;
}

std::string MakeClassNGramModel(const ClassNGramModelSpec& spec) {
  return ClassNGramMetadataBytes(spec.metadata) + ClassNGramMapBytes(spec) +
         MakeBigramModel(spec.internal_model);
}

uint32_t ClassCodedWordId(uint32_t class_index, uint8_t emission_code) {
  // The mask keeps 11 bits of the index, so 2048 becomes 0 instead of spilling into higher bits.
  // Index 3 with code 5 gives 0x800305.
  return (1u << 23) | ((class_index & 0x7FF) << 8) | emission_code;
}

}  // namespace tolva_testing
