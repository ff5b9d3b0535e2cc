// Seed inputs of language_tag_fuzzer.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Each seed is the list text encoded as a field, followed by the raw tag. The fuzz target reads
// them back in that order with Field() and then Rest(), so the two must change together.
TOLVA_FUZZ_SEEDS(LanguageTagSeeds) {
  auto tag = [](const std::string& name, const std::string& list, const std::string& text) {
    Seed("i18n/identifiers", "language_tag_fuzzer", name, EncodeField(list) + text);
  };
  tag("region", "fr-CH, fr;q=0.9, en;q=0.8, *;q=0.5", "zh_hant_tw");
  tag("extensions", "de-DE-u-co-phonebk;q=0.3, x-pirate", "en-US-u-ca-buddhist-x-private");
  tag("keywords", "German, Englisch;q=0.1", "en_US@calendar=buddhist");
  tag("grandfathered", ";q=, ,,", "i-klingon");
  tag("transform", "sr-Latn-RS;q=1.0", "und-t-it-m0-ungegn");
}
