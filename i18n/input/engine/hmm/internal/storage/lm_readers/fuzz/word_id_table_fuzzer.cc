// Word-id tables from outside bytes, with 6 special ids or, when the first
// byte is odd, 8 (with a word-class range). A loaded table spells and finds
// words without leaving its bytes, persists exactly its stated size, and
// what it persists loads again and answers the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::WordIDTable;

// Loads a table, records how it spells a set of probe ids, then persists and reloads it and
// compares the answers. The probes are 24 small ids, each of the eight special ids with both
// neighbours, and four around or far above the starting id: 52 in all, repeats included. The
// arithmetic is unsigned, so the neighbour below 0 is 0xFFFFFFFF. Both tables are asked the same
// list, taken from the first one.
std::vector<uint32_t> WordIdProbes(const WordIDTable& table) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < 24; ++id) ids.push_back(id);
  for (int type = 0; type < 8; ++type) {
    const uint32_t special = table.GetSpecialWordID(static_cast<WordIDTable::SpecialWordIDType>(type));
    for (uint32_t id : {special - 1, special, special + 1}) ids.push_back(id);
  }
  const uint32_t start = table.starting_word_id();
  for (uint32_t id : {start, start + 1, start + 7, 0xFFFFFFFFu}) ids.push_back(id);
  return ids;
}

}  // namespace

TOLVA_FUZZ_TARGET(word_id_table_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const bool with_class_ids = (in.Byte() & 1) != 0;
  const std::string bytes(in.Rest());
  WordIDTable table(with_class_ids);
  auto consumed = table.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size());

  const std::vector<uint32_t> ids = WordIdProbes(table);
  // The marker stands for ids without a word, so one string comparison later covers both whether a
  // word was found and how it is spelled.
  std::vector<std::string> spelled(ids.size(), "<none>");
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string word;
    if (table.GetWordString(ids[i], &word)) {
      spelled[i] = word;
      // The id found is not compared with ids[i]; the call only runs the search on a word the
      // table itself spelled.
      table.GetWordId(word);
    }
  }
  // Looked up with or without class ids, so both kinds of table meet a word-class name.
  table.GetWordId(std::string(WordIDTable::kWordClassPrefix) + "3");

  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(table.Persist(&persister)) << "a loaded table persists";
  FUZZ_CHECK(out.GetSize() == table.GetSerializedSizeInBytes()) << "the stated size is written";
  // Needs the same flag as the first table, since it decides how many special ids are read.
  WordIDTable again(with_class_ids);
  auto reloaded = again.LoadFromMemoryChunk(out, "");
  // Stricter than the first load, which may leave trailing bytes: here every persisted byte must
  // be consumed.
  FUZZ_CHECK(reloaded.ok() && *reloaded == out.GetSize()) << "what is persisted loads again";
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string word;
    FUZZ_CHECK((again.GetWordString(ids[i], &word) ? word : "<none>") == spelled[i]);
  }
  // Asks for all eight slots even when the table was built with six; both tables must still agree.
  for (int type = 0; type < 8; ++type) {
    const auto slot = static_cast<WordIDTable::SpecialWordIDType>(type);
    FUZZ_CHECK(again.GetSpecialWordID(slot) == table.GetSpecialWordID(slot));
  }
  return 0;
}
