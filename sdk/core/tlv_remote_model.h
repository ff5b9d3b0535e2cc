// A downloadable model: its name, the identifier that names its records and
// files, the protocol of the component that manages it, and its model
// information for usage events.
//
//   auto model = std::make_shared<TLVRemoteModel>("custom:birds",
//                                                 &TLVCustomModelManagerInterop::kProtocol);
//   model->identifier();  // "custom:birds" until setIdentifier()
#ifndef TOLVA_SDK_CORE_TLV_REMOTE_MODEL_H_
#define TOLVA_SDK_CORE_TLV_REMOTE_MODEL_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/foundation/object.h"
#include "sdk/core/tlv_component_container.h"

// Model information of usage events.
struct TLVModelLoggingOptions {
  // Model sources of the usage-log schema.
  static constexpr int kSourceLocal = 2;
  static constexpr int kSourceCloud = 3;

  std::string name;
  int source = kSourceCloud;
  bool isManifestModel = false;
};

class TLVRemoteModel : public platform::foundation::Object {
 public:
  // initWithName:protocol: — the identifier starts as the name; an empty
  // name stands for an absent one.
  TLVRemoteModel(std::string name, const TLVProtocol* protocol);

  const std::string& name() const { return name_; }
  const std::string& identifier() const { return identifier_; }
  // Set by the owner before the model is handed on.
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  const TLVProtocol* protocol() const { return protocol_; }
  // Shared and changed in place by the downloader (the manifest flag).
  const std::shared_ptr<TLVModelLoggingOptions>& loggingProtoOptions() const {
    return logging_options_;
  }

  // "name: <name>".
  std::string Description() const override;

  // True for the same object, or when `other` is of this object's class (or
  // a subclass of it) with equal (or both empty) names and identifiers and
  // the same protocol. So a plain model can equal a translate model while
  // the translate model does not equal the plain one.
  virtual bool isEqual(const platform::foundation::Object* other) const;
  // Hash of the identifier XOR 0x0F0F0F0F.
  virtual size_t hash() const;

 protected:
  // Whether `other` is an instance of this object's class or a subclass;
  // every subclass overrides it.
  virtual bool isKindOfThisClass(const platform::foundation::Object& other) const;

 private:
  const std::string name_;
  std::string identifier_;
  const TLVProtocol* const protocol_;
  const std::shared_ptr<TLVModelLoggingOptions> logging_options_;
};

#endif  // TOLVA_SDK_CORE_TLV_REMOTE_MODEL_H_
