/*
 * Keeps process flags and the run-time settings of Abseil and protobuf in step, and supplies
 * time-zone data from memory. A flag's update callback pushes its value into the library, and a
 * static initialiser pushes the starting values once before main. In the other direction, the
 * hash-table listener, once InitFlags has installed it, copies values set in Abseil back into the
 * flags. CustomFactory asks the embedded table, then the caller's fallback, then the critical
 * table, and wraps a table hit in a source that reads the table's bytes in place.
 */
#include "base/init/library_hooks.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/container/internal/hashtablez_sampler.h"
#include "absl/flags/flag.h"
#include "absl/flags/marshalling.h"
#include "absl/strings/internal/cord_internal.h"
#include "absl/strings/internal/cordz_functions.h"
#include "absl/strings/match.h"
#include "absl/strings/strip.h"
#include "absl/synchronization/mutex.h"
#include "google/protobuf/arenaz_sampler.h"

namespace {

// Holds the flag's value for CordStealsFromRvalueStrings. It is constant-initialised, so the
// flag's callback can store to it during static initialisation.
std::atomic<bool> cord_steals_from_rvalue_strings{false};

// An unset variable, or text that is not an int32, gives 2. For example "1" gives 1, while "x" and
// "3000000000" both fail to parse and give 2.
int32_t DefaultDeadlockDetection() {
  const char* text = std::getenv("OSTRAND_SYNCH_DEADLOCK_DETECTION");
  int32_t value;
  std::string error;
  // The null test must come first, and `value` is read only after a successful parse because it
  // has no initial value.
  if (text != nullptr && absl::ParseFlag(text, &value, &error)) return value;
  return 2;
}

// Accepts the whole int32 range, so a flag value is never rejected: -5 and 0 ignore cycles, 1
// reports them, and 2 or 7 aborts.
absl::OnDeadlockCycle DeadlockMode(int32_t value) {
  if (value <= 0) return absl::OnDeadlockCycle::kIgnore;
  if (value == 1) return absl::OnDeadlockCycle::kReport;
  return absl::OnDeadlockCycle::kAbort;
}

}  // namespace

// Update callbacks run under the flag's own lock: they read the new value
// through GetFlag, which that lock allows.
ABSL_FLAG(bool, synch_check_invariants, false, "")
    .OnUpdate([] { absl::EnableMutexInvariantDebugging(absl::GetFlag(FLAGS_synch_check_invariants)); });
ABSL_FLAG(int32_t, synch_deadlock_detection, DefaultDeadlockDetection(), "").OnUpdate([] {
  absl::SetMutexDeadlockDetectionMode(DeadlockMode(absl::GetFlag(FLAGS_synch_deadlock_detection)));
});
ABSL_FLAG(int32_t, cordz_mean_interval, 50000, "").OnUpdate([] {
  absl::cord_internal::set_cordz_mean_interval(absl::GetFlag(FLAGS_cordz_mean_interval));
});
// copy_sharing_threshold is the cord reader's own flag (strings/).
ABSL_FLAG(bool, cord_steals_from_rvalue_strings, false, "").OnUpdate([] {
  cord_steals_from_rvalue_strings.store(absl::GetFlag(FLAGS_cord_steals_from_rvalue_strings));
});
ABSL_FLAG(bool, cord_shallow_subcords, false, "").OnUpdate([] {
  absl::cord_internal::enable_shallow_subcords(absl::GetFlag(FLAGS_cord_shallow_subcords));
});
// The three hashtablez callbacks use the Internal setters because those do not call the config
// listener. The public setters do, and would lead straight back into these flags.
ABSL_FLAG(bool, hashtablez_sample_enabled, true, "").OnUpdate([] {
  absl::container_internal::SetHashtablezEnabledInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_enabled));
});
ABSL_FLAG(int32_t, hashtablez_sample_parameter, 1024, "").OnUpdate([] {
  absl::container_internal::SetHashtablezSampleParameterInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_parameter));
});
ABSL_FLAG(int32_t, hashtablez_max_samples, 1048576, "").OnUpdate([] {
  absl::container_internal::SetHashtablezMaxSamplesInternal(
      absl::GetFlag(FLAGS_hashtablez_max_samples));
});
ABSL_FLAG(bool, pbarenaz_sample_enabled, true, "").OnUpdate([] {
  google::protobuf::internal::SetThreadSafeArenazEnabled(
      absl::GetFlag(FLAGS_pbarenaz_sample_enabled));
});
ABSL_FLAG(int32_t, pbarenaz_sample_parameter, 1024, "").OnUpdate([] {
  google::protobuf::internal::SetThreadSafeArenazSampleParameter(
      absl::GetFlag(FLAGS_pbarenaz_sample_parameter));
});
ABSL_FLAG(int32_t, pbarenaz_max_samples, 1048576, "").OnUpdate([] {
  google::protobuf::internal::SetThreadSafeArenazMaxSamples(
      absl::GetFlag(FLAGS_pbarenaz_max_samples));
});
// Retired flags keep old command lines working: the name is still accepted, but the value has no
// effect.
ABSL_RETIRED_FLAG(bool, cord_enable_btree, false, "");
ABSL_RETIRED_FLAG(bool, cord_enable_ring_buffer, false, "");

namespace {

// Each library setting starts at its flag's default.
const bool settings_applied = [] {
  // Runs during static initialisation, so the libraries hold the flags' values before main even if
  // nothing sets a flag later.
  absl::EnableMutexInvariantDebugging(absl::GetFlag(FLAGS_synch_check_invariants));
  absl::SetMutexDeadlockDetectionMode(DeadlockMode(absl::GetFlag(FLAGS_synch_deadlock_detection)));
  absl::cord_internal::set_cordz_mean_interval(absl::GetFlag(FLAGS_cordz_mean_interval));
  absl::cord_internal::enable_shallow_subcords(absl::GetFlag(FLAGS_cord_shallow_subcords));
  absl::container_internal::SetHashtablezEnabledInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_enabled));
  absl::container_internal::SetHashtablezSampleParameterInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_parameter));
  absl::container_internal::SetHashtablezMaxSamplesInternal(
      absl::GetFlag(FLAGS_hashtablez_max_samples));
  // Despite its name this pushes flag values into protobuf, which is why it fits among the setters
  // here.
  protobuf_ostrand::PbarenazConfigListener();
  return true;
}();

// Writes only on a difference, because SetFlag marks a flag as modified and runs its callback even
// for an equal value. If the flag holds 2048 and the library 4096, the flag is set and its
// callback pushes 4096 back through the Internal setter, where the chain ends.
template <typename T>
void SetIfChanged(absl::Flag<T>* flag, T value) {
  if (absl::GetFlag(*flag) != value) absl::SetFlag(flag, value);
}

}  // namespace

namespace absl_ostrand {

void InitFlags() { InitHashtablezFlags(); }

// Until this has run, a change made through Abseil's own setters does not reach the flags. Changes
// to the flags reach Abseil either way.
void InitHashtablezFlags() {
  absl::container_internal::SetHashtablezConfigListener(HashtablezConfigListener);
}

// Abseil calls this after any one of its public sampling setters, without saying which setting
// changed, so all three are compared.
void HashtablezConfigListener() {
  SetIfChanged(&FLAGS_hashtablez_sample_enabled, absl::container_internal::IsHashtablezEnabled());
  SetIfChanged(&FLAGS_hashtablez_sample_parameter,
               absl::container_internal::GetHashtablezSampleParameter());
  SetIfChanged(&FLAGS_hashtablez_max_samples, absl::container_internal::GetHashtablezMaxSamples());
}

bool CordStealsFromRvalueStrings() { return cord_steals_from_rvalue_strings.load(); }

}  // namespace absl_ostrand

namespace protobuf_ostrand {

void InitProtobufFlags() {}

void PbarenazConfigListener() {
  google::protobuf::internal::SetThreadSafeArenazEnabled(
      absl::GetFlag(FLAGS_pbarenaz_sample_enabled));
  google::protobuf::internal::SetThreadSafeArenazSampleParameter(
      absl::GetFlag(FLAGS_pbarenaz_sample_parameter));
  google::protobuf::internal::SetThreadSafeArenazMaxSamples(
      absl::GetFlag(FLAGS_pbarenaz_max_samples));
}

}  // namespace protobuf_ostrand

namespace third_party_tz {

// A null table with size 0 makes CustomFactory skip its embedded look-up.
const FileToc* zoneinfo_embedded_create() { return nullptr; }
size_t zoneinfo_embedded_size() { return 0; }
const char* zoneinfo_embedded_version() { return nullptr; }

}  // namespace third_party_tz

namespace base {
namespace internal {
namespace {

// Binary search, so the table must be sorted by name, and `size` must leave out the closing entry
// whose name is null.
const FileToc* FindZone(const FileToc* table, size_t size, absl::string_view name) {
  const FileToc* end = table + size;
  const FileToc* it = std::lower_bound(
      table, end, name, [](const FileToc& e, absl::string_view n) { return e.name < n; });
  // lower_bound returns the first name not less than the one sought, which may be a different zone
  // or the end. With the single entry "America/Los_Angeles", "Africa/Cairo" stops at that entry
  // and "Europe/Nowhere" at the end; both give null.
  return it != end && name == it->name ? it : nullptr;
}

}  // namespace

size_t MemZoneInfoSource::Read(void* buffer, size_t length) {
  // Clamping to what is left keeps cursor_ from passing end_, so a read at the end copies nothing
  // and returns 0.
  const size_t n = std::min<size_t>(length, end_ - cursor_);
  std::memcpy(buffer, cursor_, n);
  cursor_ += n;
  return n;
}

int MemZoneInfoSource::Skip(size_t offset) {
  cursor_ += std::min<size_t>(offset, end_ - cursor_);
  return 0;
}

std::string MemZoneInfoSource::Version() const {
  const char* version = third_party_tz::zoneinfo_embedded_version();
  // The null check is needed because a std::string must not be built from a null pointer.
  return version == nullptr ? std::string() : std::string(version);
}

std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> CustomFactory(
    const std::string& name, const ZoneInfoFallback& fallback) {
  // Recurses once at most, since "Etc/GMT" does not match this test. The new name then goes
  // through every step below, so the fallback never sees "Etc/Unknown".
  if (name == "Etc/Unknown") return CustomFactory("Etc/GMT", fallback);
  const FileToc* embedded = third_party_tz::zoneinfo_embedded_create();
  const size_t embedded_size = third_party_tz::zoneinfo_embedded_size();
  if (embedded != nullptr && embedded_size > 0) {
    absl::string_view key = name;
    absl::ConsumePrefix(&key, "mem:");
    const FileToc* entry = FindZone(embedded, embedded_size, key);
    // The source keeps pointers into the table rather than a copy, so the table's bytes must
    // outlive it.
    if (entry != nullptr) return std::make_unique<MemZoneInfoSource>(entry->data, entry->size);
  }
  // The fallback gets the name as it was passed in, with any "mem:" or "crit:" prefix still on it.
  // Prefixes are removed only for the table look-ups.
  if (auto source = fallback(name)) return source;
  absl::string_view key = name;
  absl::ConsumePrefix(&key, "crit:");
  const FileToc* entry = FindZone(third_party_tz::zoneinfo_critical_create(),
                                  third_party_tz::zoneinfo_critical_size(), key);
  if (entry == nullptr) return nullptr;
  // Names the table entry, so a request for "crit:America/Los_Angeles" is logged without its
  // prefix. Raw logging writes to stderr and does not depend on the logging library having been
  // set up.
  ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", entry->name);
  return std::make_unique<CriticalZoneInfoSource>(entry->data, entry->size);
}


// No thread here is bound to a cooperative scheduler through its Abseil
// identity, so every caller takes the plain yield.
void AbslInternalMutexYield() { sched_yield(); }

}  // namespace internal
}  // namespace base
