// Names a model by its source name.
#ifndef TOLVA_SDK_CORE_TLV_REMOTE_MODEL_SOURCE_H_
#define TOLVA_SDK_CORE_TLV_REMOTE_MODEL_SOURCE_H_

#include <string>

#include "platform/foundation/object.h"

// Holds one model's source name, moved in at construction and const from then on, so threads can
// read it without a lock. An empty name is accepted as it is.
class TLVRemoteModelSource : public platform::foundation::Object {
 public:
  // initWithModelName:
  explicit TLVRemoteModelSource(std::string modelName) : model_name_(std::move(modelName)) {}

  const std::string& modelName() const { return model_name_; }

  // "modelName: <name>".
  std::string Description() const override { return "modelName: " + model_name_; }

 private:
  const std::string model_name_;
};

#endif  // TOLVA_SDK_CORE_TLV_REMOTE_MODEL_SOURCE_H_
