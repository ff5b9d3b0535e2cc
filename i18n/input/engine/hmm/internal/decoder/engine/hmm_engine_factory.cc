/*
 * Holds the data manager and the setting manager in one private object, to which the factory's
 * public methods forward. Accessors are built with plain pointers into that object, so they are
 * usable only while it lives. Migration takes two calls: one compares the version stored in a user
 * dictionary with the engine's default version, the other copies the entries into a fresh
 * dictionary and persists it. Neither call replaces the old dictionary in the data manager;
 * enrolling the persisted result is left to the caller.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class HmmEngineFactory::Impl {
 public:
  std::unique_ptr<MutableDictionaryAccessor> CreateDictionaryAccessor(
      const std::string& engine_id, const std::string& user_id, const std::string& data_id) {
    return std::make_unique<MutableDictionaryAccessor>(engine_id, user_id, data_id, &data_manager_,
                                                       &setting_manager_);
  }
  std::unique_ptr<MutableDictionaryAccessor> CreateDictionaryAccessor(
      const std::string& engine_id, const std::string& user_id) {
    return std::make_unique<MutableDictionaryAccessor>(engine_id, user_id, &data_manager_,
                                                       &setting_manager_, "");
  }
  DataManager* GetDataManager() { return &data_manager_; }
  SettingManager* GetSettingManager() { return &setting_manager_; }

  // Looks at the model itself instead of making an accessor, because an accessor stamps an
  // unversioned dictionary and so would change the answer.
  bool ShouldMigrateUserDictionary(const std::string& engine_id, const std::string& user_id,
                                   const std::string& data_id) {
    // Without this check an engine with no version setting of its own would still be compared,
    // against whatever default version applies.
    if (!setting_manager_.IsSettingEnrolled(engine_id, user_id, proto::VERSION_SETTING)) {
      return false;
    }
    std::string dictionary_version;
    {
      // The block ends the lock and then the reference once the version is copied out; the lock is
      // declared last, so the mutex is released while the model is still held.
      ModelRef model(data_manager_.RefAndGetDataModel(data_id));
      // Null covers both an id with no model and a model of another kind, such as a token
      // dictionary.
      auto* dictionary = model ? dynamic_cast<UserDictionary*>(model->get()) : nullptr;
      if (dictionary == nullptr) return false;
      absl::ReaderMutexLock lock(dictionary->mutex());
      dictionary_version = dictionary->GetVersion();
    }
    const std::string default_version =
        MutableDictionaryAccessor::DefaultVersion(&setting_manager_, engine_id, user_id);
    if (dictionary_version.empty() || default_version.empty()) return false;
    // Any difference counts, not only a newer default: a dictionary at "3.2" is also due when the
    // engine's default is "3.1".
    return dictionary_version != default_version;
  }

  // Does not check whether the versions differ; the caller decides that the copy is due.
  bool MigrateUserDictionary(const std::string& engine_id, const std::string& user_id,
                             const std::string& data_id, StoragePersisterInterface* persister) {
    // Keeps the source model alive while both accessors work on it.
    ModelRef model(data_manager_.RefAndGetDataModel(data_id));
    std::unique_ptr<MutableDictionaryAccessor> source =
        CreateDictionaryAccessor(engine_id, user_id, data_id);
    // An empty version makes the new dictionary the engine's default one.
    std::unique_ptr<MutableDictionaryAccessor> target = CreateDictionaryAccessor(engine_id, user_id);
    std::vector<MutableDictionaryEntry> entries;
    entries.reserve(source->GetDictionarySize());
    // An unknown data_id ends here too, before anything is inserted or persisted.
    if (!source->Export(MutableDictionaryAccessorInterface::kExportDirectOnly, &entries)) {
      LOG(ERROR) << "Failed to export entries from source dictionary.";
      return false;
    }
    for (const MutableDictionaryEntry& entry : entries) {
      target->InsertOrUpdate(entry.source_tokens, entry.language_ids, entry.target, entry.count,
                             entry.modified, /*source_is_complete=*/true);
    }
    // Only the new dictionary is written out, and the outcome of this call is the outcome of the
    // migration.
    return target->Persist(persister);
  }

 private:
  using ModelRef = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;

  // Destroyed in reverse order: the setting manager goes first.
  DataManager data_manager_;
  SettingManager setting_manager_;
};

HmmEngineFactory::HmmEngineFactory() : impl_(std::make_unique<Impl>()) {}

// Defined here because deleting the Impl needs its full type, which the header only declares.
HmmEngineFactory::~HmmEngineFactory() = default;

std::unique_ptr<MutableDictionaryAccessor> HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& engine_id, const std::string& user_id, const std::string& data_id) {
  return impl_->CreateDictionaryAccessor(engine_id, user_id, data_id);
}

std::unique_ptr<MutableDictionaryAccessor> HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& engine_id, const std::string& user_id) {
  return impl_->CreateDictionaryAccessor(engine_id, user_id);
}

DataManager* HmmEngineFactory::GetDataManager() { return impl_->GetDataManager(); }

SettingManager* HmmEngineFactory::GetSettingManager() { return impl_->GetSettingManager(); }

bool HmmEngineFactory::ShouldMigrateUserDictionary(const std::string& engine_id,
                                                   const std::string& user_id,
                                                   const std::string& data_id) {
  return impl_->ShouldMigrateUserDictionary(engine_id, user_id, data_id);
}

bool HmmEngineFactory::MigrateUserDictionary(const std::string& engine_id,
                                             const std::string& user_id,
                                             const std::string& data_id,
                                             StoragePersisterInterface* persister) {
  return impl_->MigrateUserDictionary(engine_id, user_id, data_id, persister);
}

}  // namespace i18n_input::engine::hmm
