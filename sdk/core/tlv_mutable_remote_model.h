// A remote model whose initial download conditions can be read and set from
// any thread.
#ifndef TOLVA_SDK_CORE_TLV_MUTABLE_REMOTE_MODEL_H_
#define TOLVA_SDK_CORE_TLV_MUTABLE_REMOTE_MODEL_H_

#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_remote_model.h"

// Adds one mutex-guarded pointer, null until it is set, to a remote model. The getter returns a
// copy of the shared pointer, so the conditions a caller holds outlive a later set. The lock
// covers the pointer alone, not the conditions it points to or the identifier inherited from the
// base class.
class TLVMutableRemoteModel : public TLVRemoteModel {
 public:
  using TLVRemoteModel::TLVRemoteModel;

  std::shared_ptr<TLVModelDownloadConditions> initialConditions() const {
    absl::MutexLock lock(&mu_);
    return initial_conditions_;
  }
  void setInitialConditions(std::shared_ptr<TLVModelDownloadConditions> conditions) {
    absl::MutexLock lock(&mu_);
    initial_conditions_ = std::move(conditions);
  }

 protected:
  bool isKindOfThisClass(const platform::foundation::Object& other) const override {
    return dynamic_cast<const TLVMutableRemoteModel*>(&other) != nullptr;
  }

 private:
  mutable absl::Mutex mu_;
  std::shared_ptr<TLVModelDownloadConditions> initial_conditions_ ABSL_GUARDED_BY(mu_);
};

#endif  // TOLVA_SDK_CORE_TLV_MUTABLE_REMOTE_MODEL_H_
