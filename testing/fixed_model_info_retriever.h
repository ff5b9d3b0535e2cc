// FixedModelInfoRetriever: a model-information retriever that answers every
// request with one record (or none), later, on the queue the caller names.
//
//   auto retriever = std::make_shared<tolva_testing::FixedModelInfoRetriever>(info);
//   auto downloader = TLVModelDownloader::downloaderForRemoteModel(model, context, retriever);
#ifndef TESTING_FIXED_MODEL_INFO_RETRIEVER_H_
#define TESTING_FIXED_MODEL_INFO_RETRIEVER_H_

#include <memory>
#include <utility>

#include "platform/dispatch/queue.h"
#include "platform/foundation/object.h"
#include "sdk/tlv_model_info_retriever_interop.h"
#include "sdk/tlv_remote_model_info.h"

namespace tolva_testing {

class FixedModelInfoRetriever : public platform::foundation::Object,
                                public TLVModelInfoRetrieverInterop {
 public:
  explicit FixedModelInfoRetriever(std::shared_ptr<TLVRemoteModelInfo> info)
      : info_(std::move(info)) {}

  void retrieveModelInfoForRemoteModel(const std::shared_ptr<TLVRemoteModel>&,
                                       std::shared_ptr<platform::dispatch::Queue> queue,
                                       Completion completion) override {
    queue->Async([info = info_, completion = std::move(completion)]() mutable {
      completion(info, nullptr);
    });
  }

 private:
  const std::shared_ptr<TLVRemoteModelInfo> info_;
};

}  // namespace tolva_testing

#endif  // TESTING_FIXED_MODEL_INFO_RETRIEVER_H_
