// Validation of short texts. Baseline for URLs: uriparser parsing the same
// texts (a full RFC 3986 parse, no host or domain checks).
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/preproc/upp2/upp2_utilities.h"
#include "uriparser/Uri.h"

namespace {

using nlp::universal_preprocessor::UPP2Utilities;

// The list is built on the first call and deliberately not freed, so no destructor runs at exit.
// Callers fetch it before their timed loop, which keeps the allocation out of the measurement.
const std::vector<std::string>& UrlTexts() {
  static const auto* const texts = new std::vector<std::string>{
      "http://example.com", "https://www.example.co.uk/path?q=1", "example.org",
      "http://localhost",   "ftp://192.168.0.1/pub",              "word",
      "http://[::1]:80/",   "pellum-app://open",                  "etc.",
  };
  return *texts;
}

const std::vector<std::string>& AddressTexts() {
  static const auto* const texts = new std::vector<std::string>{
      "user@example.com", "John Doe <john@example.com>", "a@b.com, c@d.com",
      "word",             "friends: a@b.com, c@d.com;",  "(note) user@[10.0.0.1]",
  };
  return *texts;
}

// One iteration validates the whole list, so the reported time covers nine texts, accepted and
// refused ones mixed. SetItemsProcessed turns that into a rate per text, which stays comparable if
// the list grows.
void BM_IsValidUrl(benchmark::State& state) {
  const std::vector<std::string>& texts = UrlTexts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // The verdict is otherwise unused, and without DoNotOptimize the compiler could drop the
      // call.
      benchmark::DoNotOptimize(UPP2Utilities::IsValidUrl(text));
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_IsValidUrl);

void BM_UriparserParseUrls(benchmark::State& state) {
  const std::vector<std::string>& texts = UrlTexts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      UriUriA uri;
      const char* error = nullptr;
      benchmark::DoNotOptimize(
          uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error));
      // A parse allocates lists such as the path segments. Releasing them here keeps repeated
      // iterations from leaking, and puts the cost of freeing into the baseline's time.
      uriFreeUriMembersA(&uri);
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_UriparserParseUrls);

void BM_IsValidAddress(benchmark::State& state) {
  const std::vector<std::string>& texts = AddressTexts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(UPP2Utilities::IsValidAddress(text));
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_IsValidAddress);

}  // namespace
