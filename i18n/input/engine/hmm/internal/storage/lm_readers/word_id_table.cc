/*
 * Turns spellings into 32-bit word ids and back, with a small header of special ids in front. A
 * spelling goes through the trie to a key id, which is either offset by the starting id or looked
 * up in a packed table; the way back runs the same steps in reverse. Class spellings are computed
 * from the header's id range before the trie is asked. Both setters build the new parts in locals
 * and swap them into the members afterwards, whereas a load clears the old words first. Persist,
 * LoadFromMemoryChunk and GetSerializedSizeInBytes walk the same layout and must be changed
 * together.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

// The slot count and header size must agree at four bytes a slot: 6 * 4 = 24 or 8 * 4 = 32.
// Neither is stored, so a table has to be constructed with the same flag as the one that wrote the
// bytes it loads.
WordIDTable::WordIDTable(bool with_class_ids)
    : num_special_ids_(with_class_ids ? 8 : 6),
      header_size_(with_class_ids ? kSpecialWordIdChunkSize
                                  : kSpecialWordIdChunkSizeWithNoClassIds) {
  Init();
}

WordIDTable::~WordIDTable() = default;

void WordIDTable::Init() {
  MemoryChunk header;
  if (header.Resize(header_size_) && header.GetBasePointer() != nullptr) {
    // Filling with 0xFF makes each four-byte slot read back as kUnsetId.
    std::memset(header.GetBasePointer(), 0xFF, header_size_);
  }
  special_word_ids_ = std::move(header);
}

bool WordIDTable::SetSpecialWordID(SpecialWordIDType type, uint32_t id) {
  // The slot check keeps the class ids out of a six-id table, and the size check covers a header
  // whose allocation failed in Init.
  if (type < 0 || static_cast<size_t>(type) >= num_special_ids_ ||
      special_word_ids_.GetSize() < header_size_) {
    return false;
  }
  uint8_t* header = special_word_ids_.GetBasePointer();
  if (header == nullptr) return false;
  // Slot n starts at byte 4 * n, so UNK_ID (3) occupies bytes 12 to 15. Copying with memcpy puts
  // no alignment demand on the header.
  std::memcpy(header + 4 * static_cast<size_t>(type), &id, 4);
  return true;
}

uint32_t WordIDTable::GetSpecialWordID(SpecialWordIDType type) const {
  if (type < 0 || static_cast<size_t>(type) >= num_special_ids_ ||
      special_word_ids_.GetSize() < header_size_) {
    return kUnsetId;
  }
  uint32_t id;
  std::memcpy(&id, special_word_ids_.GetConstBasePointer() + 4 * static_cast<size_t>(type), 4);
  return id;
}

bool WordIDTable::IsSpecialWordID(uint32_t id) const {
  // Unset slots hold kUnsetId themselves, so without this test that value would match the first
  // unset slot.
  if (id == kUnsetId || special_word_ids_.GetSize() < header_size_) return false;
  for (size_t i = 0; i < num_special_ids_; ++i) {
    if (GetSpecialWordID(static_cast<SpecialWordIDType>(i)) == id) return true;
  }
  return false;
}

std::unique_ptr<TrieInterface> WordIDTable::BuildTrie(absl::Span<const std::string> words,
                                                      std::vector<uint32_t>* key_ids) {
  std::vector<TrieBuilderInterface::Entry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = words[i];
    // Each key gets one default value; the id the callers want is the node_id read back after the
    // build.
    entries[i].values.emplace_back();
  }
  std::unique_ptr<TrieBuilderInterface> builder(
      TrieBuilderFactory::CreateBuilderByTrieName("MarisaTrie"));
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options options;
  options.alphabet.clear();
  std::unique_ptr<TrieInterface> trie(builder->Build(options, &entries));
  if (trie == nullptr) return nullptr;
  if (key_ids != nullptr) {
    key_ids->resize(entries.size());
    // SetWordsWithID pairs key_ids[i] with words[i], so this relies on the entries still being in
    // the order of the words after Build.
    for (size_t i = 0; i < entries.size(); ++i) (*key_ids)[i] = entries[i].node_id;
  }
  return trie;
}

bool WordIDTable::SetWords(uint32_t starting_id, absl::Span<const std::string> words) {
  // Building into a local keeps the old words usable if it fails. The trie hands out the key ids,
  // so the word ids need not follow the order of the words given.
  std::unique_ptr<TrieInterface> trie = BuildTrie(words, nullptr);
  if (trie == nullptr) return false;
  trie_ = std::move(trie);
  word_ids_.reset();
  trie_ids_.reset();
  word_id_policy_ = SEQUENTIAL_IDS;
  starting_word_id_ = starting_id;
  has_word_trie_ = true;
  return true;
}

bool WordIDTable::SetWordsWithID(absl::Span<const std::pair<std::string, uint32_t>> words) {
  std::vector<std::string> spellings;
  spellings.reserve(words.size());
  uint32_t largest = 0;
  for (const auto& [word, id] : words) {
    // GetWordString refuses special ids in a mapped table, so a word holding one could not be
    // spelled. The check sees the special ids set so far, which is why they are best set before
    // the words.
    if (IsSpecialWordID(id)) return false;
    spellings.push_back(word);
    largest = std::max(largest, id);
  }
  std::vector<uint32_t> key_ids;
  std::unique_ptr<TrieInterface> trie = BuildTrie(spellings, &key_ids);
  if (trie == nullptr) return false;
  std::vector<uint32_t> word_ids(words.size(), 0);
  // The reverse table is indexed by word id, so its length follows the largest id and not the
  // number of words. For haus = 7 and ist = 3 with key ids 0 and 1, word_ids is {7, 3} and
  // trie_ids has 8 entries, with [7] = 0 and [3] = 1. Widening to size_t before adding one avoids
  // a 32-bit wrap.
  std::vector<uint32_t> trie_ids(size_t{largest} + 1, 0);
  for (size_t i = 0; i < words.size(); ++i) {
    word_ids[key_ids[i]] = words[i].second;
    trie_ids[words[i].second] = key_ids[i];
  }
  auto word_table = std::make_unique<FlatVector<32>>();
  auto trie_table = std::make_unique<FlatVector<32>>();
  // The members change after both tables are built, so a failure here leaves the old words in
  // place.
  if (!word_table->Build(word_ids) || !trie_table->Build(trie_ids)) return false;
  trie_ = std::move(trie);
  word_ids_ = std::move(word_table);
  trie_ids_ = std::move(trie_table);
  word_id_policy_ = MAPPED_IDS;
  has_word_trie_ = true;
  return true;
}

uint32_t WordIDTable::GetWordId(absl::string_view word) const {
  if (has_class_ids() && word.size() > kWordClassPrefix.size() - 1 &&
      absl::StartsWith(word, kWordClassPrefix)) {
    int32_t d;
    // With 64-bit values the difference goes negative when the last id lies below the first, and
    // then no number passes. For a range of 100 to 120, number 20 gives 120, while 21 falls
    // through to the trie, as do a bare prefix and text that is not a number.
    const int64_t first = GetSpecialWordID(FIRST_CLASS_ID);
    const int64_t last = GetSpecialWordID(LAST_CLASS_ID);
    if (absl::SimpleAtoi(word.substr(kWordClassPrefix.size()), &d) && d >= 0 &&
        d <= last - first) {
      return static_cast<uint32_t>(first + d);
    }
  }
  if (has_word_trie_ && trie_ != nullptr) {
    unsigned key_id;
    if (trie_->GetNodeId(word, &key_id)) {
      if (word_id_policy_ == SEQUENTIAL_IDS) return starting_word_id_ + key_id;
      // The bound on key_id keeps the read inside the id table.
      if (word_id_policy_ == MAPPED_IDS && word_ids_ != nullptr && key_id < word_ids_->size()) {
        return word_ids_->at(key_id);
      }
    }
  }
  return GetSpecialWordID(UNK_ID);
}

bool WordIDTable::GetWordString(uint32_t id, std::string* word) const {
  if (has_class_ids()) {
    const uint32_t first = GetSpecialWordID(FIRST_CLASS_ID);
    const uint32_t last = GetSpecialWordID(LAST_CLASS_ID);
    // An unset last id is -1 when signed, so it fails the test against an unset first id or a
    // non-negative one. Being strict, the comparison also turns away a range of a single class,
    // which GetWordId does accept.
    if (static_cast<int32_t>(first) < static_cast<int32_t>(last) && first <= id && id <= last) {
      *word = absl::StrCat(kWordClassPrefix, id - first);
      return true;
    }
  }
  if (!has_word_trie_ || trie_ == nullptr) return false;
  if (word_id_policy_ == MAPPED_IDS) {
    if (IsSpecialWordID(id) || trie_ids_ == nullptr || id >= trie_ids_->size()) return false;
    return trie_->GetKey(trie_ids_->at(id), word);
  }
  if (word_id_policy_ == SEQUENTIAL_IDS) {
    // Without this test the unsigned subtraction would wrap to a huge key id. Ids past the last
    // word are left for GetKey to refuse.
    if (id < starting_word_id_) return false;
    return trie_->GetKey(id - starting_word_id_, word);
  }
  return false;
}

// Needs the trie and both tables to be loaded, since it dereferences all three. It scans the whole
// reverse table once, at load time, so that look-ups can pass its entries to the trie unchecked. A
// word id table longer than the key count is accepted.
absl::Status WordIDTable::CheckMappedTables() const {
  const uint64_t keys = trie_->Size();
  if (word_ids_->size() < keys) {
    return absl::InternalError(absl::StrCat("[WordIDTable] The word id table has ",
                                            word_ids_->size(), " ids for ", keys, " words."));
  }
  for (size_t i = 0; i < trie_ids_->size(); ++i) {
    if (trie_ids_->at(i) >= keys) {
      return absl::InternalError(absl::StrCat("[WordIDTable] The trie id table names word ",
                                              trie_ids_->at(i), " of ", keys, "."));
    }
  }
  return absl::OkStatus();
}

absl::StatusOr<uint64_t> WordIDTable::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                          const std::string& /*load_options*/) {
  // The old words go first, so a failed load cannot answer with them. has_word_trie_ may still be
  // true at that point, which is why look-ups also test trie_ for null.
  trie_.reset();
  word_ids_.reset();
  trie_ids_.reset();
  const size_t size = chunk.GetSize();
  if (size < header_size_) {
    return absl::InternalError("[WordIDTable] chunk doesn't have enough data.");
  }
  special_word_ids_ = chunk.GetSubChunk(0, header_size_);
  size_t offset = header_size_;
  const uint8_t* base = chunk.GetConstBasePointer();
  uint32_t has_trie;
  if (!buffer_utils::ReadFromPtr(base, size, 4, &offset, &has_trie)) {
    return absl::InternalError("[WordIDTable] Failed to read in the has_word_trie flag.");
  }
  has_word_trie_ = has_trie != 0;
  if (!buffer_utils::ReadFromPtr(base, size, 4, &offset, &word_id_policy_)) {
    return absl::InternalError("[WordIDTable] Failed to read in the word_id_policy.");
  }
  // Both flags are stored even without a trie, so a six-id table ends here at offset 32.
  if (!has_word_trie_) return offset;
  uint64_t starting_id;
  if (!buffer_utils::ReadFromPtr(base, size, 8, &offset, &starting_id)) {
    return absl::InternalError("[WordIDTable] Failed to read in the starting_word_id.");
  }
  // Dropping the upper half undoes the sign extension done by Persist: 0xFFFFFFFFFFFFFFF0 becomes
  // 0xFFFFFFF0 again.
  starting_word_id_ = static_cast<uint32_t>(starting_id);
  auto trie = std::make_unique<MarisaTrie>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, trie.get()) == 0) {
    return absl::InternalError("[WordIDTable] Failed to load the word string trie.");
  }
  trie_ = std::move(trie);
  if (word_id_policy_ == SEQUENTIAL_IDS) return offset;
  auto word_ids = std::make_unique<FlatVector<32>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, word_ids.get()) == 0) {
    return absl::InternalError("[WordIDTable] Failed to load word id table.");
  }
  word_ids_ = std::move(word_ids);
  auto trie_ids = std::make_unique<FlatVector<32>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, trie_ids.get()) == 0) {
    return absl::InternalError("[WordIDTable] Failed to load trie id table.");
  }
  trie_ids_ = std::move(trie_ids);
  // Tables under an unknown policy are read so that the offset ends up past them, but they are not
  // checked, because neither look-up consults them.
  if (word_id_policy_ == MAPPED_IDS) {
    if (absl::Status checked = CheckMappedTables(); !checked.ok()) {
      // With the tables gone, GetWordId falls back to the unknown id and GetWordString returns
      // false, although the trie stays loaded.
      word_ids_.reset();
      trie_ids_.reset();
      return checked;
    }
  }
  return offset;
}

// Unset special ids are logged and still written as 0xFF bytes. Parts are appended one after
// another, so a false result may leave earlier ones in the persister.
bool WordIDTable::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  const bool header_empty = special_word_ids_.GetSize() < header_size_;
  for (size_t i = 0; i < num_special_ids_; ++i) {
    if (header_empty || GetSpecialWordID(static_cast<SpecialWordIDType>(i)) == kUnsetId) {
      LOG(WARNING) << "Invalid ID for special id type: " << i;
    }
  }
  std::string header(header_size_, '\xff');
  if (!header_empty) std::memcpy(header.data(), special_word_ids_.GetConstBasePointer(), header_size_);
  const uint32_t has_trie = has_word_trie_ ? 1 : 0;
  if (!persister->Append(header.data(), header.size()) || !persister->Append(&has_trie, 4) ||
      !persister->Append(&word_id_policy_, 4)) {
    return false;
  }
  if (!has_word_trie_) return true;
  // The id is written sign-extended, as 64 bits.
  const int64_t starting_id = static_cast<int32_t>(starting_word_id_);
  // A table whose trie failed to load can have has_word_trie_ set and no trie; it is turned down
  // here, after the header and flags were appended.
  if (!persister->Append(&starting_id, 8) || trie_ == nullptr ||
      !storage_utils::PersistModelAligned(*trie_, 8, persister)) {
    return false;
  }
  if (word_id_policy_ == SEQUENTIAL_IDS || !HasIdTables()) return true;
  return storage_utils::PersistModelAligned(*word_ids_, 8, persister) &&
         storage_utils::PersistModelAligned(*trie_ids_, 8, persister);
}

uint64_t WordIDTable::GetSerializedSizeInBytes() const {
  // The 8 covers has_word_trie and word_id_policy, and the 8 added below with the trie is the
  // starting id. The tables are counted under the same condition as in Persist.
  uint64_t size = header_size_ + 8;
  if (!has_word_trie_) return size;
  if (trie_ != nullptr) size += 8 + buffer_utils::PaddedSize(trie_->GetSerializedSizeInBytes(), 8);
  if (word_id_policy_ != SEQUENTIAL_IDS && HasIdTables()) {
    size += buffer_utils::PaddedSize(word_ids_->GetSerializedSizeInBytes(), 8) +
            buffer_utils::PaddedSize(trie_ids_->GetSerializedSizeInBytes(), 8);
  }
  return size;
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, WordIDTable, "WordIDTable");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "WordIDTable", "WordIDTable");

}  // namespace i18n_input::engine::hmm
