/*
 * Turns input into short, escaped log text and decides at each warning site whether a warning may
 * be logged now. A limit keeps the time of its last warning and the reset count it last saw. The
 * shared counter lets one test call make the limits due again without a list of them.
 */
#include "strings/encoding/log_excerpt.h"

#include <chrono>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"

namespace TOLVAx_strings {
namespace {

constexpr int64_t kRateLimitSeconds = 60;

// Bumped by ResetAllForTesting; starts at 1, so that every limit, which has
// seen 0, is due on first use.
std::atomic<uint64_t> reset_epoch{1};

}  // namespace

std::string LogExcerpt(absl::string_view text) {
  const bool cut = text.size() > kLogExcerptBytes;
  return absl::StrCat("\"", absl::CHexEscape(text.substr(0, kLogExcerptBytes)),
                      cut ? "\"... (" : "\" (", text.size(), " bytes)");
}

bool LogRateLimit::Due() {
  // The steady clock does not jump when the wall clock is set, so a limit cannot get stuck or fire
  // early.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const uint64_t epoch = reset_epoch.load(std::memory_order_relaxed);
  uint64_t seen = epoch_.load(std::memory_order_relaxed);
  if (seen != epoch) {
    // A thread that loses this exchange stays silent, as another has taken the warning.
    if (!epoch_.compare_exchange_strong(seen, epoch)) return false;
    last_.store(now, std::memory_order_relaxed);
    return true;
  }
  int64_t last = last_.load(std::memory_order_relaxed);
  while (now - last >= kRateLimitSeconds) {
    // A failed exchange reloads `last`, so the loop ends once another thread has stored a fresh
    // time.
    if (last_.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

void LogRateLimit::ResetAllForTesting() {
  reset_epoch.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace TOLVAx_strings
