/*
 * Defines the callbacks' non-template parts out of line, so callback.h needs no logging header.
 */
#include "base/context/callback.h"

#include "absl/log/log.h"

Closure::~Closure() = default;

void Closure::UnusedKeyMethod() {}

void CallbackUtils_::FailIsRepeatable(const char* name) {
  LOG(FATAL) << "A " << name << " made with NewCallback() is not a repeatable callback!";
}
