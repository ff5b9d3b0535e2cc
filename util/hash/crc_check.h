// The fatal precondition check of the CRC library, written
// "Check <condition> failed: <message>".
#ifndef UTIL_HASH_CRC_CHECK_H_
#define UTIL_HASH_CRC_CHECK_H_

#include "absl/log/log.h"
#include "absl/strings/str_format.h"

#define TOLVA_CRC_CHECK(cond, text, message)                               \
  do {                                                                     \
    if (!(cond)) {                                                         \
      LOG(FATAL) << absl::StrFormat("Check %s failed: %s", text, message); \
    }                                                                      \
  } while (0)

#endif  // UTIL_HASH_CRC_CHECK_H_
