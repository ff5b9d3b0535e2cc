// Seed inputs of language_names_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(LanguageNameSeeds) {
  auto names = [](const std::string& name, const std::string& text) {
    Seed("nlp/preproc/language_names", "language_names_fuzzer", name, text);
  };
  names("codes", "en-fr");
  names("names", "Chinese (Taiwan)-Filipino");
  names("underscore", "pt_BR");
  // With "-" this makes three pieces: the enum pair reader refuses it, while the code pair reader
  // keeps "de" and "en".
  names("three", "de-en-fr");
}
