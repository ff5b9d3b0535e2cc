// Data-model creators turn an enrolled DataInfo into a loaded model; the
// data manager creates one by registered name for each model it makes.
// GenericDataModelCreator, the default, picks the class by data type, by the
// name header at the data's start, or by the DataInfo's type name. Data
// installers are a registry of their own; none is registered here.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_H_

#include <string>

#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class DataInfo;

namespace proto {
class InstallDataParams;
}  // namespace proto

class DataModelCreatorInterface {
 public:
  // What a creator may ask of the data manager while the manager holds its
  // lock for the creation: only these unlocked forms.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual TaggedRefcountedPtr<DataModelInterface>* RefAndGetDataModelUnlocked(
        const std::string& data_id) = 0;
    virtual bool EnrollDataUnlocked(const std::string& data_id, const DataInfo& info) = 0;
  };

  explicit DataModelCreatorInterface(Delegate* delegate) : delegate_(delegate) {}
  DataModelCreatorInterface(const DataModelCreatorInterface&) = delete;
  DataModelCreatorInterface& operator=(const DataModelCreatorInterface&) = delete;
  virtual ~DataModelCreatorInterface() = default;

  // A new loaded model owned by the caller, or null.
  virtual DataModelInterface* Create(const std::string& data_id, const DataInfo* info) = 0;

 protected:
  Delegate* delegate() const { return delegate_; }

 private:
  Delegate* const delegate_;
};

using DataModelCreatorInterfaceRegisterer =
    util_registration::ClassRegisterer<DataModelCreatorInterface,
                                       DataModelCreatorInterface::Delegate*>;

class GenericDataModelCreator : public DataModelCreatorInterface {
 public:
  static constexpr char kName[] = "GenericDataModelCreator";

  explicit GenericDataModelCreator(Delegate* delegate);
  DataModelInterface* Create(const std::string& data_id, const DataInfo* info) override;

  // The registered model name of a data type, or null for types whose class
  // comes from elsewhere or that have none.
  static const std::string* TypeName(int32_t data_type);
};

class DataInstallerInterface {
 public:
  virtual ~DataInstallerInterface() = default;
  virtual bool Install(const proto::InstallDataParams& params) = 0;
};

using DataInstallerInterfaceRegisterer = util_registration::ClassRegisterer<DataInstallerInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_H_
