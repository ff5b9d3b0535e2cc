// Seed inputs of language_codes_fuzzer, language_utils_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(LanguageCodeSeeds) {
  // Both fuzzers get the same text under the same name.
  auto code = [](const std::string& name, const std::string& text) {
    Seed("nlp/nmt/data", "language_codes_fuzzer", name, text);
    Seed("i18n/languages", "language_utils_fuzzer", name, text);
  };
  code("region", "pt-BR");
  code("script", "zh-TW");
  code("deprecated", "iw");
  code("name", "Korean");
  // Ten bytes, more than the eight a packed code can hold, so the code lookup refuses it early.
  code("long", "sr-latn-rs");
  code("und", "UND");
}
