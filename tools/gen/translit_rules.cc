// Writes the rule files of the ICU transliterators that i18n/translit
// embeds, one "<id>.txt" each, and the two TransliteratorSpec documents that
// list them, into OUT_DIR. Built and run by gen_translit_rules.
//
//   translit_rules OUT_DIR UNIHAN_READINGS_TXT
//
// Where ICU 72 has the transliterator or a near one, the rules are its own
// (Transliterator::toRules), some with a few additions; Han-JyutpingBase,
// Hanja-Hangul, Chinese-Japanese and Han-BoPoMoFoKey come from the first
// kCantonese, kHangul, kJapaneseOn and kMandarin readings of Unihan; the
// Khmer (tirsola), Lao, Tibetan and Tifinagh rules from the characters'
// Unicode names; the rest are rules of our own after the standard each name
// gives. Every file is parsed back by ICU before it is written.
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Utf8(UChar32 c) {
  std::string s;
  icu::UnicodeString(c).toUTF8String(s);
  return s;
}

// A character as a rule operand: quoted when ICU gives it a meaning.
std::string Operand(UChar32 c) {
  if (c < 0x80 && !std::isalnum(c)) return std::string("'") + static_cast<char>(c) + "'";
  return Utf8(c);
}

[[noreturn]] void Die(const std::string& what) {
  std::cerr << "translit_rules: " << what << "\n";
  std::exit(1);
}

std::string IcuRules(const char* id) {
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, parse_error, err));
  if (U_FAILURE(err)) Die(std::string("no ICU transliterator ") + id);
  icu::UnicodeString rules;
  t->toRules(rules, /*escapeUnprintable=*/false);
  std::string out;
  rules.toUTF8String(out);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Name(UChar32 c) {
  char buf[256];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_charName(c, U_UNICODE_CHAR_NAME, buf, sizeof(buf), &err);
  if (U_FAILURE(err) || n <= 0) return "";
  return std::string(buf, n);
}

// Removes the "·" that the BGN rules put between letters that would
// otherwise read as one sound, from the output side of each rule only.
std::string WithoutSeparatorDots(const std::string& rules) {
  std::istringstream in(rules);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const size_t arrow = line.find(" > ");
    if (arrow != std::string::npos) {
      std::string rhs = line.substr(arrow);
      for (size_t p; (p = rhs.find("·")) != std::string::npos;) rhs.erase(p, 2);
      line = line.substr(0, arrow) + rhs;
    }
    out += line + "\n";
  }
  return out;
}

// The Russian BGN rules taking the Tajik letters they lack as well.
std::string TajikRules() {
  std::string rules = WithoutSeparatorDots(IcuRules("Russian-Latin/BGN"));
  const std::string filter = "::[ЁА-яё];\n";
  const size_t at = rules.find(filter);
  if (at != 0) Die("the Russian BGN rules no longer start with their filter");
  rules.replace(0, filter.size(), "::[ЁА-яёҒғӢӣҚқӮӯҲҳҶҷ];\n");
  const size_t body = rules.find('\n', rules.find("::NFC;")) + 1;
  rules.insert(body,
               "Ғ > Gh;\nғ > gh;\nӢ > Ī;\nӣ > ī;\nҚ > Q;\nқ > q;\n"
               "Ӯ > Ū;\nӯ > ū;\nҲ > H;\nҳ > h;\nҶ > J;\nҷ > j;\n");
  return rules;
}

struct NameScript {
  UChar32 first, last;
  const char* prefix;  // "KHMER "
  bool last_word;      // the name's last word names the sound, else its first
};

// The sound a letter's name gives, lower case.
std::string Sound(const NameScript& script, const std::vector<std::string>& words) {
  std::string w = Lower(script.last_word ? words.back() : words.front());
  w.erase(std::remove(w.begin(), w.end(), '-'), w.end());
  if (script.first == 0x2D30) {  // Tifinagh: "YAB" is b, "YA" is a
    if (w.size() > 2 && w[0] == 'y' && (w[1] == 'a' || w[1] == 'e')) return w.substr(2);
    if (w.size() == 2 && w[0] == 'y') return w.substr(1);
  }
  return w;
}

// Consonants read with their name's vowel unless a vowel sign, a subscript
// mark or a subjoined letter follows; vowel signs read as their names;
// digits as ASCII digits; the script's other marks are dropped.
std::string NameRules(const NameScript& script) {
  std::string consonant_rules, plain_rules, dropped;
  icu::UnicodeString follow;  // what takes a consonant's vowel away
  struct Letter {
    UChar32 c;
    std::string sound;
  };
  std::vector<Letter> consonants;
  for (UChar32 c = script.first; c <= script.last; ++c) {
    std::string name = Name(c);
    if (name.rfind(script.prefix, 0) != 0) continue;
    name = name.substr(std::string(script.prefix).size());
    std::vector<std::string> words = Words(name);
    if (words.size() < 2) continue;
    const int8_t type = u_charType(c);
    const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
    if (words[0] == "DIGIT" && u_charDigitValue(c) >= 0) {
      plain_rules += Operand(c) + " > " + std::to_string(u_charDigitValue(c)) + ";\n";
    } else if (words[0] == "LETTER") {
      consonants.push_back({c, Sound(script, {words.begin() + 1, words.end()})});
    } else if (name.rfind("SUBJOINED LETTER", 0) == 0) {
      std::string s = Sound(script, {words.begin() + 2, words.end()});
      while (s.size() > 1 && (s.back() == 'a' || s.back() == 'o')) s.pop_back();
      plain_rules += Operand(c) + " > " + s + ";\n";
      follow.append(c);
    } else if ((name.rfind("VOWEL SIGN", 0) == 0 && words.size() == 3) ||
               name.rfind("INDEPENDENT VOWEL", 0) == 0) {
      plain_rules += Operand(c) + " > " + Lower(words.back()) + ";\n";
      if (words[0] == "VOWEL") follow.append(c);
    } else if (name == "SIGN COENG") {
      plain_rules += Operand(c) + " > ;\n";
      follow.append(c);
    } else if (name == "MARK INTERSYLLABIC TSHEG") {
      plain_rules += Operand(c) + " > ' ';\n";
    } else if (mark) {
      dropped += Operand(c);
    }
  }
  std::string follow_set;
  for (int32_t i = 0; i < follow.length(); i = follow.moveIndex32(i, 1)) {
    follow_set += Operand(follow.char32At(i));
  }
  for (const Letter& l : consonants) {
    std::string stem = l.sound;
    while (stem.size() > 1 && (stem.back() == 'a' || stem.back() == 'o')) stem.pop_back();
    if (!follow_set.empty() && stem != l.sound) {
      consonant_rules += Operand(l.c) + " } [" + follow_set + "] > " + stem + ";\n";
    }
    consonant_rules += Operand(l.c) + " > " + l.sound + ";\n";
  }
  std::string rules = "::NFC;\n" + consonant_rules + plain_rules;
  if (!dropped.empty()) rules += "[" + dropped + "] > ;\n";
  return rules;
}

const char kPreprocessHan[] =
    "# Full-width punctuation to ASCII before romanisation, so that the\n"
    "# romanised words keep their punctuation.\n"
    "。 > '.';\n｡ > '.';\n， > ',';\n、 > ',';\n！ > '!';\n？ > '?';\n"
    "： > ':';\n； > ';';\n（ > '(';\n） > ')';\n「 > '\"';\n」 > '\"';\n"
    "『 > '\"';\n』 > '\"';\n《 > '\"';\n》 > '\"';\n　 > ' ';\n";

const char kPostprocessHan[] =
    "# Plain ASCII letters after the ISO 15919 romanisation of the Indic\n"
    "# scripts and Thai: digraphs for the sibilants, no diacritics.\n"
    "ś > sh;\nŚ > Sh;\nṣ > sh;\nṢ > Sh;\nr̥ > ri;\nR̥ > Ri;\nl̥ > li;\n"
    "::NFD;\n::[:Nonspacing Mark:] Remove;\n::NFC;\n";

const char kPreprocessHindi[] =
    "# Joiners and dandas out of the way of the Devanagari romanisation.\n"
    "[\\u200C\\u200D] > ;\n। > '.';\n॥ > '.';\n";

const char kPostprocessHindi[] =
    "# Plain ASCII after the Devanagari romanisation: nasal marks as n,\n"
    "# digraphs for the sibilants, no other diacritics.\n"
    "ṁ > n;\nṃ > n;\nm̐ > n;\nś > sh;\nŚ > Sh;\nṣ > sh;\nṢ > Sh;\nr̥ > ri;\nR̥ > "
    "Ri;\n"
    "::NFD;\n::[:Nonspacing Mark:] Remove;\n::NFC;\n";

const char kPreprocessArabic[] =
    "# Tatweel and Arabic punctuation out of the way of the romanisation.\n"
    "ـ > ;\n، > ',';\n؛ > ';';\n؟ > '?';\n٪ > '%';\n";

const char kPostprocessArabic[] =
    "# Hamza and ain as apostrophes, no diacritics after the romanisation.\n"
    "[ʾʼ] > \\';\nʿ > \\';\n"
    "::NFD;\n::[:Nonspacing Mark:] Remove;\n::NFC;\n";

const char kVietnameseUnaccent[] =
    "::NFD;\n::[:Nonspacing Mark:] Remove;\n::NFC;\n::Null;\nđ > d;\nĐ > D;\n";

// Text as a rule operand: ASCII that is not a letter or digit escaped.
std::string Quote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string Rule(const std::string& from, const std::string& to) {
  return Quote(from) + " > " + Quote(to) + ";\n";
}

// The text with its first character in title case.
std::string Title(const std::string& text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  if (s.isEmpty()) return text;
  const UChar32 first = s.char32At(0);
  icu::UnicodeString out(u_totitle(first));
  out.append(s, U16_LENGTH(first), s.length() - U16_LENGTH(first));
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

struct Pair {
  const char* from;
  const char* to;
};

// One rule a pair, longer sources listed before their prefixes; with
// `cased`, the title-case forms of the pairs follow in the same order.
std::string PairRules(const std::vector<Pair>& pairs, bool cased) {
  std::string rules;
  for (const Pair& p : pairs) rules += Rule(p.from, p.to);
  if (!cased) return rules;
  for (const Pair& p : pairs) {
    if (Title(p.from) != p.from) rules += Rule(Title(p.from), Title(p.to));
  }
  return rules;
}

// Character by character: the n-th character of `from` becomes the n-th of
// `to`.
std::string LetterRules(const std::string& from, const std::string& to) {
  const icu::UnicodeString f = icu::UnicodeString::fromUTF8(from);
  const icu::UnicodeString t = icu::UnicodeString::fromUTF8(to);
  if (f.countChar32() != t.countChar32()) Die("letter lists of unequal length: " + from);
  std::string rules;
  for (int32_t i = 0, j = 0; i < f.length(); i = f.moveIndex32(i, 1), j = t.moveIndex32(j, 1)) {
    rules += Rule(Utf8(f.char32At(i)), Utf8(t.char32At(j)));
  }
  return rules;
}

// ALA-LC romanisation of Russian back to Cyrillic; the tie (U+0361) marks
// the letters that one Cyrillic letter gives.
std::string AlalcRussianRules() {
  return "::NFC;\n" +
         PairRules({{"shch", "щ"}, {"t͡s", "ц"}, {"i͡u", "ю"}, {"i͡a", "я"}, {"zh", "ж"}, {"kh", "х"},
                    {"ch", "ч"},   {"sh", "ш"}, {"ë", "ё"},  {"ĭ", "й"},  {"ė", "э"},  {"ʺ", "ъ"},
                    {"ʹ", "ь"},    {"a", "а"},  {"b", "б"},  {"v", "в"},  {"g", "г"},  {"d", "д"},
                    {"e", "е"},    {"z", "з"},  {"i", "и"},  {"k", "к"},  {"l", "л"},  {"m", "м"},
                    {"n", "н"},    {"o", "о"},  {"p", "п"},  {"r", "р"},  {"s", "с"},  {"t", "т"},
                    {"u", "у"},    {"f", "ф"},  {"y", "ы"}},
                   /*cased=*/true);
}

// Albanian spelling to IPA.
std::string AlbanianRules() {
  return "::NFC;\n::Lower;\n" + PairRules({{"dh", "ð"},
                                           {"gj", "ɟ"},
                                           {"ll", "ɫ"},
                                           {"nj", "ɲ"},
                                           {"rr", "r"},
                                           {"sh", "ʃ"},
                                           {"th", "θ"},
                                           {"xh", "dʒ"},
                                           {"zh", "ʒ"},
                                           {"c", "ts"},
                                           {"ç", "tʃ"},
                                           {"e", "ɛ"},
                                           {"ë", "ə"},
                                           {"g", "ɡ"},
                                           {"o", "ɔ"},
                                           {"q", "c"},
                                           {"r", "ɾ"},
                                           {"x", "dz"}},
                                          false);
}

// Tim Buckwalter's one-to-one ASCII transliteration of Arabic letters and
// diacritics.
std::string BuckwalterRules() {
  return "::NFC;\n" + LetterRules("ءآأؤإئابةتثجحخدذرزسشصضطظعغـفقكلمنهوىيًٌٍَُِّْٰٱپچڤگ",
                                  "'|>&<}AbptvjHxd*rzs$SDTZEg_fqklmnhwYyFNKaui~o`{PJVG");
}

// Azerbaijani Latin letters to the Cyrillic alphabet of 1958.
std::string AzerbaijaniCyrillicRules() {
  return "::NFC;\n" +
         LetterRules("abcçdeəfgğhxıijkqlmnoöprsştuüvyzABCÇDEƏFGĞHXIİJKQLMNOÖPRSŞTUÜVYZ",
                     "абҹчдеәфҝғһхыижкглмноөпрсштуүвјзАБҸЧДЕӘФҜҒҺХЫИЖКГЛМНОӨПРСШТУҮВЈ"
                     "З");
}

// Bopomofo to the keys of the standard Zhuyin keyboard; the first tone,
// which has no mark, is typed as a space after the syllable.
std::string BopomofoKeyRules() {
  return LetterRules(
      "ㄅㄆㄇㄈㄉㄊㄋㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙㄧㄨㄩㄚㄛㄜㄝ"
      "ㄞㄟㄠㄡㄢㄣㄤㄥㄦˊˇˋ˙ˉ",
      "1qaz2wsxedcrfv5tgbyhnujm8ik,9ol.0p;/-6347 ");
}

// Unihan readings of one field, first reading each, by character.
std::map<UChar32, std::string> FirstReadings(const std::string& readings_path,
                                             const std::string& field) {
  std::ifstream in(readings_path);
  if (!in) Die("cannot read " + readings_path);
  std::map<UChar32, std::string> readings;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, name, value;
    std::getline(fields, code, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, value);
    if (name != field || code.size() < 3) continue;
    const UChar32 c = static_cast<UChar32>(std::strtol(code.c_str() + 2, nullptr, 16));
    readings[c] = Words(value).at(0);
  }
  if (readings.empty()) Die("no " + field + " readings in " + readings_path);
  return readings;
}

std::unique_ptr<icu::Transliterator> Make(const std::string& id, const std::string& rules) {
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(
      rules.empty() ? icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id),
                                                          UTRANS_FORWARD, parse_error, err)
                    : icu::Transliterator::createFromRules(icu::UnicodeString::fromUTF8(id),
                                                           icu::UnicodeString::fromUTF8(rules),
                                                           UTRANS_FORWARD, parse_error, err));
  if (U_FAILURE(err)) Die("cannot make " + id + ": " + u_errorName(err));
  return t;
}

std::string Apply(const icu::Transliterator& t, const std::string& text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  t.transliterate(s);
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Han characters to their readings as `convert` gives them, characters of
// one reading grouped into one rule; a reading `convert` leaves empty or
// does not fully convert (`done` says) is left out.
template <typename Convert, typename Done>
std::string GroupedHanRules(const std::map<UChar32, std::string>& readings, Convert convert,
                            Done done, const std::string& head) {
  std::map<std::string, std::string> by_reading;
  for (const auto& [c, reading] : readings) {
    const std::string converted = convert(reading);
    if (!converted.empty() && done(converted)) by_reading[converted] += Utf8(c);
  }
  if (by_reading.empty()) Die("no reading converted");
  std::string rules = head;
  for (const auto& [reading, chars] : by_reading) {
    rules += "[" + chars + "] > " + Quote(reading) + ";\n";
  }
  return rules;
}

bool AllIn(const char* set, const std::string& text) {
  UErrorCode err = U_ZERO_ERROR;
  icu::UnicodeSet s(icu::UnicodeString::fromUTF8(set), err);
  if (U_FAILURE(err)) Die(std::string("bad set ") + set);
  return s.containsAll(icu::UnicodeString::fromUTF8(text));
}

// Han characters read as Japanese does: the first on reading, in katakana.
std::string ChineseJapaneseRules(const std::string& unihan) {
  auto to_katakana = Make("Latin-Katakana", "");
  return GroupedHanRules(
      FirstReadings(unihan, "kJapaneseOn"),
      [&](const std::string& r) { return Apply(*to_katakana, Lower(r)); },
      [](const std::string& k) { return AllIn("[[:Katakana:]ー]", k); }, "::Han-Spacedhan;\n");
}

// Han characters to their first reading of one Unihan field, characters of
// one reading grouped into one rule.
std::string UnihanRules(const std::string& readings_path, const std::string& field,
                        const std::string& head) {
  return GroupedHanRules(
      FirstReadings(readings_path, field),
      [](const std::string& r) { return r.substr(0, r.find(':')); },  // kHangul: "가:0E"
      [](const std::string&) { return true; }, head);
}

// Han characters of the Basic Multilingual Plane to the Zhuyin keys of
// their first Mandarin reading.
std::string HanBopomofoKeyRules(const std::string& unihan) {
  auto to_bopomofo = Make("Latin-Bopomofo", "");
  auto to_keys = Make("BoPoMoFo-Key", BopomofoKeyRules());
  std::map<UChar32, std::string> readings = FirstReadings(unihan, "kMandarin");
  readings.erase(readings.upper_bound(0xFFFF), readings.end());
  return GroupedHanRules(
      readings,
      [&](const std::string& r) {
        std::string bopomofo = Apply(*to_bopomofo, r);
        if (bopomofo.empty() || !AllIn("[[:Bopomofo:]ˊˇˋ˙]", bopomofo)) return std::string();
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(bopomofo);
        if (!AllIn("[ˊˇˋ˙]", Utf8(u.char32At(u.length() - 1)))) bopomofo += "ˉ";
        return Apply(*to_keys, bopomofo);
      },
      [](const std::string& keys) { return AllIn("[\\ -~]", keys); }, "");
}

// The Korean sound changes across syllables, on conjoining jamo: a final
// consonant moves onto a following silent initial, finals before nasals
// become nasals, n and l meet as l, and the other finals are neutralised.
const char kJamoSoundChanges[] =
    "ᆨ ᄋ > ᄀ;\nᆩ ᄋ > ᄁ;\nᆫ ᄋ > ᄂ;\nᆮ ᄋ > ᄃ;\nᆯ ᄋ > ᄅ;\nᆷ ᄋ > "
    "ᄆ;\nᆸ ᄋ > ᄇ;\n"
    "ᆺ ᄋ > ᄉ;\nᆻ ᄋ > ᄊ;\nᆽ ᄋ > ᄌ;\nᆾ ᄋ > ᄎ;\nᆿ ᄋ > ᄏ;\nᇀ ᄋ > "
    "ᄐ;\nᇁ ᄋ > ᄑ;\n"
    "ᇂ ᄋ > ᄋ;\n"
    "[ᆨᆩᆿ] } [ᄂᄆ] > ᆼ;\n[ᆮᆺᆻᆽᆾᇀᇂ] } [ᄂᄆ] > ᆫ;\n[ᆸᇁ] } [ᄂᄆ] "
    "> ᆷ;\n"
    "ᆫ } ᄅ > ᆯ;\nᆯ { ᄂ > ᄅ;\n[ᆼᆷ] { ᄅ > ᄂ;\n"
    "[ᆩᆿ] > ᆨ;\n[ᆺᆻᆽᆾᇀᇂ] > ᆮ;\nᇁ > ᆸ;\n";

// Conjoining jamo as they sound, in IPA; a silent initial gives nothing.
std::string JamoIpaRules() {
  const std::vector<Pair> jamo = {
      {"ᄀ", "k"},  {"ᄁ", "k͈"},  {"ᄂ", "n"},   {"ᄃ", "t"},  {"ᄄ", "t͈"},  {"ᄅ", "ɾ"},
      {"ᄆ", "m"},  {"ᄇ", "p"},  {"ᄈ", "p͈"},   {"ᄉ", "s"},  {"ᄊ", "s͈"},  {"ᄋ", ""},
      {"ᄌ", "tɕ"}, {"ᄍ", "t͈ɕ"}, {"ᄎ", "tɕʰ"}, {"ᄏ", "kʰ"}, {"ᄐ", "tʰ"}, {"ᄑ", "pʰ"},
      {"ᄒ", "h"},  {"ᅡ", "a"},  {"ᅢ", "ɛ"},   {"ᅣ", "ja"}, {"ᅤ", "jɛ"}, {"ᅥ", "ʌ"},
      {"ᅦ", "e"},  {"ᅧ", "jʌ"}, {"ᅨ", "je"},  {"ᅩ", "o"},  {"ᅪ", "wa"}, {"ᅫ", "wɛ"},
      {"ᅬ", "we"}, {"ᅭ", "jo"}, {"ᅮ", "u"},   {"ᅯ", "wʌ"}, {"ᅰ", "we"}, {"ᅱ", "wi"},
      {"ᅲ", "ju"}, {"ᅳ", "ɯ"},  {"ᅴ", "ɰi"},  {"ᅵ", "i"},  {"ᆨ", "k̚"},  {"ᆩ", "k̚"},
      {"ᆪ", "k̚"},  {"ᆫ", "n"},  {"ᆬ", "n"},   {"ᆭ", "n"},  {"ᆮ", "t̚"},  {"ᆯ", "l"},
      {"ᆰ", "k̚"},  {"ᆱ", "m"},  {"ᆲ", "l"},   {"ᆳ", "l"},  {"ᆴ", "l"},  {"ᆵ", "p̚"},
      {"ᆶ", "l"},  {"ᆷ", "m"},  {"ᆸ", "p̚"},   {"ᆹ", "p̚"},  {"ᆺ", "t̚"},  {"ᆻ", "t̚"},
      {"ᆼ", "ŋ"},  {"ᆽ", "t̚"},  {"ᆾ", "t̚"},   {"ᆿ", "k̚"},  {"ᇀ", "t̚"},  {"ᇁ", "p̚"},
      {"ᇂ", "t̚"}};
  return PairRules(jamo, false);
}

// Hungarian spelling to IPA.
std::string HungarianRules() {
  return "::NFC;\n::Lower;\n" +
         PairRules(
             {{"dzs", "dʒ"}, {"dz", "dz"}, {"cs", "tʃ"}, {"gy", "ɟ"}, {"ly", "j"}, {"ny", "ɲ"},
              {"sz", "s"},   {"ty", "c"},  {"zs", "ʒ"},  {"a", "ɒ"},  {"á", "aː"}, {"c", "ts"},
              {"e", "ɛ"},    {"é", "eː"},  {"g", "ɡ"},   {"í", "iː"}, {"ó", "oː"}, {"ö", "ø"},
              {"ő", "øː"},   {"q", "k"},   {"s", "ʃ"},   {"ú", "uː"}, {"ü", "y"},  {"ű", "yː"},
              {"w", "v"},    {"x", "ks"},  {"y", "i"}},
             false);
}

// Icelandic spelling to IPA.
std::string IcelandicRules() {
  return "::NFC;\n::Lower;\n" +
         PairRules(
             {{"au", "øy"}, {"ei", "ei"}, {"ey", "ei"}, {"hj", "ç"}, {"hv", "kv"}, {"ll", "tl"},
              {"á", "au"},  {"b", "p"},   {"d", "t"},   {"e", "ɛ"},  {"é", "jɛ"},  {"g", "k"},
              {"i", "ɪ"},   {"í", "i"},   {"k", "kʰ"},  {"o", "ɔ"},  {"ó", "ou"},  {"p", "pʰ"},
              {"t", "tʰ"},  {"u", "ʏ"},   {"ú", "u"},   {"x", "ks"}, {"y", "ɪ"},   {"ý", "i"},
              {"þ", "θ"},   {"æ", "ai"},  {"ö", "œ"}},
             false);
}

// Khmer in the UNGEGN values: a consonant takes its series' inherent vowel
// (a or o) unless a vowel sign or a subscript follows or it closes a
// syllable (a romanised letter before it); vowel signs by their first-
// series values; the other signs dropped.
std::string KhmerSorvikRules() {
  const std::vector<Pair> first = {{"ក", "k"},  {"ខ", "kh"}, {"ច", "ch"}, {"ឆ", "chh"}, {"ដ", "d"},
                                   {"ឋ", "th"}, {"ណ", "n"},  {"ត", "t"},  {"ថ", "th"},  {"ប", "b"},
                                   {"ផ", "ph"}, {"ស", "s"},  {"ហ", "h"},  {"ឡ", "l"},   {"អ", ""}};
  const std::vector<Pair> second = {
      {"គ", "k"},  {"ឃ", "kh"}, {"ង", "ng"}, {"ជ", "ch"}, {"ឈ", "chh"}, {"ញ", "nh"},
      {"ឌ", "d"},  {"ឍ", "th"}, {"ទ", "t"},  {"ធ", "th"}, {"ន", "n"},   {"ព", "p"},
      {"ភ", "ph"}, {"ម", "m"},  {"យ", "y"},  {"រ", "r"},  {"ល", "l"},   {"វ", "v"}};
  const std::vector<Pair> signs = {{"ា", "a"},  {"ិ", "e"},  {"ី", "ei"},  {"ឹ", "oe"},   {"ឺ", "eu"},
                                   {"ុ", "o"},   {"ូ", "ou"}, {"ួ", "uo"},  {"ើ", "aeu"}, {"ឿ", "oea"},
                                   {"ៀ", "ie"}, {"េ", "e"}, {"ែ", "ae"}, {"ៃ", "ai"},  {"ោ", "ao"},
                                   {"ៅ", "au"}, {"ំ", "m"},  {"ះ", "h"},  {"ៈ", "a"},   {"្", ""}};
  const std::string follow = "[ាិីឹឺុូួើឿៀេែៃោៅំះៈ្]";
  std::string rules = "::NFC;\n";
  for (const auto* series : {&first, &second}) {
    const std::string inherent = series == &first ? "a" : "o";
    for (const Pair& c : *series) {
      rules += std::string(c.from) + " } " + follow + " > " + Quote(c.to) + ";\n";
      rules += std::string("[a-z] { ") + c.from + " > " + Quote(c.to) + ";\n";
      rules += Rule(c.from, c.to + inherent);
    }
  }
  rules += PairRules(signs, false);
  rules += LetterRules("០១២៣៤៥៦៧៨៩", "0123456789");
  rules += "[់៉៊់៌៍៎៏័៑៓] > ;\n";
  return rules;
}

// Kinyarwanda spelling to IPA.
std::string KinyarwandaRules() {
  return "::NFC;\n::Lower;\n" + PairRules({{"shy", "ʃʲ"},
                                           {"cy", "c"},
                                           {"jy", "ɟ"},
                                           {"sh", "ʃ"},
                                           {"ny", "ɲ"},
                                           {"pf", "p͡f"},
                                           {"ts", "t͡s"},
                                           {"b", "β"},
                                           {"c", "tʃ"},
                                           {"g", "ɡ"},
                                           {"j", "ʒ"},
                                           {"r", "ɾ"},
                                           {"y", "j"}},
                                          false);
}

// Letters outside the English alphabet as English writes them, accents
// dropped.
std::string LatinEnglishRules() {
  return "::[[:Latin:][:Mn:]];\n::NFC;\n" +
         PairRules({{"ß", "ss"},
                    {"æ", "ae"},
                    {"œ", "oe"},
                    {"ø", "o"},
                    {"þ", "th"},
                    {"ð", "dh"},
                    {"ł", "l"},
                    {"đ", "d"},
                    {"ı", "i"},
                    {"ĸ", "q"},
                    {"ŋ", "ng"},
                    {"ſ", "s"}},
                   true) +
         "::NFD;\n::[:Nonspacing Mark:] Remove;\n::NFC;\n";
}

// Cyrillic (as the Polivanov system writes Japanese) to Latin in the
// Soviet GUGK romanisation of Russian letters.
std::string PolivanovGugkRules() {
  return "::NFC;\n" +
         PairRules(
             {{"а", "a"}, {"б", "b"}, {"в", "v"}, {"г", "g"},  {"д", "d"}, {"е", "e"},  {"ё", "ë"},
              {"ж", "ž"}, {"з", "z"}, {"и", "i"}, {"й", "j"},  {"к", "k"}, {"л", "l"},  {"м", "m"},
              {"н", "n"}, {"о", "o"}, {"п", "p"}, {"р", "r"},  {"с", "s"}, {"т", "t"},  {"у", "u"},
              {"ф", "f"}, {"х", "h"}, {"ц", "c"}, {"ч", "č"},  {"ш", "š"}, {"щ", "šč"}, {"ъ", "\""},
              {"ы", "y"}, {"ь", "'"}, {"э", "è"}, {"ю", "ju"}, {"я", "ja"}},
             /*cased=*/true);
}

// Spanish spelling read in Russian letters.
std::string SpanishRussianRules() {
  return "::NFC;\n::Lower;\n"
         "qu } [eiéí] > к;\ngu } [eiéí] > г;\ng } [eiéí] > х;\nc } [eiéí] > "
         "с;\n"
         "y } [aeiouáéíóú] > й;\n" +
         PairRules({{"ch", "ч"},
                    {"ll", "й"},
                    {"rr", "р"},
                    {"gü", "гу"},
                    {"ñ", "нь"},
                    {"h", ""},
                    {"j", "х"},
                    {"q", "к"},
                    {"g", "г"},
                    {"c", "к"},
                    {"y", "и"},
                    {"z", "с"},
                    {"x", "кс"},
                    {"v", "б"}},
                   false) +
         LetterRules("abdefiklmnoprstuwáéíóúü", "абдефиклмнопрстууаеиоуу");
}

// Swahili spelling to IPA.
std::string SwahiliRules() {
  return "::NFC;\n::Lower;\n" + PairRules({{"ng'", "ŋ"},
                                           {"ng", "ŋɡ"},
                                           {"ny", "ɲ"},
                                           {"nd", "ⁿd"},
                                           {"nj", "ⁿdʒ"},
                                           {"mb", "ᵐɓ"},
                                           {"ch", "tʃ"},
                                           {"dh", "ð"},
                                           {"gh", "ɣ"},
                                           {"sh", "ʃ"},
                                           {"th", "θ"},
                                           {"b", "ɓ"},
                                           {"d", "ɗ"},
                                           {"g", "ɠ"},
                                           {"j", "ʄ"},
                                           {"r", "ɾ"},
                                           {"y", "j"}},
                                          false);
}

// Tatar Cyrillic to IPA.
std::string TatarRules() {
  return "::NFC;\n::Lower;\n" +
         PairRules({{"а", "ɑ"}, {"ә", "æ"},  {"б", "b"},  {"в", "v"}, {"г", "ɡ"}, {"д", "d"},
                    {"е", "e"}, {"ё", "jo"}, {"ж", "ʒ"},  {"җ", "ʑ"}, {"з", "z"}, {"и", "i"},
                    {"й", "j"}, {"к", "k"},  {"л", "l"},  {"м", "m"}, {"н", "n"}, {"ң", "ŋ"},
                    {"о", "o"}, {"ө", "ø"},  {"п", "p"},  {"р", "r"}, {"с", "s"}, {"т", "t"},
                    {"у", "u"}, {"ү", "y"},  {"ф", "f"},  {"х", "χ"}, {"һ", "h"}, {"ц", "ts"},
                    {"ч", "ɕ"}, {"ш", "ʃ"},  {"щ", "ɕː"}, {"ъ", "ʔ"}, {"ы", "ɤ"}, {"ь", ""},
                    {"э", "e"}, {"ю", "ju"}, {"я", "jɑ"}},
                   false);
}

// Uzbek Latin letters to Uzbek Cyrillic.
std::string UzbekCyrillicRules() {
  return "::NFC;\n" +
         PairRules({{"o‘", "ў"}, {"oʻ", "ў"}, {"o'", "ў"}, {"g‘", "ғ"}, {"gʻ", "ғ"}, {"g'", "ғ"},
                    {"sh", "ш"}, {"ch", "ч"}, {"yo", "ё"}, {"yu", "ю"}, {"ya", "я"}, {"ye", "е"},
                    {"a", "а"},  {"b", "б"},  {"d", "д"},  {"e", "е"},  {"f", "ф"},  {"g", "г"},
                    {"h", "ҳ"},  {"i", "и"},  {"j", "ж"},  {"k", "к"},  {"l", "л"},  {"m", "м"},
                    {"n", "н"},  {"o", "о"},  {"p", "п"},  {"q", "қ"},  {"r", "р"},  {"s", "с"},
                    {"t", "т"},  {"u", "у"},  {"v", "в"},  {"x", "х"},  {"y", "й"},  {"z", "з"},
                    {"ʼ", "ъ"},  {"’", "ъ"}},
                   /*cased=*/true);
}

const char kHepburnDeapostrophize[] =
    "# The apostrophe Hepburn puts after a "
    "syllabic n dropped: shin'ya to shinya.\n"
    "[nN] { [\\'’] > ;\n";

const char kHepburnUnaccent[] =
    "# Long vowels of Hepburn without their macron "
    "or circumflex: Tōkyō to Tokyo.\n"
    "::NFD;\n[\\u0304\\u0302] > ;\n::NFC;\n";

struct RuleFile {
  std::string id;
  std::string source;  // provenance line
  std::string rules;
};

// Parses the rules as the loader will see them: without empty lines and
// lines that start with "#".
void CheckParses(const RuleFile& file) {
  std::string loaded;
  std::istringstream in(file.rules);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') loaded += line + "\n";
  }
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
      icu::UnicodeString::fromUTF8(file.id), icu::UnicodeString::fromUTF8(loaded), UTRANS_FORWARD,
      parse_error, err));
  if (U_FAILURE(err)) {
    Die(file.id + ": " + u_errorName(err) + " at offset " + std::to_string(parse_error.offset));
  }
}

// The TransliteratorSpec text of rule files, forward, and aliases.
std::string SpecText(const std::string& what, const std::vector<std::string>& ids,
                     const std::vector<Pair>& aliases) {
  std::string text = "# Generated by tools/gen/gen_translit_rules: " + what + "\n";
  for (const Pair& a : aliases) {
    text +=
        std::string("alias {\n  alias_id: \"") + a.from + "\"\n  real_id: \"" + a.to + "\"\n}\n";
  }
  for (const std::string& id : ids) {
    text +=
        "rule_file {\n  id: \"" + id + "\"\n  file: \"" + id + ".txt\"\n  direction: FORWARD\n}\n";
  }
  return text;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Die("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Die("usage: translit_rules OUT_DIR UNIHAN_READINGS_TXT");
  const std::string out_dir = argv[1], unihan = argv[2];
  const std::string icu = std::string("ICU ") + U_ICU_VERSION;
  auto from_icu = [&](const char* icu_id) {
    return icu + " " + icu_id + " (Transliterator::toRules)";
  };
  auto icu_file = [&](const char* id, const char* icu_id) {
    return RuleFile{id, from_icu(icu_id), IcuRules(icu_id)};
  };
  const NameScript khmer{0x1780, 0x17FF, "KHMER ", false};
  const NameScript lao{0x0E80, 0x0EFF, "LAO ", false};
  const NameScript tibetan{0x0F00, 0x0FFF, "TIBETAN ", true};
  const NameScript tifinagh{0x2D30, 0x2D7F, "TIFINAGH ", true};
  const std::string names = icu + " Unicode " + U_UNICODE_VERSION + " character names";
  const std::string own = "clean-up rules of tools/gen/translit_rules.cc";
  const std::string unihan_of = "Unihan " U_UNICODE_VERSION " ";
  auto ours = [](const std::string& standard) {
    return "rules of tools/gen/translit_rules.cc after " + standard;
  };

  // In the order of the embedded table.
  const std::vector<RuleFile> files = {
      {"ALALC-Russian", ours("the ALA-LC romanisation of Russian"), AlalcRussianRules()},
      {"Albanian-AlbanianPhonemic", ours("Albanian spelling and its IPA values"), AlbanianRules()},
      icu_file("Amharic-AmharicPhonemic", "am-am_FONIPA"),
      {"Arabic_Latin_Buckwalter", ours("the Buckwalter transliteration of Arabic"),
       BuckwalterRules()},
      icu_file("Arabic_Latin_UNGEGN", "Arabic-Latin"),
      {"Azerbaijani-Cyrillic", ours("the Azerbaijani Latin and Cyrillic (1958) alphabets"),
       AzerbaijaniCyrillicRules()},
      icu_file("Belarusian-Latin", "Belarusian-Latin/BGN"),
      {"BoPoMoFo-Key", ours("the standard Zhuyin keyboard layout"), BopomofoKeyRules()},
      icu_file("CastilianSpanish-LatinAmericanSpanish", "es_FONIPA-es_419_FONIPA"),
      icu_file("Chamorro-ChamorroPhonemic", "ch-ch_FONIPA"),
      {"Chinese-Japanese",
       unihan_of + "kJapaneseOn, first reading, in katakana by " + icu + " Latin-Katakana",
       ChineseJapaneseRules(unihan)},
      {"ConjoiningJamo-ConjoiningJamoPhonemic", ours("the Korean sound changes across syllables"),
       kJamoSoundChanges},
      icu_file("Czech-CzechPhonemic", "cs-cs_FONIPA"),
      icu_file("CzechPhonemic-Japanese", "cs_FONIPA-ja"),
      icu_file("CzechPhonemic-Korean", "cs_FONIPA-ko"),
      icu_file("Esperanto-EsperantoPhonemic", "eo-eo_FONIPA"),
      {"Han-BoPoMoFoKey",
       unihan_of + "kMandarin, first reading, by " + icu +
           " Latin-Bopomofo and BoPoMoFo-Key, Basic Multilingual Plane",
       HanBopomofoKeyRules(unihan)},
      {"Han-JyutpingBase", unihan_of + "kCantonese, first reading",
       UnihanRules(unihan, "kCantonese", "::Han-Spacedhan;\n")},
      {"Hangul-IPA", ours("the Korean sound changes and the IPA values of the jamo"),
       "::NFD;\n" + std::string(kJamoSoundChanges) + "::Null;\n" + JamoIpaRules()},
      {"Hanja-Hangul", unihan_of + "kHangul, first reading", UnihanRules(unihan, "kHangul", "")},
      {"HepburnRomajiDeapostrophize", ours("Hepburn romanisation"), kHepburnDeapostrophize},
      {"HepburnRomajiUnaccent", ours("Hepburn romanisation"), kHepburnUnaccent},
      {"Hungarian-HungarianPhonemic", ours("Hungarian spelling and its IPA values"),
       HungarianRules()},
      icu_file("IPA-XSampa", "und_FONIPA-und_FONXSAMP"),
      icu_file("ISO9-Russian", "Latin-Cyrillic"),
      {"Icelandic-IcelandicPhonemix", ours("Icelandic spelling and its IPA values"),
       IcelandicRules()},
      icu_file("Interlingua-InterlinguaPhonemic", "ia-ia_FONIPA"),
      icu_file("Italian-Amharic", "it-am"),
      icu_file("Italian-Katakana", "it-ja"),
      icu_file("Japanese-Korean", "ja_Latn-ko"),
      icu_file("Japanese-Russian", "ja_Latn-ru"),
      icu_file("Katakana-HepburnRomaji", "Katakana-Latin"),
      icu_file("Kazakh-KazakhPhonemic", "kk-kk_FONIPA"),
      icu_file("Kazakh-Latin", "Kazakh-Latin/BGN"),
      {"Khmer-Latin_tirsola", names, NameRules(khmer)},
      {"Khmer-Latin_sorvik", ours("the UNGEGN romanisation of Khmer"), KhmerSorvikRules()},
      {"Kinyarwanda-KinyarwandaPhonemic", ours("Kinyarwanda spelling and its IPA values"),
       KinyarwandaRules()},
      icu_file("Klingon-KlingonPhonemic", "tlh-tlh_FONIPA"),
      {"Korean-KoreanPhonemic", ours("the Korean sound changes across syllables"),
       "::NFD;\n" + std::string(kJamoSoundChanges) + "::NFC;\n"},
      icu_file("Korean_Latin_RR", "Hangul-Latin"),
      icu_file("Kyrgyz-KyrgyzPhonemic", "ky-ky_FONIPA"),
      icu_file("Kyrgyz-Latin", "Kirghiz-Latin/BGN"),
      {"Lao-Latin", names, NameRules(lao)},
      {"Latin-English", ours("the English alphabet"), LatinEnglishRules()},
      icu_file("Latin-LatinPhonemic", "la-la_FONIPA"),
      icu_file("LowerSorbian-LowerSorbianPhonemic", "dsb-dsb_FONIPA"),
      icu_file("Malayalam-Latin_additional", "Malayalam-Latin"),
      icu_file("MandarinPinyin-Russian", "zh_Latn_PINYIN-ru"),
      icu_file("Mongolian-Latin", "Mongolian-Latin/BGN"),
      icu_file("Persian-Latin", "Persian-Latin/BGN"),
      icu_file("Pinyin-BoPoMoFo", "Latin-Bopomofo"),
      icu_file("Polish-PolishPhonemic", "pl-pl_FONIPA"),
      icu_file("PolishPhonemic-Japanese", "pl_FONIPA-ja"),
      {"Polivanov-GUGK", ours("the GUGK romanisation of Russian letters"), PolivanovGugkRules()},
      icu_file("PolyphoneHan-Latin", "Han-Latin"),
      {"PostprocessArabic", own, kPostprocessArabic},
      {"PostprocessHan", own, kPostprocessHan},
      {"PostprocessHindi", own, kPostprocessHindi},
      {"PreprocessArabic", own, kPreprocessArabic},
      {"PreprocessHan", own, kPreprocessHan},
      {"PreprocessHindi", own, kPreprocessHindi},
      icu_file("Romanian-RomanianPhonemic", "ro-ro_FONIPA"),
      icu_file("RomanianPhonemic-Japanese", "ro_FONIPA-ja"),
      icu_file("Russian-Japanese", "ru-ja"),
      {"Russian-Latin_BGNsorvikfix", from_icu("Russian-Latin/BGN") + " without the separator dots",
       WithoutSeparatorDots(IcuRules("Russian-Latin/BGN"))},
      icu_file("Russian-MandarinSimplified", "ru-zh"),
      icu_file("Sinhalese-Latin", "si-si_Latn"),
      icu_file("Slovak-SlovakPhonemic", "sk-sk_FONIPA"),
      icu_file("SlovakPhonemic-Japanese", "sk_FONIPA-ja"),
      {"Spanish-Russian", ours("Spanish spelling read in Russian letters"), SpanishRussianRules()},
      icu_file("Spanish-SpanishPhonemic", "es-es_FONIPA"),
      icu_file("SpanishPhonemic-Amharic", "es_FONIPA-am"),
      icu_file("SpanishPhonemic-Japanese", "es_FONIPA-ja"),
      icu_file("SpanishPhonemic-MandarinSimplified", "es_FONIPA-zh"),
      {"Swahili-SwahiliPhonemic", ours("Swahili spelling and its IPA values"), SwahiliRules()},
      {"Tajik-Latin", from_icu("Russian-Latin/BGN") + " with the Tajik letters ғ ӣ қ ӯ ҳ ҷ",
       TajikRules()},
      {"Tatar-TatarPhonemic", ours("Tatar Cyrillic spelling and its IPA values"), TatarRules()},
      {"Tibetan-Latin", names, NameRules(tibetan)},
      {"Tifinagh-Latin", names, NameRules(tifinagh)},
      icu_file("Uyghur-UyghurPhonemic", "ug-ug_FONIPA"),
      {"Uzbek-Cyrillic", ours("the Uzbek Latin and Cyrillic alphabets"), UzbekCyrillicRules()},
      icu_file("Uzbek-Latin", "Uzbek-Latin/BGN"),
      {"VietnameseUnaccent", icu + " NFD, [:Nonspacing Mark:] Remove, NFC; đ to d",
       kVietnameseUnaccent},
      {"Welsh-WelshPhonemic", from_icu("cy-cy_FONIPA"), IcuRules("cy-cy_FONIPA")},
  };
  for (const RuleFile& file : files) {
    CheckParses(file);
    Write(out_dir + "/" + file.id + ".txt",
          "# Generated by tools/gen/gen_translit_rules from " + file.source + ".\n" + file.rules);
  }

  // The two spec documents: the Zhuyin input chain in one, the clean-up
  // passes in neither, every other rule file in the first.
  const std::vector<std::string> bopomofo = {"PolyphoneHan-Latin", "Pinyin-BoPoMoFo",
                                             "BoPoMoFo-Key", "Han-BoPoMoFoKey"};
  const std::vector<std::string> cleanups = {"HepburnRomajiDeapostrophize",
                                             "HepburnRomajiUnaccent",
                                             "PostprocessArabic",
                                             "PostprocessHan",
                                             "PostprocessHindi",
                                             "PreprocessArabic",
                                             "PreprocessHan",
                                             "PreprocessHindi",
                                             "VietnameseUnaccent"};
  std::vector<std::string> listed;
  for (const RuleFile& file : files) {
    auto in = [&](const std::vector<std::string>& ids) {
      return std::find(ids.begin(), ids.end(), file.id) != ids.end();
    };
    if (!in(bopomofo) && !in(cleanups)) listed.push_back(file.id);
  }
  Write(out_dir + "/transliterator_spec.txt",
        SpecText("the rule-file transliterators and their aliases.", listed,
                 {{"Belarusian-Latin/UNGEGN", "Belarusian-Latin"},
                  {"Italian-Japanese", "Italian-Katakana"}}));
  Write(out_dir + "/bopomofo_spec.txt",
        SpecText("the rule files from Han characters to Zhuyin keys.", bopomofo, {}));
  std::cerr << "translit_rules: " << files.size() << " rule files and 2 spec documents written to "
            << out_dir << "\n";
  return 0;
}
