// Double-array trie images ("DA-TRIE") from outside bytes. Input: a mode
// byte, an edit field, then the image; an odd mode first writes the image's
// own checksum into it, so that the structural checks and the queries meet
// damaged arrays that the checksum would otherwise keep out. A loaded image persists to the bytes it consumed
// and answers its queries inside the array; the edits of the field (adds and
// removals of keys over the image's alphabet) stay inside it too, and a
// trie that is still sound afterwards reloads from what it persists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/internal/endian.h"

#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/checksummer.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DATrie;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TrieInterface;

std::string PersistedDATrie(const DATrie& trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(trie.Persist(&persister)) << "persist";
  FUZZ_CHECK(image.GetSize() == trie.GetSerializedSizeInBytes()) << "persisted size";
  return tolva_testing::ChunkBytes(image);
}

void ReadDATrie(const DATrie& trie) {
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie.GetKeyIterator(TrieInterface::kPrefixMatch));
  FUZZ_CHECK(it != nullptr);
  int count = 0;
  std::string key;
  for (it->Push(""); !it->Done() && count < 2000; it->Next(), ++count) {
    unsigned node = 0;
    it->GetNodeId(&node);
    FUZZ_CHECK(trie.GetKey(node, &key)) << "key of an enumerated node";
    trie.GetNodeId(key, nullptr);
  }
  std::vector<std::string> labels;
  std::vector<unsigned> children;
  unsigned root;
  FUZZ_CHECK(trie.GetRootTraversableNodeId(&root));
  if (trie.GetChildrenByTraversableNodeId(root, &labels, &children)) {
    for (unsigned child : children) {
      trie.GetKeyByTraversableNodeId(child, &key);
      trie.GetNodeIdByTraversableNodeId(child, &root);
    }
  }
  int value;
  trie.FindFirstValue("??", &value);
}

// Writes the checksum of the header and the cells the header counts.
void ResealDATrieImage(std::string* image) {
  if (image->size() < DATrie::kImageHeadSize) return;
  const uint64_t n = absl::little_endian::Load32(image->data() + 16 + DATrie::kArraySizeOffset);
  if (n * 8 > image->size() - DATrie::kImageHeadSize) return;
  i18n_input::engine::Checksummer sum(64);
  sum.Extend(image->data() + 16, static_cast<int64_t>(DATrie::kHeaderSize + n * 8));
  absl::little_endian::Store64(image->data() + 8, sum.Value());
}

}  // namespace

TOLVA_FUZZ_TARGET(da_trie_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const std::string ops = in.Field();
  std::string rest(in.Rest());
  if (mode % 2 == 1) ResealDATrieImage(&rest);
  const MemoryChunk chunk = tolva_testing::ChunkOf(rest);
  DATrie trie;
  const uint64_t consumed = trie.Load(chunk);
  if (consumed == 0) return 0;
  FUZZ_CHECK(consumed <= rest.size());
  FUZZ_CHECK(PersistedDATrie(trie) == rest.substr(0, consumed)) << "persisted bytes";
  FUZZ_CHECK(trie.IsValid());
  ReadDATrie(trie);

  // Keys are cut from the field at zero bytes; a key's first byte says
  // whether it is added or removed.
  size_t start = 0;
  int edits = 0;
  while (start < ops.size() && edits < 200) {
    size_t end = ops.find('\0', start);
    if (end == std::string::npos) end = ops.size();
    const std::string key = ops.substr(start, end - start);
    start = end + 1;
    ++edits;
    if (key.empty()) continue;
    if (static_cast<uint8_t>(key[0]) % 4 == 0) {
      trie.RemoveKey(key.substr(1));
    } else {
      trie.AddKeyValue(key.substr(1), edits, nullptr, nullptr);
    }
  }
  FUZZ_CHECK(tolva_testing::ChunkBytes(chunk) == rest) << "edits left the loaded bytes alone";
  if (!trie.IsValid()) return 0;
  ReadDATrie(trie);
  const std::string image = PersistedDATrie(trie);
  DATrie reloaded;
  FUZZ_CHECK(reloaded.Load(tolva_testing::ChunkOf(image)) == image.size()) << "reload";
  FUZZ_CHECK(reloaded.Equals(trie));
  return 0;
}
