// Per-message-type log filters: a filter registered for a message type
// decides what happens to such messages before they are logged.
//
//   static rpc::FilterCallbackCallerInternal redact{&state, &Redact};
//   rpc::SetLogFilterInternal(typeid(UserRecord), &redact);
//   int verdict = rpc::ApplyLogFilterInternal(typeid(UserRecord), &record);
//
// Readers take no lock; a change installs a new table (tables that were
// replaced are kept, so a reader may go on using the one it loaded).
#ifndef TOLVA_BASE_LOGGING_LOG_FILTER_H_
#define TOLVA_BASE_LOGGING_LOG_FILTER_H_

#include <typeindex>

#include "base/logging/proto2_message.h"

namespace rpc {

struct FilterCallbackCallerInternal {
  void* argument;
  int (*function)(void* argument, const proto2::Message* message);
};

// A second filter for one type is fatal.
void SetLogFilterInternal(std::type_index type, FilterCallbackCallerInternal* filter);
// Erasing a type without a filter is fatal.
void EraseFilterOrDieInternal(std::type_index type);
bool HasLogFilterInternal(std::type_index type);
// The filter's verdict on `message`; 0 when the type has no filter.
int ApplyLogFilterInternal(std::type_index type, const proto2::Message* message);

}  // namespace rpc

#endif  // TOLVA_BASE_LOGGING_LOG_FILTER_H_
