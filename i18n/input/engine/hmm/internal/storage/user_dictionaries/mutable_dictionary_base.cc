#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_base.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

MutableDictionaryBase::MutableDictionaryBase(const char* name, std::vector<Side> sides)
    : name_(name), sides_(std::move(sides)) {}

MutableDictionaryBase::MutableDictionaryBase(const char* name, std::vector<Side> sides,
                                             const proto::MutableDictionaryMetaData& meta)
    : loaded_(true), meta_(meta), name_(name), sides_(std::move(sides)) {}

MutableDictionaryBase::~MutableDictionaryBase() = default;

absl::StatusOr<uint64_t> MutableDictionaryBase::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                    const std::string&) {
  return LoadFromMemoryChunkWithVersion(chunk, mutable_dictionary_utils::LatestHeader());
}

uint64_t MutableDictionaryBase::Load(const MemoryChunk& chunk, const DataVersionHeader& header) {
  const absl::StatusOr<uint64_t> n = LoadFromMemoryChunkWithVersion(chunk, header);
  return n.ok() ? *n : 0;
}

absl::StatusOr<uint64_t> MutableDictionaryBase::LoadFromMemoryChunkWithVersion(
    const MemoryChunk& chunk, const DataVersionHeader& header) {
  auto fail = [this](const char* name, const char* part) {
    return absl::InternalError(absl::StrCat("[", name_, "] Failed to load the ", name, part, "."));
  };
  size_t offset = 0;
  proto::MutableDictionaryMetaData meta;
  const absl::Status meta_status =
      mutable_dictionary_utils::LoadMetaData(chunk, header, name_, &offset, &meta);
  if (!meta_status.ok()) return meta_status;
  const size_t n = sides_.size();
  std::vector<std::unique_ptr<TrieInterface>> tries(n);
  std::vector<std::unique_ptr<RangeTable>> range_tables(n);
  std::vector<std::unique_ptr<PhraseTableInterface>> phrase_tables(n);
  for (size_t i = 0; i < n; ++i) {
    tries[i] = mutable_dictionary_utils::LoadNamedTrie(chunk, &offset);
    if (tries[i] == nullptr) return fail(sides_[i].trie_name, "trie");
  }
  for (size_t i = 0; i < n; ++i) {
    range_tables[i] = mutable_dictionary_utils::LoadRangeTable(chunk, &offset);
    if (range_tables[i] == nullptr) return fail(sides_[i].table_name, "range table");
  }
  for (size_t i = 0; i < n; ++i) {
    phrase_tables[i] = mutable_dictionary_utils::LoadNamedPhraseTable(chunk, &offset);
    if (phrase_tables[i] == nullptr) return fail(sides_[i].table_name, "phrase table");
  }
  meta_ = std::move(meta);
  for (size_t i = 0; i < n; ++i) {
    *sides_[i].trie = std::move(tries[i]);
    *sides_[i].range_table = std::move(range_tables[i]);
    *sides_[i].phrase_table = std::move(phrase_tables[i]);
  }
  loaded_ = true;
  return offset;
}

bool MutableDictionaryBase::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  if (!mutable_dictionary_utils::PersistMetaData(meta_, persister)) return false;
  for (const Side& side : sides_) {
    if (!storage_utils::PersistModelWithNameHeader8BytesAligned(**side.trie, persister)) {
      return false;
    }
  }
  for (const Side& side : sides_) {
    if (!storage_utils::PersistModelAligned(**side.range_table, 8, persister)) return false;
  }
  for (const Side& side : sides_) {
    if (!storage_utils::PersistModelWithNameHeader8BytesAligned(**side.phrase_table, persister)) {
      return false;
    }
  }
  return true;
}

size_t MutableDictionaryBase::GetSerializedSizeInBytes() const {
  return GetSerializedSizeInBytes(mutable_dictionary_utils::LatestHeader());
}

size_t MutableDictionaryBase::GetSerializedSizeInBytes(const DataVersionHeader& header) const {
  if (!loaded_) return 0;
  size_t size = mutable_dictionary_utils::MetaDataSize(meta_, header);
  for (const Side& side : sides_) {
    size += mutable_dictionary_utils::NamedSectionSize(**side.trie) +
            mutable_dictionary_utils::Pad8((*side.range_table)->GetSerializedSizeInBytes()) +
            mutable_dictionary_utils::NamedSectionSize(**side.phrase_table);
  }
  return size;
}

}  // namespace i18n_input::engine::hmm
