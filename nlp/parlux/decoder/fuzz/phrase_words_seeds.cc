// Seed inputs of phrase_words_fuzzer: everyday sentences with marks between
// and before words, typographic marks, dotted names and space separators.
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(PhraseWordsSeeds) {
  const struct {
    const char* name;
    const char* text;
  } seeds[] = {
      {"phrases", "The black cat, the red car; the (old) house!"},
      {"marks", ".house \u3002dog \u201Chouse\u201D \u2026 \u2014 \u2039cat\u203A 100 % C++ #house"},
      {"names", "Node.js, libc.so.6 and Object.keys at www.example.org"},
      {"spaces", "The house\u202Fis\u00A0\u00A0small \u3000and\u2009red\u205Fnow."},
      {"digits", "\u0663\u066B\u0661\u0664 3.14 1,000"},
  };
  for (const auto& seed : seeds) {
    tolva_fuzz::Seed("nlp/parlux/decoder", "phrase_words_fuzzer", seed.name, seed.text);
  }
}
