// Seed inputs of preproc_c2c_fuzzer.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(PreprocC2CSeeds) {
  // Builds the bytes in the order the fuzzer reads them: option field, language byte, direction
  // byte, text. The language values stay below 183 and the directions below 4, so the fuzzer's
  // modulo leaves them unchanged.
  auto c2c = [](const std::string& name, const std::string& options, uint8_t language,
                uint8_t direction, const std::string& text) {
    Seed("nlp/preproc/normalization", "preproc_c2c_fuzzer", name,
         EncodeField(options) + std::string(1, static_cast<char>(language)) +
             std::string(1, static_cast<char>(direction)) + text);
  };
  c2c("sc2tc", "direction=SC2TC", 16, 1, "\u5934\u53D1 \u5E72\u51C0 hello");
  // The text ends with two bytes of a three-byte character, which covers ill-formed input.
  c2c("tc2sc_languages", "activate_languages=zh-TW,ja:direction=TC2SC", 69, 2,
      "\u982D\u9AEE \u8A08\u756B\xE5\xA4");
  c2c("lower_case", "direction=sc2tc", 16, 0, "\u5934");
  c2c("no_direction", "activate_languages=zh", 16, 3, "x");
}
