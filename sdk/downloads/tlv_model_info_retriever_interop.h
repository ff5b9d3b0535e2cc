// The source of a remote model's download information (URL, fallback URL,
// SHA-256, size, request headers), asked by the model downloader before
// every download decision. Custom models find theirs in the context's
// component container under kProtocol.
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_

#include <memory>
#include <optional>
#include <string>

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

  // The SHA-256 the record would name, when it can be had from local data
  // alone (no host, no network), on the calling thread; none otherwise. It
  // lets a caller find its installed file current without a retrieval.
  virtual std::optional<std::string> localModelHashForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& /*remoteModel*/) const {
    return std::nullopt;
  }
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_INFO_RETRIEVER_INTEROP_H_
