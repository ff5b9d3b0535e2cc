// LangId: which scripts each language is written in, and the reverse. Every
// (language, script) pair has a class id, its place in a fixed table ordered
// by language, as a language identifier numbers its output classes. Also the
// coarse table from 16-code-point blocks of the Basic Multilingual Plane to
// scripts that the universal preprocessor's script classifier reads.
//
//   std::vector<UnicodeScript> scripts;
//   LangId::ScriptsFromLanguage(i18n::languages::JAPANESE, &scripts);
//   // Katakana, Hiragana, Han
//   LangId::ScriptAndLanguageToClassid(UScript_Han, i18n::languages::JAPANESE);  // 10
//   UnicodeScript s = static_cast<UnicodeScript>(LangId::kUnicodeToScripts[0x4E00 / 16]);
//
// Scripts are the project's UnicodeScript values (Latin 1, Han 35), not
// ICU's UScriptCode numbers. The pair table is built once per process on
// first use; everything may be called from any thread. Language arguments
// outside 0..182 have no pairs; a script argument of UScript_NUM_SCRIPTS or
// more to LanguagesFromScript or ClassidsFromScript is fatal.
#ifndef TOLVA_I18N_LANGID_UNICODE_LANG_ID_H_
#define TOLVA_I18N_LANGID_UNICODE_LANG_ID_H_

#include <array>
#include <cstdint>
#include <vector>

#include "i18n/languages/language.pb.h"
#include "util/utf8/unicode/unicodescript.h"

class LangId {
 public:
  LangId() = delete;

  // Byte i is the script of U+(16i) to U+(16i+15), so the table covers
  // U+0000 to U+FFFF. Blocks of Latin (1) mix scripts; callers ask the
  // script property of the code point for those.
  static constexpr int32_t kUnicodeToScriptsSize = 4096;
  static const std::array<uint8_t, kUnicodeToScriptsSize> kUnicodeToScripts;

  // The number of scripts of `language`; `scripts`, when given, is resized
  // and filled in class-id order.
  static int ScriptsFromLanguage(i18n::languages::Language language,
                                 std::vector<UnicodeScript>* scripts);
  // The number of languages written in `script`; `languages`, when given,
  // is resized and filled in class-id order.
  static int LanguagesFromScript(UnicodeScript script,
                                 std::vector<i18n::languages::Language>* languages);
  // The ascending class ids of `script`.
  static const std::vector<int>& ClassidsFromScript(UnicodeScript script);

  // The number of pairs (174).
  static int ScriptAndLanguageClassSize();
  // The class id of the pair, or -1 when `language` is not written in
  // `script`.
  static int ScriptAndLanguageToClassid(UnicodeScript script, i18n::languages::Language language);
  // True and both set for 0 <= classid < 174; otherwise false and both
  // untouched.
  static bool ScriptAndLanguageFromClassid(int classid, UnicodeScript* script,
                                           i18n::languages::Language* language);
  // Whether the pair exists; fatal for a language outside 0..182.
  static bool IsLanguageScriptCompatible(i18n::languages::Language language,
                                         UnicodeScript script);
  // Whether some script is paired with both; false when either has none.
  static bool LanguagesBelongToSameScript(i18n::languages::Language a,
                                          i18n::languages::Language b);
};

#endif  // TOLVA_I18N_LANGID_UNICODE_LANG_ID_H_
