// Input quoted in log lines: at most its first 64 bytes, C-escaped, and its
// total length, so that no log line holds more of an input than that nor
// any raw byte of it; and a rate limit for warnings that any input can
// trigger over and over.
//
//   static TOLVAx_strings::LogRateLimit limit;
//   if (limit.Due()) {
//     LOG(ERROR) << "Invalid UTF-8: " << TOLVAx_strings::LogExcerpt(text);
//   }
//   // Invalid UTF-8: "ab\xff\x01..." (5000 bytes)
#ifndef STRINGS_LOG_EXCERPT_H_
#define STRINGS_LOG_EXCERPT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// The most input bytes a log line shows.
inline constexpr size_t kLogExcerptBytes = 64;

// The first kLogExcerptBytes bytes of `text` C-escaped (hex escapes) in
// double quotes, "..." after them when there is more, and " (N bytes)".
std::string LogExcerpt(absl::string_view text);

// Due on first use and then at most once a minute: one object (a static)
// per warning site, thread-safe.
class LogRateLimit {
 public:
  constexpr LogRateLimit() = default;
  LogRateLimit(const LogRateLimit&) = delete;
  LogRateLimit& operator=(const LogRateLimit&) = delete;

  bool Due();

  // Makes every limit due again, for tests of the warnings.
  static void ResetAllForTesting();

 private:
  std::atomic<int64_t> last_{0};  // steady-clock seconds of the last warning
  std::atomic<uint64_t> epoch_{0};  // reset count it last saw
};

}  // namespace TOLVAx_strings

#endif  // STRINGS_LOG_EXCERPT_H_
