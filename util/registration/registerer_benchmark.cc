// Look-up by name, the hot path of component and model creation.
#include <functional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "util/registration/registerer.h"

namespace util_registration {
namespace {

// The tag gives the benchmark a signature of its own, so its names go into a registry apart from
// those of other signatures.
struct BenchTag {};

internal::Registry& FilledRegistry() {
  // The initialiser of a local static runs once even when the eight threads of BM_Lookup arrive
  // together, so the names are inserted a single time.
  static internal::Registry* registry = [] {
    internal::Registry* r =
        &internal::GetRegistry<std::function<void(BenchTag)>>();
    for (int i = 0; i < 200; ++i) {
      r->Insert(absl::StrCat("SomeComponentName", i), r, "bench.cc");
    }
    return r;
  }();
  return *registry;
}

void BM_Lookup(benchmark::State& state) {
  internal::Registry& registry = FilledRegistry();
  std::vector<std::string> names;
  // Every seventh name, from 0 to 196, gives 29 keys. They are built before the timed loop, so
  // string building is not measured.
  for (int i = 0; i < 200; i += 7) {
    names.push_back(absl::StrCat("SomeComponentName", i));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry.Lookup(names[i]).object);
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_Lookup)->ThreadRange(1, 8);

void BM_ContainsMissing(benchmark::State& state) {
  internal::Registry& registry = FilledRegistry();
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry.Contains("NotAComponentName"));
  }
}
BENCHMARK(BM_ContainsMissing);

}  // namespace
}  // namespace util_registration
