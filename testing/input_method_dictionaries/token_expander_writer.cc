/*
 * Writes both expander bodies by appending fields to one string in a fixed order. Padding is
 * counted from the start of that string, so the helpers rely on it beginning at an aligned offset.
 * Table lengths are written as they are and not compared with each other.
 */
#include "testing/input_method_dictionaries/token_expander_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {
namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::FlatVector;

// The outer modulo turns a gap of 8 into 0: a size of 13 gets 3 zero bytes, a size of 16 gets
// none.
void Pad8(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

void AppendU32(uint32_t v, std::string* out) {
  char bytes[4];
  absl::little_endian::Store32(bytes, v);
  out->append(bytes, 4);
}

void AppendU64(uint64_t v, std::string* out) {
  char bytes[8];
  absl::little_endian::Store64(bytes, v);
  out->append(bytes, 8);
}

// A length-prefixed string padded to 8 (the bodies start aligned).
void AppendString(const std::string& text, std::string* out) {
  AppendU32(static_cast<uint32_t>(text.size()), out);
  out->append(text);
  Pad8(out);
}

// W has to be named at the call, while T follows from the vector. A table that fails to build or
// persist ends the process.
template <int W, typename T>
void AppendFlatVector(const std::vector<T>& values, std::string* out) {
  FlatVector<W> vector;
  if (!vector.Build(values)) abort();
  MemoryChunk bytes;
  MemoryChunkStoragePersister persister(&bytes);
  if (!vector.Persist(&persister)) abort();
  out->append(ChunkBytes(bytes));
  Pad8(out);
}

}  // namespace

std::string DirectMappingBody(const DirectMappingImage& image) {
  std::string out;
  AppendString(image.meta.SerializeAsString(), &out);
  AppendFlatVector<64>(image.key_ids, &out);
  AppendFlatVector<32>(image.start_positions, &out);
  AppendFlatVector<64>(image.target_ids, &out);
  AppendU64(image.scores.size(), &out);
  out.append(image.scores);
  Pad8(&out);
  // The flags' length takes 32 bits, the scores' length 64. The flags come last and get no
  // padding.
  AppendU32(static_cast<uint32_t>(image.flags.size()), &out);
  out.append(image.flags.begin(), image.flags.end());
  return out;
}

std::string InMemoryBody(const InMemoryImage& image) {
  std::string out;
  AppendString(image.meta.SerializeAsString(), &out);
  // A count that is set goes out as it is, even 0, so it can disagree with the tables that follow.
  AppendU32(image.written_key_count.value_or(static_cast<uint32_t>(image.keys.size())), &out);
  Pad8(&out);
  AppendFlatVector<64>(image.keys, &out);
  AppendFlatVector<32>(image.counts, &out);
  AppendFlatVector<64>(image.target_ids, &out);
  for (float score : image.scores) {
    // Copying the bits keeps the float's exact pattern. No count comes before the scores.
    uint32_t bits;
    std::memcpy(&bits, &score, 4);
    AppendU32(bits, &out);
  }
  return out;
}

std::string WithNameHeader(const std::string& class_name, const std::string& body) {
  std::string out;
  // The 26-character name "DirectMappingTokenExpander" takes 4 + 26 = 30 bytes, padded to 32, so
  // the body keeps its 8-byte alignment.
  AppendString(class_name, &out);
  return out + body;
}

}  // namespace tolva_testing
