// The size of a benchmark's data set in the build at hand. The sanitized
// build runs every benchmark once only to show that it runs cleanly, and
// there allocation-heavy set-ups (libraries that grow arrays by realloc,
// which the address sanitizer always copies) run tens of times slower: it
// gets a tenth of each data set, never fewer than `floor` items.
//
//   constexpr size_t kKeys = tolva_testing::BenchmarkSize(100000);
//   // 100000 in every build but the sanitized one, 10000 there
#ifndef TOLVA_TESTING_INPUTS_BENCHMARK_SIZE_H_
#define TOLVA_TESTING_INPUTS_BENCHMARK_SIZE_H_

#include <algorithm>
#include <cstddef>

namespace tolva_testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

constexpr size_t BenchmarkSize(size_t full, size_t floor = 1) {
  return kSanitizedBuild ? std::max(std::min(full, floor), full / 10) : full;
}

}  // namespace tolva_testing

#endif  // TOLVA_TESTING_INPUTS_BENCHMARK_SIZE_H_
