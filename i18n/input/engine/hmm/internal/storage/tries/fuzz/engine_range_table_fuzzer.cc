// Range tables ("P-TABLE") and named phrase tables from outside bytes.
// Input: a mode byte, a field of edit operations, then the image. A loaded
// range table stays sound through the edits (every list keeps its values)
// and through a save and load; a loaded phrase table answers its phrases
// and persists to the bytes it consumed, but for their padding, which the
// loaders do not read and a save writes as zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::buffer_utils::PaddedSize;
using i18n_input::engine::hmm::FixedPhraseTable;
using i18n_input::engine::hmm::PhraseTableFactory;
using i18n_input::engine::hmm::PhraseTableInterface;
using i18n_input::engine::hmm::RangeTable;

void RangeTableEdits(const std::string& ops, const MemoryChunk& chunk) {
  RangeTable table;
  if (table.Load(chunk) == 0) return;
  FUZZ_CHECK(table.IsValid());
  std::vector<RangeTable::Range> ranges;
  std::vector<std::vector<int>> lists;
  // The lists already in the table are not known; edits make new ones.
  for (size_t i = 0; i + 1 < ops.size() && i < 600; i += 2) {
    const uint8_t op = static_cast<uint8_t>(ops[i]);
    const int arg = static_cast<uint8_t>(ops[i + 1]);
    if (op % 3 == 0 || lists.empty()) {
      RangeTable::Range r;
      if (!table.Insert(arg, &r)) continue;
      ranges.push_back(r);
      lists.push_back({arg});
    } else {
      const size_t k = op % lists.size();
      if (op % 3 == 1) {
        const int pos = arg % static_cast<int>(lists[k].size() + 1);
        FUZZ_CHECK(table.Insert(arg, pos, &ranges[k])) << "insert";
        lists[k].insert(lists[k].begin() + pos, arg);
      } else {
        const size_t pos = static_cast<size_t>(arg) % lists[k].size();
        FUZZ_CHECK(table.Remove(pos, &ranges[k])) << "remove";
        lists[k].erase(lists[k].begin() + static_cast<long>(pos));
        if (lists[k].empty()) {
          ranges.erase(ranges.begin() + static_cast<long>(k));
          lists.erase(lists.begin() + static_cast<long>(k));
        }
      }
    }
  }
  FUZZ_CHECK(table.IsValid()) << "sound after edits";
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(table.Persist(&persister));
  RangeTable loaded;
  FUZZ_CHECK(loaded.Load(image) == image.GetSize()) << "reload";
  for (size_t k = 0; k < lists.size(); ++k) {
    std::vector<int> values;
    FUZZ_CHECK(loaded.GetValuesInRange(ranges[k], &values) && values == lists[k])
        << "list " << k;
  }
}

// The bytes of a loaded named fixed phrase table with its padding made
// zero: after the name (to 8 bytes) and after the phrases (to 8 bytes).
std::string WithZeroPadding(std::string bytes) {
  const auto zero = [&bytes](size_t from, size_t to) {
    bytes.replace(from, to - from, to - from, '\0');
  };
  uint32_t name_length;
  std::memcpy(&name_length, bytes.data(), sizeof(name_length));
  const size_t name_end = sizeof(name_length) + name_length;
  const size_t header = PaddedSize(name_end, 8);
  zero(name_end, header);
  FixedPhraseTable::MetaData meta;
  std::memcpy(&meta, bytes.data() + header, sizeof(meta));
  const size_t phrases_end =
      header + sizeof(meta) + static_cast<size_t>(uint64_t{meta.phrase_count} * meta.phrase_size);
  zero(phrases_end, PaddedSize(phrases_end, 8));
  return bytes;
}

void NamedPhraseTable(const MemoryChunk& chunk) {
  size_t offset = 0;
  std::unique_ptr<PhraseTableInterface> table(
      i18n_input::engine::storage_utils::CreateModelWithNameHeaderAligned<PhraseTableInterface,
                                                                          PhraseTableFactory>(
          chunk, 8, &offset));
  if (table == nullptr) {
    FUZZ_CHECK(offset == 0);
    return;
  }
  FUZZ_CHECK(offset <= chunk.GetSize());
  size_t phrase_size = 0;
  if (table->Size() > 0) FUZZ_CHECK(table->GetPhrase(0, nullptr, &phrase_size));
  for (size_t i = 0; i < table->Size() && i < 1000; ++i) {
    const void* data;
    FUZZ_CHECK(table->GetPhrase(i * phrase_size, &data, nullptr)) << "phrase " << i;
  }
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(
      i18n_input::engine::storage_utils::PersistModelWithNameHeader8BytesAligned(*table, &persister));
  FUZZ_CHECK(tolva_testing::ChunkBytes(image) ==
             WithZeroPadding(tolva_testing::ChunkBytes(chunk.GetSubChunk(0, offset))))
      << "persisted bytes";
}

}  // namespace

TOLVA_FUZZ_TARGET(engine_range_table_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const std::string ops = in.Field();
  const MemoryChunk chunk = tolva_testing::ChunkOf(in.Rest());
  if (mode % 2 == 0) {
    RangeTableEdits(ops, chunk);
  } else {
    NamedPhraseTable(chunk);
  }
  return 0;
}
