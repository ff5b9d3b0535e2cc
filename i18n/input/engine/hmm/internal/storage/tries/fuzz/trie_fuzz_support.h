// Helpers of the trie fuzz targets: the query keys of an input field, and
// the round trip every loaded model must pass (it persists exactly its
// serialized size, and that image reloads whole into the same key count).
//
//   std::vector<std::string> keys = trie_fuzz::QueryKeys(in.Field());
//   DartsCloneTrie trie, reloaded;
//   if (trie.Load(chunk) == 0) return 0;
//   trie_fuzz::CheckReloads(trie, &reloaded);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TRIE_FUZZ_SUPPORT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TRIE_FUZZ_SUPPORT_H_

#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"

namespace trie_fuzz {

// Up to 16 '\n'-separated keys of up to 32 bytes each.
inline std::vector<std::string> QueryKeys(absl::string_view field) {
  std::vector<std::string> keys;
  for (absl::string_view key : absl::StrSplit(field, '\n')) {
    if (keys.size() == 16) break;
    keys.emplace_back(key.substr(0, 32));
  }
  return keys;
}

template <typename T>
void CheckReloads(const T& model, T* reloaded) {
  i18n_input::engine::MemoryChunk image;
  i18n_input::engine::MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(model.Persist(&persister)) << "persist";
  FUZZ_CHECK(image.GetSize() == model.GetSerializedSizeInBytes()) << "persisted size";
  FUZZ_CHECK(reloaded->Load(image) == image.GetSize()) << "reload";
  FUZZ_CHECK(reloaded->Size() == model.Size());
}

}  // namespace trie_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TRIE_FUZZ_SUPPORT_H_
