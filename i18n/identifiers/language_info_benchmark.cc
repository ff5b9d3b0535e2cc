// AddLikelySubtags and MinimizeSubtags on a first call (a fresh cache, so
// both forms are computed and kept) and on a cached call, against ICU's
// Locale::addLikelySubtags and minimizeSubtags on a copy of a made locale.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/identifiers/internal/language_info_cache.h"
#include "i18n/identifiers/internal/language_info_impl.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_info.h"
#include "unicode/errorcode.h"
#include "unicode/locid.h"

namespace {

using i18n_identifiers::LanguageCode;
using i18n_identifiers::internal::LanguageCodeCacheManager;

// Made on the first call and never deleted, so the reference stays good for the whole run,
// including teardown at exit.
const std::vector<std::string>& Tags() {
  static const auto* tags = new std::vector<std::string>{
      "en", "zh-TW", "sr", "pt-PT", "und", "en-GB", "zh-Hant-TW", "ja",
      "ar-EG", "es-419", "sr-Latn", "en-u-ca-gregory"};
  return *tags;
}

std::vector<LanguageCode> Codes() {
  std::vector<LanguageCode> codes;
  for (const std::string& tag : Tags()) {
    codes.push_back(i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(tag));
  }
  return codes;
}

std::vector<icu::Locale> Locales() {
  std::vector<icu::Locale> locales;
  for (const std::string& tag : Tags()) {
    icu::ErrorCode status;
    locales.push_back(icu::Locale::forLanguageTag(tag, status));
  }
  return locales;
}

// Times twelve misses per iteration on an empty cache, along with making and destroying that cache
// and any growth the inserts cause.
void BM_LanguageInfoFirstCall(benchmark::State& state, LanguageCodeCacheManager::Field field) {
  const std::vector<LanguageCode> codes = Codes();
  const i18n_identifiers::internal::LanguageInfoImpl impl;
  for (auto _ : state) {
    // Must be made inside the loop: a cache that outlived one iteration would answer the next from
    // kept entries, and the run would measure hits.
    LanguageCodeCacheManager cache;
    for (const LanguageCode& code : codes) {
      benchmark::DoNotOptimize(cache.Get(code, field, [&] { return impl.ComputeEntry(code); }));
    }
  }
  // Twelve lookups make one iteration, so 1000 iterations count as 12000 items and the rate is per
  // lookup, as in the cached runs.
  state.SetItemsProcessed(state.iterations() * codes.size());
}

void BM_LanguageInfoCached(benchmark::State& state, bool minimize) {
  const std::vector<LanguageCode> codes = Codes();
  const auto* info = i18n_identifiers::LanguageInfo::GetSingleton();
  // Fills the cache before timing. Adding alone prepares both variants, since one miss keeps the
  // minimal form along with the maximal one.
  for (const LanguageCode& code : codes) info->AddLikelySubtags(code);
  // Threads start at different codes, thread 0 at "en" and thread 3 at "pt-PT", and wrap round
  // after the last one.
  size_t i = state.thread_index();
  for (auto _ : state) {
    const LanguageCode& code = codes[i++ % codes.size()];
    if (minimize) {
      benchmark::DoNotOptimize(info->MinimizeSubtags(code));
    } else {
      benchmark::DoNotOptimize(info->AddLikelySubtags(code));
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IcuLikelySubtags(benchmark::State& state, bool minimize) {
  const std::vector<icu::Locale> locales = Locales();
  size_t i = state.thread_index();
  for (auto _ : state) {
    // Both ICU calls change the locale in place; without a fresh copy, later rounds would start
    // from forms already maximal or minimal.
    icu::Locale locale = locales[i++ % locales.size()];
    icu::ErrorCode status;
    if (minimize) {
      locale.minimizeSubtags(status);
    } else {
      locale.addLikelySubtags(status);
    }
    benchmark::DoNotOptimize(locale);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_LanguageInfoFirstCall, add, LanguageCodeCacheManager::kAdded);
BENCHMARK_CAPTURE(BM_LanguageInfoFirstCall, minimize, LanguageCodeCacheManager::kMinimized);
// The eight-thread runs share the one singleton cache, so the cost of concurrent reads shows
// against the single-thread runs.
BENCHMARK_CAPTURE(BM_LanguageInfoCached, add, false)->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(BM_LanguageInfoCached, minimize, true)->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(BM_IcuLikelySubtags, add, false)->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(BM_IcuLikelySubtags, minimize, true)->Threads(1)->Threads(8);

}  // namespace
