// Seed inputs of thai_sentence_breaker_fuzzer.
#include <cstdint>
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(ThaiBreakerSeeds) {
  auto thai = [](const std::string& name, uint8_t switches, const std::string& text) {
    // The switch byte comes first because the fuzzer reads it before the pieces. Its bits add up:
    // 6 is 4 + 2, so letters are checked and closing periods added under "noneshort".
    Seed("nlp/preproc/segmentation", "thai_sentence_breaker_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + text);
  };
  const std::string hello =
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5";
  const std::string long_thai =
      "\xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB7\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\xAA"
      "\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB9\x83\xE0\xB8\x88\xE0\xB8\x94"
      "\xE0\xB8\xB5\xE0\xB8\xA1\xE0\xB8\xB2\xE0\xB8\x81";
  thai("noneshort", 4, hello + "\t" + long_thai + " .\t" + long_thai + "\t( x )");
  thai("after25ng", 5, long_thai + "\t" + hello + " ,\t(" + hello + ")\t" + long_thai);
  // The doubled tab puts two separators next to each other, and the text ends in a question mark
  // while closing periods are switched on.
  thai("add_periods", 6, hello + "\t" + long_thai + "\t\t" + long_thai + " ?");
  thai("lao_khmer_burmese", 7,
       "\xE0\xBA\xAA\xE0\xBA\xB0\xE0\xBA\x9A\xE0\xBA\xB2\xE0\xBA\x8D\xE0\xBA\x94\xE0\xBA\xB5\t"
       "\xE1\x9E\x87\xE1\x9F\x86\xE1\x9E\x9A\xE1\x9E\xB6\xE1\x9E\x94\t"
       "\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA\xE1\x80\xB9\xE1\x80\x82\xE1\x80\x9C\xE1\x80\xAC");
  // Same switches as add_periods, but the letter check now meets text without a single Thai
  // letter.
  thai("latin_only", 6, "hello world\tsecond piece .\tthird");
}
