/*
 * Holds a fixed table of languages and answers look-ups in both directions. From value to text,
 * Row indexes the table directly by the enumeration value. From text to value, the look-up goes
 * through one of two maps, of codes and of names, that are generated from the same table with
 * lower-cased keys. The table is therefore the single source: a changed row reaches the maps
 * without further edits, but its position must keep matching its enumeration value.
 */
#include "nlp/common/languages.h"

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "util/qtl/map_util.h"

namespace kestrin_nlp {
namespace {

// Shared by the name and the code look-ups. The map must hold lower-cased keys, because only the
// text is lowered here; a key with a capital in it could never be found.
bool LookUpLanguage(const std::map<std::string, i18n::languages::Language>& map,
                    absl::string_view text, i18n::languages::Language* language) {
  // Only A to Z are lowered and nothing is trimmed, so "EN" finds "en" but " en" finds nothing.
  auto it = map.find(absl::AsciiStrToLower(text));
  if (it == map.end()) {
    *language = i18n::languages::UNKNOWN_LANGUAGE;
    // The result is needed to tell a miss from a hit on the unknown language itself: the code "un"
    // also yields UNKNOWN_LANGUAGE, but with true.
    return false;
  }
  *language = it->second;
  return true;
}

// Uses the enumeration value as the index, with no search, which is why the order of the rows
// matters.
const Languages::LanguageEntry& Row(i18n::languages::Language l) {
  constexpr int kNumEntries = Languages::kNumEntries;
  // The vector's operator[] does not check its index, so both bounds are tested first: 182 is the
  // last accepted value, and 183 or -1 ends the program. The bound is the constant and not the
  // vector's size, so kNumEntries has to change together with the number of rows.
  CHECK_GE(l, 0);
  CHECK_LT(l, kNumEntries);
  return Languages::LanguageTable()[l];
}

}  // namespace

// The fields of a row are the value, the name, the two-letter code, the three-letter code and a
// further code. A new row belongs at the position equal to its enumeration value; inserting one in
// the middle would shift the later rows and make Row return the wrong language for them.
const std::vector<Languages::LanguageEntry>& Languages::LanguageTable() {
  using namespace i18n::languages;  // NOLINT: the rows name their values
  // Allocated once and never deleted, so references to names and codes handed out by the accessors
  // stay valid until the process ends, even while other static objects are being destroyed.
  static const auto* const table = new std::vector<LanguageEntry>{
    {ENGLISH, "ENGLISH", "en", "eng", ""},
    {DANISH, "DANISH", "da", "dan", ""},
    {DUTCH, "DUTCH", "nl", "dut", ""},
    {FINNISH, "FINNISH", "fi", "fin", ""},
    {FRENCH, "FRENCH", "fr", "fre", ""},
    {GERMAN, "GERMAN", "de", "ger", ""},
    {HEBREW, "HEBREW", "iw", "heb", "he"},
    {ITALIAN, "ITALIAN", "it", "ita", ""},
    {JAPANESE, "Japanese", "ja", "jpn", ""},
    {KOREAN, "Korean", "ko", "kor", ""},
    {NORWEGIAN, "NORWEGIAN", "no", "nor", "nb"},
    {POLISH, "POLISH", "pl", "pol", ""},
    {PORTUGUESE, "PORTUGUESE", "pt", "por", ""},
    {RUSSIAN, "RUSSIAN", "ru", "rus", ""},
    {SPANISH, "SPANISH", "es", "spa", ""},
    {SWEDISH, "SWEDISH", "sv", "swe", ""},
    {CHINESE, "Chinese", "zh", "chi", "zh-CN"},
    {CZECH, "CZECH", "cs", "cze", ""},
    {GREEK, "GREEK", "el", "gre", ""},
    {ICELANDIC, "ICELANDIC", "is", "ice", ""},
    {LATVIAN, "LATVIAN", "lv", "lav", ""},
    {LITHUANIAN, "LITHUANIAN", "lt", "lit", ""},
    {ROMANIAN, "ROMANIAN", "ro", "rum", ""},
    {HUNGARIAN, "HUNGARIAN", "hu", "hun", ""},
    {ESTONIAN, "ESTONIAN", "et", "est", ""},
    {TG_UNKNOWN_LANGUAGE, "TG_UNKNOWN_LANGUAGE", "", "", "ut"},
    {UNKNOWN_LANGUAGE, "Unknown", "", "", "un"},
    {BULGARIAN, "BULGARIAN", "bg", "bul", ""},
    {CROATIAN, "CROATIAN", "hr", "scr", ""},
    {SERBIAN, "SERBIAN", "sr", "scc", ""},
    {IRISH, "IRISH", "ga", "gle", ""},
    {GALICIAN, "GALICIAN", "gl", "glg", ""},
    {TAGALOG, "TAGALOG", "tl", "tgl", "fil"},
    {TURKISH, "TURKISH", "tr", "tur", ""},
    {UKRAINIAN, "UKRAINIAN", "uk", "ukr", ""},
    {HINDI, "HINDI", "hi", "hin", ""},
    {MACEDONIAN, "MACEDONIAN", "mk", "mac", ""},
    {BENGALI, "BENGALI", "bn", "ben", ""},
    {INDONESIAN, "INDONESIAN", "id", "ind", "in"},
    {LATIN, "LATIN", "la", "lat", ""},
    {MALAY, "MALAY", "ms", "may", ""},
    {MALAYALAM, "MALAYALAM", "ml", "mal", ""},
    {WELSH, "WELSH", "cy", "wel", ""},
    {NEPALI, "NEPALI", "ne", "nep", ""},
    {TELUGU, "TELUGU", "te", "tel", ""},
    {ALBANIAN, "ALBANIAN", "sq", "alb", ""},
    {TAMIL, "TAMIL", "ta", "tam", ""},
    {BELARUSIAN, "BELARUSIAN", "be", "bel", ""},
    {JAVANESE, "JAVANESE", "jw", "jav", "jv"},
    {OCCITAN, "OCCITAN", "oc", "oci", ""},
    {URDU, "URDU", "ur", "urd", ""},
    {BIHARI, "BIHARI", "bh", "bih", ""},
    {GUJARATI, "GUJARATI", "gu", "guj", ""},
    {THAI, "THAI", "th", "tha", ""},
    {ARABIC, "ARABIC", "ar", "ara", ""},
    {CATALAN, "CATALAN", "ca", "cat", ""},
    {ESPERANTO, "ESPERANTO", "eo", "epo", ""},
    {BASQUE, "BASQUE", "eu", "baq", ""},
    {INTERLINGUA, "INTERLINGUA", "ia", "ina", ""},
    {KANNADA, "KANNADA", "kn", "kan", ""},
    {PUNJABI, "PUNJABI", "pa", "pan", ""},
    {SCOTS_GAELIC, "SCOTS_GAELIC", "gd", "gla", ""},
    {SWAHILI, "SWAHILI", "sw", "swa", ""},
    {SLOVENIAN, "SLOVENIAN", "sl", "slv", ""},
    {MARATHI, "MARATHI", "mr", "mar", ""},
    {MALTESE, "MALTESE", "mt", "mlt", ""},
    {VIETNAMESE, "VIETNAMESE", "vi", "vie", ""},
    {FRISIAN, "FRISIAN", "fy", "fry", ""},
    {SLOVAK, "SLOVAK", "sk", "slo", ""},
    {CHINESE_T, "ChineseT", "", "", "zh-TW"},
    {FAROESE, "FAROESE", "fo", "fao", ""},
    {SUNDANESE, "SUNDANESE", "su", "sun", ""},
    {UZBEK, "UZBEK", "uz", "uzb", ""},
    {AMHARIC, "AMHARIC", "am", "amh", ""},
    {AZERBAIJANI, "AZERBAIJANI", "az", "aze", ""},
    {GEORGIAN, "GEORGIAN", "ka", "geo", ""},
    {TIGRINYA, "TIGRINYA", "ti", "tir", ""},
    {PERSIAN, "PERSIAN", "fa", "per", ""},
    {BOSNIAN, "BOSNIAN", "bs", "bos", ""},
    {SINHALESE, "SINHALESE", "si", "sin", ""},
    {NORWEGIAN_N, "NORWEGIAN_N", "nn", "nno", ""},
    {PORTUGUESE_P, "PORTUGUESE_P", "", "", "pt-PT"},
    {PORTUGUESE_B, "PORTUGUESE_B", "", "", "pt-BR"},
    {XHOSA, "XHOSA", "xh", "xho", ""},
    {ZULU, "ZULU", "zu", "zul", ""},
    {GUARANI, "GUARANI", "gn", "grn", ""},
    {SESOTHO, "SESOTHO", "st", "sot", ""},
    {TURKMEN, "TURKMEN", "tk", "tuk", ""},
    {KYRGYZ, "KYRGYZ", "ky", "kir", ""},
    {BRETON, "BRETON", "br", "bre", ""},
    {TWI, "TWI", "tw", "twi", ""},
    {YIDDISH, "YIDDISH", "yi", "yid", "ji"},
    {SERBO_CROATIAN, "SERBO_CROATIAN", "sh", "", "sr-Latn"},
    {SOMALI, "SOMALI", "so", "som", ""},
    {UIGHUR, "UIGHUR", "ug", "uig", ""},
    {KURDISH, "KURDISH", "ku", "kur", ""},
    {MONGOLIAN, "MONGOLIAN", "mn", "mon", ""},
    {ARMENIAN, "ARMENIAN", "hy", "arm", ""},
    {LAOTHIAN, "LAOTHIAN", "lo", "lao", ""},
    {SINDHI, "SINDHI", "sd", "snd", ""},
    {RHAETO_ROMANCE, "RHAETO_ROMANCE", "rm", "roh", ""},
    {AFRIKAANS, "AFRIKAANS", "af", "afr", ""},
    {LUXEMBOURGISH, "LUXEMBOURGISH", "lb", "ltz", ""},
    {BURMESE, "BURMESE", "my", "bur", ""},
    {KHMER, "KHMER", "km", "khm", ""},
    {TIBETAN, "TIBETAN", "bo", "tib", ""},
    {DHIVEHI, "DHIVEHI", "dv", "div", ""},
    {CHEROKEE, "CHEROKEE", "", "chr", ""},
    {SYRIAC, "SYRIAC", "", "syr", ""},
    {LIMBU, "LIMBU", "", "", "sit-NP"},
    {ORIYA, "ORIYA", "or", "ori", ""},
    {ASSAMESE, "ASSAMESE", "as", "asm", ""},
    {CORSICAN, "CORSICAN", "co", "cos", ""},
    {INTERLINGUE, "INTERLINGUE", "ie", "ine", ""},
    {KAZAKH, "KAZAKH", "kk", "kaz", ""},
    {LINGALA, "LINGALA", "ln", "lin", ""},
    {MOLDAVIAN, "MOLDAVIAN", "mo", "mol", "ro-MD"},
    {PASHTO, "PASHTO", "ps", "pus", ""},
    {QUECHUA, "QUECHUA", "qu", "que", ""},
    {SHONA, "SHONA", "sn", "sna", ""},
    {TAJIK, "TAJIK", "tg", "tgk", ""},
    {TATAR, "TATAR", "tt", "tat", ""},
    {TONGA, "TONGA", "to", "tog", ""},
    {YORUBA, "YORUBA", "yo", "yor", ""},
    {CREOLES_AND_PIDGINS_ENGLISH_BASED, "CREOLES_AND_PIDGINS_ENGLISH_BASED", "", "cpe", ""},
    {CREOLES_AND_PIDGINS_FRENCH_BASED, "CREOLES_AND_PIDGINS_FRENCH_BASED", "", "cpf", ""},
    {CREOLES_AND_PIDGINS_PORTUGUESE_BASED, "CREOLES_AND_PIDGINS_PORTUGUESE_BASED", "", "cpp", ""},
    {CREOLES_AND_PIDGINS_OTHER, "CREOLES_AND_PIDGINS_OTHER", "", "crp", ""},
    {MAORI, "MAORI", "mi", "mao", ""},
    {WOLOF, "WOLOF", "wo", "wol", ""},
    {ABKHAZIAN, "ABKHAZIAN", "ab", "abk", ""},
    {AFAR, "AFAR", "aa", "aar", ""},
    {AYMARA, "AYMARA", "ay", "aym", ""},
    {BASHKIR, "BASHKIR", "ba", "bak", ""},
    {BISLAMA, "BISLAMA", "bi", "bis", ""},
    {DZONGKHA, "DZONGKHA", "dz", "dzo", ""},
    {FIJIAN, "FIJIAN", "fj", "fij", ""},
    {GREENLANDIC, "GREENLANDIC", "kl", "kal", ""},
    {HAUSA, "HAUSA", "ha", "hau", ""},
    {HAITIAN_CREOLE, "HAITIAN_CREOLE", "ht", "hat", ""},
    {INUPIAK, "INUPIAK", "ik", "ipk", ""},
    {INUKTITUT, "INUKTITUT", "iu", "iku", ""},
    {KASHMIRI, "KASHMIRI", "ks", "kas", ""},
    {KINYARWANDA, "KINYARWANDA", "rw", "kin", ""},
    {MALAGASY, "MALAGASY", "mg", "mlg", ""},
    {NAURU, "NAURU", "na", "nau", ""},
    {OROMO, "OROMO", "om", "orm", ""},
    {RUNDI, "RUNDI", "rn", "run", ""},
    {SAMOAN, "SAMOAN", "sm", "smo", ""},
    {SANGO, "SANGO", "sg", "sag", ""},
    {SANSKRIT, "SANSKRIT", "sa", "san", ""},
    {SISWANT, "SISWANT", "ss", "ssw", ""},
    {TSONGA, "TSONGA", "ts", "tso", ""},
    {TSWANA, "TSWANA", "tn", "tsn", ""},
    {VOLAPUK, "VOLAPUK", "vo", "vol", ""},
    {ZHUANG, "ZHUANG", "za", "zha", ""},
    {KHASI, "KHASI", "", "kha", ""},
    {SCOTS, "SCOTS", "", "sco", ""},
    {GANDA, "GANDA", "lg", "lug", ""},
    {MANX, "MANX", "gv", "glv", ""},
    {MONTENEGRIN, "MONTENEGRIN", "", "", "sr-ME"},
    {AKAN, "AKAN", "ak", "aka", ""},
    {IGBO, "IGBO", "ig", "ibo", ""},
    {MAURITIAN_CREOLE, "MAURITIAN_CREOLE", "", "mfe", ""},
    {HAWAIIAN, "HAWAIIAN", "", "haw", ""},
    {CEBUANO, "CEBUANO", "", "ceb", ""},
    {EWE, "EWE", "ee", "ewe", ""},
    {GA, "GA", "", "gaa", ""},
    {HMONG, "HMONG", "", "hmn", ""},
    {KRIO, "KRIO", "", "kri", ""},
    {LOZI, "LOZI", "", "loz", ""},
    {LUBA_LULUA, "LUBA_LULUA", "", "lua", ""},
    {LUO_KENYA_AND_TANZANIA, "LUO_KENYA_AND_TANZANIA", "", "luo", ""},
    {NEWARI, "NEWARI", "", "new", ""},
    {NYANJA, "NYANJA", "ny", "nya", ""},
    {OSSETIAN, "OSSETIAN", "os", "oss", ""},
    {PAMPANGA, "PAMPANGA", "", "pam", ""},
    {PEDI, "PEDI", "", "nso", ""},
    {RAJASTHANI, "RAJASTHANI", "", "raj", ""},
    {SESELWA_CREOLE_FRENCH, "SESELWA_CREOLE_FRENCH", "", "crs", ""},
    {TUMBUKA, "TUMBUKA", "", "tum", ""},
    {VENDA, "VENDA", "ve", "ven", ""},
    {WARAY_PHILIPPINES, "WARAY_PHILIPPINES", "", "war", ""},
  };
  return *table;
}

// Makes a new map on each call; CodeToLang keeps one for the look-ups. A row gives one or two
// keys: ENGLISH gives "en" and "eng", CHEROKEE only "chr", and CHINESE_T, which has no ISO code,
// gives "zh-tw".
std::map<std::string, i18n::languages::Language> Languages::GetCodeToLang() {
  std::map<std::string, i18n::languages::Language> map;
  for (const LanguageEntry& entry : LanguageTable()) {
    // Empty codes are skipped, since many rows lack one and the second "" would be a fatal
    // duplicate.
    if (!entry.iso_639_1.empty()) {
      qtl::InsertOrDie(&map, absl::AsciiStrToLower(entry.iso_639_1), entry.language);
    }
    if (!entry.iso_639_2.empty()) {
      qtl::InsertOrDie(&map, absl::AsciiStrToLower(entry.iso_639_2), entry.language);
    }
    // The further code counts only when both ISO codes are missing. HEBREW therefore adds "iw" and
    // "heb" but not "he", and SERBO_CROATIAN adds "sh" but not "sr-Latn".
    if (entry.iso_639_1.empty() && entry.iso_639_2.empty()) {
      // Without this check a row with no code at all would put "" into the map, and looking up an
      // empty text would then succeed.
      CHECK(!entry.other.empty());
      qtl::InsertOrDie(&map, absl::AsciiStrToLower(entry.other), entry.language);
    }
  }
  return map;
}

// Names must differ after lower-casing, not merely as written, because two that differ only in
// case would collide here and end the program.
std::map<std::string, i18n::languages::Language> Languages::GetNameToLang() {
  std::map<std::string, i18n::languages::Language> map;
  for (const LanguageEntry& entry : LanguageTable()) {
    qtl::InsertOrDie(&map, absl::AsciiStrToLower(entry.name), entry.language);
  }
  // The table's "ChineseT" lowers to "chineset", without an underscore, so the spelling of the
  // enumeration value needs a key of its own. It is only an input form: LanguageName still answers
  // "ChineseT".
  qtl::InsertOrDie(&map, std::string("chinese_t"), i18n::languages::CHINESE_T);
  return map;
}

// The map is built on the first call and reused from then on. That first call also builds the
// table if nothing has done so yet, and it is where a duplicate code would show itself as a fatal
// error.
const std::map<std::string, i18n::languages::Language>& Languages::CodeToLang() {
  static const auto* const map = new std::map<std::string, i18n::languages::Language>(
      GetCodeToLang());
  return *map;
}

// Kept apart from the code map because the same text can be a key in both with different values:
// "ga" is the code of IRISH and also the name of GA.
const std::map<std::string, i18n::languages::Language>& Languages::NameToLang() {
  static const auto* const map = new std::map<std::string, i18n::languages::Language>(
      GetNameToLang());
  return *map;
}

bool Languages::LanguageFromName(absl::string_view name, i18n::languages::Language* language) {
  return LookUpLanguage(NameToLang(), name, language);
}

bool Languages::LanguageFromCode(absl::string_view code, i18n::languages::Language* language) {
  return LookUpLanguage(CodeToLang(), code, language);
}

// The order decides such clashes: "ga" gives IRISH here, and GA only through LanguageFromName. For
// "Japanese" the code look-up misses and writes UNKNOWN_LANGUAGE, then the name look-up overwrites
// it with JAPANESE. When both miss, the unknown value remains.
bool Languages::LanguageFromCodeOrName(absl::string_view text,
                                       i18n::languages::Language* language) {
  return LanguageFromCode(text, language) || LanguageFromName(text, language);
}

// Returns a reference into the table, with the name spelled as in its row: "Japanese" but
// "ENGLISH".
const std::string& Languages::LanguageName(const i18n::languages::Language& language) {
  return Row(language).name;
}

// The order of these tests mirrors the key rules of GetCodeToLang, so whatever is returned here is
// found again by LanguageFromCode. CHINESE gives "zh" although its row also has "zh-CN", CHEROKEE
// gives "chr", and MONTENEGRIN gives "sr-ME" in its original case, which the look-up lowers.
const std::string& Languages::LanguageCode(const i18n::languages::Language& language) {
  const LanguageEntry& entry = Row(language);
  if (!entry.iso_639_1.empty()) return entry.iso_639_1;
  if (!entry.iso_639_2.empty()) return entry.iso_639_2;
  return entry.other;
}

}  // namespace kestrin_nlp
