// Adapts Abseil and protobuf to the process: their sampling and debugging
// settings as process flags (a change is pushed into the library, and the
// library's own changes back into the flags), a time-zone source factory
// with a compiled-in fallback zone, and the mutex-yield hook. Start-up
// installs the two sampling listeners.
//
// CustomFactory and AbslInternalMutexYield are defined but not installed:
// Abseil keeps its own defaults (a plain yield and a factory reading the
// time-zone database).
#ifndef TOLVA_BASE_INIT_LIBRARY_HOOKS_H_
#define TOLVA_BASE_INIT_LIBRARY_HOOKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"
#include "base/init/file_toc.h"

ABSL_DECLARE_FLAG(bool, synch_check_invariants);
ABSL_DECLARE_FLAG(int32_t, synch_deadlock_detection);
ABSL_DECLARE_FLAG(int32_t, cordz_mean_interval);
ABSL_DECLARE_FLAG(bool, cord_steals_from_rvalue_strings);
ABSL_DECLARE_FLAG(bool, cord_shallow_subcords);
ABSL_DECLARE_FLAG(bool, hashtablez_sample_enabled);
ABSL_DECLARE_FLAG(int32_t, hashtablez_sample_parameter);
ABSL_DECLARE_FLAG(int32_t, hashtablez_max_samples);
ABSL_DECLARE_FLAG(bool, pbarenaz_sample_enabled);
ABSL_DECLARE_FLAG(int32_t, pbarenaz_sample_parameter);
ABSL_DECLARE_FLAG(int32_t, pbarenaz_max_samples);

namespace absl_ostrand {

// Installs HashtablezConfigListener.
void InitFlags();
void InitHashtablezFlags();
// Copies Abseil's hash-table sampling settings into the hashtablez_ flags.
void HashtablezConfigListener();

// A setting this Abseil release does not have; kept here for its readers.
// (The copy-sharing threshold is the cord reader's flag.)
bool CordStealsFromRvalueStrings();

}  // namespace absl_ostrand

namespace protobuf_ostrand {

// This protobuf release has no listener hook for arena sampling, so
// nothing is installed; the flags still push their values into it.
void InitProtobufFlags();
// The runtime offers no getters either, so nothing can be read back: this
// pushes the flags' arena sampling values into the runtime, and the flags
// stay the record.
void PbarenazConfigListener();

}  // namespace protobuf_ostrand

namespace third_party_tz {

// The one-entry table of zones that survive a missing database.
const FileToc* zoneinfo_critical_create();
size_t zoneinfo_critical_size();
// There is no embedded table of full time-zone data.
const FileToc* zoneinfo_embedded_create();
size_t zoneinfo_embedded_size();
const char* zoneinfo_embedded_version();

}  // namespace third_party_tz

namespace base {
namespace internal {

// A zone-info source over bytes owned elsewhere.
class MemZoneInfoSource : public absl::time_internal::cctz::ZoneInfoSource {
 public:
  MemZoneInfoSource(const char* data, size_t size) : cursor_(data), end_(data + size) {}
  size_t Read(void* buffer, size_t length) override;
  // Advances at most to the end; always 0.
  int Skip(size_t offset) override;
  std::string Version() const override;

 private:
  const char* cursor_;
  const char* end_;
};

class CriticalZoneInfoSource : public MemZoneInfoSource {
 public:
  using MemZoneInfoSource::MemZoneInfoSource;
};

using ZoneInfoFallback =
    std::function<std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource>(
        const std::string& name)>;

// "Etc/Unknown" is served as "Etc/GMT"; otherwise what `fallback` finds,
// and when it finds nothing the critical table ("crit:" prefix allowed),
// logging the fallback.
std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> CustomFactory(
    const std::string& name, const ZoneInfoFallback& fallback);

// Abseil's mutex-yield hook, under its extension point's name.
void AbslInternalMutexYield();

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_INIT_LIBRARY_HOOKS_H_
