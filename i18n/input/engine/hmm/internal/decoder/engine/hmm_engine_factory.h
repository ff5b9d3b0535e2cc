// HmmEngineFactory: the front door of the input-method engine. It owns the
// one data manager and the one setting manager that every engine and
// user-dictionary accessor it makes reads from, so it must outlive them all.
// Schemes reach the managers through the scheme utilities (scheme_utils.h).
//
//   HmmEngineFactory factory;
//   EnrollDataSchemeFromFile(dir + "/data_scheme.jpg", BINARY_SCHEME_FILE, dir, &factory);
//   EnrollSettingSchemeFromFile(dir + "/setting_scheme.jpg", AUTO_SCHEME_FILE, "ko-ko",
//                               "default_user_id", &factory);
//   std::unique_ptr<HmmEngine> engine = factory.CreateEngine("ko-ko", "default_user_id");
//   std::unique_ptr<MutableDictionaryAccessor> user_dict(
//       factory.CreateDictionaryAccessor("ko-ko", "default_user_id", "user_dict"));
//   if (factory.ShouldMigrateUserDictionary("ko-ko", "default_user_id", "user_dict")) ...
//
// Nothing here locks: the managers guard their own tables.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_FACTORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_FACTORY_H_

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_accessor.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class HmmEngine;

class HmmEngineFactory {
 public:
  HmmEngineFactory();
  HmmEngineFactory(const HmmEngineFactory&) = delete;
  HmmEngineFactory& operator=(const HmmEngineFactory&) = delete;
  // Destroys the setting manager, then the data manager.
  virtual ~HmmEngineFactory();

  // A new engine over the two managers, refreshed once; never null. It must
  // be destroyed before the factory.
  virtual std::unique_ptr<HmmEngine> CreateEngine(const std::string& engine_id,
                                                  const std::string& user_id);
  // An accessor over the data manager's user dictionary `data_id`.
  virtual std::unique_ptr<MutableDictionaryAccessor> CreateDictionaryAccessor(
      const std::string& engine_id, const std::string& user_id, const std::string& data_id);
  // An accessor over a new empty dictionary of the engine's default version.
  virtual std::unique_ptr<MutableDictionaryAccessor> CreateDictionaryAccessor(
      const std::string& engine_id, const std::string& user_id);
  // Never null; owned by the factory.
  virtual DataManager* GetDataManager();
  virtual SettingManager* GetSettingManager();
  // True when the engine has a VERSION_SETTING of its own for the user and
  // the dictionary `data_id` carries a version, and the two differ. False
  // whenever either version is empty.
  virtual bool ShouldMigrateUserDictionary(const std::string& engine_id,
                                           const std::string& user_id,
                                           const std::string& data_id);
  // Copies every direct entry of `data_id` into a new dictionary of the
  // engine's default version and persists that through `persister`. False
  // when the export or the persist fails; the source is left as it was.
  virtual bool MigrateUserDictionary(const std::string& engine_id, const std::string& user_id,
                                     const std::string& data_id,
                                     StoragePersisterInterface* persister);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_FACTORY_H_
