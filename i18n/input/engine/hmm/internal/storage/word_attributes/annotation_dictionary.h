// AnnotationDictionary: the annotation shown beside a candidate, by the
// candidate's text.
//
//   AnnotationDictionary annotations;
//   absl::StatusOr<uint64_t> used = annotations.LoadFromMemoryChunk(chunk, "");
//   std::optional<std::string> note = annotations.LookUp("abc");
//
// File: key, value, key, value, ... to the end of the chunk, each string a
// 32-bit little-endian length, its bytes and zero bytes up to a multiple of
// 8; no header and no count. Loading copies the strings. Registered as
// "AnnotationDictionary".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ANNOTATION_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ANNOTATION_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class AnnotationDictionary : public DataModelInterface {
 public:
  AnnotationDictionary();
  ~AnnotationDictionary() override;

  // No value for an unknown key, or before the first load.
  std::optional<std::string> LookUp(absl::string_view key) const;

  // Replaces the content with the entries of the chunk; a later entry of a
  // key wins. Never fails: reading stops at the first string that is not
  // whole, a key without its value is dropped, and the bytes of the whole
  // pairs are reported.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  // Every entry in the map's order; false at the first failed write.
  bool Persist(StoragePersisterInterface* persister) const;
  size_t GetSerializedSizeInBytes() const;

 private:
  std::unique_ptr<absl::flat_hash_map<std::string, std::string>> annotations_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_ANNOTATION_DICTIONARY_H_
