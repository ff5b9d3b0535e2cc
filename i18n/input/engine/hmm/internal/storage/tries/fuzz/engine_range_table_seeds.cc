// Seed inputs of engine_range_table_fuzzer.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

// Writes two range tables, one fresh and one edited, and one named phrase table as seeds. The mode
// byte must fit the image: the fuzzer reads it as a range table when even and as a phrase table
// when odd.
TOLVA_FUZZ_SEEDS(EngineRangeTableSeeds) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::MemoryChunkStoragePersister;
  auto seed = [](const std::string& name, char mode, const std::string& ops,
                 const MemoryChunk& image) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "engine_range_table_fuzzer", name,
                     std::string(1, mode) + tolva_fuzz::EncodeField(ops) +
                         tolva_testing::ChunkBytes(image));
  };
  // Pairs of operation and argument; the length is given because the first byte is zero. If the
  // inserts succeed, the fuzzer's first list goes {5}, {5,7}, {9,5,7}, {5,7}, {5,1,7}, while a
  // second, {2}, is made and then emptied.
  const std::string ops("\x00\x05\x01\x07\x01\x09\x03\x02\x02\x00\x04\x01\x05\x03", 14);
  i18n_input::engine::hmm::RangeTable fresh;
  fresh.Initialize();
  MemoryChunk image;
  fresh.Write(&image);
  seed("fresh", 0, ops, image);
  i18n_input::engine::hmm::RangeTable::Range a, b;
  fresh.Insert(1, &a);
  fresh.Insert(2, &b);
  // Later edits go through the same Range objects, as an edit may change the range it is given.
  fresh.Insert(3, 1, &a);
  fresh.Insert(4, 0, &b);
  fresh.Remove(0, &a);
  fresh.Write(&image);
  seed("edited", 0, ops, image);

  // Both phrases are exactly the six bytes that the table is set up for.
  i18n_input::engine::hmm::FixedPhraseTable phrases(6);
  phrases.Initialize();
  phrases.AddPhrase("phrase", 6, nullptr);
  phrases.AddPhrase("second", 6, nullptr);
  MemoryChunk named;
  MemoryChunkStoragePersister persister(&named);
  i18n_input::engine::storage_utils::PersistModelWithNameHeader8BytesAligned(phrases, &persister);
  // The edit field is empty because the phrase table path does not use it.
  seed("phrase_table", 1, "", named);
}
