// Seed inputs of bd00_dictionary_fuzzer.
#include <string>

#include "testing/translator_data/bd00_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(Bd00Seeds) {
  // Each seed is the phrase list as one encoded field followed by the raw dictionary bytes, which
  // run to the end of the input.
  auto seed = [](const std::string& name, const std::string& phrases,
                 const tolva_testing::Bd00File& file) {
    Seed("translating/offline/dictionary", "bd00_dictionary_fuzzer", name,
         EncodeField(phrases) + tolva_testing::WriteBd00(file));
  };
  // "house" has two translations and "good morning" holds a space, so look-ups meet both a
  // repeated key and a key of two words.
  tolva_testing::Bd00File file =
      tolva_testing::MakeBd00("en", "de",
                              {{"house", "Haus", 1},
                               {"house", "Geb\xC3\xA4ude", 1},
                               {"run", "rennen", 2},
                               {"good morning", "guten Morgen", 9}},
                              {{"Haus", "house", 1}, {"rennen", "run", 2}});
  file.build_date = "2023-02-01";
  // The list asks for keys of both directions, and "none" is in neither, which gives a miss.
  const std::string phrases = "house\nrun\ngood morning\nHaus\nrennen\nnone\n";
  seed("pair", phrases, file);
  tolva_testing::Bd00File short_index = file;
  // The counts of x_to_y end one element early, while the rest of the index stays as MakeBd00
  // built it.
  short_index.x_to_y->count->pop_back();
  seed("short_index", phrases, short_index);
  tolva_testing::Bd00File no_trie = file;
  no_trie.y_trie.reset();
  seed("no_trie", phrases, no_trie);
}
