/*
 * Maps code points to scripts and relates languages to the scripts they are written in, using two
 * constant tables. The script runs are expanded at compile time into one entry per block of 16
 * code points. The language and script pairs are numbered by position, and those class ids are the
 * common currency of the lookups. An index over the pairs, giving the range of ids per language
 * and the list of ids per script, is built on first use and then shared by all callers.
 */
#include "i18n/langid/unicode/lang_id.h"

#include <atomic>
#include <cstddef>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "base/sync/call_once.h"
#include "i18n/languages/language_utils.h"

namespace {

using i18n::languages::Language;
namespace lang = i18n::languages;

// ---- Blocks to scripts ----------------------------------------------------

struct LangIdScriptRun {
  int32_t first;  // code point that starts the run; it ends where the next starts
  UnicodeScript script;
};

// One row per run of blocks with the same script. tools/gen/gen_upp2_script_map
// reads these rows (one per line, in this form) to derive the preprocessor's
// script back-map, so keep the layout.
constexpr LangIdScriptRun kLangIdScriptRuns[] = {
    {0x0000, UScript_Latin},
    {0x0250, UScript_Common},
    {0x0370, UScript_Greek},
    {0x0400, UScript_Cyrillic},
    {0x0530, UScript_Armenian},
    {0x0590, UScript_Hebrew},
    {0x0600, UScript_Arabic},
    {0x0700, UScript_Syriac},
    {0x0750, UScript_Arabic},
    {0x0780, UScript_Thaana},
    {0x07C0, UScript_Nko},
    {0x0800, UScript_Common},
    {0x0900, UScript_Devanagari},
    {0x0980, UScript_Bengali},
    {0x0A00, UScript_Gurmukhi},
    {0x0A80, UScript_Gujarati},
    {0x0B00, UScript_Oriya},
    {0x0B80, UScript_Tamil},
    {0x0C00, UScript_Telugu},
    {0x0C80, UScript_Kannada},
    {0x0D00, UScript_Malayalam},
    {0x0D80, UScript_Sinhala},
    {0x0E00, UScript_Thai},
    {0x0E80, UScript_Lao},
    {0x0F00, UScript_Tibetan},
    {0x1000, UScript_Myanmar},
    {0x10A0, UScript_Georgian},
    {0x1100, UScript_Hangul},
    {0x1200, UScript_Ethiopic},
    {0x13A0, UScript_Cherokee},
    {0x1400, UScript_Canadian_Aboriginal},
    {0x14E0, UScript_Common},
    {0x1680, UScript_Ogham},
    {0x16A0, UScript_Runic},
    {0x1700, UScript_Tagalog},
    {0x1720, UScript_Hanunoo},
    {0x1740, UScript_Buhid},
    {0x1760, UScript_Tagbanwa},
    {0x1780, UScript_Khmer},
    {0x1800, UScript_Mongolian},
    {0x18B0, UScript_Common},
    {0x1900, UScript_Limbu},
    {0x1950, UScript_Tai_Le},
    {0x1980, UScript_New_Tai_Lue},
    {0x19E0, UScript_Khmer},
    {0x1A00, UScript_Buginese},
    {0x1A20, UScript_Common},
    {0x1B00, UScript_Balinese},
    {0x1B80, UScript_Common},
    {0x1E00, UScript_Latin},
    {0x1F00, UScript_Greek},
    {0x2000, UScript_Common},
    {0x2800, UScript_Braille},
    {0x2900, UScript_Common},
    {0x2C00, UScript_Glagolitic},
    {0x2C60, UScript_Latin},
    {0x2C80, UScript_Coptic},
    {0x2D00, UScript_Georgian},
    {0x2D30, UScript_Tifinagh},
    {0x2D80, UScript_Ethiopic},
    {0x2DE0, UScript_Common},
    {0x2E80, UScript_Han},
    {0x2FE0, UScript_Common},
    {0x3040, UScript_Hiragana},
    {0x30A0, UScript_Katakana},
    {0x3100, UScript_Bopomofo},
    {0x3130, UScript_Hangul},
    {0x3190, UScript_Han},
    {0x31A0, UScript_Bopomofo},
    {0x31C0, UScript_Han},
    {0x31F0, UScript_Katakana},
    {0x3200, UScript_Common},
    {0x3400, UScript_Han},
    {0x4DC0, UScript_Common},
    {0x4E00, UScript_Han},
    {0x9FC0, UScript_Common},
    {0xA000, UScript_Yi},
    {0xA4D0, UScript_Common},
    {0xA720, UScript_Latin},
    {0xA800, UScript_Syloti_Nagri},
    {0xA830, UScript_Common},
    {0xA840, UScript_Phags_Pa},
    {0xA880, UScript_Common},
    {0xAC00, UScript_Hangul},
    {0xD7B0, UScript_Common},
    {0xF900, UScript_Han},
    {0xFB00, UScript_Hebrew},
    {0xFB50, UScript_Arabic},
    {0xFBC0, UScript_Common},
    {0xFBD0, UScript_Arabic},
    {0xFD40, UScript_Common},
    {0xFD50, UScript_Arabic},
    {0xFDD0, UScript_Common},
    {0xFDF0, UScript_Arabic},
    {0xFE00, UScript_Common},
    {0xFE70, UScript_Arabic},
    {0xFF00, UScript_Common},
    {0xFF60, UScript_Katakana},
    {0xFFE0, UScript_Common},
};

// Writes each run's script into every 16-code-point block it covers. The first row covers 0x0000
// up to 0x0250, and 0x0250 / 16 is 37, so blocks 0 to 36 become Latin and block 37 starts the
// Common run. Rows must ascend and start on multiples of 16: the division drops the last hex
// digit, and a run whose end lies before its start would write nothing.
constexpr std::array<uint8_t, LangId::kUnicodeToScriptsSize> ExpandLangIdScriptRuns() {
  std::array<uint8_t, LangId::kUnicodeToScriptsSize> table{};
  constexpr size_t kRuns = sizeof(kLangIdScriptRuns) / sizeof(kLangIdScriptRuns[0]);
  for (size_t r = 0; r < kRuns; ++r) {
    // The last run has no successor and extends to the end of the 16-bit range: from 0xFFE0 it
    // fills blocks 4094 and 4095. Code points from 0x10000 up are not in the table.
    const int32_t end = r + 1 < kRuns ? kLangIdScriptRuns[r + 1].first : 0x10000;
    for (int32_t block = kLangIdScriptRuns[r].first / 16; block < end / 16; ++block) {
      // The table stores one byte per block, so a script's enum value must not exceed 255.
      table[block] = static_cast<uint8_t>(kLangIdScriptRuns[r].script);
    }
  }
  return table;
}

// ---- Languages and scripts -----------------------------------------------

struct LangIdPair {
  Language language;
  UnicodeScript script;
};

// Sorted by language; a language's scripts are consecutive. The class id of
// a pair is its index.
constexpr LangIdPair kLangIdPairs[] = {
    {lang::ENGLISH, UScript_Latin},
    {lang::DANISH, UScript_Latin},
    {lang::DUTCH, UScript_Latin},
    {lang::FINNISH, UScript_Latin},
    {lang::FRENCH, UScript_Latin},
    {lang::GERMAN, UScript_Latin},
    {lang::HEBREW, UScript_Hebrew},
    {lang::ITALIAN, UScript_Latin},
    {lang::JAPANESE, UScript_Katakana},
    {lang::JAPANESE, UScript_Hiragana},
    {lang::JAPANESE, UScript_Han},
    {lang::KOREAN, UScript_Hangul},
    {lang::KOREAN, UScript_Han},
    {lang::NORWEGIAN, UScript_Latin},
    {lang::POLISH, UScript_Latin},
    {lang::PORTUGUESE, UScript_Latin},
    {lang::RUSSIAN, UScript_Cyrillic},
    {lang::SPANISH, UScript_Latin},
    {lang::SWEDISH, UScript_Latin},
    {lang::CHINESE, UScript_Han},
    {lang::CZECH, UScript_Latin},
    {lang::GREEK, UScript_Greek},
    {lang::ICELANDIC, UScript_Latin},
    {lang::LATVIAN, UScript_Latin},
    {lang::LITHUANIAN, UScript_Latin},
    {lang::ROMANIAN, UScript_Latin},
    {lang::HUNGARIAN, UScript_Latin},
    {lang::ESTONIAN, UScript_Latin},
    {lang::BULGARIAN, UScript_Cyrillic},
    {lang::CROATIAN, UScript_Latin},
    {lang::SERBIAN, UScript_Latin},
    {lang::SERBIAN, UScript_Cyrillic},
    {lang::IRISH, UScript_Latin},
    {lang::GALICIAN, UScript_Latin},
    {lang::TAGALOG, UScript_Latin},
    {lang::TURKISH, UScript_Latin},
    {lang::UKRAINIAN, UScript_Cyrillic},
    {lang::HINDI, UScript_Devanagari},
    {lang::MACEDONIAN, UScript_Cyrillic},
    {lang::BENGALI, UScript_Bengali},
    {lang::INDONESIAN, UScript_Latin},
    {lang::LATIN, UScript_Latin},
    {lang::MALAY, UScript_Latin},
    {lang::MALAYALAM, UScript_Malayalam},
    {lang::WELSH, UScript_Latin},
    {lang::NEPALI, UScript_Devanagari},
    {lang::TELUGU, UScript_Telugu},
    {lang::ALBANIAN, UScript_Latin},
    {lang::TAMIL, UScript_Tamil},
    {lang::BELARUSIAN, UScript_Cyrillic},
    {lang::JAVANESE, UScript_Latin},
    {lang::OCCITAN, UScript_Latin},
    {lang::URDU, UScript_Arabic},
    {lang::BIHARI, UScript_Devanagari},
    {lang::GUJARATI, UScript_Gujarati},
    {lang::THAI, UScript_Thai},
    {lang::ARABIC, UScript_Arabic},
    {lang::CATALAN, UScript_Latin},
    {lang::ESPERANTO, UScript_Latin},
    {lang::BASQUE, UScript_Latin},
    {lang::INTERLINGUA, UScript_Latin},
    {lang::KANNADA, UScript_Kannada},
    {lang::PUNJABI, UScript_Gurmukhi},
    {lang::SCOTS_GAELIC, UScript_Latin},
    {lang::SWAHILI, UScript_Latin},
    {lang::SLOVENIAN, UScript_Latin},
    {lang::MARATHI, UScript_Devanagari},
    {lang::MALTESE, UScript_Latin},
    {lang::VIETNAMESE, UScript_Latin},
    {lang::FRISIAN, UScript_Latin},
    {lang::SLOVAK, UScript_Latin},
    {lang::CHINESE_T, UScript_Han},
    {lang::CHINESE_T, UScript_Bopomofo},
    {lang::FAROESE, UScript_Latin},
    {lang::SUNDANESE, UScript_Latin},
    {lang::UZBEK, UScript_Latin},
    {lang::UZBEK, UScript_Cyrillic},
    {lang::UZBEK, UScript_Arabic},
    {lang::AMHARIC, UScript_Ethiopic},
    {lang::AZERBAIJANI, UScript_Latin},
    {lang::AZERBAIJANI, UScript_Arabic},
    {lang::AZERBAIJANI, UScript_Cyrillic},
    {lang::GEORGIAN, UScript_Georgian},
    {lang::TIGRINYA, UScript_Ethiopic},
    {lang::PERSIAN, UScript_Arabic},
    {lang::BOSNIAN, UScript_Latin},
    {lang::SINHALESE, UScript_Sinhala},
    {lang::NORWEGIAN_N, UScript_Latin},
    {lang::PORTUGUESE_P, UScript_Latin},
    {lang::PORTUGUESE_B, UScript_Latin},
    {lang::XHOSA, UScript_Latin},
    {lang::ZULU, UScript_Latin},
    {lang::GUARANI, UScript_Latin},
    {lang::SESOTHO, UScript_Latin},
    {lang::TURKMEN, UScript_Latin},
    {lang::TURKMEN, UScript_Cyrillic},
    {lang::KYRGYZ, UScript_Cyrillic},
    {lang::BRETON, UScript_Latin},
    {lang::TWI, UScript_Latin},
    {lang::YIDDISH, UScript_Hebrew},
    {lang::SERBO_CROATIAN, UScript_Latin},
    {lang::SOMALI, UScript_Latin},
    {lang::UIGHUR, UScript_Latin},
    {lang::UIGHUR, UScript_Arabic},
    {lang::UIGHUR, UScript_Cyrillic},
    {lang::KURDISH, UScript_Latin},
    {lang::KURDISH, UScript_Arabic},
    {lang::KURDISH, UScript_Cyrillic},
    {lang::MONGOLIAN, UScript_Mongolian},
    {lang::MONGOLIAN, UScript_Cyrillic},
    {lang::ARMENIAN, UScript_Armenian},
    {lang::LAOTHIAN, UScript_Lao},
    {lang::SINDHI, UScript_Arabic},
    {lang::RHAETO_ROMANCE, UScript_Latin},
    {lang::AFRIKAANS, UScript_Latin},
    {lang::LUXEMBOURGISH, UScript_Latin},
    {lang::BURMESE, UScript_Myanmar},
    {lang::KHMER, UScript_Khmer},
    {lang::TIBETAN, UScript_Tibetan},
    {lang::DHIVEHI, UScript_Thaana},
    {lang::CHEROKEE, UScript_Cherokee},
    {lang::SYRIAC, UScript_Syriac},
    {lang::LIMBU, UScript_Devanagari},
    {lang::ORIYA, UScript_Oriya},
    {lang::ASSAMESE, UScript_Bengali},
    {lang::CORSICAN, UScript_Latin},
    {lang::INTERLINGUE, UScript_Latin},
    {lang::KAZAKH, UScript_Cyrillic},
    {lang::LINGALA, UScript_Latin},
    {lang::MOLDAVIAN, UScript_Latin},
    {lang::PASHTO, UScript_Arabic},
    {lang::QUECHUA, UScript_Latin},
    {lang::SHONA, UScript_Latin},
    {lang::TAJIK, UScript_Cyrillic},
    {lang::TAJIK, UScript_Arabic},
    {lang::TATAR, UScript_Latin},
    {lang::TONGA, UScript_Latin},
    {lang::YORUBA, UScript_Latin},
    {lang::CREOLES_AND_PIDGINS_ENGLISH_BASED, UScript_Latin},
    {lang::CREOLES_AND_PIDGINS_FRENCH_BASED, UScript_Latin},
    {lang::CREOLES_AND_PIDGINS_PORTUGUESE_BASED, UScript_Latin},
    {lang::CREOLES_AND_PIDGINS_OTHER, UScript_Latin},
    {lang::MAORI, UScript_Latin},
    {lang::WOLOF, UScript_Latin},
    {lang::ABKHAZIAN, UScript_Cyrillic},
    {lang::AFAR, UScript_Latin},
    {lang::AYMARA, UScript_Latin},
    {lang::BASHKIR, UScript_Cyrillic},
    {lang::BISLAMA, UScript_Latin},
    {lang::DZONGKHA, UScript_Tibetan},
    {lang::FIJIAN, UScript_Latin},
    {lang::GREENLANDIC, UScript_Latin},
    {lang::HAUSA, UScript_Latin},
    {lang::HAITIAN_CREOLE, UScript_Latin},
    {lang::INUPIAK, UScript_Latin},
    {lang::INUKTITUT, UScript_Canadian_Aboriginal},
    {lang::KASHMIRI, UScript_Arabic},
    {lang::KINYARWANDA, UScript_Latin},
    {lang::MALAGASY, UScript_Latin},
    {lang::NAURU, UScript_Latin},
    {lang::OROMO, UScript_Latin},
    {lang::RUNDI, UScript_Latin},
    {lang::SAMOAN, UScript_Latin},
    {lang::SANGO, UScript_Latin},
    {lang::SANSKRIT, UScript_Devanagari},
    {lang::SISWANT, UScript_Latin},
    {lang::TSONGA, UScript_Latin},
    {lang::TSWANA, UScript_Latin},
    {lang::VOLAPUK, UScript_Latin},
    {lang::ZHUANG, UScript_Han},
    {lang::KHASI, UScript_Latin},
    {lang::SCOTS, UScript_Latin},
    {lang::GANDA, UScript_Latin},
    {lang::MANX, UScript_Latin},
};

constexpr int kLangIdNumPairs = sizeof(kLangIdPairs) / sizeof(kLangIdPairs[0]);
// Class ids are positions, so adding or removing a pair shifts the id of each pair after it. The
// assertion makes a changed count stop the build. Swapping two rows keeps the count and passes,
// yet it changes ids too.
static_assert(kLangIdNumPairs == 174);

// Where each language's pairs start, and each script's class ids.
struct LanguageToScriptMapping {
  // The pairs of language `l` are the ids from start[l] up to, but not including, start[l + 1].
  // The additional entry at the end lets the last language use the same formula.
  int32_t start[lang::NUM_LANGUAGES + 1];
  // Filled in class id order, so each list ascends. A script that no pair uses, such as
  // UScript_Runic, has an empty list.
  std::vector<int> by_script[UScript_NUM_SCRIPTS];
};

// Guards the one-time build; the pointer below is null until that build has run, so read it
// through Mapping().
std::atomic<uint32_t> lang_id_mapping_once{0};
LanguageToScriptMapping* lang_id_mapping = nullptr;

// Walks the pairs once, relying on their order by language. JAPANESE has ids 8, 9 and 10 and
// KOREAN begins at 11, so start[JAPANESE] becomes 8 and start[JAPANESE + 1] becomes 11. An
// unsorted table would give wrong ranges without any error here.
void BuildLanguageToScriptMapping() {
  auto* mapping = new LanguageToScriptMapping();
  int next_unset = 0;
  for (int classid = 0; classid < kLangIdNumPairs; ++classid) {
    const LangIdPair& pair = kLangIdPairs[classid];
    // True only for a language's first pair. For its further scripts `next_unset` has already
    // moved past the language, so the start stays at the first id.
    if (next_unset <= pair.language) {
      VLOG(3) << "starting pos for " << LanguageName(pair.language) << " : " << classid;
      // Also fills the languages skipped since the previous pair. They get the same start as this
      // one, so their range is empty and their script count is 0.
      for (; next_unset <= pair.language; ++next_unset) mapping->start[next_unset] = classid;
    }
    VLOG(3) << "Adding: script " << UnicodeScriptName(pair.script) << ", language "
            << LanguageName(pair.language);
    mapping->by_script[pair.script].push_back(classid);
  }
  // Languages after the last pair, and the closing entry, point to the end of the table, which
  // gives the last listed language a proper upper bound.
  for (; next_unset <= lang::NUM_LANGUAGES; ++next_unset) {
    mapping->start[next_unset] = kLangIdNumPairs;
  }
  // Set last, when the mapping is complete. The object is not deleted, so references into it, such
  // as those from ClassidsFromScript, stay usable for the life of the process.
  lang_id_mapping = mapping;
}

// CallOnce makes the first caller build the mapping and others wait for it, so the pointer is set
// by the time it is read, also with several threads.
const LanguageToScriptMapping& Mapping() {
  base::CallOnce(&lang_id_mapping_once, BuildLanguageToScriptMapping);
  return *lang_id_mapping;
}

// Needed before indexing `start`, since an enum variable can hold a value outside the declared
// languages.
bool IsValidLanguage(Language language) {
  return language >= 0 && language < lang::NUM_LANGUAGES;
}

}  // namespace

// With constinit the table must be computed during compilation, so other static initialisers can
// read it whatever their order. A run reaching past the array would then be a compile error and
// not a stray write.
constinit const std::array<uint8_t, LangId::kUnicodeToScriptsSize> LangId::kUnicodeToScripts =
    ExpandLangIdScriptRuns();

// Returns the number of scripts and, when `scripts` is not null, replaces its content with them in
// table order. JAPANESE gives 11 - 8 = 3: Katakana, Hiragana, Han. An invalid language gives 0 and
// an empty vector, so old content is never mistaken for an answer.
int LangId::ScriptsFromLanguage(Language language, std::vector<UnicodeScript>* scripts) {
  if (!IsValidLanguage(language)) {
    if (scripts != nullptr) scripts->clear();
    return 0;
  }
  const LanguageToScriptMapping& mapping = Mapping();
  const int first = mapping.start[language];
  const int count = mapping.start[language + 1] - first;
  if (scripts != nullptr) {
    scripts->resize(count);
    for (int i = 0; i < count; ++i) (*scripts)[i] = kLangIdPairs[first + i].script;
  }
  return count;
}

// Goes through the class ids of the script and returns their number, with the languages in id
// order if a vector is given. UScript_Hebrew gives HEBREW and YIDDISH. Unlike ScriptsFromLanguage,
// a script out of range ends the process in ClassidsFromScript.
int LangId::LanguagesFromScript(UnicodeScript script, std::vector<Language>* languages) {
  const std::vector<int>& classids = ClassidsFromScript(script);
  if (languages != nullptr) {
    languages->resize(classids.size());
    for (size_t i = 0; i < classids.size(); ++i) {
      (*languages)[i] = kLangIdPairs[classids[i]].language;
    }
  }
  return static_cast<int>(classids.size());
}

// Returns a reference into the shared mapping, not a copy, so callers can keep it but must not
// change it.
const std::vector<int>& LangId::ClassidsFromScript(UnicodeScript script) {
  // Stops the process before a bad value could index outside `by_script`.
  CHECK(script >= 0 && script < UScript_NUM_SCRIPTS)
      << "script < UScript_NUM_SCRIPTS: Invlid script enum id: " << static_cast<int>(script);
  return Mapping().by_script[script];
}

// Valid class ids run from 0 to one below this count, so it can size an array indexed by class id.
int LangId::ScriptAndLanguageClassSize() { return kLangIdNumPairs; }

// Scans only the language's own range, which holds at most three pairs. For Han and KOREAN it
// tries id 11, which is Hangul, and returns 12. The result is -1 for an invalid language and for a
// script the language is not listed with; the script needs no range check because it is only
// compared.
int LangId::ScriptAndLanguageToClassid(UnicodeScript script, Language language) {
  if (!IsValidLanguage(language)) return -1;
  const LanguageToScriptMapping& mapping = Mapping();
  for (int classid = mapping.start[language]; classid < mapping.start[language + 1]; ++classid) {
    if (kLangIdPairs[classid].script == script) return classid;
  }
  return -1;
}

// The inverse of ScriptAndLanguageToClassid: 12 gives Han and KOREAN. On false both outputs are
// left untouched, so test the result before using them. Neither pointer may be null.
bool LangId::ScriptAndLanguageFromClassid(int classid, UnicodeScript* script,
                                          Language* language) {
  if (classid < 0 || classid >= kLangIdNumPairs) return false;
  *script = kLangIdPairs[classid].script;
  *language = kLangIdPairs[classid].language;
  return true;
}

// Stricter than ScriptAndLanguageToClassid: an invalid language ends the process here, where the
// other returns -1. An unlisted script simply gives false.
bool LangId::IsLanguageScriptCompatible(Language language, UnicodeScript script) {
  CHECK(IsValidLanguage(language)) << "language < i18n::languages::NUM_LANGUAGES: "
                                   << "Invliad language enum :" << static_cast<int>(language);
  return ScriptAndLanguageToClassid(script, language) >= 0;
}

// True when the two languages have at least one script in common, even if they differ in others:
// SERBIAN has Latin and Cyrillic, so it matches both ENGLISH and RUSSIAN, which do not match each
// other. An invalid language has no scripts and gives false, even when compared with itself.
bool LangId::LanguagesBelongToSameScript(Language a, Language b) {
  std::vector<UnicodeScript> scripts_a;
  std::vector<UnicodeScript> scripts_b;
  ScriptsFromLanguage(a, &scripts_a);
  ScriptsFromLanguage(b, &scripts_b);
  // Comparing every script with every other is cheap, as no language has more than three, so there
  // are at most nine comparisons.
  for (const UnicodeScript script : scripts_a) {
    for (const UnicodeScript other : scripts_b) {
      if (script == other) return true;
    }
  }
  return false;
}
