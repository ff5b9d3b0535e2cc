// Variable-value-length trie images ("VariableValueLengthTrie": an inner
// trie of any class and a phrase table, each behind its name header) from
// outside bytes. Input: a field of '\n'-separated keys, then the image. A
// loaded image persists to one that reloads the same; values read through
// the trie and its iterators agree; edits of a loaded copy keep it sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/fuzz/trie_fuzz_support.h"
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;
using i18n_input::engine::hmm::VariableValueLengthTrie;

std::string VariableBytes(const MemoryChunk& chunk) { return tolva_testing::ChunkBytes(chunk); }

// The value of key through GetNodeId and GetValue, and through an exact
// iterator, agree.
void VariableLookUp(const VariableValueLengthTrie& trie, const std::string& key) {
  unsigned id;
  if (!trie.GetNodeId(key, &id)) return;
  MemoryChunk direct;
  const bool has_value = trie.GetValue(id, 0, &direct);
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie.GetKeyIterator(TrieInterface::kExactMatch));
  if (it == nullptr || !it->Push(key) || it->Done()) return;
  unsigned it_id;
  if (!it->GetNodeId(&it_id) || it_id != id) return;
  MemoryChunk through;
  FUZZ_CHECK(it->GetValue(&through) == has_value) << "iterator and trie disagree on " << key;
  if (has_value) FUZZ_CHECK(VariableBytes(through) == VariableBytes(direct));
}

}  // namespace

TOLVA_FUZZ_TARGET(variable_value_length_trie_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::vector<std::string> keys = trie_fuzz::QueryKeys(in.Field());
  const std::string bytes(in.Rest());
  VariableValueLengthTrie trie;
  const uint64_t consumed = trie.Load(tolva_testing::ChunkOf(bytes));
  if (consumed == 0) return 0;
  FUZZ_CHECK(consumed <= bytes.size());
  VariableValueLengthTrie copy;
  trie_fuzz::CheckReloads(trie, &copy);
  for (const std::string& key : keys) VariableLookUp(trie, key);

  // Edits of the copy: a new key, then its value overwritten and removed.
  scoped_destroyable_ptr<TrieInterface::Editor> editor(copy.Edit());
  if (editor == nullptr) return 0;
  for (const std::string& key : keys) {
    MemoryChunk value;
    unsigned id;
    if (copy.GetNodeId(key, &id) && copy.GetValue(id, 0, &value)) {
      const std::string old = VariableBytes(value);
      MemoryChunk same = tolva_testing::ChunkOf(std::string(old.size(), 'u'));
      if (editor->Update(key, same) && copy.GetNodeId(key, &id) && copy.GetValue(id, 0, &value)) {
        FUZZ_CHECK(VariableBytes(value) == VariableBytes(same)) << "update of " << key;
      }
    }
    editor->Add(key, tolva_testing::ChunkOf(key), &id, nullptr);
    VariableLookUp(copy, key);
    if (key.size() % 2 == 0) editor->Remove(key);
  }
  return 0;
}
