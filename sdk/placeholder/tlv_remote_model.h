// A downloadable model, named and served by the model-managing component of
// its protocol. (Placeholder until the SDK lands.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_REMOTE_MODEL_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_REMOTE_MODEL_H_

#include <string>

#include "platform/foundation/object.h"

// Protocol of the component that serves translate models.
inline constexpr char TLVTranslateModelManagerInterop[] = "TLVTranslateModelManagerInterop";

class TLVRemoteModel : public platform::foundation::Object {
 public:
  TLVRemoteModel(std::string name, std::string protocol)
      : name_(name), identifier_(std::move(name)), protocol_(std::move(protocol)) {}

  const std::string& name() const { return name_; }
  const std::string& identifier() const { return identifier_; }
  const std::string& protocol() const { return protocol_; }

  // "name: <name>".
  std::string Description() const override { return "name: " + name_; }

 private:
  std::string name_;
  std::string identifier_;
  std::string protocol_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_REMOTE_MODEL_H_
