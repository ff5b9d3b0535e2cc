// The interop interface of a component that names its context's storage.
#ifndef TOLVA_SDK_CORE_TLV_PERSISTENCE_KEY_INTEROP_H_
#define TOLVA_SDK_CORE_TLV_PERSISTENCE_KEY_INTEROP_H_

#include <string>

#include "sdk/core/tlv_component_container.h"

class TLVPersistenceKeyInterop {
 public:
  static constexpr TLVProtocol kProtocol{"TLVPersistenceKeyInterop"};

  virtual ~TLVPersistenceKeyInterop() = default;

  // The name of the context the component belongs to.
  virtual std::string persistenceKey() = 0;
};

#endif  // TOLVA_SDK_CORE_TLV_PERSISTENCE_KEY_INTEROP_H_
