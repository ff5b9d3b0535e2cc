// Seed inputs of kestrin_config_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

// Four seeds, ranging from an ordinary pair to text that is no clean pair.
TOLVA_FUZZ_SEEDS(KestrinConfigSeeds) {
  auto config = [](const std::string& name, const std::string& text) {
    Seed("nlp/kestrin/nlp", "kestrin_config_fuzzer", name, text);
  };
  config("pair", "mttrain_srclang=en,mttrain_trglang=fr");
  config("variants", "mttrain_srclang=ENGLISH,mttrain_trglang=JAPANESE,domain=web/v=2,w=x");
  // A bare language name, for the lookup that the fuzzer tries before it parses the text as a
  // configuration.
  config("name", "Japanese");
  config("bad", "mttrain_srclang=en,,=");
}
