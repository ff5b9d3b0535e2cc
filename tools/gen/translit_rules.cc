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
// Khmer (tirsola) and Tifinagh rules from the characters' Unicode names;
// the rest are rules of our own after the standard each name gives. Every
// file is parsed back by ICU before it is written.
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
#include <tuple>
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

// The standard pronunciation of Korean, on conjoining jamo, in passes:
//  1. palatalisation (ㄷ ㅌ before 이 as ㅈ ㅊ), ㅎ and a stop met as one
//     aspirate, and a final moving onto a silent initial (of two finals,
//     the second);
//  2. plain initials tensed after a stop;
//  3. the finals reduced to the seven that sound;
//  4. ㄹ read ㄴ after a final other than ㄴ and ㄹ, and ㄴ with ㄹ as ㄹㄹ;
//  5. stops nasalised before a nasal.
std::string JamoSoundChanges() {
  const std::string liaison =
      "ᆨ ᄋ > ᄀ;\nᆩ ᄋ > ᄁ;\nᆫ ᄋ > ᄂ;\n"
      "ᆮ ᄋ > ᄃ;\nᆯ ᄋ > ᄅ;\nᆷ ᄋ > ᄆ;\n"
      "ᆸ ᄋ > ᄇ;\nᆺ ᄋ > ᄉ;\nᆻ ᄋ > ᄊ;\n"
      "ᆽ ᄋ > ᄌ;\nᆾ ᄋ > ᄎ;\nᆿ ᄋ > ᄏ;\n"
      "ᇀ ᄋ > ᄐ;\nᇁ ᄋ > ᄑ;\n";
  return
      // 1: palatalisation before 이 (and 히), ahead of the liaison.
      "ᆮ ᄋ } ᅵ > ᄌ;\nᇀ ᄋ } ᅵ > ᄎ;\nᆴ ᄋ } ᅵ > ᆯ ᄎ;\nᆮ ᄒ } ᅵ > ᄎ;\n"
      // A stop and ㅎ, in either order, as one aspirate.
      "[ᆨᆩᆿ] ᄒ > ᄏ;\nᆰ ᄒ > ᆯ ᄏ;\n[ᆮᆺᆻᇀ] ᄒ > ᄐ;\n[ᆽᆾ] ᄒ > ᄎ;\nᆬ ᄒ > ᆫ ᄎ;\n"
      "[ᆸᇁ] ᄒ > ᄑ;\nᆲ ᄒ > ᆯ ᄑ;\n"
      "ᇂ ᄀ > ᄏ;\nᇂ ᄃ > ᄐ;\nᇂ ᄌ > ᄎ;\nᇂ ᄉ > ᄊ;\nᇂ ᄂ > ᆫ ᄂ;\nᇂ ᄋ > ᄋ;\n"
      "ᆭ ᄀ > ᆫ ᄏ;\nᆭ ᄃ > ᆫ ᄐ;\nᆭ ᄌ > ᆫ ᄎ;\nᆭ ᄉ > ᆫ ᄊ;\nᆭ ᄋ > ᄂ;\n"
      "ᆶ ᄀ > ᆯ ᄏ;\nᆶ ᄃ > ᆯ ᄐ;\nᆶ ᄌ > ᆯ ᄎ;\nᆶ ᄉ > ᆯ ᄊ;\nᆶ ᄋ > ᄅ;\nᆶ ᄂ > ᆯ ᄅ;\n"
      // Liaison; of two finals the second moves (ㅅ as ㅆ).
      + liaison +
      "ᆪ ᄋ > ᆨ ᄊ;\nᆬ ᄋ > ᆫ ᄌ;\nᆰ ᄋ > ᆯ ᄀ;\nᆱ ᄋ > ᆯ ᄆ;\nᆲ ᄋ > ᆯ ᄇ;\n"
      "ᆳ ᄋ > ᆯ ᄊ;\nᆴ ᄋ > ᆯ ᄐ;\nᆵ ᄋ > ᆯ ᄑ;\nᆹ ᄋ > ᆸ ᄊ;\n"
      "::Null;\n"
      // 2: tensing after a stop, told by the written final.
      "[ᆨᆩᆿᆪᆰᆮᆺᆻᆽᆾᇀᆸᇁᆲᆵᆹ] { ᄀ > ᄁ;\n[ᆨᆩᆿᆪᆰᆮᆺᆻᆽᆾᇀᆸᇁᆲᆵᆹ] { ᄃ > ᄄ;\n"
      "[ᆨᆩᆿᆪᆰᆮᆺᆻᆽᆾᇀᆸᇁᆲᆵᆹ] { ᄇ > ᄈ;\n[ᆨᆩᆿᆪᆰᆮᆺᆻᆽᆾᇀᆸᇁᆲᆵᆹ] { ᄉ > ᄊ;\n"
      "[ᆨᆩᆿᆪᆰᆮᆺᆻᆽᆾᇀᆸᇁᆲᆵᆹ] { ᄌ > ᄍ;\n"
      "::Null;\n"
      // 3: the seven finals (ㄺ before ㄱ keeps its ㄹ).
      "ᆰ } ᄁ > ᆯ;\n[ᆩᆿᆪᆰ] > ᆨ;\n[ᆺᆻᆽᆾᇀᇂ] > ᆮ;\n[ᇁᆹᆵ] > ᆸ;\n[ᆲᆳᆴᆶ] > ᆯ;\n"
      "[ᆬᆭ] > ᆫ;\nᆱ > ᆷ;\n"
      "::Null;\n"
      // 4: ㄹ after another final.
      "[ᆨᆮᆸᆷᆼ] { ᄅ > ᄂ;\nᆫ } ᄅ > ᆯ;\nᆯ { ᄂ > ᄅ;\n"
      "::Null;\n"
      // 5: nasalisation.
      "ᆨ } [ᄂᄆ] > ᆼ;\nᆮ } [ᄂᄆ] > ᆫ;\nᆸ } [ᄂᄆ] > ᆷ;\n";
}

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

// Latin of ISO 9 (1995) back to the Russian alphabet.
std::string Iso9RussianRules() {
  return "::NFC;\n" + LetterRules("abvgdeëžzijklmnoprstufhcčšŝʺyʹèûâ"
                                  "ABVGDEËŽZIJKLMNOPRSTUFHCČŠŜYÈÛÂ",
                                  "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                                  "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ");
}

// Cyrillic letters whose Latin is more than one letter: with `lower` the
// Latin as it follows a lower-case letter or stands alone, with `upper`
// as it stands in a word in capitals (the next letter a capital).
struct CasedLetter {
  const char* cyrillic;
  const char* lower;
  const char* title;
  const char* upper;
};

std::string CasedLetterRules(const std::vector<CasedLetter>& letters) {
  std::string rules;
  for (const CasedLetter& l : letters) {
    icu::UnicodeString cap = icu::UnicodeString::fromUTF8(l.cyrillic);
    cap.toUpper();
    std::string upper_cyrillic;
    cap.toUTF8String(upper_cyrillic);
    rules += upper_cyrillic + " } [:Lu:] > " + Quote(l.upper) + ";\n";
    rules += Rule(upper_cyrillic, l.title) + Rule(l.cyrillic, l.lower);
  }
  return rules;
}

// Belarusian in the national romanisation of 2007 that the UNGEGN
// recommends: е ё ю я are je jo ju ja at the start of a word, after a
// vowel, ў or the apostrophe (which is dropped), and ie io iu ia after a
// consonant; the soft sign marks the consonant before it (ń ś ź ć ĺ).
std::string BelarusianUngegnRules() {
  std::string rules = "::NFC;\n";
  const std::string after_vowel = "[aeiouyŭAEIOUYŬ]";
  const struct {
    const char *cyr, *vowel;
  } iotated[] = {{"е", "e"}, {"ё", "o"}, {"ю", "u"}, {"я", "a"}};
  for (const auto& v : iotated) {
    icu::UnicodeString cap = icu::UnicodeString::fromUTF8(v.cyr);
    cap.toUpper();
    std::string up, vowel_up;
    cap.toUTF8String(up);
    vowel_up = std::string(1, static_cast<char>(std::toupper(v.vowel[0])));
    const std::string j = std::string("j") + v.vowel, i = std::string("i") + v.vowel;
    rules += "[\\'’ʼ] " + std::string(v.cyr) + " > " + j + ";\n";
    rules += "[\\'’ʼ] " + up + " } [:Lu:] > J" + vowel_up + ";\n";
    rules += "[\\'’ʼ] " + up + " > J" + v.vowel + ";\n";
    rules += after_vowel + " { " + v.cyr + " > " + j + ";\n";
    rules += "[:Lu:] { " + up + " > I" + vowel_up + ";\n";
    rules += "[:L:] { " + std::string(v.cyr) + " > " + i + ";\n";
    rules += "[:L:] { " + up + " > I" + v.vowel + ";\n";
    rules += up + " } [:Lu:] > J" + vowel_up + ";\n";
    rules += Rule(up, "J" + std::string(v.vowel)) + Rule(v.cyr, j);
  }
  rules += PairRules({{"зь", "ź"}, {"сь", "ś"}, {"ць", "ć"}, {"нь", "ń"}, {"ль", "ĺ"}},
                     /*cased=*/false) +
           PairRules({{"Зь", "Ź"}, {"ЗЬ", "Ź"}, {"Сь", "Ś"}, {"СЬ", "Ś"}, {"Ць", "Ć"},
                      {"ЦЬ", "Ć"}, {"Нь", "Ń"}, {"НЬ", "Ń"}, {"Ль", "Ĺ"}, {"ЛЬ", "Ĺ"}},
                     false) +
           CasedLetterRules({{"х", "ch", "Ch", "CH"}}) +
           LetterRules("абвгґджзійклмнопрстуўфцчшыэАБВГҐДЖЗІЙКЛМНОПРСТУЎФЦЧШЫЭ",
                       "abvhgdžzijklmnoprstuŭfcčšyeABVHGDŽZIJKLMNOPRSTUŬFCČŠYE") +
           "[ьЬ] > ;\n[:L:] { [\\'’ʼ] } [:L:] > ;\n";
  return rules;
}

// Kana in modified Hepburn: ICU's BGN reading of kana (Hepburn with
// macrons) and what it lacks: the small kana (alone and in the syllables of
// loanwords), the doubled consonant before every row, long o and u written
// with a second vowel letter, ヴ as vu, and n before b, m and p (where the
// BGN form has m). `filtered` keeps ICU's filter to kana; without it the
// rules read kana in a text of other letters too.
std::string KanaHepburnRules(bool filtered) {
  std::string icu = IcuRules("ja_Hrkt-ja_Latn/BGN");
  const size_t filter_end = icu.find("];\n");
  if (icu.rfind("::[", 0) != 0 || filter_end == std::string::npos) {
    Die("ja_Hrkt-ja_Latn/BGN no longer starts with its filter");
  }
  icu.erase(0, filter_end + 3);
  for (const char* m : {"{ン}[バパビピブプベペボ-モ] > m;\n", "{ん}[ばぱびぴぶぷべぺぼ-も] > m;\n",
                        "ヴ > v;\n", "ゔ > v;\n"}) {
    const size_t at = icu.find(m);
    if (at == std::string::npos) Die(std::string("ja_Hrkt-ja_Latn/BGN lacks ") + m);
    icu.erase(at, std::string(m).size());
  }
  const std::string anchor = "Halfwidth-Fullwidth;\n";
  const size_t body = icu.find(anchor);
  if (body == std::string::npos) Die("ja_Hrkt-ja_Latn/BGN lacks its width step");
  // Katakana; each rule is repeated for hiragana.
  const std::vector<Pair> additions = {
      {"ッ } [ガギグゲゴ]", "g"}, {"ッ } [ザズゼゾ]", "z"},  {"ッ } [ジヂ]", "j"},
      {"ッ } [ダデド]", "d"},     {"ッ } ヅ", "z"},          {"ッ } [バビブベボ]", "b"},
      {"ッ } [ハヒヘホ]", "h"},   {"ッ } フ", "f"},          {"ッ } [マミムメモ]", "m"},
      {"ッ } [ヤユヨ]", "y"},     {"ッ } [ラリルレロ]", "r"}, {"ッ } ワ", "w"},
      {"ッ } ヴ", "v"},
      {"シェ", "she"},  {"ジェ", "je"},  {"チェ", "che"}, {"ティ", "ti"},  {"ディ", "di"},
      {"トゥ", "tu"},   {"ドゥ", "du"},  {"テュ", "tyu"}, {"デュ", "dyu"}, {"ファ", "fa"},
      {"フィ", "fi"},   {"フェ", "fe"},  {"フォ", "fo"},  {"フュ", "fyu"}, {"ウィ", "wi"},
      {"ウェ", "we"},   {"ウォ", "wo"},  {"ヴァ", "va"},  {"ヴィ", "vi"},  {"ヴェ", "ve"},
      {"ヴォ", "vo"},   {"ヴュ", "vyu"}, {"ヴ", "vu"},    {"ツァ", "tsa"}, {"ツィ", "tsi"},
      {"ツェ", "tse"},  {"ツォ", "tso"}, {"イェ", "ye"},  {"クァ", "kwa"}, {"グァ", "gwa"},
      {"スィ", "si"},   {"ズィ", "zi"},  {"ヂャ", "ja"},  {"ヂュ", "ju"},  {"ヂョ", "jo"},
      {"オオ", "ō"},    {"コオ", "kō"},  {"ソオ", "sō"},  {"トオ", "tō"},  {"ノオ", "nō"},
      {"ホオ", "hō"},   {"モオ", "mō"},  {"ヨオ", "yō"},  {"ロオ", "rō"},  {"ゴオ", "gō"},
      {"ゾオ", "zō"},   {"ドオ", "dō"},  {"ボオ", "bō"},  {"ポオ", "pō"},  {"ウウ", "ū"},
      {"クウ", "kū"},   {"スウ", "sū"},  {"ツウ", "tsū"}, {"ヌウ", "nū"},  {"フウ", "fū"},
      {"ムウ", "mū"},   {"ユウ", "yū"},  {"ルウ", "rū"},  {"グウ", "gū"},  {"ズウ", "zū"},
      {"ブウ", "bū"},   {"プウ", "pū"},  {"ァ", "a"},     {"ィ", "i"},     {"ゥ", "u"},
      {"ェ", "e"},      {"ォ", "o"},     {"ャ", "ya"},    {"ュ", "yu"},    {"ョ", "yo"},
      {"ヮ", "wa"}};
  auto to_hiragana = Make("Katakana-Hiragana", "");
  std::string ours;
  for (const Pair& p : additions) {
    for (const std::string& from : {std::string(p.from), Apply(*to_hiragana, p.from)}) {
      ours += from + " > " + Quote(p.to) + ";\n";
    }
  }
  // ICU's Katakana-Hiragana reads the small ka and ke as full-size.
  ours += "[ヵゕ] > ka;\n[ヶゖ] > ke;\n";
  icu.insert(body + anchor.size(), ours);
  // A small tsu before no consonant (at the end of a word) is not written;
  // after the BGN rules, which double the consonants they know.
  const size_t first_block_end = icu.find("::NULL;\n");
  if (first_block_end == std::string::npos) Die("ja_Hrkt-ja_Latn/BGN lacks its second pass");
  icu.insert(first_block_end, "ッ > ;\nっ > ;\n");
  if (!filtered) return icu;
  return "::[[:Hiragana:][:Katakana:]ー｡-ﾟ];\n" + icu;
}

// Kana read in modified Hepburn, then an ICU transform of romanised
// Japanese (ja_Latn-ko, ja_Latn-ru); romanised Japanese is read as well.
std::string KanaThroughRomajiRules(const char* icu_id) {
  return KanaHepburnRules(/*filtered=*/false) + "::Null;\n" + IcuRules(icu_id);
}

// How one language writes the Arabic script in Latin.
struct ArabicScript {
  std::vector<Pair> consonants;  // every letter but alef, waw, ya and hamza
  std::vector<Pair> apart;       // two letters kept apart from a digraph
  const char* hamza;
  const char *fatha, *kasra, *damma;
  const char *waw, *ya;          // as consonants
  const char *aw, *ay;           // after fatha, with no vowel of their own
  bool article;                  // ال at the start of a word is al-
  bool final_he_eh;              // ه after a consonant at the end is eh
};

// Arabic-script text in Latin by the letter values of `script`, vowelled
// or not. Short vowels come only from their marks; without marks alef is
// ā, and waw and ya are ū and ī between consonants and consonants
// elsewhere. Shadda doubles the consonant. Passes: the shadda put before
// the vowel mark it carries (NFC has it after); alef, waw, ya, hamza and
// the article by their neighbours while the consonants are still Arabic;
// then the consonants and marks.
std::string ArabicScriptRules(const ArabicScript& script) {
  const std::string letters = "[ءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوىيٱپچژڤگکی]";
  const std::string consonants = "[بةتثجحخدذرزسشصضطظعغفقكلمنهپچژڤگک]";
  const std::string marks = "[ًٌٍَُِّْٰ]";
  const std::string vowel_marks = "[ًٌٍَُِْ]";  // a vowel or none, not shadda
  const std::string in_word = "[[:L:][:M:]]";
  std::string rules = "::NFC;\n([ًٌٍَُِ]) ّ > ّ $1;\n::Null;\n";
  // Waw and ya: doubled, long after their own vowel, diphthongs after
  // fatha, consonants before a vowel or alef, long between consonants.
  for (const char* y : {"ي", "ی"}) {
    const std::string ya = y;
    rules += "ِ " + ya + " ّ > ِ " + script.ya + script.ya + ";\n";
    rules += ya + " ّ > " + script.ya + script.ya + ";\n";
    rules += "ِ " + ya + " } " + vowel_marks + " > ِ " + script.ya + ";\n";
    rules += "ِ " + ya + " > ī;\n";
    if (std::string(script.ay) != std::string("a") + script.ya) {
      rules += "َ " + ya + " } [َُِّ] > َ " + script.ya + ";\n";
      rules += "َ " + ya + " > " + Quote(script.ay) + ";\n";
    }
  }
  rules += std::string("ُ و ّ > ُ ") + script.waw + script.waw + ";\n";
  rules += std::string("و ّ > ") + script.waw + script.waw + ";\n";
  rules += "ُ و } " + vowel_marks + " > ُ " + script.waw + ";\n";
  rules += "ُ و > ū;\n";
  if (std::string(script.aw) != std::string("a") + script.waw) {
    rules += std::string("َ و } [َُِّ] > َ ") + script.waw + ";\n";
    rules += std::string("َ و > ") + Quote(script.aw) + ";\n";
  }
  rules += "َ ى > á;\nى > á;\n";
  for (const auto& [letter, consonant, vowel] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"و", script.waw, "ū"}, {"ي", script.ya, "ī"}, {"ی", script.ya, "ī"}}) {
    rules += letter + " } " + marks + " > " + consonant + ";\n";
    rules += letter + " } [اآ] > " + consonant + ";\n";
    rules += consonants + " { " + letter + " > " + vowel + ";\n";
    rules += letter + " > " + consonant + ";\n";
  }
  // Alef: long after fatha or a letter; at the start of a word the seat of
  // its vowel mark, or a. Hamza and madda: the hamza is not written at the
  // start of a word.
  rules += "َ ا > ā;\nً ا > an;\nا ً > an;\n";
  rules += in_word + " { [اٱ] > ā;\n";
  if (script.article) rules += "[اٱ] ل > al\\-;\n";
  rules += "ا [يی] } " + consonants + " > ī;\nا و } " + consonants + " > ū;\n";
  rules += "[اٱ] } [َُِ] > ;\n[اٱ] > a;\n";
  rules += in_word + " { آ > " + script.hamza + "ā;\nآ > ā;\n";
  rules += in_word + " { [أإؤئء] > " + script.hamza + ";\n";
  rules += "[أإ] } [َُِ] > ;\nأ > a;\nإ > i;\n[ؤئء] > ;\n";
  if (script.final_he_eh) {
    rules += "ه } " + std::string("[[:L:][:M:]]") + " > h;\n" + consonants + " { ه > eh;\n";
  }
  rules += "::Null;\n";
  // Consonants: after the article a shadda is the article's assimilation,
  // not written; elsewhere it doubles.
  for (const Pair& c : script.consonants) {
    if (script.article) rules += std::string("al\\- { ") + c.from + " ّ > " + Quote(c.to) + ";\n";
  }
  for (const Pair& a : script.apart) rules += Rule(a.from, a.to);
  for (const Pair& c : script.consonants) {
    rules += std::string(c.from) + " ّ > " + Quote(std::string(c.to) + c.to) + ";\n";
    rules += Rule(c.from, c.to);
  }
  rules += std::string("َ > ") + script.fatha + ";\nِ > " + script.kasra + ";\nُ > " + script.damma +
           ";\nً > " + script.fatha + "n;\nٍ > " + script.kasra + "n;\nٌ > " + script.damma +
           "n;\nٰ > ā;\n[ّْ] > ;\n";
  rules += "، > ',';\n؛ > ';';\n؟ > '?';\n" + LetterRules("٠١٢٣٤٥٦٧٨٩۰۱۲۳۴۵۶۷۸۹", "01234567890123456789");
  return rules + "::NFC;\n";
}

// Arabic in the UNGEGN romanisation (1972, the BGN/PCGN system of 1956).
std::string ArabicUngegnRules() {
  return ArabicScriptRules(
      {{{"ب", "b"},  {"ت", "t"},  {"ث", "th"}, {"ج", "j"},  {"ح", "ḩ"},  {"خ", "kh"}, {"د", "d"},
        {"ذ", "dh"}, {"ر", "r"},  {"ز", "z"},  {"س", "s"},  {"ش", "sh"}, {"ص", "ş"},  {"ض", "ḑ"},
        {"ط", "ţ"},  {"ظ", "z̧"},  {"ع", "ʿ"},  {"غ", "gh"}, {"ف", "f"},  {"ق", "q"},  {"ك", "k"},
        {"ک", "k"},  {"ل", "l"},  {"م", "m"},  {"ن", "n"},  {"ه", "h"},  {"ة", "h"},  {"پ", "p"},
        {"چ", "ch"}, {"ژ", "zh"}, {"ڤ", "v"},  {"گ", "g"}},
       {{"ته", "t·h"}, {"كه", "k·h"}, {"ده", "d·h"}, {"سه", "s·h"}},
       "ʾ", "a", "i", "u", "w", "y", "aw", "ay", /*article=*/true, /*final_he_eh=*/false});
}

// Persian in the BGN/PCGN romanisation of 1958 (the letter values of ICU's
// Persian-Latin/BGN).
std::string PersianBgnRules() {
  return ArabicScriptRules(
      {{{"ب", "b"},  {"پ", "p"},  {"ت", "t"},  {"ث", "s̄"}, {"ج", "j"},  {"چ", "ch"}, {"ح", "ḥ"},
        {"خ", "kh"}, {"د", "d"},  {"ذ", "z̄"},  {"ر", "r"},  {"ز", "z"},  {"ژ", "zh"}, {"س", "s"},
        {"ش", "sh"}, {"ص", "ṣ"},  {"ض", "ẕ"},  {"ط", "ṭ"},  {"ظ", "ẓ"},  {"ع", "‘"},  {"غ", "gh"},
        {"ف", "f"},  {"ق", "q"},  {"ک", "k"},  {"ك", "k"},  {"گ", "g"},  {"ل", "l"},  {"م", "m"},
        {"ن", "n"},  {"ه", "h"},  {"ة", "h"}},
       {{"که", "k·h"}, {"كه", "k·h"}, {"زه", "z·h"}, {"سه", "s·h"}, {"گه", "g·h"}},
       "’", "a", "e", "o", "v", "y", "ow", "ey", /*article=*/false, /*final_he_eh=*/true});
}

// Tibetan in Extended Wylie. The first pass writes the inherent a after
// the root of each syllable without a vowel sign: the stack with
// subjoined letters if there is one; else of two letters the first; of
// three the second after a prefix (unless the last two are a suffix and
// a second suffix s); of four the second. A prefix g, d, b or m before a
// root y is kept apart by a dot (g.yang, not gyang). The second pass reads
// the letters.
std::string TibetanWylieRules() {
  const std::string l = "[\\u0F40-\\u0F6C]", sub = "[\\u0F90-\\u0FBC]", prefix = "[གདབམའ]";
  const std::string vowel = "[\\u0F71-\\u0F7D\\u0F80]";
  const std::string end = "[^\\u0F40-\\u0F6C\\u0F90-\\u0FBC\\u0F71-\\u0F84]";
  std::string rules = "::NFD;\n";
  // Letters after a vowel sign are suffixes: taken as they are.
  rules += vowel + " { (" + l + "+) > $1;\n";
  rules += "([གདབམ]) } ཡ " + vowel + " > $1 '.';\n";
  // (ICU's quantifiers do not backtrack: the prefix is a rule of its own.)
  rules += "(" + prefix + ") (" + l + " " + sub + "+) (" + l + "*) } " + end + " > $1 $2 a $3;\n";
  rules += "(" + l + " " + sub + "+) (" + l + "*) } " + end + " > $1 a $2;\n";
  rules += "([གདབམ]) ཡ (" + l + ") (" + l + ") } " + end + " > $1 '.' ཡ a $2 $3;\n";
  rules += "(" + l + ") (" + l + ") (" + l + ") (" + l + ") } " + end + " > $1 $2 a $3 $4;\n";
  rules += "(" + l + ") ([གངབམ]) ས } " + end + " > $1 a $2 ས;\n";
  rules += "([གདབམ]) ཡ (" + l + ") } " + end + " > $1 '.' ཡ a $2;\n";
  rules += "(" + prefix + ") (" + l + ") (" + l + ") } " + end + " > $1 $2 a $3;\n";
  rules += "(" + l + ") (" + l + ") (" + l + ") } " + end + " > $1 a $2 $3;\n";
  rules += "(" + l + ") (" + l + ") } " + end + " > $1 a $2;\n";
  rules += "(" + l + ") } " + end + " > $1 a;\n";
  rules += "::Null;\n";
  const std::vector<Pair> letters = {
      {"ཀ", "k"},   {"ཁ", "kh"},  {"ག", "g"},   {"ང", "ng"}, {"ཅ", "c"},   {"ཆ", "ch"},
      {"ཇ", "j"},   {"ཉ", "ny"},  {"ཊ", "T"},   {"ཋ", "Th"}, {"ཌ", "D"},   {"ཎ", "N"},
      {"ཏ", "t"},   {"ཐ", "th"},  {"ད", "d"},   {"ན", "n"},  {"པ", "p"},   {"ཕ", "ph"},
      {"བ", "b"},   {"མ", "m"},   {"ཙ", "ts"},  {"ཚ", "tsh"}, {"ཛ", "dz"},  {"ཝ", "w"},
      {"ཞ", "zh"},  {"ཟ", "z"},   {"འ", "'"},   {"ཡ", "y"},  {"ར", "r"},   {"ལ", "l"},
      {"ཤ", "sh"},  {"ཥ", "Sh"},  {"ས", "s"},   {"ཧ", "h"},  {"ཨ", ""},    {"ཪ", "R"}};
  for (const Pair& p : letters) {
    rules += Rule(p.from, p.to);
    // The subjoined form is the letter's code point plus 0x50.
    const UChar32 base = icu::UnicodeString::fromUTF8(p.from).char32At(0);
    if (base != 0x0F6A) rules += Rule(Utf8(base + 0x50), p.to);
  }
  rules += PairRules({{"ྺ", "w"}, {"ྻ", "y"}, {"ྼ", "R"}, {"\u0F71\u0F72", "I"},
                      {"\u0F71\u0F74", "U"}, {"\u0F71\u0F80", "-I"},
                      {"ཱ", "A"}, {"ི", "i"},  {"ུ", "u"},  {"ེ", "e"},  {"ཻ", "ai"}, {"ོ", "o"},
                      {"ཽ", "au"}, {"ྀ", "-i"}, {"ཾ", "M"},  {"ཿ", "H"},  {"ྃ", "~M"}, {"ྂ", "~M`"},
                      {"་", " "},  {"༌", " "},  {"།", "/"},  {"༎", "//"}, {"༄", "@"},  {"༅", "#"}},
                     false);
  rules += LetterRules("༠༡༢༣༤༥༦༧༨༩", "0123456789");
  return rules + "::NFC;\n";
}

// Lao in the BGN/PCGN romanisation (1966). Passes: tone marks dropped; a
// vowel written before its consonant moved after it; the vowels (with the
// ວ, ອ and ຍ that belong to them) while the consonants are still Lao; then
// the consonants, a consonant after a vowel and before none being a final
// (ດ t, ບ p, ຍ y, ວ o).
std::string LaoBgnRules() {
  const std::string c = "[ກຂຄງຈສຊຍດຕຖທນບປຜຝພຟມຢຣລວຫອຮໜໝຼ]";
  const std::string signs = "[ະັາຳິີຶືຸູົໍຽເແໂໄໃ]";
  const std::string latin_vowel = "[aeiouéèô]";
  std::string rules = "::NFC;\n[່້໊໋໌] > ;\n::Null;\n";
  rules += "([ເແໂໄໃ]) (ຫ[ງຍນມລວຣ]) > $2 $1;\n([ເແໂໄໃ]) ([ກ-ຮໜໝ]ຼ?) > $2 $1;\n::Null;\n";
  const std::vector<Pair> vowels = {
      {"ເ ັ ຍ", "ia"}, {"ເ ຍ", "ia"},  {"ເ ື ອ", "ua"}, {"ເ ົ າ", "ao"}, {"ເ າ ະ", "o"},
      {"ເ ິ", "eu"},   {"ເ ີ", "eu"},  {"ເ ວ", "éo"},   {"ເ ະ", "é"},   {"ເ ັ", "é"},
      {"ເ", "é"},      {"ແ ວ", "èo"},  {"ແ ະ", "è"},    {"ແ ັ", "è"},   {"ແ", "è"},
      {"ໂ ະ", "ô"},    {"ໂ", "ô"},     {"[ໄໃ]", "ai"},  {"ົ ວ ຍ", "ouay"}, {"ົ ວ", "oua"},
      {"ັ ວ", "oua"},  {"ັ ຍ", "ai"},  {"ັ ອ", "o"},    {"[ັະ]", "a"},  {"າ ຍ", "ai"},
      {"າ ວ", "ao"},   {"າ", "a"},     {"[ິີ] ວ", "iou"}, {"[ິີ]", "i"}, {"[ຶື]", "u"},
      {"[ຸູ]", "ou"},  {"ົ", "ô"},     {"ໍ", "o"},      {"ຳ", "am"},   {"ຽ", "ia"}};
  for (const Pair& v : vowels) rules += std::string(v.from) + " > " + v.to + ";\n";
  // ວ and ອ between consonants are vowels; ວ after an initial and before
  // a vowel is its w (ຂວາງ khouang); after a final it is an initial.
  rules += latin_vowel + " " + c + " { ວ > ວ;\n";
  rules += c + " { ວ ຍ > ouay;\n" + c + " { ອ ຍ > oy;\n";
  rules += c + " { ວ } " + c + " > oua;\n" + c + " { ອ } " + c + " > o;\n";
  rules += "[" + std::string("ກຂຄງຈສຊຍດຕຖທນບປຜຝພຟມຢຣລຮໜໝຼ") + "] { ວ } " + signs + " > ou;\n";
  rules += "::Null;\n";
  rules += PairRules({{"ຫງ", "ng"}, {"ຫຍ", "gn"}, {"ຫນ", "n"}, {"ຫມ", "m"}, {"ຫລ", "l"},
                      {"ຫຼ", "l"},  {"ຫວ", "v"},  {"ຫຣ", "r"}},
                     false);
  const struct {
    const char *lao, *initial, *final;
  } consonants[] = {{"ກ", "k", "k"},  {"ຂ", "kh", "k"}, {"ຄ", "kh", "k"}, {"ງ", "ng", "ng"},
                    {"ຈ", "ch", "t"}, {"ສ", "s", "t"},  {"ຊ", "x", "t"},  {"ຍ", "gn", "y"},
                    {"ດ", "d", "t"},  {"ຕ", "t", "t"},  {"ຖ", "th", "t"}, {"ທ", "th", "t"},
                    {"ນ", "n", "n"},  {"ບ", "b", "p"},  {"ປ", "p", "p"},  {"ຜ", "ph", "p"},
                    {"ຝ", "f", "p"},  {"ພ", "ph", "p"}, {"ຟ", "f", "p"},  {"ມ", "m", "m"},
                    {"ຢ", "y", "y"},  {"ຣ", "r", "n"},  {"ລ", "l", "n"},  {"ວ", "v", "o"},
                    {"ຫ", "h", "h"},  {"ອ", "", "o"},   {"ຮ", "h", "h"},  {"ໜ", "n", "n"},
                    {"ໝ", "m", "m"}};
  for (const auto& k : consonants) {
    rules += latin_vowel + " { " + k.lao + " } [^aeiouéèô] > " + Quote(k.final) + ";\n";
    rules += Rule(k.lao, k.initial);
  }
  rules += "ຼ > l;\n[ໆຯ] > ;\n" + LetterRules("໐໑໒໓໔໕໖໗໘໙", "0123456789");
  return rules;
}

// Words whose characters ICU's Han-Latin reads with another of their
// readings (and a few it reads right), in Hanyu Pinyin with the word
// joined: the word decides the polyphone (银行 yínháng, 行走 xíngzǒu).
const std::vector<Pair> kPolyphoneWords = {
      {"银行", "yínháng"}, {"行业", "hángyè"}, {"行列", "hángliè"}, {"排行", "páiháng"},
      {"内行", "nèiháng"}, {"外行", "wàiháng"}, {"商行", "shāngháng"}, {"行情", "hángqíng"},
      {"总行", "zǒngháng"}, {"分行", "fēnháng"}, {"行长", "hángzhǎng"}, {"行走", "xíngzǒu"},
      {"行人", "xíngrén"}, {"旅行", "lǚxíng"}, {"进行", "jìnxíng"}, {"自行车", "zìxíngchē"},
      {"长城", "chángchéng"}, {"长江", "chángjiāng"}, {"长度", "chángdù"}, {"长期", "chángqī"},
      {"长短", "chángduǎn"}, {"长久", "chángjiǔ"}, {"长途", "chángtú"}, {"长寿", "chángshòu"},
      {"延长", "yáncháng"}, {"特长", "tècháng"}, {"擅长", "shàncháng"}, {"漫长", "màncháng"},
      {"长沙", "chángshā"}, {"长春", "chángchūn"}, {"长安", "cháng'ān"}, {"长方形", "chángfāngxíng"},
      {"长处", "chángchù"}, {"校长", "xiàozhǎng"}, {"成长", "chéngzhǎng"}, {"重复", "chóngfù"},
      {"重新", "chóngxīn"}, {"重叠", "chóngdié"}, {"重建", "chóngjiàn"}, {"重阳", "chóngyáng"},
      {"重逢", "chóngféng"}, {"重播", "chóngbō"}, {"重庆", "chóngqìng"}, {"还钱", "huánqián"},
      {"归还", "guīhuán"}, {"偿还", "chánghuán"}, {"退还", "tuìhuán"}, {"还原", "huányuán"},
      {"了解", "liǎojiě"}, {"了不起", "liǎobuqǐ"}, {"受不了", "shòubuliǎo"}, {"不得了", "bùdéliǎo"},
      {"一目了然", "yīmùliǎorán"}, {"觉得", "juéde"}, {"记得", "jìde"}, {"值得", "zhíde"},
      {"懂得", "dǒngde"}, {"显得", "xiǎnde"}, {"地方", "dìfang"}, {"地球", "dìqiú"}, {"地图", "dìtú"},
      {"土地", "tǔdì"}, {"地区", "dìqū"}, {"地址", "dìzhǐ"}, {"地铁", "dìtiě"}, {"地下", "dìxià"},
      {"地点", "dìdiǎn"}, {"地位", "dìwèi"}, {"当地", "dāngdì"}, {"地震", "dìzhèn"}, {"各地", "gèdì"},
      {"地面", "dìmiàn"}, {"本地", "běndì"}, {"地理", "dìlǐ"}, {"的确", "díquè"}, {"目的", "mùdì"},
      {"着急", "zháojí"}, {"睡着", "shuìzháo"}, {"着火", "zháohuǒ"}, {"着凉", "zháoliáng"},
      {"着想", "zhuóxiǎng"}, {"着手", "zhuóshǒu"}, {"着重", "zhuózhòng"}, {"着陆", "zhuólù"},
      {"作为", "zuòwéi"}, {"认为", "rènwéi"}, {"成为", "chéngwéi"}, {"以为", "yǐwéi"}, {"行为", "xíngwéi"},
      {"为止", "wéizhǐ"}, {"称为", "chēngwéi"}, {"为难", "wéinán"}, {"首都", "shǒudū"}, {"都市", "dūshì"},
      {"成都", "chéngdū"}, {"暖和", "nuǎnhuo"}, {"爱好", "àihào"}, {"好奇", "hàoqí"}, {"好客", "hàokè"},
      {"音乐", "yīnyuè"}, {"乐器", "yuèqì"}, {"乐队", "yuèduì"}, {"乐曲", "yuèqǔ"}, {"乐团", "yuètuán"},
      {"睡觉", "shuìjiào"}, {"午觉", "wǔjiào"}, {"传记", "zhuànjì"}, {"自传", "zìzhuàn"},
      {"空调", "kōngtiáo"}, {"调整", "tiáozhěng"}, {"调节", "tiáojié"}, {"调皮", "tiáopí"},
      {"协调", "xiétiáo"}, {"调解", "tiáojiě"}, {"便宜", "piányi"}, {"差别", "chābié"}, {"差异", "chāyì"},
      {"差距", "chājù"}, {"误差", "wùchā"}, {"出差", "chūchāi"}, {"部分", "bùfen"}, {"成分", "chéngfèn"},
      {"过分", "guòfèn"}, {"水分", "shuǐfèn"}, {"充分", "chōngfèn"}, {"头发", "tóufa"}, {"理发", "lǐfà"},
      {"干净", "gānjìng"}, {"干燥", "gānzào"}, {"饼干", "bǐnggān"}, {"干杯", "gānbēi"}, {"干脆", "gāncuì"},
      {"若干", "ruògān"}, {"干扰", "gānrǎo"}, {"处理", "chǔlǐ"}, {"相处", "xiāngchǔ"}, {"处境", "chǔjìng"},
      {"处于", "chǔyú"}, {"处罚", "chǔfá"}, {"西藏", "xīzàng"}, {"宝藏", "bǎozàng"}, {"藏族", "zàngzú"},
      {"种植", "zhòngzhí"}, {"种地", "zhòngdì"}, {"播种", "bōzhòng"}, {"教书", "jiāoshū"},
      {"空闲", "kòngxián"}, {"空白", "kòngbái"}, {"有空", "yǒukòng"}, {"填空", "tiánkòng"},
      {"看守", "kānshǒu"}, {"看护", "kānhù"}, {"测量", "cèliáng"}, {"商量", "shāngliang"},
      {"灾难", "zāinàn"}, {"难民", "nànmín"}, {"遇难", "yùnàn"}, {"照相", "zhàoxiàng"},
      {"首相", "shǒuxiàng"}, {"真相", "zhēnxiàng"}, {"相声", "xiàngsheng"}, {"照相机", "zhàoxiàngjī"},
      {"相貌", "xiàngmào"}, {"反应", "fǎnyìng"}, {"适应", "shìyìng"}, {"答应", "dāying"},
      {"应用", "yìngyòng"}, {"供应", "gōngyìng"}, {"回应", "huíyìng"}, {"响应", "xiǎngyìng"},
      {"对应", "duìyìng"}, {"效应", "xiàoyìng"}, {"中毒", "zhòngdú"}, {"中奖", "zhòngjiǎng"},
      {"命中", "mìngzhòng"}, {"中暑", "zhòngshǔ"}, {"击中", "jīzhòng"}, {"船只", "chuánzhī"},
      {"少年", "shàonián"}, {"少女", "shàonǚ"}, {"大夫", "dàifu"}, {"校对", "jiàoduì"},
      {"投降", "tóuxiáng"}, {"反省", "fǎnxǐng"}, {"大将", "dàjiàng"}, {"上将", "shàngjiàng"},
      {"将领", "jiànglǐng"}, {"几乎", "jīhū"}, {"茶几", "chájī"}, {"会计", "kuàijì"}, {"角色", "juésè"},
      {"主角", "zhǔjué"}, {"配角", "pèijué"}, {"供给", "gōngjǐ"}, {"给予", "jǐyǔ"}, {"假期", "jiàqī"},
      {"放假", "fàngjià"}, {"请假", "qǐngjià"}, {"暑假", "shǔjià"}, {"寒假", "hánjià"}, {"休假", "xiūjià"},
      {"度假", "dùjià"}, {"间接", "jiànjiē"}, {"间隔", "jiàngé"}, {"间断", "jiànduàn"},
      {"间谍", "jiàndié"}, {"背包", "bēibāo"}, {"薄弱", "bóruò"}, {"单薄", "dānbó"}, {"薄荷", "bòhe"},
      {"人参", "rénshēn"}, {"海参", "hǎishēn"}, {"参差", "cēncī"}, {"曾孙", "zēngsūn"}, {"朝气", "zhāoqì"},
      {"朝阳", "zhāoyáng"}, {"朝鲜", "cháoxiǎn"}, {"对称", "duìchèn"}, {"相称", "xiāngchèn"},
      {"称心", "chènxīn"}, {"上当", "shàngdàng"}, {"当作", "dàngzuò"}, {"恰当", "qiàdàng"},
      {"适当", "shìdàng"}, {"妥当", "tuǒdang"}, {"当成", "dàngchéng"}, {"打倒", "dǎdǎo"},
      {"倒闭", "dǎobì"}, {"摔倒", "shuāidǎo"}, {"倒霉", "dǎoméi"}, {"跌倒", "diēdǎo"}, {"颠倒", "diāndǎo"},
      {"弹琴", "tánqín"}, {"弹性", "tánxìng"}, {"反弹", "fǎntán"}, {"弹奏", "tánzòu"}, {"厌恶", "yànwù"},
      {"可恶", "kěwù"}, {"恶心", "ěxin"}, {"更改", "gēnggǎi"}, {"更新", "gēngxīn"}, {"变更", "biàngēng"},
      {"更换", "gēnghuàn"}, {"更正", "gēngzhèng"}, {"口供", "kǒugòng"}, {"供奉", "gòngfèng"},
      {"划船", "huáchuán"}, {"划算", "huásuàn"}, {"结实", "jiēshi"}, {"结巴", "jiēba"}, {"不禁", "bùjīn"},
      {"积累", "jīlěi"}, {"累计", "lěijì"}, {"累积", "lěijī"}, {"率领", "shuàilǐng"}, {"草率", "cǎoshuài"},
      {"坦率", "tǎnshuài"}, {"直率", "zhíshuài"}, {"率先", "shuàixiān"}, {"模样", "múyàng"},
      {"模具", "mújù"}, {"宁可", "nìngkě"}, {"宁愿", "nìngyuàn"}, {"勉强", "miǎnqiǎng"},
      {"强迫", "qiǎngpò"}, {"倔强", "juéjiàng"}, {"切菜", "qiēcài"}, {"切开", "qiēkāi"}, {"切割", "qiēgē"},
      {"切断", "qiēduàn"}, {"散文", "sǎnwén"}, {"松散", "sōngsǎn"}, {"相似", "xiāngsì"}, {"似乎", "sìhū"},
      {"类似", "lèisì"}, {"近似", "jìnsì"}, {"游说", "yóushuì"}, {"提防", "dīfang"}, {"恐吓", "kǒnghè"},
      {"兴奋", "xīngfèn"}, {"兴起", "xīngqǐ"}, {"复兴", "fùxīng"}, {"兴旺", "xīngwàng"},
      {"新兴", "xīnxīng"}, {"兴建", "xīngjiàn"}, {"振兴", "zhènxīng"}, {"要求", "yāoqiú"},
      {"参与", "cānyù"}, {"记载", "jìzǎi"}, {"转载", "zhuǎnzǎi"}, {"正月", "zhēngyuè"},
      {"转动", "zhuàndòng"}, {"转圈", "zhuànquān"}, {"淹没", "yānmò"}, {"沉没", "chénmò"},
      {"没收", "mòshōu"}, {"埋没", "máimò"}, {"奇数", "jīshù"}, {"露面", "lòumiàn"}, {"尽力", "jìnlì"},
      {"尽头", "jìntóu"}, {"尽情", "jìnqíng"}, {"尽心", "jìnxīn"}, {"盛饭", "chéngfàn"},
      {"缝补", "féngbǔ"}, {"缝纫", "féngrèn"}, {"华山", "huàshān"}, {"夹克", "jiákè"}, {"地壳", "dìqiào"},
      {"漂流", "piāoliú"}, {"漂浮", "piāofú"}, {"仆人", "púrén"}, {"铺设", "pūshè"}, {"歌曲", "gēqǔ"},
      {"作曲", "zuòqǔ"}, {"戏曲", "xìqǔ"}, {"插曲", "chāqǔ"}, {"堵塞", "dǔsè"}, {"阻塞", "zǔsè"},
      {"边塞", "biānsài"}, {"厦门", "xiàmén"}, {"挑战", "tiǎozhàn"}, {"挑衅", "tiǎoxìn"}, {"呕吐", "ǒutù"},
      {"咽喉", "yānhóu"}, {"晕车", "yùnchē"}, {"挣扎", "zhēngzhá"}, {"挣钱", "zhèngqián"},
      {"负荷", "fùhè"}};

// Han to pinyin choosing a polyphone's reading by word: a pass that reads
// the words of kPolyphoneWords (simplified, and traditional where ICU's
// Simplified-Traditional spells them otherwise), longer words first, each
// set off by a space from Latin before it, then ICU's Han-Latin for the
// rest. A word is read only where its characters stand together.
std::string PolyphoneHanRules() {
  auto to_traditional = Make("Simplified-Traditional", "");
  std::vector<Pair> words;
  std::vector<std::string> spelled;  // keeps the traditional strings
  spelled.reserve(kPolyphoneWords.size());
  for (const Pair& w : kPolyphoneWords) {
    words.push_back(w);
    spelled.push_back(Apply(*to_traditional, w.from));
    if (spelled.back() != w.from) words.push_back({spelled.back().c_str(), w.to});
  }
  std::stable_sort(words.begin(), words.end(), [](const Pair& a, const Pair& b) {
    return icu::UnicodeString::fromUTF8(a.from).length() >
           icu::UnicodeString::fromUTF8(b.from).length();
  });
  std::string rules;
  for (const Pair& w : words) {
    rules += std::string("[:Latin:] { ") + w.from + " > " + Quote(std::string(" ") + w.to) + ";\n";
    rules += Rule(w.from, w.to);
  }
  return rules + IcuRules("Han-Latin");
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

// Khmer in the UNGEGN romanisation (the BGN/PCGN system of 1972). A
// vowel's Latin depends on the series of the syllable's onset: that of its
// subscript unless the subscript is a sonorant, else that of its first
// consonant, turned by ៉ to the first series and by ៊ to the second.
// The first pass marks each onset with its series and, where no vowel sign
// follows, the inherent vowel; a consonant after an open syllable (and
// before a subscript) closes that syllable instead. The second pass reads
// consonants, vowels by their series, and the compound vowels with ំ, ះ
// and the final of a syllable shortened by ់.
std::string KhmerSorvikRules() {
  const std::string first = "កខចឆដឋណតថបផសហឡអ", second = "គឃងជឈញឌឍទធនពភមយរលវ";
  const std::string sonorants = "ងញនមយរលវ";
  const std::string m1 = "\\uE000", m2 = "\\uE001", inherent = "\\uE002";
  const std::string c = "[" + first + second + "]";
  const std::string signs = "ាិីឹឺុូួើឿៀេែៃោៅំះៈ័";
  const std::string vowel = "[" + signs + "]";
  // After these a consonant closes the syllable.
  const std::string open = "[" + inherent + "ាិីឹឺុូួើឿៀេែៃោៅ័ឥឦឧឩឪឫឬឭឮឯឰឱឲឳ]";
  std::string first_nonson, second_nonson;
  for (const std::string* series : {&first, &second}) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(*series);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const std::string ch = Utf8(u.char32At(i));
      if (sonorants.find(ch) != std::string::npos) continue;
      (series == &first ? first_nonson : second_nonson) += ch;
    }
  }
  std::string rules = "::NFC;\n";
  // Pass 1. An onset: what it is, and its series.
  struct Onset {
    std::string pattern, output, marker;
  };
  const std::vector<Onset> onsets = {
      {"(" + c + ") ្ (" + c + ") ្ ([" + first_nonson + "])", "$1 ្ $2 ្ $3", m1},
      {"(" + c + ") ្ (" + c + ") ្ ([" + second_nonson + "])", "$1 ្ $2 ្ $3", m2},
      {"(" + c + ") ្ ([" + first_nonson + "]) ្ ([" + sonorants + "])", "$1 ្ $2 ្ $3", m1},
      {"(" + c + ") ្ ([" + second_nonson + "]) ្ ([" + sonorants + "])", "$1 ្ $2 ្ $3", m2},
      {"([" + first + "]) ្ ([" + sonorants + "]) ្ ([" + sonorants + "])", "$1 ្ $2 ្ $3", m1},
      {"([" + second + "]) ្ ([" + sonorants + "]) ្ ([" + sonorants + "])", "$1 ្ $2 ្ $3", m2},
      {"(" + c + ") ្ ([" + first_nonson + "])", "$1 ្ $2", m1},
      {"(" + c + ") ្ ([" + second_nonson + "])", "$1 ្ $2", m2},
      {"([" + first + "]) ្ ([" + sonorants + "])", "$1 ្ $2", m1},
      {"([" + second + "]) ្ ([" + sonorants + "])", "$1 ្ $2", m2},
      {"(" + c + ") ៉", "$1 ៉", m1},
      {"(" + c + ") ៊", "$1 ៊", m2},
      {"([" + first + "])", "$1", m1},
      {"([" + second + "])", "$1", m2},
  };
  // A consonant after an open syllable and before a subscript closes it;
  // the subscript begins the next onset.
  rules += open + " { (" + c + ") } ្ > $1;\nាំ { ង > ង;\n";
  for (const std::string& lead : {std::string(""), std::string("្ ")}) {
    for (const Onset& o : onsets) {
      const std::string output = lead + o.output + " " + o.marker;
      rules += lead + o.pattern + " } " + vowel + " > " + output + ";\n";
      if (lead.empty() && o.output == "$1") {
        rules += open + " { " + o.pattern + " > $1;\n";  // closes the syllable
      }
      rules += lead + o.pattern + " > " + output + " " + inherent + ";\n";
    }
  }
  rules += "::Null;\n";
  // Pass 2. Vowels by the series of their onset (first, second).
  struct Vowel {
    const char *khmer, *first, *second;
  };
  const std::vector<Vowel> compound = {
      {"ុំ", "om", "um"},  {"ាំ } ង", "ă", "eă"}, {"ាំ", "ăm", "ŏâm"}, {"ោះ", "aôh", "uŏh"},
      {"េះ", "éh", "éh"},  {"ុះ", "ŏh", "uh"},    {"ិះ", "ĕh", "ĭh"},  {"ះ", "ăh", "eăh"},
      {"ៈ", "ă", "eă"},    {"ំ", "âm", "um"}};
  const std::vector<Vowel> simple = {
      {"ា", "a", "éa"},    {"ិ", "ĕ", "ĭ"},    {"ី", "ei", "i"},   {"ឹ", "œ̆", "œ̆"},
      {"ឺ", "œ", "œ"},     {"ុ", "ŏ", "ŭ"},    {"ូ", "o", "u"},    {"ួ", "uŏ", "uŏ"},
      {"ើ", "aeu", "eu"},  {"ឿ", "œă", "œă"},  {"ៀ", "iĕ", "iĕ"},  {"េ", "é", "é"},
      {"ែ", "ê", "ê"},     {"ៃ", "ai", "ey"},  {"ោ", "aô", "ou"},  {"ៅ", "au", "ŏu"},
      {"័ } យ", "a", "e"}, {"័", "a", "ŏ"}};
  for (const Vowel& v : compound) {
    rules += m1 + " " + v.khmer + " > " + v.first + ";\n";
    rules += m2 + " " + v.khmer + " > " + v.second + ";\n";
  }
  // ់ over the final shortens the vowel before it.
  rules += m1 + " " + inherent + " } " + c + " ់ > ă;\n" + m2 + " " + inherent + " } " + c +
           " ់ > ó;\n" + m1 + " ា } " + c + " ់ > ă;\n" + m2 + " ា } " + c + " ់ > eă;\n";
  for (const Vowel& v : simple) {
    rules += m1 + " " + v.khmer + " > " + v.first + ";\n";
    rules += m2 + " " + v.khmer + " > " + v.second + ";\n";
  }
  rules += m1 + " " + inherent + " > â;\n" + m2 + " " + inherent + " > ô;\n";
  // Consonants; អ is a glottal stop, not written at the start of a word.
  rules += "ប ៉ > p;\n[:L:] { អ > ’;\nអ > ;\n";
  rules += PairRules({{"ក", "k"},  {"ខ", "kh"}, {"គ", "k"},  {"ឃ", "kh"}, {"ង", "ng"}, {"ច", "ch"},
                      {"ឆ", "chh"}, {"ជ", "ch"}, {"ឈ", "chh"}, {"ញ", "nh"}, {"ដ", "d"},  {"ឋ", "th"},
                      {"ឌ", "d"},  {"ឍ", "th"}, {"ណ", "n"},  {"ត", "t"},  {"ថ", "th"}, {"ទ", "t"},
                      {"ធ", "th"}, {"ន", "n"},  {"ប", "b"},  {"ផ", "ph"}, {"ព", "p"},  {"ភ", "ph"},
                      {"ម", "m"},  {"យ", "y"},  {"រ", "r"},  {"ល", "l"},  {"វ", "v"},  {"ស", "s"},
                      {"ហ", "h"},  {"ឡ", "l"},  {"ឥ", "ĕ"},  {"ឦ", "ei"}, {"ឧ", "ŏ"},  {"ឩ", "ŏu"},
                      {"ឪ", "âu"}, {"ឫ", "rœ̆"}, {"ឬ", "rœ"}, {"ឭ", "lœ̆"}, {"ឮ", "lœ"}, {"ឯ", "ê"},
                      {"ឰ", "ai"}, {"ឱ", "aô"}, {"ឲ", "aô"}, {"ឳ", "âu"}, {"។", "."},  {"៕", "."}},
                     false);
  rules += LetterRules("០១២៣៤៥៦៧៨៩", "0123456789");
  // Left: the markers, the subscript sign, ់ and the other marks.
  rules += "[" + m1 + m2 + inherent + "្់៉៊៌៍៎៏៑៓ាិីឹឺុូួើឿៀេែៃោៅំះៈ័] > ;\n::NFC;\n";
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

// Uzbek Latin to Uzbek Cyrillic: e is э at the start of a word and after a
// vowel, е elsewhere; s'h (the apostrophe keeping s and h apart) is сҳ;
// the tutuq belgisi between letters is ъ. Digraphs in capitals give one
// capital letter.
std::string UzbekCyrillicRules() {
  const std::vector<Pair> digraphs = {
      {"o‘", "ў"}, {"oʻ", "ў"}, {"o'", "ў"}, {"o’", "ў"}, {"g‘", "ғ"}, {"gʻ", "ғ"},
      {"g'", "ғ"}, {"g’", "ғ"}, {"sh", "ш"}, {"ch", "ч"}, {"yo", "ё"}, {"yu", "ю"},
      {"ya", "я"}, {"ye", "е"}};
  std::string rules = "::NFC;\n";
  for (const char* apostrophe : {"'", "’", "ʼ", "ʻ"}) {
    rules += Rule(std::string("s") + apostrophe + "h", "сҳ") +
             Rule(std::string("S") + apostrophe + "h", "Сҳ") +
             Rule(std::string("S") + apostrophe + "H", "СҲ");
  }
  for (const Pair& d : digraphs) {
    icu::UnicodeString upper = icu::UnicodeString::fromUTF8(d.from);
    upper.toUpper();
    std::string from, to;
    upper.toUTF8String(from);
    icu::UnicodeString::fromUTF8(d.to).toUpper().toUTF8String(to);
    if (from != Title(d.from)) rules += Rule(from, to);
  }
  const std::string vowels = "[аеёиоуўэюяАЕЁИОУЎЭЮЯ]";
  rules += vowels + " { e > э;\n[:L:] { e > е;\ne > э;\n" + vowels +
           " { E > Э;\n[:L:] { E > Е;\nE > Э;\n";
  rules += PairRules(digraphs, /*cased=*/true) +
           LetterRules("abdfghijklmnopqrstuvxyzABDFGHIJKLMNOPQRSTUVXYZ",
                       "абдфгҳижклмнопқрстувхйзАБДФГҲИЖКЛМНОПҚРСТУВХЙЗ");
  rules += "[:L:] { [\\'’ʼ] } [:L:] > ъ;\nʼ > ъ;\n";
  return rules;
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
  const NameScript tifinagh{0x2D30, 0x2D7F, "TIFINAGH ", true};
  const std::string names = icu + " Unicode " + U_UNICODE_VERSION + " character names";
  const std::string own = "clean-up rules of tools/gen/translit_rules.cc";
  const std::string unihan_of = "Unihan " U_UNICODE_VERSION " ";
  auto ours = [](const std::string& standard) {
    return "rules of tools/gen/translit_rules.cc after " + standard;
  };

  const std::string hepburn =
      from_icu("ja_Hrkt-ja_Latn/BGN") + " with rules of tools/gen/translit_rules.cc after " +
      "modified Hepburn (small kana, doubled consonants, long vowels, n before b m p)";
  auto hepburn_then = [&](const char* icu_id) {
    return "kana by " + hepburn + ", then " + from_icu(icu_id);
  };

  // In the order of the embedded table.
  const std::vector<RuleFile> files = {
      {"ALALC-Russian", ours("the ALA-LC romanisation of Russian"), AlalcRussianRules()},
      {"Albanian-AlbanianPhonemic", ours("Albanian spelling and its IPA values"), AlbanianRules()},
      icu_file("Amharic-AmharicPhonemic", "am-am_FONIPA"),
      {"Arabic_Latin_Buckwalter", ours("the Buckwalter transliteration of Arabic"),
       BuckwalterRules()},
      {"Arabic_Latin_UNGEGN", ours("the UNGEGN romanisation of Arabic (1972)"),
       ArabicUngegnRules()},
      {"Azerbaijani-Cyrillic", ours("the Azerbaijani Latin and Cyrillic (1958) alphabets"),
       AzerbaijaniCyrillicRules()},
      {"Belarusian-Latin", ours("the Belarusian national romanisation of 2007 (UNGEGN)"),
       BelarusianUngegnRules()},
      {"BoPoMoFo-Key", ours("the standard Zhuyin keyboard layout"), BopomofoKeyRules()},
      icu_file("CastilianSpanish-LatinAmericanSpanish", "es_FONIPA-es_419_FONIPA"),
      icu_file("Chamorro-ChamorroPhonemic", "ch-ch_FONIPA"),
      {"Chinese-Japanese",
       unihan_of + "kJapaneseOn, first reading, in katakana by " + icu + " Latin-Katakana",
       ChineseJapaneseRules(unihan)},
      {"ConjoiningJamo-ConjoiningJamoPhonemic", ours("the Korean sound changes across syllables"),
       JamoSoundChanges()},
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
       "::NFD;\n" + JamoSoundChanges() + "::Null;\n" + JamoIpaRules()},
      {"Hanja-Hangul", unihan_of + "kHangul, first reading", UnihanRules(unihan, "kHangul", "")},
      {"HepburnRomajiDeapostrophize", ours("Hepburn romanisation"), kHepburnDeapostrophize},
      {"HepburnRomajiUnaccent", ours("Hepburn romanisation"), kHepburnUnaccent},
      {"Hungarian-HungarianPhonemic", ours("Hungarian spelling and its IPA values"),
       HungarianRules()},
      icu_file("IPA-XSampa", "und_FONIPA-und_FONXSAMP"),
      {"ISO9-Russian", ours("ISO 9 (1995), Russian letters"), Iso9RussianRules()},
      {"Icelandic-IcelandicPhonemix", ours("Icelandic spelling and its IPA values"),
       IcelandicRules()},
      icu_file("Interlingua-InterlinguaPhonemic", "ia-ia_FONIPA"),
      icu_file("Italian-Amharic", "it-am"),
      icu_file("Italian-Katakana", "it-ja"),
      {"Japanese-Korean", hepburn_then("ja_Latn-ko"), KanaThroughRomajiRules("ja_Latn-ko")},
      {"Japanese-Russian", hepburn_then("ja_Latn-ru"), KanaThroughRomajiRules("ja_Latn-ru")},
      {"Katakana-HepburnRomaji", hepburn, KanaHepburnRules(/*filtered=*/true)},
      icu_file("Kazakh-KazakhPhonemic", "kk-kk_FONIPA"),
      icu_file("Kazakh-Latin", "Kazakh-Latin/BGN"),
      {"Khmer-Latin_tirsola", names, NameRules(khmer)},
      {"Khmer-Latin_sorvik", ours("the UNGEGN romanisation of Khmer"), KhmerSorvikRules()},
      {"Kinyarwanda-KinyarwandaPhonemic", ours("Kinyarwanda spelling and its IPA values"),
       KinyarwandaRules()},
      icu_file("Klingon-KlingonPhonemic", "tlh-tlh_FONIPA"),
      {"Korean-KoreanPhonemic", ours("the Korean sound changes across syllables"),
       "::NFD;\n" + JamoSoundChanges() + "::NFC;\n"},
      icu_file("Korean_Latin_RR", "Hangul-Latin"),
      icu_file("Kyrgyz-KyrgyzPhonemic", "ky-ky_FONIPA"),
      icu_file("Kyrgyz-Latin", "Kirghiz-Latin/BGN"),
      {"Lao-Latin", ours("the BGN/PCGN romanisation of Lao (1966)"), LaoBgnRules()},
      {"Latin-English", ours("the English alphabet"), LatinEnglishRules()},
      icu_file("Latin-LatinPhonemic", "la-la_FONIPA"),
      icu_file("LowerSorbian-LowerSorbianPhonemic", "dsb-dsb_FONIPA"),
      icu_file("Malayalam-Latin_additional", "Malayalam-Latin"),
      icu_file("MandarinPinyin-Russian", "zh_Latn_PINYIN-ru"),
      icu_file("Mongolian-Latin", "Mongolian-Latin/BGN"),
      {"Persian-Latin", ours("the BGN/PCGN romanisation of Persian (1958)"), PersianBgnRules()},
      icu_file("Pinyin-BoPoMoFo", "Latin-Bopomofo"),
      icu_file("Polish-PolishPhonemic", "pl-pl_FONIPA"),
      icu_file("PolishPhonemic-Japanese", "pl_FONIPA-ja"),
      {"Polivanov-GUGK", ours("the GUGK romanisation of Russian letters"), PolivanovGugkRules()},
      {"PolyphoneHan-Latin",
       ours("Hanyu Pinyin words for polyphones") + ", then " + from_icu("Han-Latin"),
       PolyphoneHanRules()},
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
      {"Tibetan-Latin", ours("Extended Wylie transliteration of Tibetan"), TibetanWylieRules()},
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
