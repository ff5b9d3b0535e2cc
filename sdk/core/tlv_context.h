// The SDK context: it scopes components (its component container) and names
// per-context storage, caches and records.
//
//   std::shared_ptr<TLVContext> context = TLVContext::defaultContext();
//   context->name();  // "__TOLVA_DEFAULT"
//   auto manager = context->container().instanceFor<TLVTranslateModelManagerInterop>();
#ifndef TOLVA_SDK_CORE_TLV_CONTEXT_H_
#define TOLVA_SDK_CORE_TLV_CONTEXT_H_

#include <memory>
#include <string>

#include "platform/foundation/object.h"
#include "sdk/core/tlv_component_container.h"

// The name of a context whose components supply no persistence key.
inline constexpr char TLVDefaultContextName[] = "__TOLVA_DEFAULT";

class TLVContext : public platform::foundation::Object {
 public:
  // The process-wide default context, made on the first request (and again
  // after deleteContext()).
  static std::shared_ptr<TLVContext> defaultContext();

  // A new context: its container is made with the registered components, and
  // the eagerly made ones are made at once. Eager components must not ask
  // for the default context while they are made.
  static std::shared_ptr<TLVContext> Make();

  // The persistence key of the component serving TLVPersistenceKeyInterop,
  // or "__TOLVA_DEFAULT".
  std::string name();

  TLVComponentContainer& container() { return *container_; }

  // Drops the container's cached instances and forgets the default context,
  // so that the next defaultContext() makes a new one.
  void deleteContext();

  std::string Description() const override;

 private:
  struct Token {};

 public:
  explicit TLVContext(Token) {}

 private:
  std::unique_ptr<TLVComponentContainer> container_;
};

#endif  // TOLVA_SDK_CORE_TLV_CONTEXT_H_
