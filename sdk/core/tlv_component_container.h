// The component container of an SDK context: interop interfaces ("protocols")
// mapped to the component instances that serve them, made from the
// components that registrants contribute.
//
// A registrant registers once, at start-up, a function that lists its
// components; every container created afterwards makes instances from them:
//
//   const bool kRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
//     return std::vector<TLVComponent>{{
//         &TLVTranslateModelManagerInterop::kProtocol, TLVInstantiationTiming::kLazy,
//         [](TLVComponentContainer& container, bool* is_cacheable) {
//           *is_cacheable = true;
//           return std::make_shared<MyManager>(container.context());
//         }}};
//   });
//
//   auto manager = context->container().instanceFor<TLVModelManagerInterop>(
//       model->protocol());
#ifndef TOLVA_SDK_CORE_TLV_COMPONENT_CONTAINER_H_
#define TOLVA_SDK_CORE_TLV_COMPONENT_CONTAINER_H_

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"

class TLVContext;
class TLVComponentContainer;

// Names an interop interface. Each interface declares exactly one, as
// `static constexpr TLVProtocol kProtocol{"Name"}`; protocols are compared by
// address, so they travel as `const TLVProtocol*`.
class TLVProtocol {
 public:
  explicit constexpr TLVProtocol(const char* name) : name_(name) {}
  TLVProtocol(const TLVProtocol&) = delete;
  TLVProtocol& operator=(const TLVProtocol&) = delete;

  const char* name() const { return name_; }

 private:
  const char* name_;
};

enum class TLVInstantiationTiming {
  kLazy,        // made on the first request
  kAlwaysEager, // made when the container's context is created
};

struct TLVComponent {
  // Makes the instance. Setting `*is_cacheable` keeps it in the container, so
  // that every request of this container gets the same instance.
  using CreationBlock = std::function<std::shared_ptr<platform::foundation::Object>(
      TLVComponentContainer& container, bool* is_cacheable)>;

  const TLVProtocol* protocol = nullptr;
  TLVInstantiationTiming instantiationTiming = TLVInstantiationTiming::kLazy;
  CreationBlock creationBlock;
};

class TLVComponentContainer {
 public:
  using Registrant = std::function<std::vector<TLVComponent>()>;

  // Adds a registrant for containers created from now on. Returns true, so
  // that a registrant can register from a static initialiser.
  static bool registerAsComponentRegistrant(Registrant registrant);

  // A container of `context` with the components of every registrant.
  explicit TLVComponentContainer(std::weak_ptr<TLVContext> context);
  // A container with exactly `components`.
  TLVComponentContainer(std::weak_ptr<TLVContext> context, std::vector<TLVComponent> components);

  TLVComponentContainer(const TLVComponentContainer&) = delete;
  TLVComponentContainer& operator=(const TLVComponentContainer&) = delete;

  // The context this container belongs to; null once it is gone.
  std::shared_ptr<TLVContext> context() const;

  // Makes the instances of the eagerly made components.
  void instantiateEagerComponents();

  // The instance serving `protocol`, made now when it is not cached; null
  // when no component serves it. When two components name one protocol, the
  // first registered serves it.
  std::shared_ptr<platform::foundation::Object> instanceForProtocol(const TLVProtocol* protocol);

  // The instance serving `protocol` as an `Interop`, or null.
  template <typename Interop>
  std::shared_ptr<Interop> instanceFor(const TLVProtocol* protocol) {
    return std::dynamic_pointer_cast<Interop>(instanceForProtocol(protocol));
  }
  template <typename Interop>
  std::shared_ptr<Interop> instanceFor() {
    return instanceFor<Interop>(&Interop::kProtocol);
  }

  // Drops every cached instance; later requests make new ones.
  void removeAllCachedInstances();

 private:
  const std::weak_ptr<TLVContext> context_;
  const std::vector<TLVComponent> components_;
  absl::Mutex mu_;
  std::map<const TLVProtocol*, std::shared_ptr<platform::foundation::Object>> cached_
      ABSL_GUARDED_BY(mu_);
};

// The SDK's answer to a request that needs a component no registrant
// supplies: an internal error (13) naming the protocol.
platform::foundation::ErrorPtr TLVMissingComponentError(const TLVProtocol* protocol);

#endif  // TOLVA_SDK_CORE_TLV_COMPONENT_CONTAINER_H_
