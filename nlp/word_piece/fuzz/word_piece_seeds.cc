// Seed inputs of word_piece_fuzzer.
#include <string>

#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(WordPieceSeeds) {
  auto seed = [](const std::string& name, WordPieceTestModel model, const std::string& words) {
    Seed("nlp/word_piece", "word_piece_fuzzer", name,
         EncodeField(DeterministicBytes(model.pb())) + words);
  };
  WordPieceTestModel model;
  model.Unit("\xE2\x96\x81", 1).Unit("\xE2\x96\x85", 2).Unit("a", 3).Unit("b", 4).Unit("c", 5);
  model
      .Symbol(6,
              "\xE2\x96\x81"
              "a")
      .Symbol(7, "ab")
      .Symbol(8,
              "\xE2\x96\x81"
              "ab");
  model.Merge(1, 3, 6).Merge(3, 4, 7).Merge(6, 4, 8);
  model.Exception("USA").RegexException("[0-9]+");
  seed("merges", model, "ab abc ba cab USA 2024 x\xC3\xA4 a\xE2\x96\x85");
  WordPieceTestModel separated = model;
  separated.Separators("-");
  seed("separators", separated, "a-b c--a -");
  // Symbols that are no text, as one damaged byte makes them.
  WordPieceTestModel not_utf8 = model;
  not_utf8.Symbol(8, "\xE2\x16\x81" "ab");
  seed("symbol_not_utf8", not_utf8, "ab abc");
  WordPieceTestModel with_nul = model;
  with_nul.Symbol(8, std::string("\0\x96\x81" "ab", 5));
  seed("symbol_with_nul", with_nul, "ab abc");
}
