/*
 * Formats numbered message codes and passes finished messages to the system log under the SDK's
 * fixed subsystem and category.
 */
#include "sdk/core/tlv_log.h"

#include "absl/strings/str_format.h"
#include "platform/system_log/system_log.h"

std::string TLVLogMessageCode(long code) { return absl::StrFormat("I-TLV%06ld", code); }

void TLVLogMessage(TLVLogLevel level, long code, absl::string_view message) {
  platform::system_log::Write(level, TLVLogSubsystem, TLVLogCategory, TLVLogMessageCode(code),
                              message);
}
