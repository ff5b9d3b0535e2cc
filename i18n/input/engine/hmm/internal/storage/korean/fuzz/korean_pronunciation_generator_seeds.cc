// Seed inputs of korean_pronunciation_generator_fuzzer: syllables with
// simple and carried finals, a compound final, mixed and ill-formed text,
// and empty.
#include <string>

#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(KoreanPronunciationSeeds) {
  auto seed = [](const char* name, const std::string& text) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER,
                     "korean_pronunciation_generator_fuzzer", name, text);
  };
  seed("hanguk", "\uD55C\uAD6D");
  seed("carried_final", "\uAD6D\uC5B4");
  seed("compound_final", "\uB2ED");
  seed("mixed", "a\uD55C \uAC00\uD7A3!");
  seed("ill_formed", std::string("\xED\x95\uD55C\xff", 6));
  seed("empty", "");
}
