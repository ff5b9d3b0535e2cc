/*
 * Persists the word id table and joins the three cost strings to it with no counts, padding or
 * separators. A table that cannot be written ends the process.
 */
#include "testing/input_method_models/array_bigram_model_writer.h"

#include <string>

#include "absl/log/log.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {

std::string ArrayBigramWordIdTableBytes(const i18n_input::engine::hmm::WordIDTable& table) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  if (!table.Persist(&persister)) LOG(FATAL) << "The word id table cannot be written.";
  return ChunkBytes(out);
}

std::string MakeArrayBigramModel(const i18n_input::engine::hmm::WordIDTable& table,
                                 const ArrayBigramCosts& costs) {
  // The order is fixed: for a vocabulary of 2, the table is followed by 4 bigram, 2 unigram and 2
  // backoff bytes.
  return ArrayBigramWordIdTableBytes(table) + costs.bigrams + costs.unigrams + costs.backoffs;
}

}  // namespace tolva_testing
