// UserDictionary: the dictionary that learns from the user. Every entry is
// a (key, value) pair of an editable dictionary whose 6-byte key-value
// payload carries a usage count, flags, the day of the last change and an
// expansion type (payload_encoder.h). Readers see costs: each count over the
// dictionary's total count, as a quantized negative log. Deleted entries
// stay as count-0 marks until a synchronisation clears them.
//
//   DoubleTrieUserDictionary dict;
//   dict.LoadFromMemoryChunk(image, serialized_load_option);  // empty when unusable
//   dict.AddCount("key", "value", 1, true, false, 0);
//   dict.Persist(&persister);
//
// Image: a 16-byte version header (checksum of bytes 8-15, major, minor);
// for major 3 the serialized UserDictionaryMetaData behind a u32 length, for
// majors 0-2 two u64 words (count, sync time) and, when both version numbers
// are non-zero, the property payload behind a u64 length; then the editable
// dictionary. Every section is padded to 8. Images are always written in
// the major-3 layout, under major 3 whatever major the version names (the
// minor is kept); a dictionary read from a legacy image has its payloads
// rewritten in the current layout at load, so that what it writes reads
// back.
//
// No operation locks: callers hold mutex() shared to read (iterators
// included) and exclusively to edit. Each read or edit decodes into a chunk
// of its own.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/hmm/public/mutable_dictionary_interface.h"
#include "i18n/input/engine/lib/data_version_header.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "util/time/clock.h"

namespace i18n_input::engine::hmm {

class UserDictionary : public DictionaryInterface {
 public:
  static constexpr uint32_t kLatestMajorVersion = 3;
  static constexpr uint32_t kLatestMinorVersion = 1;
  // Entries unchanged for longer go at compaction.
  static constexpr int64_t kCompactionWindowDays = 62;
  // Compaction removes up to this many entries one by one, and rebuilds
  // the dictionary beyond it.
  static constexpr size_t kMaxEntriesRemovedOneByOne = 40000;

  struct Entry {
    std::string key;
    std::string value;
    int32_t count = 0;
    bool modified = false;
    bool direct = false;
    bool target_key = false;
    uint16_t last_update_day = 0;
    int32_t expansion_type = 0;
  };

  // The two u64 words (and the property payload) of images of majors 0-2.
  struct LegacyMetaData {
    uint64_t dictionary_count = 0;
    uint64_t last_sync_time = 0;
    MemoryChunk property_payload;

    // The bytes read (padding included), 0 when they are not all there.
    uint64_t Load(const MemoryChunk& chunk, const DataVersionHeader& header);
    uint64_t GetSerializedSizeInBytes(const DataVersionHeader& header) const;
  };

  // Every entry, deletion marks included; owned by the caller.
  class TraverseIterator {
   public:
    TraverseIterator(const UserDictionary* dict, DictionaryInterface::Iterator* keys);
    ~TraverseIterator();
    bool Done() const;
    void Next();
    bool GetData(std::string* key, std::string* value, int* count, bool* modified, bool* direct,
                 bool* target_key, int* expansion_type) const;
    bool GetEntry(Entry* entry) const;

   private:
    const UserDictionary* const dict_;
    scoped_destroyable_ptr<DictionaryInterface::Iterator> keys_;
  };

  class DFSIteratorBase;
  class KeyIterator;
  class ValueIterator;
  class TraverseByEntryValueIterator;
  class BFSKeyIterator;

  UserDictionary();
  ~UserDictionary() override;

  // Never an error: an image that does not load is logged and replaced by
  // a new empty dictionary (its size answered, or 0 when even that fails).
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& image,
                                               const std::string& serialized_load_option) override;
  // The bytes used, padding included; a failure keeps the previous state.
  absl::StatusOr<uint64_t> TryLoadFromMemoryChunk(const MemoryChunk& image);
  // A new empty dictionary with the option's token category; no version.
  bool Initialize(const proto::LoadOption& option);
  bool Persist(StoragePersisterInterface* persister) const override;
  size_t GetSerializedSizeInBytes() const override;
  using DictionaryInterface::GetSerializedSizeInBytes;

  // "major.minor", or empty while no version is set.
  std::string GetVersion() const;
  // Only while no version is set: "" sets 3.1, else "<u32>.<u32>".
  bool SetVersion(const std::string& version);

  size_t Size() const override;
  int32_t GetSupportedTokenCategory() const override;
  Iterator* GetKeyIterator(LookupType type) const override;
  Iterator* GetValueIterator(LookupType type) const override;
  BFSIterator* GetBFSKeyIterator(const BFSIteratorOptions& options) const override;
  // Pairs with a positive count by value; their payloads are not offered.
  Iterator* GetTraverseByEntryValueIterator(LookupType type) const;
  TraverseIterator* Traverse() const;
  bool GetKey(uint64_t entry_id, std::string* key) const override;
  bool GetValue(uint64_t entry_id, std::string* value) const override;
  // One byte: the quantized cost of the pair's count.
  bool GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  // Four bytes: the quantized cost of the summed counts of the value's
  // pairs; none when one of them is an alternative key.
  bool GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const override;
  bool GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const override;
  // Edits go through the operations below only.
  Editor* Edit() const override { return nullptr; }
  bool GetPropertyPayload(MemoryChunk* payload) const override;
  keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* config) const override;

  int64_t GetDictionaryCount() const;
  // Tuning that the generation model hands user and optional dictionaries;
  // carried for the readers, unused by the dictionary itself.
  void set_base_count(int32_t count) { base_count_ = count; }
  int32_t base_count() const { return base_count_; }
  uint64_t GetLastSyncTime() const;
  void SetLastSyncTime(uint64_t time);
  void SetPropertyPayload(const MemoryChunk& payload);

  bool InsertOrUpdate(absl::string_view key, absl::string_view value, int count, bool modified,
                      bool direct, bool target_key, int expansion_type);
  bool AddCount(absl::string_view key, absl::string_view value, int amount, bool direct,
                bool target_key, int expansion_type);
  bool DecreaseCount(absl::string_view key, absl::string_view value, int amount, bool direct,
                     bool target_key, int expansion_type);
  // Leaves a deletion mark.
  bool Remove(absl::string_view key, absl::string_view value);
  bool Remove(absl::string_view key, absl::string_view value, bool keep_mark);
  bool MarkAsUnmodified(absl::string_view key, absl::string_view value);
  bool MarkAsUnmodified(absl::string_view key, absl::string_view value, int expected_count);
  bool GetUserDictionaryData(absl::string_view key, absl::string_view value, int* count,
                             bool* modified, bool* direct, bool* target_key, uint16_t* day,
                             int* expansion_type) const;
  bool Clear();
  // Keeps at most 90% of max_entries, the latest and most used first, and
  // drops entries unchanged in the last 62 days.
  bool Compact(size_t max_entries);

  // What the editable dictionary of a new user dictionary is built with.
  static DictionaryBuilderInterface::Options UnderlyingBuilderOptions(int32_t token_category);

  // The costs handed to decoders; false for a count of 0 or while the
  // dictionary count is 0.
  bool ConvertKvCountToPayload(int count, MemoryChunk* payload) const;
  bool ConvertValueCountToPayload(int count, MemoryChunk* payload) const;

  absl::Mutex* mutex() const { return &mutex_; }
  // "Today" is read from this clock (borrowed; the real clock by default).
  void set_clock(util::Clock* clock) { clock_ = clock; }
  const PayloadEncoderInterface* payload_encoder() const { return encoder_.get(); }
  const proto::UserDictionaryMetaData& meta_data() const { return meta_; }

  virtual std::string GetClassName() const = 0;

 protected:
  virtual MutableDictionaryInterface* CreateUnderlyingMutableDictionary() const = 0;
  virtual std::string GetUnderlyingMutableDictionaryName() const = 0;

 private:
  enum class UpdateResult { kMissing, kFailed, kDone };

  // Whole days since 1970-01-01 UTC.
  int64_t Today() const;
  bool LookUp(absl::string_view key, absl::string_view value, Entry* fields) const;
  bool Decode(const MemoryChunk& payload, Entry* fields) const;
  bool Write(absl::string_view key, absl::string_view value, const Entry& fields,
             bool add) const;
  void AddToDictionaryCount(int64_t delta);
  UpdateResult UpdateCount(absl::string_view key, absl::string_view value, int delta,
                           bool target_key, int expansion_type);
  bool CompactInternal(size_t max_entries, int64_t cutoff_day);
  bool ConvertCount(int count, size_t width, MemoryChunk* payload) const;

  mutable absl::Mutex mutex_;
  bool loaded_ = false;
  proto::UserDictionaryMetaData meta_;
  DataVersionHeader header_;
  std::unique_ptr<MutableDictionaryInterface> dictionary_;
  scoped_destroyable_ptr<Editor> editor_;
  Quantizer quantizer_;
  std::unique_ptr<PayloadEncoderInterface> encoder_;
  util::Clock* clock_;
  int32_t base_count_ = 0;
};

class DoubleTrieUserDictionary final : public UserDictionary {
 public:
  std::string GetClassName() const override { return "DoubleTrieUserDictionary"; }

 protected:
  MutableDictionaryInterface* CreateUnderlyingMutableDictionary() const override;
  std::string GetUnderlyingMutableDictionaryName() const override { return "MutableDictionary"; }
};

class SingleTrieUserDictionary final : public UserDictionary {
 public:
  std::string GetClassName() const override { return "SingleTrieUserDictionary"; }

 protected:
  MutableDictionaryInterface* CreateUnderlyingMutableDictionary() const override;
  std::string GetUnderlyingMutableDictionaryName() const override {
    return "SingleTrieMutableDictionary";
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_
