// The identity of the service project that remote configuration and
// installation identifiers send to their services.
//
// The project key is a credential: it comes from the setting
// TOLVA_PROJECT_API_KEY (the built-in default serves when it is not set),
// and it must never be written to a log line or a usage event.
#ifndef TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_PROJECT_H_
#define TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_PROJECT_H_

#include <string>

#include "absl/functional/function_ref.h"

class TLVRemoteConfigProject {
 public:
  // The project's number, 12 decimal digits.
  static std::string projectNumber();
  // The project key, read from the environment on every call.
  static std::string projectAPIKey();
  // The same with `getenv` reading one variable (null when not set).
  static std::string projectAPIKey(absl::FunctionRef<const char*(const char*)> getenv);
  // "1:<project number>:ios:<application hash>".
  static std::string ostrandAppId();
};

#endif  // TOLVA_SDK_EVENTS_TLV_REMOTE_CONFIG_PROJECT_H_
