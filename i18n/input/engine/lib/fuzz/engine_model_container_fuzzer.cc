// The input-method engine's container pieces from outside bytes: a mode byte
// picks the reader (bit vector, 32- or 64-bit flat vector, sparse vector of
// 2-byte values or of blocks, base-128 values, type-name header), the rest
// is the image. What loads answers every query inside its bytes, and what
// it persists loads again to the same answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/sparse_vector.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::BitVector;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::SparseVector;
using i18n_input::engine::hmm::FlatVector;
namespace buffer_utils = i18n_input::engine::buffer_utils;
namespace storage_utils = i18n_input::engine::storage_utils;

template <typename Model>
MemoryChunk ContainerPersisted(const Model& model) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(storage_utils::PersistModelAligned(model, 8, &persister)) << "persist";
  // A model that writes more or less than it announces would shift whatever is stored after it.
  FUZZ_CHECK(image.GetSize() ==
             model.GetSerializedSizeInBytes() +
                 buffer_utils::Padding(model.GetSerializedSizeInBytes(), 8))
      << "announced size";
  return image;
}

// Walks the bits with a running count of ones and checks rank and select against it. For bits 1,
// 0, 1 the checks at index 1 are rank1(1) == 1 and select0(0) == 1, and at index 2 they are
// rank1(2) == 1 and select1(1) == 2.
void ContainerBitVector(const MemoryChunk& chunk) {
  BitVector bits;
  const size_t n = bits.Load(chunk);
  if (n == 0) return;
  FUZZ_CHECK(n <= chunk.GetSize());
  size_t ones = 0;
  // The cap bounds the work on long vectors; past it, just the totals and the bytes are compared.
  for (size_t i = 0; i < bits.size() && i < 100000; ++i) {
    FUZZ_CHECK(bits.rank1(i) == ones) << "rank1 " << i;
    if (bits[i]) {
      FUZZ_CHECK(bits.select1(ones) == i) << "select1 " << ones;
      ++ones;
    } else {
      FUZZ_CHECK(bits.select0(i - ones) == i) << "select0 " << i - ones;
    }
  }
  FUZZ_CHECK(bits.rank1(bits.size()) == bits.num_1s());
  // Asking for one zero more than there are yields size().
  FUZZ_CHECK(bits.select0(bits.num_0s()) == bits.size());
  const MemoryChunk again = ContainerPersisted(bits);
  // Bit vectors must come back byte for byte, over exactly the n bytes Load consumed.
  FUZZ_CHECK(tolva_testing::ChunkBytes(again) ==
             tolva_testing::ChunkBytes(chunk.GetSubChunk(0, n)))
      << "persisted bytes";
}

// Compares by value, not by bytes, and a reload must consume as many bytes as the first load did.
template <int W>
void ContainerFlatVector(const MemoryChunk& chunk) {
  FlatVector<W> v;
  const size_t n = v.Load(chunk);
  if (n == 0) return;
  std::vector<typename FlatVector<W>::Word> values;
  for (size_t i = 0; i < v.size() && i < 100000; ++i) values.push_back(v.at(i));
  // Beyond the cap the collected values are incomplete, so the reload check is skipped.
  if (values.size() != v.size()) return;
  FlatVector<W> loaded;
  // The persisted chunk is a temporary that is gone before at() runs, so the loaded vector has to
  // keep its bytes alive itself.
  FUZZ_CHECK(loaded.Load(ContainerPersisted(v)) == n) << "reload";
  for (size_t i = 0; i < values.size(); ++i) FUZZ_CHECK(loaded.at(i) == values[i]);
}

template <typename T>
void ContainerSparseVector(const MemoryChunk& chunk) {
  SparseVector<T> v;
  if (v.Load(chunk) == 0) {
    FUZZ_CHECK(!v.IsValid());
    return;
  }
  // Two indices past the end are included: Get must refuse them, and the && below keeps operator[]
  // from being called there.
  for (uint64_t i = 0; i < v.presence()->size() + 2 && i < 100000; ++i) {
    T value;
    FUZZ_CHECK(v.Get(i, &value) == (i < v.presence()->size() && (*v.presence())[i]));
  }
  SparseVector<T> loaded;
  FUZZ_CHECK(loaded.Load(ContainerPersisted(v)) != 0) << "reload";
}

}  // namespace

TOLVA_FUZZ_TARGET(engine_model_container_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const std::string rest(in.Rest());
  const MemoryChunk chunk = tolva_testing::ChunkOf(rest);
  // The remainder gives every mode byte a reader; the seeds use 0 to 6 directly.
  switch (mode % 7) {
    case 0: ContainerBitVector(chunk); break;
    case 1: ContainerFlatVector<32>(chunk); break;
    case 2: ContainerFlatVector<64>(chunk); break;
    case 3: ContainerSparseVector<unsigned short>(chunk); break;
    case 4: ContainerSparseVector<MemoryChunk>(chunk); break;
    case 5: {
      std::vector<uint32_t> values;
      const bool whole = i18n_input::engine::coding_utils::DecodeUint32sFromString(rest, &values);
      // A value takes at least one byte, so there cannot be more values than bytes.
      FUZZ_CHECK(values.size() <= rest.size());
      // A set high bit announces another byte, so a complete decode cannot end on one.
      if (whole) FUZZ_CHECK(rest.empty() || (rest.back() & 0x80) == 0);
      break;
    }
    default: {
      // Success must leave the offset aligned and inside the chunk; failure must not move it.
      size_t offset = 0;
      std::string name;
      if (buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
              chunk.GetConstBasePointer(), chunk.GetSize(), 8, &offset, &name)) {
        FUZZ_CHECK(offset <= chunk.GetSize() && offset % 8 == 0 && name.size() <= 128);
      } else {
        FUZZ_CHECK(offset == 0);
      }
    }
  }
  return 0;
}
