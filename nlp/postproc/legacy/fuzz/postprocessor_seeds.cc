// Seed inputs of postprocessor_fuzzer.
#include <cstdint>
#include <string>

#include "i18n/languages/language.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Each seed has the layout the fuzz target reads: a switch byte, a language byte, two encoded
// fields, then the translation as the unencoded rest. Changing that order on one side makes the
// seeds reach other paths than their names say.
TOLVA_FUZZ_SEEDS(PostprocessorSeeds) {
  namespace languages = i18n::languages;
  auto postproc = [](const std::string& name, uint8_t switches, languages::Language language,
                     const std::string& spec, const std::string& source,
                     const std::string& translation) {
    // The braces build a string of exactly two characters, so a switch value of 0 stays in the
    // input as a NUL byte instead of ending it.
    Seed("nlp/postproc/legacy", "postprocessor_fuzzer", name,
         std::string{static_cast<char>(switches), static_cast<char>(language)} +
             EncodeField(spec) + EncodeField(source) + translation);
  };
  // The tab splits the translation into two units.
  postproc("english", 0, languages::ENGLISH, "", "",
           "( word ) , 50 % \" quoted \" it 's a well - known e-mail .\tsecond one !");
  // Switch value 2 sets only the title bit, and this seed also supplies a source sentence.
  postproc("title", 2, languages::FRENCH, "", "Le Titre", "le titre de l' article");
  postproc("partial", 1, languages::GERMAN, "", "", "und dann , z. B. 3 . Mai");
  // A hex escape takes in every hex digit that follows it, so a letter from a to f or a digit
  // right after one would need a split literal; here a space or another escape follows.
  postproc("chinese", 0, languages::CHINESE, "", "",
           "\xE4\xBD\xA0\xE5\xA5\xBD , \xE4\xB8\x96\xE7\x95\x8C . ( 1 ) \" x \"");
  postproc("japanese", 0, languages::JAPANESE, "", "",
           "\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x81\xAB \xE8\xA1\x8C\xE3\x81\x8F ? ABC .");
  postproc("korean", 0, languages::KOREAN, "", "",
           "\xED\x95\x9C\xEA\xB5\xAD \xEC\x96\xB4 \xEB\x8A\x94 , \xEC\xA2\x8B\xEB\x8B\xA4 .");
  postproc("thai", 0, languages::THAI, "", "",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 , "
           "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A .");
  postproc("arabic", 0, languages::ARABIC, "", "",
           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 , \xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 ? 12 %");
  postproc("hindi", 0, languages::HINDI, "", "",
           "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 .");
  postproc("kazakh", 0, languages::KAZAKH, "", "", "\xD1\x81\xD3\x99\xD0\xBB\xD0\xB5\xD0\xBC .");
  postproc("hawaiian", 0, languages::HAWAIIAN, "", "", "aloha ' oe hawai ' i .");
  // Bit 2 selects the component path, where the language comes from the spec; the ENGLISH byte is
  // read but has no effect.
  postproc("spec_thai", 4, languages::ENGLISH, "ThaiPostprocessor/th:language=THAI", "",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 .");
  // 5 is 4 + 1, a spec together with a partial sentence.
  postproc("spec_latin", 5, languages::ENGLISH, "LatinPostprocessor/fr:language=french",
           "C'est", "c ' est la vie !");
  postproc("spec_bad_option", 4, languages::ENGLISH, "LatinPostprocessor/xx:colour=red", "", "a");
  postproc("spec_bad_language", 4, languages::ENGLISH,
           "KoreanPostprocessor/ko:language=NOT_A_LANGUAGE", "", "a");
}
