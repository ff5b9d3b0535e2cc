// MutableDictionaryAccessorInterface: the user-dictionary API an engine
// hands to its host, one per engine and user. Words are learnt, counted,
// forgotten and exported as the source tokens the user typed (with their
// language ids) and the committed target word; the accessor turns them into
// the dictionary's keys.
//
//   accessor->InsertOrUpdate({"na", "ma"}, {5, 5}, "नमा", 3, true, true);
//   std::vector<MutableDictionaryEntry> entries;
//   accessor->Export(/*filter=*/1, &entries);  // the modified entries
//
// Every operation answers false (or 0) while the accessor has no
// dictionary.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

// One exported user-dictionary entry.
struct MutableDictionaryEntry {
  // The key's tokens in word order; empty for a key made of the target's
  // own tokens.
  std::vector<std::string> source_tokens;
  // One per source token.
  std::vector<int32_t> language_ids;
  std::string target;
  // 0 for a deletion mark.
  int32_t count = 0;
  bool modified = false;
  bool direct = false;
  // 0, 1 or 2, as the key generator typed the key.
  int32_t expansion_type = 0;
};

class MutableDictionaryAccessorInterface {
 public:
  // Export filter bits: each drops the entries lacking what it names.
  static constexpr uint32_t kExportModifiedOnly = 1;
  static constexpr uint32_t kExportDirectOnly = 2;
  static constexpr uint32_t kExportWithoutTypeTwo = 4;

  virtual ~MutableDictionaryAccessorInterface() = default;

  // Picks up changed settings and data.
  virtual void RefreshData() = 0;
  // Switches to another user and the data manager's dictionary `data_id`.
  virtual void ResetUser(const std::string& user_id, const std::string& data_id) = 0;
  // Appends the entries the filter keeps, deletion marks included.
  virtual bool Export(uint32_t filter, std::vector<MutableDictionaryEntry>* out) = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  virtual bool Compact(size_t max_entries) = 0;
  virtual size_t GetDictionarySize() const = 0;
  virtual int64_t GetDictionaryCount() const = 0;
  virtual uint64_t GetLastSyncTime() const = 0;
  virtual void SetLastSyncTime(uint64_t time) = 0;

  virtual bool InsertOrUpdate(const std::vector<std::string>& source,
                              const std::vector<int>& language_ids, const std::string& target,
                              int count, bool modified, bool source_is_complete) = 0;
  virtual bool InsertOrUpdate(const std::vector<std::string>& source, const std::string& target,
                              int count, bool modified) = 0;
  // The word alone: its keys come from the target's own tokens.
  virtual bool InsertOrUpdate(const std::string& target, int count, bool modified) = 0;
  virtual bool AddCount(const std::vector<std::string>& source,
                        const std::vector<int>& language_ids, const std::string& target,
                        int count, bool source_is_complete) = 0;
  virtual bool AddCount(const std::vector<std::string>& source, const std::string& target,
                        int count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& source,
                             const std::vector<int>& language_ids, const std::string& target,
                             int count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& source, const std::string& target,
                             int count) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& source,
                                const std::vector<int>& language_ids,
                                const std::string& target) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& source,
                                const std::string& target) = 0;
  // Removals leave deletion marks for the next synchronisation.
  virtual bool Remove(const std::vector<std::string>& source,
                      const std::vector<int>& language_ids, const std::string& target) = 0;
  virtual bool Remove(const std::vector<std::string>& source, const std::string& target) = 0;
  // Every key the target is stored under.
  virtual bool Remove(const std::string& target) = 0;
  virtual bool Clear() = 0;
  // Works on a private copy of the dictionary from now on.
  virtual bool DuplicateDictionary() = 0;
  // Works on a new empty dictionary of its own from now on.
  virtual bool NewEmptyDictionary() = 0;
  virtual std::string GetSettingVersion() const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_
