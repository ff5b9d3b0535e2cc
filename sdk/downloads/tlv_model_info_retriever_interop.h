// The source of a remote model's download information (URL, fallback URL,
// SHA-256, size, request headers), asked by the model downloader before
// every download decision. Custom models find theirs in the context's
// component container under kProtocol.
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_

#include <memory>

#include "absl/functional/any_invocable.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "sdk/core/tlv_component_container.h"

class TLVRemoteModel;
class TLVRemoteModelInfo;

class TLVModelInfoRetrieverInterop {
 public:
  static constexpr TLVProtocol kProtocol{"TLVModelInfoRetrieverInterop"};

  // The record or null, and the error or null.
  using Completion = absl::AnyInvocable<void(std::shared_ptr<TLVRemoteModelInfo> modelInfo,
                                             platform::foundation::ErrorPtr error)>;

  virtual ~TLVModelInfoRetrieverInterop() = default;

  // Calls `completion` exactly once, later, on `callbackQueue`. An empty
  // completion makes the call do nothing.
  virtual void retrieveModelInfoForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& remoteModel,
      std::shared_ptr<platform::dispatch::Queue> callbackQueue, Completion completion) = 0;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_
