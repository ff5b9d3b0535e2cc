// DataManager: the engine's one store of data. Data sets are enrolled under
// string ids (one DataInfo at a time, or a serialized DataScheme at once);
// the first RefAndGetDataModel of an id creates and loads its model through
// the registered creator and caches it, and every caller gets a counted
// reference. Withdrawing or re-enrolling an id drops the cached model and
// marks its holder outdated (tag 1); holders keep a working model until they
// let go.
//
//   DataManager manager;
//   manager.EnrollDataScheme(scheme_bytes);
//   refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> model(
//       manager.RefAndGetDataModel("lm"));
//   if (model) Use(model->get());
//   // later: model->tag() == 1 says the data changed; fetch it again.
//
// One mutex guards the maps; model creation runs under it, so creators use
// the delegate's unlocked forms only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_

#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/container/node_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"

namespace i18n_input::engine::hmm {

class DataManagerInterface {
 public:
  virtual ~DataManagerInterface() = default;

  // False, enrolling nothing, for a DataInfo that is not valid. A descriptor
  // is duplicated; the caller keeps its own.
  virtual bool EnrollData(const std::string& data_id, const DataInfo& info) = 0;
  // Enrols every entry it can; false when the bytes are no scheme, the
  // format version is not 2, or any entry failed. Files are named relative
  // to the scheme's base directory, which the caller sets (never the file
  // the scheme came from), and opened below it by the rules of
  // file/package_dir.h: an entry naming a file without a base directory, or
  // by an absolute path, fails.
  virtual bool EnrollDataScheme(const std::string& serialized_scheme) = 0;
  virtual bool InstallDataInStorage(const std::string& serialized_params) = 0;
  // Whether the id holds an entry, valid or not.
  virtual bool IsDataEnrolled(const std::string& data_id) = 0;
  virtual bool WithdrawData(const std::string& data_id) = 0;
  // Withdraws the id of every entry; false when any was not enrolled.
  virtual bool WithdrawDataScheme(const std::string& serialized_scheme) = 0;
  // The stored entry, valid until the id is withdrawn or enrolled again;
  // null for an unknown id or an invalid entry.
  virtual const DataInfo* GetDataInfo(const std::string& data_id) const = 0;
  // The holder of the id's model with one reference for the caller, or null
  // when nothing usable is enrolled or the model cannot be made.
  virtual TaggedRefcountedPtr<DataModelInterface>* RefAndGetDataModel(
      const std::string& data_id) = 0;
};

class DataManager : public DataManagerInterface, public DataModelCreatorInterface::Delegate {
 public:
  // The only scheme format read.
  static constexpr int kFormatVersion = 2;

  DataManager() = default;
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;
  // Drops the cached references and closes the duplicated descriptors;
  // models that callers still hold live on.
  ~DataManager() override;

  bool EnrollData(const std::string& data_id, const DataInfo& info) override;
  bool EnrollDataScheme(const std::string& serialized_scheme) override;
  bool InstallDataInStorage(const std::string& serialized_params) override;
  bool IsDataEnrolled(const std::string& data_id) override;
  bool WithdrawData(const std::string& data_id) override;
  bool WithdrawDataScheme(const std::string& serialized_scheme) override;
  const DataInfo* GetDataInfo(const std::string& data_id) const override;
  TaggedRefcountedPtr<DataModelInterface>* RefAndGetDataModel(
      const std::string& data_id) override;

  // For creators, which run while the lock is held.
  TaggedRefcountedPtr<DataModelInterface>* RefAndGetDataModelUnlocked(
      const std::string& data_id) override ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Enrols without validating.
  bool EnrollDataUnlocked(const std::string& data_id, const DataInfo& info) override
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

 private:
  using Holder = TaggedRefcountedPtr<DataModelInterface>;

  const DataInfo* GetValidDataInfo(const std::string& data_id) const
      ABSL_SHARED_LOCKS_REQUIRED(mutex_);
  void UnrefCreatedData(const std::string& data_id) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void CloseFileDescriptors() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  mutable absl::Mutex mutex_;
  // Node maps: GetDataInfo hands out pointers to the entries.
  absl::node_hash_map<std::string, DataInfo> data_infos_ ABSL_GUARDED_BY(mutex_);
  // One reference of each non-null holder is the map's; a released model
  // keeps its key with null.
  absl::node_hash_map<std::string, Holder*> created_data_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_
