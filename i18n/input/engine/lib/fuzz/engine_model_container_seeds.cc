// Seed inputs of engine_model_container_fuzzer.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/sparse_vector.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;

template <typename Model>
std::string ContainerSeedImage(const Model& model) {
  MemoryChunk image;
  i18n_input::engine::MemoryChunkStoragePersister persister(&image);
  i18n_input::engine::storage_utils::PersistModelAligned(model, 8, &persister);
  return tolva_testing::ChunkBytes(image);
}

}  // namespace

TOLVA_FUZZ_SEEDS(EngineModelContainerSeeds) {
  // Puts the mode byte in front of the image; it has to match the case numbers in the fuzz
  // target's switch.
  auto seed = [](const std::string& name, char mode, const std::string& bytes) {
    tolva_fuzz::Seed("i18n/input/engine/lib", "engine_model_container_fuzzer", name,
                     std::string(1, mode) + bytes);
  };
  i18n_input::engine::BitVector bits;
  // Among 1500 bits this sets 300 + 215 - 43 = 472, the 43 being multiples of 35 that both tests
  // hit.
  for (int i = 0; i < 1500; ++i) bits.push_back(i % 5 == 0 || i % 7 == 0);
  bits.build(true, true);
  seed("bit_vector", 0, ContainerSeedImage(bits));
  i18n_input::engine::BitVector rank_only;
  // 70 alternating bits, 35 of each kind, run past one 64-bit word.
  for (int i = 0; i < 70; ++i) rank_only.push_back(i % 2 == 0);
  rank_only.build(false, false);
  seed("bit_vector_rank_only", 0, ContainerSeedImage(rank_only));
  // 1000 needs 10 bits, so the fourth value sits at bits 30 to 39 and crosses a 32-bit word
  // boundary.
  seed("flat_vector_32", 1,
       ContainerSeedImage(i18n_input::engine::hmm::FlatVector<32>(
           std::vector<uint32_t>{5, 1, 7, 31, 0, 1000})));
  // The all-ones value forces the full width of 64.
  seed("flat_vector_64", 2,
       ContainerSeedImage(i18n_input::engine::hmm::FlatVector<64>(
           std::vector<uint64_t>{uint64_t{1} << 40, 3, ~uint64_t{0}})));
  // Build is given its entries out of order, 3 before 0; the unique_ptr deletes the result.
  std::unique_ptr<i18n_input::engine::SparseVector<unsigned short>> fingerprints(
      i18n_input::engine::SparseVector<unsigned short>::Build({{3, 7}, {0, 9}, {70, 1}}));
  seed("sparse_vector_u16", 3, ContainerSeedImage(*fingerprints));
  std::unique_ptr<i18n_input::engine::SparseVector<MemoryChunk>> payloads(
      i18n_input::engine::SparseVector<MemoryChunk>::Build(
          {{2, tolva_testing::ChunkOf("abc")}, {9, tolva_testing::ChunkOf("xyz")}}));
  seed("sparse_vector_blocks", 4, ContainerSeedImage(*payloads));
  // The explicit length keeps the final zero byte, which a plain C string would drop.
  seed("base128", 5, std::string("\x96\x01\xFF\xFF\xFF\xFF\x0F\x00", 8));
  // Four length bytes, lowest first, hold 16, the length of the name; 4 + 16 = 20 is then padded
  // to 24.
  seed("type_name", 6, std::string("\x10\0\0\0FixedPhraseTable\0\0\0\0", 24));
}
