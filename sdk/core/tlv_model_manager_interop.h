// The interop interfaces of model-managing components. The model manager
// finds the component for a model by the model's protocol and forwards to
// it.
#ifndef TOLVA_SDK_CORE_TLV_MODEL_MANAGER_INTEROP_H_
#define TOLVA_SDK_CORE_TLV_MODEL_MANAGER_INTEROP_H_

#include <memory>

#include "absl/functional/any_invocable.h"
#include "platform/foundation/error.h"
#include "platform/foundation/progress.h"
#include "sdk/core/tlv_component_container.h"

class TLVRemoteModel;
class TLVModelDownloadConditions;

// Called once, on the main thread, with the error or null.
using TLVErrorCompletion = absl::AnyInvocable<void(platform::foundation::ErrorPtr error)>;

class TLVModelManagerInterop {
 public:
  static constexpr TLVProtocol kProtocol{"TLVModelManagerInterop"};

  virtual ~TLVModelManagerInterop() = default;

  virtual bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) = 0;
  // Starts the download; the returned progress reaches its total when the
  // download has ended.
  virtual std::shared_ptr<platform::foundation::Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) = 0;
  virtual void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                                     TLVErrorCompletion completion) = 0;
};

// The component serving translate remote models.
class TLVTranslateModelManagerInterop : public TLVModelManagerInterop {
 public:
  static constexpr TLVProtocol kProtocol{"TLVTranslateModelManagerInterop"};
};

// The component serving custom models.
class TLVCustomModelManagerInterop : public TLVModelManagerInterop {
 public:
  static constexpr TLVProtocol kProtocol{"TLVCustomModelManagerInterop"};
};

#endif  // TOLVA_SDK_CORE_TLV_MODEL_MANAGER_INTEROP_H_
