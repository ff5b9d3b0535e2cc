/*
 * Translates between Language values, display names and language codes, and groups languages by
 * family and writing direction. A table indexed by the enum value answers value-to-text questions
 * directly; two hash maps built from it on first use answer the reverse, one for names and one for
 * codes packed into integers. The maps are not changed after that, so later calls only read them.
 * A failed lookup gives a placeholder string or UNKNOWN_LANGUAGE, not a null pointer.
 */
#include "i18n/languages/language_utils.h"

#include <cstdint>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"

using i18n::languages::Language;

namespace {

// A code field is null where the language has no code of that kind. The others must be unique
// across all three columns, because they go into one index.
struct LanguageRow {
  const char* name;
  const char* iso639_1;
  const char* iso639_2;
  // Either one more accepted spelling, such as "he" beside "iw", or the only code there is, such
  // as "zh-TW".
  const char* other;
};

// One row per language value, in value order.
constexpr LanguageRow kLanguageRows[] = {
    {"ENGLISH", "en", "eng", nullptr},  // 0
    {"DANISH", "da", "dan", nullptr},  // 1
    {"DUTCH", "nl", "dut", nullptr},  // 2
    {"FINNISH", "fi", "fin", nullptr},  // 3
    {"FRENCH", "fr", "fre", nullptr},  // 4
    {"GERMAN", "de", "ger", nullptr},  // 5
    {"HEBREW", "iw", "heb", "he"},  // 6
    {"ITALIAN", "it", "ita", nullptr},  // 7
    {"Japanese", "ja", "jpn", nullptr},  // 8
    {"Korean", "ko", "kor", nullptr},  // 9
    {"NORWEGIAN", "no", "nor", "nb"},  // 10
    {"POLISH", "pl", "pol", nullptr},  // 11
    {"PORTUGUESE", "pt", "por", nullptr},  // 12
    {"RUSSIAN", "ru", "rus", nullptr},  // 13
    {"SPANISH", "es", "spa", nullptr},  // 14
    {"SWEDISH", "sv", "swe", nullptr},  // 15
    {"Chinese", "zh", "chi", "zh-CN"},  // 16
    {"CZECH", "cs", "cze", nullptr},  // 17
    {"GREEK", "el", "gre", nullptr},  // 18
    {"ICELANDIC", "is", "ice", nullptr},  // 19
    {"LATVIAN", "lv", "lav", nullptr},  // 20
    {"LITHUANIAN", "lt", "lit", nullptr},  // 21
    {"ROMANIAN", "ro", "rum", nullptr},  // 22
    {"HUNGARIAN", "hu", "hun", nullptr},  // 23
    {"ESTONIAN", "et", "est", nullptr},  // 24
    {"TG_UNKNOWN_LANGUAGE", nullptr, nullptr, "ut"},  // 25
    {"Unknown", nullptr, nullptr, "un"},  // 26
    {"BULGARIAN", "bg", "bul", nullptr},  // 27
    {"CROATIAN", "hr", "scr", nullptr},  // 28
    {"SERBIAN", "sr", "scc", nullptr},  // 29
    {"IRISH", "ga", "gle", nullptr},  // 30
    {"GALICIAN", "gl", "glg", nullptr},  // 31
    {"TAGALOG", "tl", "tgl", "fil"},  // 32
    {"TURKISH", "tr", "tur", nullptr},  // 33
    {"UKRAINIAN", "uk", "ukr", nullptr},  // 34
    {"HINDI", "hi", "hin", nullptr},  // 35
    {"MACEDONIAN", "mk", "mac", nullptr},  // 36
    {"BENGALI", "bn", "ben", nullptr},  // 37
    {"INDONESIAN", "id", "ind", "in"},  // 38
    {"LATIN", "la", "lat", nullptr},  // 39
    {"MALAY", "ms", "may", nullptr},  // 40
    {"MALAYALAM", "ml", "mal", nullptr},  // 41
    {"WELSH", "cy", "wel", nullptr},  // 42
    {"NEPALI", "ne", "nep", nullptr},  // 43
    {"TELUGU", "te", "tel", nullptr},  // 44
    {"ALBANIAN", "sq", "alb", nullptr},  // 45
    {"TAMIL", "ta", "tam", nullptr},  // 46
    {"BELARUSIAN", "be", "bel", nullptr},  // 47
    {"JAVANESE", "jw", "jav", "jv"},  // 48
    {"OCCITAN", "oc", "oci", nullptr},  // 49
    {"URDU", "ur", "urd", nullptr},  // 50
    {"BIHARI", "bh", "bih", nullptr},  // 51
    {"GUJARATI", "gu", "guj", nullptr},  // 52
    {"THAI", "th", "tha", nullptr},  // 53
    {"ARABIC", "ar", "ara", nullptr},  // 54
    {"CATALAN", "ca", "cat", nullptr},  // 55
    {"ESPERANTO", "eo", "epo", nullptr},  // 56
    {"BASQUE", "eu", "baq", nullptr},  // 57
    {"INTERLINGUA", "ia", "ina", nullptr},  // 58
    {"KANNADA", "kn", "kan", nullptr},  // 59
    {"PUNJABI", "pa", "pan", nullptr},  // 60
    {"SCOTS_GAELIC", "gd", "gla", nullptr},  // 61
    {"SWAHILI", "sw", "swa", nullptr},  // 62
    {"SLOVENIAN", "sl", "slv", nullptr},  // 63
    {"MARATHI", "mr", "mar", nullptr},  // 64
    {"MALTESE", "mt", "mlt", nullptr},  // 65
    {"VIETNAMESE", "vi", "vie", nullptr},  // 66
    {"FRISIAN", "fy", "fry", nullptr},  // 67
    {"SLOVAK", "sk", "slo", nullptr},  // 68
    {"ChineseT", nullptr, nullptr, "zh-TW"},  // 69
    {"FAROESE", "fo", "fao", nullptr},  // 70
    {"SUNDANESE", "su", "sun", nullptr},  // 71
    {"UZBEK", "uz", "uzb", nullptr},  // 72
    {"AMHARIC", "am", "amh", nullptr},  // 73
    {"AZERBAIJANI", "az", "aze", nullptr},  // 74
    {"GEORGIAN", "ka", "geo", nullptr},  // 75
    {"TIGRINYA", "ti", "tir", nullptr},  // 76
    {"PERSIAN", "fa", "per", nullptr},  // 77
    {"BOSNIAN", "bs", "bos", nullptr},  // 78
    {"SINHALESE", "si", "sin", nullptr},  // 79
    {"NORWEGIAN_N", "nn", "nno", nullptr},  // 80
    {"PORTUGUESE_P", nullptr, nullptr, "pt-PT"},  // 81
    {"PORTUGUESE_B", nullptr, nullptr, "pt-BR"},  // 82
    {"XHOSA", "xh", "xho", nullptr},  // 83
    {"ZULU", "zu", "zul", nullptr},  // 84
    {"GUARANI", "gn", "grn", nullptr},  // 85
    {"SESOTHO", "st", "sot", nullptr},  // 86
    {"TURKMEN", "tk", "tuk", nullptr},  // 87
    {"KYRGYZ", "ky", "kir", nullptr},  // 88
    {"BRETON", "br", "bre", nullptr},  // 89
    {"TWI", "tw", "twi", nullptr},  // 90
    {"YIDDISH", "yi", "yid", "ji"},  // 91
    {"SERBO_CROATIAN", "sh", nullptr, "sr-Latn"},  // 92
    {"SOMALI", "so", "som", nullptr},  // 93
    {"UIGHUR", "ug", "uig", nullptr},  // 94
    {"KURDISH", "ku", "kur", nullptr},  // 95
    {"MONGOLIAN", "mn", "mon", nullptr},  // 96
    {"ARMENIAN", "hy", "arm", nullptr},  // 97
    {"LAOTHIAN", "lo", "lao", nullptr},  // 98
    {"SINDHI", "sd", "snd", nullptr},  // 99
    {"RHAETO_ROMANCE", "rm", "roh", nullptr},  // 100
    {"AFRIKAANS", "af", "afr", nullptr},  // 101
    {"LUXEMBOURGISH", "lb", "ltz", nullptr},  // 102
    {"BURMESE", "my", "bur", nullptr},  // 103
    {"KHMER", "km", "khm", nullptr},  // 104
    {"TIBETAN", "bo", "tib", nullptr},  // 105
    {"DHIVEHI", "dv", "div", nullptr},  // 106
    {"CHEROKEE", nullptr, "chr", nullptr},  // 107
    {"SYRIAC", nullptr, "syr", nullptr},  // 108
    {"LIMBU", nullptr, nullptr, "sit-NP"},  // 109
    {"ORIYA", "or", "ori", nullptr},  // 110
    {"ASSAMESE", "as", "asm", nullptr},  // 111
    {"CORSICAN", "co", "cos", nullptr},  // 112
    {"INTERLINGUE", "ie", "ine", nullptr},  // 113
    {"KAZAKH", "kk", "kaz", nullptr},  // 114
    {"LINGALA", "ln", "lin", nullptr},  // 115
    {"MOLDAVIAN", "mo", "mol", "ro-MD"},  // 116
    {"PASHTO", "ps", "pus", nullptr},  // 117
    {"QUECHUA", "qu", "que", nullptr},  // 118
    {"SHONA", "sn", "sna", nullptr},  // 119
    {"TAJIK", "tg", "tgk", nullptr},  // 120
    {"TATAR", "tt", "tat", nullptr},  // 121
    {"TONGA", "to", "tog", nullptr},  // 122
    {"YORUBA", "yo", "yor", nullptr},  // 123
    {"CREOLES_AND_PIDGINS_ENGLISH_BASED", nullptr, "cpe", nullptr},  // 124
    {"CREOLES_AND_PIDGINS_FRENCH_BASED", nullptr, "cpf", nullptr},  // 125
    {"CREOLES_AND_PIDGINS_PORTUGUESE_BASED", nullptr, "cpp", nullptr},  // 126
    {"CREOLES_AND_PIDGINS_OTHER", nullptr, "crp", nullptr},  // 127
    {"MAORI", "mi", "mao", nullptr},  // 128
    {"WOLOF", "wo", "wol", nullptr},  // 129
    {"ABKHAZIAN", "ab", "abk", nullptr},  // 130
    {"AFAR", "aa", "aar", nullptr},  // 131
    {"AYMARA", "ay", "aym", nullptr},  // 132
    {"BASHKIR", "ba", "bak", nullptr},  // 133
    {"BISLAMA", "bi", "bis", nullptr},  // 134
    {"DZONGKHA", "dz", "dzo", nullptr},  // 135
    {"FIJIAN", "fj", "fij", nullptr},  // 136
    {"GREENLANDIC", "kl", "kal", nullptr},  // 137
    {"HAUSA", "ha", "hau", nullptr},  // 138
    {"HAITIAN_CREOLE", "ht", "hat", nullptr},  // 139
    {"INUPIAK", "ik", "ipk", nullptr},  // 140
    {"INUKTITUT", "iu", "iku", nullptr},  // 141
    {"KASHMIRI", "ks", "kas", nullptr},  // 142
    {"KINYARWANDA", "rw", "kin", nullptr},  // 143
    {"MALAGASY", "mg", "mlg", nullptr},  // 144
    {"NAURU", "na", "nau", nullptr},  // 145
    {"OROMO", "om", "orm", nullptr},  // 146
    {"RUNDI", "rn", "run", nullptr},  // 147
    {"SAMOAN", "sm", "smo", nullptr},  // 148
    {"SANGO", "sg", "sag", nullptr},  // 149
    {"SANSKRIT", "sa", "san", nullptr},  // 150
    {"SISWANT", "ss", "ssw", nullptr},  // 151
    {"TSONGA", "ts", "tso", nullptr},  // 152
    {"TSWANA", "tn", "tsn", nullptr},  // 153
    {"VOLAPUK", "vo", "vol", nullptr},  // 154
    {"ZHUANG", "za", "zha", nullptr},  // 155
    {"KHASI", nullptr, "kha", nullptr},  // 156
    {"SCOTS", nullptr, "sco", nullptr},  // 157
    {"GANDA", "lg", "lug", nullptr},  // 158
    {"MANX", "gv", "glv", nullptr},  // 159
    {"MONTENEGRIN", nullptr, nullptr, "sr-ME"},  // 160
    {"AKAN", "ak", "aka", nullptr},  // 161
    {"IGBO", "ig", "ibo", nullptr},  // 162
    {"MAURITIAN_CREOLE", nullptr, "mfe", nullptr},  // 163
    {"HAWAIIAN", nullptr, "haw", nullptr},  // 164
    {"CEBUANO", nullptr, "ceb", nullptr},  // 165
    {"EWE", "ee", "ewe", nullptr},  // 166
    {"GA", nullptr, "gaa", nullptr},  // 167
    {"HMONG", nullptr, "hmn", nullptr},  // 168
    {"KRIO", nullptr, "kri", nullptr},  // 169
    {"LOZI", nullptr, "loz", nullptr},  // 170
    {"LUBA_LULUA", nullptr, "lua", nullptr},  // 171
    {"LUO_KENYA_AND_TANZANIA", nullptr, "luo", nullptr},  // 172
    {"NEWARI", nullptr, "new", nullptr},  // 173
    {"NYANJA", "ny", "nya", nullptr},  // 174
    {"OSSETIAN", "os", "oss", nullptr},  // 175
    {"PAMPANGA", nullptr, "pam", nullptr},  // 176
    {"PEDI", nullptr, "nso", nullptr},  // 177
    {"RAJASTHANI", nullptr, "raj", nullptr},  // 178
    {"SESELWA_CREOLE_FRENCH", nullptr, "crs", nullptr},  // 179
    {"TUMBUKA", nullptr, "tum", nullptr},  // 180
    {"VENDA", "ve", "ven", nullptr},  // 181
    {"WARAY_PHILIPPINES", nullptr, "war", nullptr},  // 182
};
// Guards the number of rows only. The order is not checked, and a row out of place would give its
// language the name and codes of another.
static_assert(sizeof(kLanguageRows) / sizeof(kLanguageRows[0]) ==
              i18n::languages::NUM_LANGUAGES);

constexpr char kInvalidLanguageName[] = "invalid_language";
constexpr char kInvalidLanguageCode[] = " invalid_language_code";

// Has to pass before kLanguageRows is indexed, since an enum variable can hold a cast number with
// no row.
bool IsValidLanguage(Language language) {
  const int v = static_cast<int>(language);
  return v >= 0 && v < i18n::languages::NUM_LANGUAGES;
}

// djb2 over the lower-cased bytes, so that names differing only in ASCII
// case meet in one slot.
struct CaseInsensitiveDjb2 {
  // "en" and "EN" both give 5381 * 33 + 101 = 177674, then 177674 * 33 + 110 = 5863352. The cast
  // to unsigned char keeps bytes above 127 from being sign-extended, and overflow wraps in the
  // unsigned type.
  size_t operator()(absl::string_view s) const {
    uint64_t h = 5381;
    for (char c : s) h = h * 33 + static_cast<unsigned char>(absl::ascii_tolower(c));
    return static_cast<size_t>(h);
  }
};

// Must fold the same characters as the hash: two names equal here but hashed apart could be stored
// as separate entries.
struct CaseInsensitiveEq {
  bool operator()(absl::string_view a, absl::string_view b) const {
    return absl::EqualsIgnoreCase(a, b);
  }
};

using NameIndex = absl::flat_hash_map<absl::string_view, Language,
                                      CaseInsensitiveDjb2, CaseInsensitiveEq>;

// The static pointer is set by a lambda, so the building runs once even when several threads
// arrive together, and the map is not destroyed at exit. Its keys are views of string literals,
// which live as long as the program.
const NameIndex& GetNameIndex() {
  static const NameIndex* const index = [] {
    auto* names = new NameIndex();
    for (int v = 0; v < i18n::languages::NUM_LANGUAGES; ++v) {
      const char* name = kLanguageRows[v].name;
      auto [it, inserted] = names->emplace(name, static_cast<Language>(v));
      // emplace keeps the earlier entry, so without this stop the later language could not be
      // found by its name. Names that differ only in case collide too.
      if (!inserted) {
        LOG(FATAL) << "The name " << name << " is already defined as " << it->first;
      }
    }
    // Misspellings that stored configurations use, and enumerator names
    // whose display names differ.
    names->emplace("HATIAN_CREOLE", i18n::languages::HAITIAN_CREOLE);
    names->emplace("QUECHAU", i18n::languages::QUECHUA);
    names->emplace("UNKNOWN_LANGUAGE", i18n::languages::UNKNOWN_LANGUAGE);
    names->emplace("CHINESE_T", i18n::languages::CHINESE_T);
    return names;
  }();
  return *index;
}

// Packs a code of up to 8 bytes into one key, lower-cased and with "_" as
// "-". Returns false for a longer code.
bool PackLanguageCode(absl::string_view code, uint64_t* key) {
  // Eight bytes fill the 64-bit key exactly; a ninth would push the first one out and let
  // different codes meet. The key is left unwritten in that case.
  if (code.size() > 8) return false;
  uint64_t k = 0;
  for (char c : code) {
    if (c == '_') c = '-';
    // Earlier bytes move up as later ones arrive: "zh_TW" and "zh-tw" both become 0x7A682D7477.
    k = (k << 8) | static_cast<unsigned char>(absl::ascii_tolower(c));
  }
  *key = k;
  return true;
}

const absl::flat_hash_map<uint64_t, Language>& GetCodeIndex() {
  static const auto* const index = [] {
    auto* codes = new absl::flat_hash_map<uint64_t, Language>();
    auto add = [codes](const char* code, int v) {
      if (code == nullptr) return;
      uint64_t key = 0;
      // A code that does not fit the key, or packs to one already taken, stops the process when
      // the index is first built.
      if (!PackLanguageCode(code, &key) || !codes->emplace(key, static_cast<Language>(v)).second) {
        LOG(FATAL) << "The code " << code << " is already defined";
      }
    };
    for (int v = 0; v < i18n::languages::NUM_LANGUAGES; ++v) {
      // All three columns lead to the language, so "iw", "heb" and "he" are all Hebrew, although
      // LanguageCode answers "iw" for it.
      add(kLanguageRows[v].iso639_1, v);
      add(kLanguageRows[v].iso639_2, v);
      add(kLanguageRows[v].other, v);
    }
    add("lif", i18n::languages::LIMBU);
    add("mul", i18n::languages::TG_UNKNOWN_LANGUAGE);
    // Finding "und" counts as success: LanguageFromCode returns true with UNKNOWN_LANGUAGE,
    // whereas a miss stores the same value and returns false.
    add("und", i18n::languages::UNKNOWN_LANGUAGE);
    return codes;
  }();
  return *index;
}

const char* CodeOrInvalid(const char* code) {
  return code != nullptr ? code : kInvalidLanguageCode;
}

}  // namespace

// The three defaults are separate literals that have to agree with each other and with row 0 of
// the table; change them together.
Language default_language() { return i18n::languages::ENGLISH; }
const char* default_language_name() { return "ENGLISH"; }
const char* default_language_code() { return "en"; }
const char* invalid_language_name() { return kInvalidLanguageName; }
const char* invalid_language_code() { return kInvalidLanguageCode; }

// Gives the table's spelling, which is mixed case for a few languages ("Japanese", "ChineseT");
// LanguageEnumName gives the enumerator's spelling instead.
const char* LanguageName(Language language) {
  if (!IsValidLanguage(language)) return kInvalidLanguageName;
  return kLanguageRows[language].name;
}

const char* LanguageEnumName(Language language) {
  // The cases cover languages whose table name is spelled unlike the enumerator; renaming another
  // row for display means adding a case here.
  switch (language) {
    case i18n::languages::JAPANESE:
      return "JAPANESE";
    case i18n::languages::KOREAN:
      return "KOREAN";
    case i18n::languages::CHINESE:
      return "CHINESE";
    case i18n::languages::UNKNOWN_LANGUAGE:
      return "UNKNOWN_LANGUAGE";
    case i18n::languages::CHINESE_T:
      return "CHINESE_T";
    default:
      break;
  }
  // A number outside the table gets the name of the end marker here, not the placeholder that
  // LanguageName uses.
  if (!IsValidLanguage(language)) return "NUM_LANGUAGES";
  return kLanguageRows[language].name;
}

// The whole text must match a name or alias, with case ignored and no trimming. The output is
// written on failure too, so a caller's earlier value does not survive a miss.
bool LanguageFromName(absl::string_view name, Language* language) {
  const NameIndex& index = GetNameIndex();
  auto it = index.find(name);
  if (it == index.end()) {
    *language = i18n::languages::UNKNOWN_LANGUAGE;
    return false;
  }
  *language = it->second;
  return true;
}

// Takes the first code present, in the order two-letter, three-letter, other: "da" for Danish,
// "chr" for Cherokee, "zh-TW" for CHINESE_T. Each row has at least one, so the placeholder marks a
// value outside the table.
const char* LanguageCode(Language language) {
  if (!IsValidLanguage(language)) return kInvalidLanguageCode;
  const LanguageRow& row = kLanguageRows[language];
  if (row.iso639_1 != nullptr) return row.iso639_1;
  if (row.iso639_2 != nullptr) return row.iso639_2;
  return CodeOrInvalid(row.other);
}

// Does not fall back to another column: Cherokee gives the placeholder here, though LanguageCode
// finds "chr".
const char* LanguageCodeISO639_1(Language language) {
  if (!IsValidLanguage(language)) return kInvalidLanguageCode;
  return CodeOrInvalid(kLanguageRows[language].iso639_1);
}

const char* LanguageCodeISO639_2(Language language) {
  if (!IsValidLanguage(language)) return kInvalidLanguageCode;
  return CodeOrInvalid(kLanguageRows[language].iso639_2);
}

// Chinese needs a case because its "zh" names no region. CHINESE_T and the two regional Portuguese
// values already get theirs from LanguageCode.
const char* LanguageCodeWithDialects(Language language) {
  if (language == i18n::languages::CHINESE) return "zh-CN";
  return LanguageCode(language);
}

// Needs the full code to be listed; nothing is stripped to find a parent language. "zh_tw" finds
// CHINESE_T, while "en-US" is a miss even though "en" is known.
bool LanguageFromCode(absl::string_view code, Language* language) {
  uint64_t key = 0;
  if (PackLanguageCode(code, &key)) {
    const auto& index = GetCodeIndex();
    auto it = index.find(key);
    if (it != index.end()) {
      *language = it->second;
      return true;
    }
  }
  *language = i18n::languages::UNKNOWN_LANGUAGE;
  return false;
}

// The order settles texts that are both: "GA" is the code of Irish and the name of another
// language, and comes out as Irish. After a code miss, the name lookup overwrites the stored
// UNKNOWN_LANGUAGE.
bool LanguageFromCodeOrName(absl::string_view text, Language* language) {
  return LanguageFromCode(text, language) || LanguageFromName(text, language);
}

const char* LanguageNameFromCode(absl::string_view code) {
  Language language;
  if (!LanguageFromCode(code, &language)) return kInvalidLanguageName;
  return LanguageName(language);
}

// Rewrites the text without consulting the table, so unknown codes are converted as well. "pt-br"
// becomes "pt_BR" and needs a size of 6, the terminator included.
bool LanguageCodeToUnderscoreForm(absl::string_view code, char* buffer, int size) {
  // Done before the length test, so a refused call leaves an empty string wherever there is room
  // for one.
  if (size >= 1) buffer[0] = '\0';
  // The signed comparison keeps a negative size from looking huge; a zero or negative size fails
  // here, before any of the text is copied.
  if (static_cast<int64_t>(code.size()) >= size) return false;
  bool after_separator = false;
  size_t i = 0;
  for (char c : code) {
    if (c == '-' || c == '_') {
      // Not reset later, so everything after the first separator is upper case: "sr-latn-rs" gives
      // "sr_LATN_RS".
      after_separator = true;
      buffer[i++] = '_';
      continue;
    }
    buffer[i++] = after_separator ? absl::ascii_toupper(c) : absl::ascii_tolower(c);
  }
  // One byte was written per input byte, so i is the length of the code, which the test above
  // showed to be smaller than size.
  buffer[i] = '\0';
  return true;
}

bool IsCJKLanguage(Language language) {
  return language == i18n::languages::JAPANESE || language == i18n::languages::KOREAN ||
         IsChineseLanguage(language);
}

bool IsChineseLanguage(Language language) {
  return language == i18n::languages::CHINESE || language == i18n::languages::CHINESE_T;
}

bool IsNorwegianLanguage(Language language) {
  return language == i18n::languages::NORWEGIAN || language == i18n::languages::NORWEGIAN_N;
}

bool IsPortugueseLanguage(Language language) {
  return language == i18n::languages::PORTUGUESE ||
         language == i18n::languages::PORTUGUESE_P ||
         language == i18n::languages::PORTUGUESE_B;
}

bool IsRomanianLanguage(Language language) {
  return language == i18n::languages::ROMANIAN || language == i18n::languages::MOLDAVIAN;
}

bool IsSameLanguage(Language a, Language b) {
  // Checked ahead of equality, so two identical out-of-range numbers are not the same language.
  // UNKNOWN_LANGUAGE is in range and matches itself.
  if (!IsValidLanguage(a) || !IsValidLanguage(b)) return false;
  if (a == b) return true;
  // No value is in two groups, so the relation stays transitive. Values outside the groups match
  // only themselves: SERBO_CROATIAN, which also answers to "sr-Latn", is not the same as SERBIAN.
  return (IsChineseLanguage(a) && IsChineseLanguage(b)) ||
         (IsNorwegianLanguage(a) && IsNorwegianLanguage(b)) ||
         (IsPortugueseLanguage(a) && IsPortugueseLanguage(b)) ||
         (IsRomanianLanguage(a) && IsRomanianLanguage(b));
}

bool IsRightToLeftLanguage(Language language) {
  switch (language) {
    case i18n::languages::HEBREW:
    case i18n::languages::URDU:
    case i18n::languages::ARABIC:
    case i18n::languages::PERSIAN:
    case i18n::languages::YIDDISH:
    case i18n::languages::UIGHUR:
    case i18n::languages::SINDHI:
    case i18n::languages::DHIVEHI:
    case i18n::languages::SYRIAC:
    case i18n::languages::PASHTO:
    case i18n::languages::KASHMIRI:
      return true;
    default:
      return false;
  }
}

// A superset of the strict test, adding languages whose direction depends on the script in use.
// Uzbek, for one, is written in Arabic, Latin and Cyrillic letters, so true here does not settle
// the direction of a given text.
bool IsMaybeRightToLeftLanguage(Language language) {
  if (IsRightToLeftLanguage(language)) return true;
  switch (language) {
    case i18n::languages::PUNJABI:
    case i18n::languages::UZBEK:
    case i18n::languages::AZERBAIJANI:
    case i18n::languages::TURKMEN:
    case i18n::languages::KYRGYZ:
    case i18n::languages::KURDISH:
    case i18n::languages::KAZAKH:
    case i18n::languages::TAJIK:
    case i18n::languages::TATAR:
    case i18n::languages::WOLOF:
    case i18n::languages::HAUSA:
      return true;
    default:
      return false;
  }
}
