/*
 * Parses the environment variable once into a static, and asks geteuid() on each call when that
 * gave no number.
 */
#include "base/logging/effective_user.h"

#include <unistd.h>

#include <cstdlib>

#include "absl/strings/numbers.h"

namespace base {
namespace internal {

std::optional<uint64_t> GetEffectiveUserId() {
  static const std::optional<uint64_t> production = []() -> std::optional<uint64_t> {
    const char* text = std::getenv("OSTRAND_PRODUCTION_UID");
    uint64_t id;
    // Text such as "-1" or "12x" does not parse and counts as unset.
    if (text != nullptr && absl::SimpleAtoi(text, &id)) return id;
    return std::nullopt;
  }();
  if (production.has_value()) return production;
  return static_cast<uint64_t>(geteuid());
}

}  // namespace internal
}  // namespace base
