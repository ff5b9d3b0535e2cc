// Writes the rule files of the ICU transliterators that i18n/translit
// embeds, one "<id>.txt" each, and the two TransliteratorSpec documents that
// list them, into OUT_DIR. Built and run by gen_translit_rules.
//
//   translit_rules OUT_DIR UNIHAN_READINGS_TXT TERRA_PINYIN_DICT TERRA_PINYIN_TABLE
//                  PINYIN_PHRASES_TSV HANJA_WORDS_TXT KOREAN_HUNSPELL_DIC
//
// Where ICU 72 has the transliterator or a near one, the rules are its own
// (Transliterator::toRules), some with additions or with mends where they
// miss the standard; Han-JyutpingBase, Chinese-Japanese and Han-BoPoMoFoKey
// come from the first kCantonese, kJapaneseOn and kMandarin readings of
// Unihan, Hanja-Hangul from kHangul and a word list; the Khmer (tirsola)
// rules, and the Tifinagh letters outside the IRCAM alphabet, from the
// characters' Unicode names; PolyphoneHan-Latin's words from two pinyin
// word lists (see there); the rest are rules of our own after the standard
// each name gives. Every file is parsed back by ICU before it is written.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

struct NameScript {
  UChar32 first, last;
  const char* prefix;  // "KHMER "
  bool last_word;      // the name's last word names the sound, else its first
};

// Words of character names that say what a character is or which of two
// alike it is, never how it sounds (QOO TYPE ONE is qoo).
bool NotASound(const std::string& word) {
  static const std::set<std::string> kNotSounds = {
      "CAPITAL", "DIGIT", "INDEPENDENT", "LETTER", "MARK", "MODIFIER", "SIGN",  "SMALL",
      "SUBJOINED", "TYPE", "VOWEL", "ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX",
      "SEVEN", "EIGHT", "NINE"};
  return kNotSounds.count(word) > 0;
}

// The sound a letter's name gives, lower case: of the name's words that
// can be sounds, the last or the first as the script names its letters.
std::string Sound(const NameScript& script, std::vector<std::string> words) {
  words.erase(std::remove_if(words.begin(), words.end(), NotASound), words.end());
  if (words.empty()) Die("no sound in a character name of " + std::string(script.prefix));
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
      plain_rules += Operand(c) + " > " + Sound(script, words) + ";\n";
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

const char kPreprocessHindi[] =
    "# Joiners and dandas out of the way of the Devanagari romanisation.\n"
    "[\\u200C\\u200D] > ;\n। > '.';\n॥ > '.';\n";

const char kPreprocessArabic[] =
    "# Tatweel and Arabic punctuation out of the way of the romanisation.\n"
    "ـ > ;\n، > ',';\n؛ > ';';\n؟ > '?';\n٪ > '%';\n٫ > '.';\n٬ > ',';\n۔ > '.';\n";

// Marks are taken off Latin letters only, so that text the romanisation
// left in its own script (Hangul, Devanagari) comes out as it came.
const char kPostprocessArabic[] =
    "# Hamza and ain as apostrophes, no diacritics after the romanisation;\n"
    "# ISO 233 writes a hamza on its carrier as a hook above.\n"
    "::NFD;\n\\u0309 > \\';\n[ʾʼʿ] > \\';\n([:Latin:]) [[:Mn:]-[\\u0309]]+ > $1;\n::NFC;\n";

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

std::string Upper(const std::string& text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  s.toUpper(icu::Locale::getRoot());
  std::string utf8;
  s.toUTF8String(utf8);
  return utf8;
}

// What a rule's context takes for the edge of a word: any character but a
// letter or a mark, and the two ends of the text.
const char kNotLetter[] = "[^[:L:][:M:]]";

// ICU's rules with every occurrence of each `from` replaced by its `to`; a
// `from` that is not there means ICU's rules have changed under us.
std::string Patched(std::string rules, const std::vector<Pair>& edits) {
  for (const Pair& e : edits) {
    const std::string from = e.from, to = e.to;
    size_t at = rules.find(from);
    if (at == std::string::npos) Die("rules to patch no longer hold: " + from);
    for (; at != std::string::npos; at = rules.find(from, at + to.size())) {
      rules.replace(at, from.size(), to);
    }
  }
  return rules;
}

// A rule in lower case: `from` between the contexts (sets in lower case;
// either may be empty) becomes `to`.
struct CasedRule {
  std::string before, from, after, to;
};

// Each rule followed by its capital forms, the contexts taking either
// case: a source in title case gives its output in title case and one in
// capitals gives it in capitals; a single capital letter whose output has
// more than one letter gives them in capitals next to another capital (a
// word in capitals) and in title case elsewhere.
std::string CasedRules(const std::vector<CasedRule>& cased) {
  const auto either_case = [](const std::string& set) {
    return set.empty() ? set : "[" + set + Upper(set) + "]";
  };
  std::string rules;
  for (const CasedRule& r : cased) {
    const std::string before = r.before.empty() ? "" : either_case(r.before) + " { ";
    const std::string after = r.after.empty() ? "" : " } " + either_case(r.after);
    const auto rule = [&](const std::string& b, const std::string& from, const std::string& a,
                          const std::string& to) {
      return b + Quote(from) + a + " > " + Quote(to) + ";\n";
    };
    rules += rule(before, r.from, after, r.to);
    const std::string capital = Upper(r.from), title = Title(r.from);
    if (capital != title) rules += rule(before, capital, after, Upper(r.to));
    if (capital == title && Upper(r.to) != Title(r.to)) {
      if (before.empty()) rules += rule("[:Lu:] { ", capital, after, Upper(r.to));
      if (after.empty()) rules += rule(before, capital, " } [:Lu:]", Upper(r.to));
    }
    if (title != r.from) rules += rule(before, title, after, Title(r.to));
  }
  return rules;
}

// Single letters to their sounds, with their capitals as CasedRules gives
// them.
std::string CapitalisedRules(const std::vector<Pair>& pairs) {
  std::vector<CasedRule> cased;
  for (const Pair& p : pairs) cased.push_back({"", p.from, "", p.to});
  return CasedRules(cased);
}

std::string FirstCharacter(const std::string& text) {
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  return Utf8(s.char32At(0));
}

// Regressive voicing of obstruents in IPA text: an obstruent takes the
// voice of the obstruent after it (a long mark between them aside), and
// with `final_devoicing` a word ends voiceless. `pairs` are (voiced,
// voiceless), a longer sound before one it starts with; the voiced sounds
// whose first character is in `inert` take part but give their voice to
// nothing. The pass runs `passes` times, so that a cluster of that many
// obstruents follows its last one.
std::string VoicingRules(const std::vector<Pair>& pairs, const std::string& inert,
                         bool final_devoicing, int passes) {
  std::string voiceless_starts, voiced_starts;
  for (const Pair& p : pairs) {
    const std::string voiceless = FirstCharacter(p.to), voiced = FirstCharacter(p.from);
    if (voiceless_starts.find(voiceless) == std::string::npos) voiceless_starts += voiceless;
    if (inert.find(voiced) == std::string::npos &&
        voiced_starts.find(voiced) == std::string::npos) {
      voiced_starts += voiced;
    }
  }
  std::string pass = "::Null;\n";
  for (const Pair& p : pairs) {
    pass += Quote(p.from) + " } ː?[" + voiceless_starts + "] > " + Quote(p.to) + ";\n";
    if (final_devoicing) pass += Quote(p.from) + " } ː?" + kNotLetter + " > " + Quote(p.to) + ";\n";
    pass += Quote(p.to) + " } ː?[" + voiced_starts + "] > " + Quote(p.from) + ";\n";
  }
  std::string rules;
  for (int i = 0; i < passes; ++i) rules += pass;
  return rules;
}

// Full-width punctuation and the full-width forms of ASCII to ASCII before
// romanisation, so that the romanised words keep their punctuation; the
// punctuation that ends a sentence or clause takes the space after it that
// Latin text puts there and Han text does not, unless it stands between two
// digits, where it is part of the number (３．１４, １，０００, １２：３０).
std::string PreprocessHanRules() {
  std::string rules = "# Full-width punctuation and forms of ASCII to ASCII before romanisation.\n";
  for (const Pair& p : std::vector<Pair>{{"．", "."}, {"，", ","}, {"：", ":"}}) {
    rules += std::string("[:Nd:] { ") + p.from + " } [:Nd:] > " + Quote(p.to) + ";\n";
  }
  const std::string next_word = " } [[:L:][:N:][:Ps:][:Pi:]] > ";
  for (const Pair& p : std::vector<Pair>{{"。", "."},
                                         {"｡", "."},
                                         {"．", "."},
                                         {"，", ","},
                                         {"、", ","},
                                         {"！", "!"},
                                         {"？", "?"},
                                         {"：", ":"},
                                         {"；", ";"}}) {
    rules += p.from + next_word + Quote(std::string(p.to) + " ") + ";\n";
  }
  char rule[32];
  for (UChar32 c = 0xFF01; c <= 0xFF5E; ++c) {
    std::snprintf(rule, sizeof(rule), "\\u%04X > \\u%04X;\n", c, c - 0xFEE0);
    rules += rule;
  }
  return rules +
         "。 > '.';\n｡ > '.';\n、 > ',';\n「 > '\"';\n」 > '\"';\n"
         "『 > '\"';\n』 > '\"';\n《 > '\"';\n》 > '\"';\n　 > ' ';\n";
}

// Plain ASCII in the values of the Hunterian romanisation, after the ISO
// 15919 romanisation of the Indic scripts (and ISO 11940 of Thai): c and
// ch as ch and chh, ś ṣ as sh, r̥ l̥ as ri li, ḻ as zh, the nasal sign as m
// before a labial and n elsewhere, candrabindu as n; no other diacritics.
std::string HunterianRules(const std::string& comment) {
  return comment +
         "ch > chh;\nCh > Chh;\nc > ch;\nC > Ch;\n"
         "[ṁṃ] } [pbmPBM] > m;\n[ṁṃ] > n;\nm̐ > n;\n"
         "ś > sh;\nŚ > Sh;\nṣ > sh;\nṢ > Sh;\nr̥ > ri;\nR̥ > Ri;\nl̥ > li;\nL̥ > Li;\nḻ > zh;\n"
         "::NFD;\n::[:Nonspacing Mark:] Remove;\n[ʹʺ] > ;\n::NFC;\n";
}

// Tajik Cyrillic in the BGN/PCGN romanisation of 1994, with the letters
// the reform of 1998 dropped as that system's notes give them (ц as ts
// between vowels and s elsewhere, щ as sh, ь unwritten, ы as i).
std::string TajikRules() {
  return "::NFC;\n" + CasedRules({{"[aeiouíŭė]", "ц", "[аеёиӣоуӯэюя]", "ts"}}) +
         CapitalisedRules({{"а", "a"},  {"б", "b"},  {"в", "v"},  {"г", "g"},  {"ғ", "gh"},
                           {"д", "d"},  {"е", "e"},  {"ё", "yo"}, {"ж", "zh"}, {"з", "z"},
                           {"и", "i"},  {"ӣ", "í"},  {"й", "y"},  {"к", "k"},  {"қ", "q"},
                           {"л", "l"},  {"м", "m"},  {"н", "n"},  {"о", "o"},  {"п", "p"},
                           {"р", "r"},  {"с", "s"},  {"т", "t"},  {"у", "u"},  {"ӯ", "ŭ"},
                           {"ф", "f"},  {"х", "kh"}, {"ҳ", "h"},  {"ч", "ch"}, {"ҷ", "j"},
                           {"ш", "sh"}, {"ъ", "’"},  {"э", "ė"},  {"ю", "yu"}, {"я", "ya"},
                           {"ц", "s"},  {"щ", "sh"}, {"ь", ""},   {"ы", "i"}});
}

// Tifinagh in the Latin transcription of the IRCAM (the Royal Institute
// of the Amazigh Culture), in a first pass; letters outside its alphabet
// then as their Unicode names give them.
std::string TifinaghRules(const NameScript& tifinagh) {
  const std::string head = "::NFC;\n";
  const std::string names = NameRules(tifinagh);
  if (names.rfind(head, 0) != 0) Die("the name rules no longer start with " + head);
  return head +
         PairRules({{"ⴳⵯ", "gʷ"}, {"ⴽⵯ", "kʷ"}, {"ⴰ", "a"}, {"ⴱ", "b"}, {"ⴳ", "g"}, {"ⴷ", "d"},
                    {"ⴹ", "ḍ"},   {"ⴻ", "e"},   {"ⴼ", "f"}, {"ⴽ", "k"}, {"ⵀ", "h"}, {"ⵃ", "ḥ"},
                    {"ⵄ", "ɛ"},   {"ⵅ", "x"},   {"ⵇ", "q"}, {"ⵉ", "i"}, {"ⵊ", "j"}, {"ⵍ", "l"},
                    {"ⵎ", "m"},   {"ⵏ", "n"},   {"ⵓ", "u"}, {"ⵔ", "r"}, {"ⵕ", "ṛ"}, {"ⵖ", "ɣ"},
                    {"ⵙ", "s"},   {"ⵚ", "ṣ"},   {"ⵛ", "c"}, {"ⵜ", "t"}, {"ⵟ", "ṭ"}, {"ⵡ", "w"},
                    {"ⵢ", "y"},   {"ⵣ", "z"},   {"ⵥ", "ẓ"}, {"ⵯ", "ʷ"}},
                   false) +
         "::Null;\n" + names.substr(head.size());
}

// Hangul in the Revised Romanization of Korean (2000), on conjoining
// jamo. It writes the sound changes between syllables that it names: a
// final carried over to a following vowel, nasal and liquid assimilation,
// palatalisation of t before i, and h with a following g d j as k t ch;
// not tensing, nor h after a final k t p in nouns (묵호 mukho). The
// passive and causative -히- (-혀, -혔) of verbs takes the stop before it
// into its h (잡혀 japyeo, 막히다 makida, 굳히다 guchida).
std::string KoreanRrRules() {
  const char* const initials[19] = {"g",  "kk", "n", "d",  "tt", "r", "m", "b", "pp", "s",
                                    "ss", "",   "j", "jj", "ch", "k", "t", "p", "h"};
  const char* const vowels[21] = {"a",  "ae", "ya", "yae", "eo", "e",  "yeo",
                                  "ye", "o",  "wa", "wae", "oe", "yo", "u",
                                  "wo", "we", "wi", "yu",  "eu", "ui", "i"};
  // Each final (U+11A8 on): its sound alone; before a silent initial, what
  // stays and what is carried over; its kind for assimilation (k, n, t, l,
  // m, p, N for ng); and whether it holds an h.
  struct Final {
    const char *alone, *stays, *carried;
    char kind;
    bool h;
  };
  const Final finals[27] = {
      {"k", "", "g", 'k', false},  {"k", "", "kk", 'k', false}, {"k", "k", "s", 'k', false},
      {"n", "", "n", 'n', false},  {"n", "n", "j", 'n', false}, {"n", "", "n", 'n', true},
      {"t", "", "d", 't', false},  {"l", "", "r", 'l', false},  {"k", "l", "g", 'k', false},
      {"m", "l", "m", 'm', false}, {"l", "l", "b", 'l', false}, {"l", "l", "s", 'l', false},
      {"l", "l", "t", 'l', false}, {"p", "l", "p", 'p', false}, {"l", "", "r", 'l', true},
      {"m", "", "m", 'm', false},  {"p", "", "b", 'p', false},  {"p", "p", "s", 'p', false},
      {"t", "", "s", 't', false},  {"t", "", "ss", 't', false}, {"ng", "ng", "", 'N', false},
      {"t", "", "j", 't', false},  {"t", "", "ch", 't', false}, {"k", "", "k", 'k', false},
      {"t", "", "t", 't', false},  {"p", "", "p", 'p', false},  {"t", "", "", 't', true}};
  const auto nasal = [](char kind) -> std::string {
    switch (kind) {
      case 'k':
      case 'N':
        return "ng";
      case 'p':
      case 'm':
        return "m";
      case 'l':
        return "l";
      default:
        return "n";
    }
  };
  std::string rules = "::NFD;\n";
  for (int f = 0; f < 27; ++f) {
    const Final& fin = finals[f];
    const std::string final_jamo = Utf8(0x11A8 + f);
    // t (ㄷ ㅌ ㄾ) carried over to i is palatalised.
    const char* palatal = f == 6 ? "j" : (f == 24 || f == 12) ? "ch" : nullptr;
    if (palatal) {
      rules += final_jamo + " ᄋ } ᅵ > " + fin.stays + palatal + ";\n";
    }
    const std::string carried = fin.carried;
    const char* aspirate = nullptr;
    if (carried == "g" || carried == "kk") aspirate = "k";
    if (carried == "b") aspirate = "p";
    if (carried == "d" || carried == "j") aspirate = "ch";
    if (aspirate && !fin.h) {
      const std::string out = fin.stays + std::string(aspirate);
      rules += final_jamo + " ᄒ } ᅵ > " + out + ";\n";
      rules += final_jamo + " ᄒ } ᅧ [^ᆨ-ᆺᆼ-ᇂ] > " + out + ";\n";
    }
    for (int i = 0; i < 19; ++i) {
      const std::string initial = initials[i];
      std::string out;
      if (i == 11) {  // a silent initial
        out = std::string(fin.stays) + fin.carried;
      } else if (fin.h && (i == 0 || i == 3 || i == 12)) {  // h with g d j
        out = std::string(f == 5 ? "n" : f == 14 ? "l" : "") + (i == 0 ? "k" : i == 3 ? "t" : "ch");
      } else if (i == 2 || i == 6) {  // before n m
        out = (fin.kind == 'l' && i == 2) ? "ll" : nasal(fin.kind) + initial;
      } else if (i == 5) {  // before r
        out = fin.kind == 'n' || fin.kind == 'l' ? "ll" : nasal(fin.kind) + "n";
      } else if (f == 26 && i == 9) {  // h before s
        out = "s";
      } else {
        out = std::string(fin.alone) + initial;
      }
      rules += final_jamo + Utf8(0x1100 + i) + " > " + Quote(out) + ";\n";
    }
  }
  for (int i = 0; i < 19; ++i) rules += Utf8(0x1100 + i) + " > " + Quote(initials[i]) + ";\n";
  for (int v = 0; v < 21; ++v) rules += Utf8(0x1161 + v) + " > " + vowels[v] + ";\n";
  for (int f = 0; f < 27; ++f) rules += Utf8(0x11A8 + f) + " > " + finals[f].alone + ";\n";
  return rules + "::NFC;\n";
}

// ALA-LC romanisation of Russian back to Cyrillic; the tie (U+0361), or
// the two half marks (U+FE20, U+FE21) that library records also use, marks
// the letters that one Cyrillic letter gives. A capital that ALA-LC writes
// with more than one letter comes in capitals (T͡S) in a word of capitals
// and in title case (T͡s) elsewhere.
std::string AlalcRussianRules() {
  const std::vector<Pair> pairs = {
      {"shch", "щ"}, {"t͡s", "ц"}, {"i͡u", "ю"}, {"i͡a", "я"}, {"zh", "ж"}, {"kh", "х"}, {"ch", "ч"},
      {"sh", "ш"},   {"ë", "ё"},  {"ĭ", "й"},  {"ė", "э"},  {"ʺ", "ъ"},  {"ʹ", "ь"},  {"a", "а"},
      {"b", "б"},    {"v", "в"},  {"g", "г"},  {"d", "д"},  {"e", "е"},  {"z", "з"},  {"i", "и"},
      {"k", "к"},    {"l", "л"},  {"m", "м"},  {"n", "н"},  {"o", "о"},  {"p", "п"},  {"r", "р"},
      {"s", "с"},    {"t", "т"},  {"u", "у"},  {"f", "ф"},  {"y", "ы"}};
  std::string capitals;
  for (const Pair& p : pairs) {
    if (Upper(p.from) != Title(p.from)) capitals += Rule(Upper(p.from), Upper(p.to));
  }
  return "::NFC;\n\\uFE20 > \\u0361;\n\\uFE21 > ;\n::Null;\n" + capitals +
         PairRules(pairs, /*cased=*/true);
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
  // Buckwalter writes the shadda straight after its consonant, before the
  // vowel, where Unicode's canonical order puts the vowel first.
  std::string shadda_first;
  const std::vector<Pair> vowels = {{"ً", "F"}, {"ٌ", "N"}, {"ٍ", "K"},
                                    {"َ", "a"}, {"ُ", "u"}, {"ِ", "i"}};
  for (const Pair& v : vowels)
    shadda_first += Rule(std::string(v.from) + "ّ", std::string("~") + v.to);
  return "::NFC;\n" + shadda_first +
         LetterRules("ءآأؤإئابةتثجحخدذرزسشصضطظعغـفقكلمنهوىيًٌٍَُِّْٰٱپچڤگ",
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
// which has no mark, is typed as a space after the syllable. Text mostly
// leaves it unmarked: a syllable ends without a mark where the next
// letter cannot go on it (after a final; after a medial, an initial or a
// medial; after ㄓ-ㄙ, which stand alone, an initial), and gets its space
// there. Two other initials are one syllable (ㄏㄇ).
std::string BopomofoKeyRules() {
  const std::string initial = "[ㄅ-ㄙ]", final = "[ㄚ-ㄦ]", medial = "[ㄧㄨㄩ]";
  return final + " { ([ㄅ-ㄩ]) > ' ' $1;\n" + medial + " { ([ㄅ-ㄙㄧㄨㄩ]) > ' ' $1;\n" +
         "[ㄓ-ㄙ] { (" + initial + ") > ' ' $1;\n::Null;\n" +
         LetterRules(
      "ㄅㄆㄇㄈㄉㄊㄋㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙㄧㄨㄩㄚㄛㄜㄝ"
      "ㄞㄟㄠㄡㄢㄣㄤㄥㄦˊˇˋ˙ˉ",
      "1qaz2wsxedcrfv5tgbyhnujm8ik,9ol.0p;/-6347 ");
}

// Calls visit(character, field, value) for each line of a Unihan file.
template <typename Visit>
void ReadUnihan(const std::string& readings_path, Visit visit) {
  std::ifstream in(readings_path);
  if (!in) Die("cannot read " + readings_path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, name, value;
    std::getline(fields, code, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, value);
    if (code.size() < 3) continue;
    visit(static_cast<UChar32>(std::strtol(code.c_str() + 2, nullptr, 16)), name, value);
  }
}

// Unihan readings of one field, in their order, by character.
std::map<UChar32, std::vector<std::string>> Readings(const std::string& readings_path,
                                                     const std::string& field) {
  std::map<UChar32, std::vector<std::string>> readings;
  ReadUnihan(readings_path, [&](UChar32 c, const std::string& name, const std::string& value) {
    if (name != field) return;
    readings[c] = Words(value);
    if (readings[c].empty()) Die("an empty " + field + " reading in " + readings_path);
  });
  if (readings.empty()) Die("no " + field + " readings in " + readings_path);
  return readings;
}

// Unihan readings of one field, first reading each, by character.
std::map<UChar32, std::string> FirstReadings(const std::string& readings_path,
                                             const std::string& field) {
  std::map<UChar32, std::string> first;
  for (const auto& [c, all] : Readings(readings_path, field)) first[c] = all.front();
  return first;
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
      FirstReadings(readings_path, field), [](const std::string& r) { return r; },
      [](const std::string&) { return true; }, head);
}

// A Hangul syllable as the initial-sound law of South Korea writes it at
// the start of a word: ㄹ before i or y as ㅇ and otherwise as ㄴ, ㄴ
// before i or y as ㅇ.
std::string InitialSoundLaw(const std::string& syllable) {
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(syllable);
  const UChar32 c = s.char32At(0);
  if (s.countChar32() != 1 || c < 0xAC00 || c > 0xD7A3) return syllable;
  const int lead = (c - 0xAC00) / 588, vowel = (c - 0xAC00) % 588 / 28;
  const bool iotated = vowel == 2 || vowel == 6 || vowel == 7 || vowel == 12 || vowel == 17 ||
                       vowel == 20;  // ㅑ ㅕ ㅖ ㅛ ㅠ ㅣ
  int law = lead;
  if (lead == 5) law = iotated ? 11 : 2;             // ㄹ
  if (lead == 2 && iotated && vowel != 2) law = 11;  // ㄴ
  return Utf8(c + (law - lead) * 588);
}

std::vector<UChar32> CodePoints(const std::string& text);

// The words of a Hunspell dictionary (ko.dic of Debian's hunspell-ko,
// stored as conjoining jamo), composed, without their affix flags.
std::set<std::string> HunspellWords(const std::string& path) {
  std::ifstream in(path);
  if (!in) Die("cannot read " + path);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) Die("no NFC normalizer");
  std::set<std::string> words;
  std::string line;
  std::getline(in, line);  // the entry count
  while (std::getline(in, line)) {
    std::string word;
    nfc->normalize(icu::UnicodeString::fromUTF8(line.substr(0, line.find('/'))), err)
        .toUTF8String(word);
    if (U_FAILURE(err)) Die("cannot compose " + line);
    words.insert(word);
  }
  if (words.empty()) Die("no words in " + path);
  return words;
}

// The Hanja words of a word list of "hangul:hanja:gloss" lines (hanja.txt
// of Debian's libhangul-data), each with its one reading: of the readings
// the list gives a word, those that another one is under the initial-sound
// law (려행 beside 여행, 비률 beside 비율) are dropped, then, of several
// left, those that are no word of the Korean dictionary `korean` (자전차
// beside 자전거); a word still read two ways (行列 항렬 or 행렬) is left
// out. Words whose characters all have kHangul readings only.
std::map<std::string, std::string> HanjaWords(
    const std::string& path, const std::map<UChar32, std::vector<std::string>>& hangul,
    const std::set<std::string>& korean) {
  std::ifstream in(path);
  if (!in) Die("cannot read " + path);
  std::map<std::string, std::set<std::string>> listed;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':'), second = line.find(':', colon + 1);
    if (colon == std::string::npos || second == std::string::npos) continue;
    const std::string reading = line.substr(0, colon);
    const std::string hanja = line.substr(colon + 1, second - colon - 1);
    const std::vector<UChar32> chars = CodePoints(hanja), syllables = CodePoints(reading);
    if (chars.size() < 2 || chars.size() != syllables.size()) continue;
    bool usable = true;
    for (size_t i = 0; i < chars.size(); ++i) {
      usable = usable && hangul.count(chars[i]) && syllables[i] >= 0xAC00 && syllables[i] <= 0xD7A3;
    }
    if (usable) listed[hanja].insert(reading);
  }
  if (listed.empty()) Die("no Hanja words in " + path);
  std::map<std::string, std::string> words;
  for (const auto& [hanja, readings] : listed) {
    std::vector<std::string> kept;
    for (const std::string& a : readings) {
      const std::vector<UChar32> as = CodePoints(a);
      const bool law_less = std::any_of(readings.begin(), readings.end(), [&](const std::string& b) {
        if (b == a) return false;
        const std::vector<UChar32> bs = CodePoints(b);
        for (size_t i = 0; i < as.size(); ++i) {
          if (bs[i] != as[i] && Utf8(bs[i]) != InitialSoundLaw(Utf8(as[i]))) return false;
        }
        return true;
      });
      if (!law_less) kept.push_back(a);
    }
    if (kept.size() > 1) {
      std::vector<std::string> known;
      for (const std::string& k : kept) {
        if (korean.count(k)) known.push_back(k);
      }
      if (known.size() == 1) kept = known;
    }
    if (kept.size() == 1) words[hanja] = kept.front();
  }
  return words;
}

// Hanja to Hangul, word by word and then character by character, the
// initial-sound law applied at the start of a run of Hanja and at the start
// of each listed word inside it (國民年金 국민연금).
//
// A character's reading is its usual one: the kHangul reading the words of
// the list give it most often (車 차, though Unihan lists 거 first), where
// only one reading fits the syllable (a word's first syllable fits both 리
// and 이 of 李); a character in no word takes its first reading, or of two
// where one is the other under the law (리 and 이), the other. A word is
// read as a whole where the longest words before it and the usual
// readings would misread it (銀行 needs none once 行 is 행; 自轉車 does),
// its first syllable as inside a run (旅行 as 려행, which the law makes
// 여행 at a run's start). A word the law changes is read as a whole too,
// unless a word read so starts it (旅行社 after 旅行), with the mark of a
// word's start where the character before it stands before its first one
// in no listed word that reads it without the law (年金 in 國民年金, not
// 念日 in 紀念日); a longer word that this would misread is read as a
// whole. Words, characters and the law are three passes: a mark (U+E000)
// before each run and each such word lets the last one see where the law
// applies after the first two have read the Hanja.
std::string HanjaHangulRules(const std::string& unihan, const std::string& hanja_words,
                             const std::string& korean_dictionary) {
  std::map<UChar32, std::vector<std::string>> hangul;
  for (const auto& [c, all] : Readings(unihan, "kHangul")) {
    for (const std::string& r : all) hangul[c].push_back(r.substr(0, r.find(':')));  // "가:0E"
  }
  const std::map<std::string, std::string> words =
      HanjaWords(hanja_words, hangul, HunspellWords(korean_dictionary));

  std::map<UChar32, std::map<std::string, int>> votes;
  for (const auto& [hanja, reading] : words) {
    const std::vector<UChar32> chars = CodePoints(hanja), syllables = CodePoints(reading);
    for (size_t i = 0; i < chars.size(); ++i) {
      const std::string s = Utf8(syllables[i]);
      std::vector<std::string> fits;
      for (const std::string& r : hangul.at(chars[i])) {
        if (r == s || (i == 0 && InitialSoundLaw(r) == s)) fits.push_back(r);
      }
      if (fits.size() == 1) ++votes[chars[i]][fits.front()];
    }
  }
  std::map<UChar32, std::string> usual;
  for (const auto& [c, syllables] : hangul) {
    std::string base = syllables.front();
    for (const std::string& r : syllables) {
      if (InitialSoundLaw(r) != r &&
          std::find(syllables.begin(), syllables.end(), InitialSoundLaw(r)) != syllables.end()) {
        base = r;
      }
    }
    int most = 0;
    for (const std::string& r : syllables) {  // ties to the reading Unihan lists first
      const auto v = votes.find(c);
      const int n = v == votes.end() || !v->second.count(r) ? 0 : v->second.at(r);
      if (n > most) most = n, base = r;
    }
    usual[c] = base;
  }

  // Shorter words first, so that each is checked against the rules it
  // would meet.
  struct Word {
    std::vector<UChar32> chars;
    std::string inside;
    std::string first;  // its first syllable at a word's start
  };
  std::vector<Word> by_length;
  for (const auto& [hanja, reading] : words) {
    const std::vector<UChar32> chars = CodePoints(hanja), syllables = CodePoints(reading);
    std::string inside = reading;
    if (InitialSoundLaw(usual.at(chars[0])) == Utf8(syllables[0])) {
      inside = usual.at(chars[0]) + reading.substr(Utf8(syllables[0]).size());
    }
    by_length.push_back({chars, inside, Utf8(syllables[0])});
  }
  std::stable_sort(by_length.begin(), by_length.end(),
                   [](const Word& a, const Word& b) { return a.chars.size() < b.chars.size(); });
  // The characters after which a character is read inside a word, not at
  // a word's start, in some listed word (紀 of 紀念 기념 for 念, where 念日
  // is 염일 at a word's start): a word the law changes is not taken to start
  // after one of them.
  std::map<UChar32, std::set<UChar32>> joined;
  for (const auto& [hanja, reading] : words) {
    const std::vector<UChar32> chars = CodePoints(hanja), syllables = CodePoints(reading);
    for (size_t i = 1; i < chars.size(); ++i) {
      const std::string s = Utf8(syllables[i]);
      const std::vector<std::string>& all = hangul.at(chars[i]);
      if (std::none_of(all.begin(), all.end(),
                       [&](const std::string& r) { return r != s && InitialSoundLaw(r) == s; })) {
        joined[chars[i]].insert(chars[i - 1]);
      }
    }
  }
  std::map<std::string, std::string> word_rules;
  std::set<std::string> marked;  // the words read with the mark of a word's start
  size_t longest = 0;
  for (const Word& word : by_length) {
    const std::vector<UChar32>& chars = word.chars;
    std::string read;
    bool starts_marked = false, after_word = false;
    for (size_t at = 0; at < chars.size();) {
      size_t length = std::min(longest, chars.size() - at);
      for (; length >= 2; --length) {
        std::string key;
        for (size_t i = at; i < at + length; ++i) key += Utf8(chars[i]);
        const auto rule = word_rules.find(key);
        if (rule != word_rules.end()) {
          const bool mark = marked.count(key) > 0;
          if (at == 0) starts_marked = mark;
          // As the rules' context sees it: a word read before, or a
          // character that makes no word with this one.
          if (at == 0 || !mark ||
              (!after_word && joined.count(chars[at]) &&
               joined.at(chars[at]).count(chars[at - 1]))) {
            read += rule->second;
          } else {
            const std::string first = Utf8(CodePoints(rule->second)[0]);
            read += InitialSoundLaw(first) + rule->second.substr(first.size());
          }
          break;
        }
      }
      after_word = length >= 2;
      if (length < 2) length = 1, read += usual.at(chars[at]);
      at += length;
    }
    const std::string read_first = Utf8(CodePoints(read)[0]);
    if (read == word.inside &&
        (starts_marked ? InitialSoundLaw(read_first) : read_first) == word.first) {
      continue;
    }
    std::string key;
    for (UChar32 c : chars) key += Utf8(c);
    word_rules[key] = word.inside;
    if (Utf8(CodePoints(word.inside)[0]) != word.first) marked.insert(key);
    longest = std::max(longest, chars.size());
  }
  std::cerr << "translit_rules: Hanja-Hangul reads " << word_rules.size() << " of " << words.size()
            << " words as words\n";

  std::vector<std::pair<std::string, std::string>> ordered(word_rules.begin(), word_rules.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return CodePoints(a.first).size() > CodePoints(b.first).size();
  });
  std::set<std::string> firsts;  // the syllables a run can start with
  std::string rules = "([:Han:]+) > \\uE000 $1;\n::Null;\n";
  // The context of a marked word: a variable, once for each first
  // character, of what may stand before it.
  std::map<UChar32, std::string> contexts;
  for (const std::string& key : marked) {
    const UChar32 c = CodePoints(key)[0];
    if (contexts.count(c) || !joined.count(c)) continue;
    char name[16];
    std::snprintf(name, sizeof(name), "$j%04X", static_cast<unsigned>(c));
    contexts[c] = std::string(name) + " { ";
    rules += name + std::string(" = [^");
    for (UChar32 before : joined.at(c)) rules += Utf8(before);
    rules += "];\n";
  }
  for (const auto& [key, reading] : ordered) {
    firsts.insert(Utf8(CodePoints(reading)[0]));
    if (marked.count(key)) {
      const auto context = contexts.find(CodePoints(key)[0]);
      if (context == contexts.end()) {
        rules += key + " > \\uE000 " + reading + ";\n";
        continue;
      }
      rules += context->second + key + " > \\uE000 " + reading + ";\n";
    }
    rules += key + " > " + reading + ";\n";
  }
  std::map<std::string, std::string> by_reading;
  for (const auto& [c, reading] : usual) {
    by_reading[reading] += Utf8(c);
    firsts.insert(reading);
  }
  rules += "::Null;\n";
  for (const auto& [reading, chars] : by_reading) rules += "[" + chars + "] > " + reading + ";\n";
  rules += "::Null;\n";
  for (const std::string& s : firsts) {
    if (InitialSoundLaw(s) != s) rules += "\\uE000 " + s + " > " + InitialSoundLaw(s) + ";\n";
  }
  return rules + "\\uE000 > ;\n";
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
//  2. plain initials tensed after a stop, and ㄱ ㄷ ㅅ ㅈ after the stems
//     in ㄵ ㄻ (앉다, 젊지), but not the particles of the nouns 삶 and 앎
//     nor the causative and passive -기- of 굶 옮 삶 (옮기다). Stems in a
//     plain ㄴ or ㅁ are left: without a dictionary they cannot be told
//     from nouns and endings (신다 from 신고 "report", 한다, 인데, 감기);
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
      "[ᄉᄋ] ᅡ ᆱ { ᄀ } ᅪ > ᄀ;\n[ᄉᄋ] ᅡ ᆱ { ᄃ } ᅩ ᄅ > ᄄ;\n[ᄉᄋ] ᅡ ᆱ { ᄃ } ᅩ > ᄃ;\n"
      "[ᄉᄋ] ᅡ ᆱ { ᄌ } ᅩ ᄎ > ᄌ;\n"
      "ᄀ ᅮ ᆱ { ᄀ } [ᅵᅧ] > ᄀ;\nᄋ ᅩ ᆱ { ᄀ } [ᅵᅧ] > ᄀ;\nᄉ ᅡ ᆱ { ᄀ } [ᅵᅧ] > ᄀ;\n"
      "[ᆬᆱ] { ᄀ > ᄁ;\n[ᆬᆱ] { ᄃ > ᄄ;\n[ᆬᆱ] { ᄉ > ᄊ;\n[ᆬᆱ] { ᄌ > ᄍ;\n"
      "::Null;\n"
      // 3: the seven finals (ㄺ before ㄱ keeps its ㄹ; ㄼ of 밟- before a
      // consonant is ㅂ).
      "ᄇ ᅡ { ᆲ } [ᄀ-ᄒ] > ᆸ;\nᆰ } ᄁ > ᆯ;\n[ᆩᆿᆪᆰ] > ᆨ;\n[ᆺᆻᆽᆾᇀᇂ] > ᆮ;\n[ᇁᆹᆵ] > ᆸ;\n[ᆲᆳᆴᆶ] > ᆯ;\n"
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
  // ㄹㄹ is a long l (신라, 빨리), not l and a flap.
  return "ᆯ ᄅ > ll;\n" + PairRules(jamo, false);
}

// The voiced and voiceless obstruents of Czech and Slovak in IPA, for
// VoicingRules, with `more` after them (v, which each treats its own way).
std::vector<Pair> CzechSlovakObstruents(const std::vector<Pair>& more) {
  std::vector<Pair> pairs = {{"d͡z", "t͡s"}, {"d͡ʒ", "t͡ʃ"}, {"b", "p"}, {"d", "t"}, {"ɟ", "c"},
                             {"ɡ", "k"},   {"z", "s"},   {"ʒ", "ʃ"}, {"ɦ", "x"}};
  pairs.insert(pairs.end(), more.begin(), more.end());
  return pairs;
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
  // The ideographic full stop and comma as Latin text writes them, with
  // the space after them that Japanese text does not put there.
  ours += "。 } [[:L:][:N:]] > '. ';\n。 > '.';\n、 } [[:L:][:N:]] > ', ';\n、 > ',';\n";
  icu.insert(body + anchor.size(), ours);
  // A small tsu before no consonant (at the end of a word) is not written;
  // after the BGN rules, which double the consonants they know.
  const size_t first_block_end = icu.find("::NULL;\n");
  if (first_block_end == std::string::npos) Die("ja_Hrkt-ja_Latn/BGN lacks its second pass");
  icu.insert(first_block_end, "ッ > ;\nっ > ;\n");
  if (!filtered) return icu;
  return "::[[:Hiragana:][:Katakana:]ー｡-ﾟ、。];\n" + icu;
}

// Kana read in modified Hepburn, then an ICU transform of romanised
// Japanese (ja_Latn-ko, ja_Latn-ru) with the `edits` of each; romanised
// Japanese is read as well. The n of ん before a vowel or y is marked with
// the ASCII apostrophe those transforms read (きんようび, kin'yōbi).
std::string KanaThroughRomajiRules(const char* icu_id, const std::vector<Pair>& edits = {}) {
  return Patched(KanaHepburnRules(/*filtered=*/false), {{" > n’;", " > n\\';"}}) + "::Null;\n" +
         Patched(IcuRules(icu_id), edits);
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
  if (script.article) {
    // A conjunction or preposition before the article is written as a word
    // of its own and the article keeps its a (wa al-qamar, bi al-qalam, li
    // al-qamar where writing drops the alif); only where the marks show the
    // article (a sukun on its lām, or a shadda on the letter after it), as
    // والد wālid is written with the same letters.
    for (const Pair& p : std::vector<Pair>{{"و َ? [اٱ] ل", "wa al-"},
                                           {"ف َ? [اٱ] ل", "fa al-"},
                                           {"ب ِ? [اٱ] ل", "bi al-"},
                                           {"ل ِ? ل", "li al-"}}) {
      for (const std::string& lam_ends : {std::string("ْ"), consonants + " ّ"}) {
        rules += std::string(kNotLetter) + " { " + p.from + " } " + lam_ends + " > " +
                 Quote(p.to) + ";\n";
      }
    }
  }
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
  rules += "، > ',';\n؛ > ';';\n؟ > '?';\n٫ > '.';\n٬ > ',';\n" +
           LetterRules("٠١٢٣٤٥٦٧٨٩۰۱۲۳۴۵۶۷۸۹", "01234567890123456789");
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

// Mandarin readings of Unihan by character, field by field (kTGHZ2013,
// kXHC1983, kHanyuPinyin, kMandarin), each reading with its tone mark.
using HanReadings = std::map<UChar32, std::map<std::string, std::set<std::string>>>;

HanReadings MandarinReadings(const std::string& readings_path) {
  static const std::set<std::string> kFields = {"kTGHZ2013", "kXHC1983", "kHanyuPinyin",
                                                "kMandarin"};
  HanReadings readings;
  ReadUnihan(readings_path, [&](UChar32 c, const std::string& name, const std::string& value) {
    if (!kFields.count(name)) return;
    // "20811.060:háng,xìng" and "131.140:háng 136.100:héng": the readings
    // follow the last colon of each word, comma-separated.
    for (const std::string& word : Words(value)) {
      std::istringstream list(word.substr(word.rfind(':') + 1));
      for (std::string r; std::getline(list, r, ',');) {
        if (!r.empty()) readings[c][name].insert(r);
      }
    }
  });
  if (readings.empty()) Die("no Mandarin readings in " + readings_path);
  return readings;
}

// Every Mandarin reading Unihan gives the character.
std::set<std::string> AllReadings(const HanReadings& readings, UChar32 c) {
  std::set<std::string> all;
  const auto it = readings.find(c);
  if (it == readings.end()) return all;
  for (const auto& [field, set] : it->second) all.insert(set.begin(), set.end());
  return all;
}

// The readings of the mainland standard: those of the 2013 table of
// general characters where it lists the character, else those of the
// 1983 dictionary, else every reading Unihan gives.
std::set<std::string> StandardReadings(const HanReadings& readings, UChar32 c) {
  const auto it = readings.find(c);
  if (it == readings.end()) return {};
  for (const char* field : {"kTGHZ2013", "kXHC1983"}) {
    const auto f = it->second.find(field);
    if (f != it->second.end()) return f->second;
  }
  return AllReadings(readings, c);
}

std::vector<UChar32> CodePoints(const std::string& text) {
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(s.char32At(i));
  return out;
}

// Pinyin syllables compared without tones: marks dropped, ü as v, and the
// u that stands for ü after j, q, x and y, and in üe, spelt u.
class Toneless {
 public:
  Toneless()
      : strip_(Make("Pinyin-Toneless", "::NFD;\n[\\u0300\\u0301\\u0304\\u030C] > ;\n::NFC;\n")) {}
  // Without its tone mark only.
  std::string Unmarked(const std::string& syllable) const { return Apply(*strip_, syllable); }
  std::string operator()(const std::string& syllable) const {
    std::string s = Unmarked(syllable);
    for (size_t p; (p = s.find("ü")) != std::string::npos;) s.replace(p, 2, "v");
    if (!s.empty() && std::string("jqxy").find(s[0]) != std::string::npos) {
      std::replace(s.begin(), s.end(), 'v', 'u');
    }
    for (size_t p; (p = s.find("ve")) != std::string::npos;) s.replace(p, 2, "ue");
    return s;
  }

 private:
  std::unique_ptr<icu::Transliterator> strip_;
};

// "hang2" as "háng": the mark on a or e, on the o of ou, else on the last
// vowel; tone 5 (neutral) unmarked. Empty for what is no such syllable.
std::string MarkTone(const std::string& numbered) {
  if (numbered.size() < 2 || numbered.back() < '1' || numbered.back() > '5') return "";
  std::string s = numbered.substr(0, numbered.size() - 1);
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return "";
  size_t at = s.find_first_of("ae");
  if (at == std::string::npos) at = s.find("ou");
  if (at == std::string::npos) at = s.find_last_of("iouv");
  if (at == std::string::npos) return "";
  static const char* const kMarks[] = {"\u0304", "\u0301", "\u030C", "\u0300", ""};
  s.insert(at + 1, kMarks[numbered.back() - '1']);
  for (size_t p; (p = s.find('v')) != std::string::npos;) s.replace(p, 1, "u\u0308");
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) Die("no NFC normalizer");
  std::string out;
  nfc->normalize(u, err).toUTF8String(out);
  return out;
}

// The syllables of a word joined, with an apostrophe before a syllable
// after the first that starts with a, o or e (cháng'ān).
std::string JoinSyllables(const std::vector<std::string>& syllables) {
  static const icu::UnicodeString kVowels = icu::UnicodeString::fromUTF8("aāáǎàoōóǒòeēéěè");
  std::string out;
  for (size_t i = 0; i < syllables.size(); ++i) {
    if (i > 0 && kVowels.indexOf(CodePoints(syllables[i]).at(0)) >= 0) out += '\'';
    out += syllables[i];
  }
  return out;
}

// The phrases of the pinyin database (main.db of Debian's pinyin-database,
// dumped by gen_translit_rules as "phrase<TAB>freq<TAB>ids"): toneless
// syllables, each an initial id and a final id, and a frequency. The ids
// are named by the data itself: the initial and final that the single
// characters of one Unihan reading give them.
struct PhraseReadings {
  std::set<std::string> readings;  // toneless syllables, space-separated
  long freq = 0;
};

std::map<std::string, PhraseReadings> PinyinPhrases(const std::string& path, const HanReadings& han,
                                                    const Toneless& toneless) {
  struct Row {
    std::string phrase;
    long freq;
    std::vector<int> ids;
  };
  std::ifstream in(path);
  if (!in) Die("cannot read " + path);
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Row row;
    std::string freq, ids;
    std::getline(fields, row.phrase, '\t');
    std::getline(fields, freq, '\t');
    std::getline(fields, ids);
    row.freq = std::atol(freq.c_str());
    for (const std::string& id : Words(ids)) row.ids.push_back(std::atoi(id.c_str()));
    if (row.ids.size() != 2 * CodePoints(row.phrase).size()) Die("bad phrase row: " + line);
    rows.push_back(std::move(row));
  }
  static const std::vector<std::string> kInitials = {"zh", "ch", "sh", "b", "p", "m", "f", "d",
                                                     "t",  "n",  "l",  "g", "k", "h", "j", "q",
                                                     "x",  "r",  "z",  "c", "s", "y", "w"};
  std::map<int, std::map<std::string, int>> votes;
  for (const Row& row : rows) {
    if (row.ids.size() != 2) continue;
    std::set<std::string> syllables;
    for (const std::string& r : AllReadings(han, CodePoints(row.phrase)[0])) {
      syllables.insert(toneless(r));
    }
    if (syllables.size() != 1) continue;
    const std::string& syllable = *syllables.begin();
    std::string initial;
    for (const std::string& i : kInitials) {
      if (syllable.compare(0, i.size(), i) == 0) {
        initial = i;
        break;
      }
    }
    ++votes[row.ids[0]]["<" + initial];
    ++votes[row.ids[1]][">" + syllable.substr(initial.size())];
  }
  std::map<int, std::string> names;  // "<zh" initial, ">ang" final
  for (const auto& [id, counts] : votes) {
    int total = 0;
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      total += it->second;
      if (it->second > best->second) best = it;
    }
    if (best->second * 3 < total * 2) {
      Die("pinyin id " + std::to_string(id) + " has no clear name: " + best->first + " " +
          std::to_string(best->second) + " of " + std::to_string(total));
    }
    names[id] = best->first;
  }
  std::map<std::string, PhraseReadings> phrases;
  for (const Row& row : rows) {
    std::string reading;
    for (size_t i = 0; i < row.ids.size(); i += 2) {
      const auto initial = names.find(row.ids[i]), final = names.find(row.ids[i + 1]);
      if (initial == names.end() || final == names.end() || initial->second[0] != '<' ||
          final->second[0] != '>') {
        Die("unnamed pinyin ids in the row of " + row.phrase);
      }
      if (i > 0) reading += ' ';
      reading += toneless(initial->second.substr(1) + final->second.substr(1));
    }
    PhraseReadings& p = phrases[row.phrase];
    p.readings.insert(reading);
    p.freq = std::max(p.freq, row.freq);
  }
  return phrases;
}

// The one reading of several that differ only in tone: where some
// syllables are neutral in one and toned in another, the toned one, each
// character in its own tone as the word's citation form (地方 dìfāng, not
// the everyday dìfang; 天道 tiāndào). None where the tones differ
// otherwise (应用 yīngyòng or yìngyòng).
std::optional<std::vector<std::string>> CitationReading(
    const std::vector<std::vector<std::string>>& readings, const Toneless& toneless) {
  if (readings.empty()) return std::nullopt;
  std::vector<std::string> out = readings[0];
  for (size_t i = 0; i < out.size(); ++i) {
    std::set<std::string> toned;
    for (const std::vector<std::string>& r : readings) {
      if (toneless.Unmarked(r[i]) != r[i]) toned.insert(r[i]);
    }
    if (toned.size() > 1) return std::nullopt;
    if (toned.size() == 1) out[i] = *toned.begin();
  }
  if (std::find(readings.begin(), readings.end(), out) == readings.end()) return std::nullopt;
  return out;
}

// How many words PolyphoneHan-Latin reads, the most frequent of each kind:
// enough for the words of everyday text, few enough that ICU builds the
// rules in a fraction of a second. Words that ICU would misread come first;
// words that ICU reads right but whose polyphone the word decides join the
// syllables and keep a later word from taking their last character
// (进行长期 is jìnxíng, not a misread 行长).
constexpr size_t kMisreadWordCap = 6000;
constexpr size_t kDecidingWordCap = 3000;

// Han to pinyin choosing a polyphone's reading by word, then ICU's
// Han-Latin for the rest.
//
// The words and their toned readings come from Terra Pinyin (Debian's
// rime-data-terra-pinyin): its dictionary lists the words whose readings
// its author chose, its compiled table adds words read from their
// characters. A word is kept where
//   - every syllable is a reading the mainland standard gives the
//     (simplified) character, a neutral tone where the syllable is one
//     (Terra Pinyin follows Taiwan's readings in places: 星期 xīngqí);
//   - the pinyin database, a mainland phrase list, has the word with one
//     toneless reading (中的 is mostly zhōng de in running text, not the
//     word zhòngdì), and one of the word's readings matches it, or the
//     dictionary's readings that match differ only in neutral tones;
//   - a character's reading differs from the one ICU gives it alone, or,
//     for a word of the dictionary, a character has several readings (the
//     word decides: 行走 xíngzǒu).
// The sandhi tones that Terra Pinyin writes for 一 and 不 become their own
// tones, as Hanyu Pinyin spells words. The most frequent words by the
// database's frequency are read in their simplified form, Terra Pinyin's
// traditional one and ICU's Simplified-Traditional of it, longer words
// first (ICU takes the first rule that matches, and refuses a rule that an
// earlier one masks), right after Han-Latin's own Han-Spacedhan: the
// characters of a word then stand one space apart, and the reading keeps
// that space from the text around it.
std::string PolyphoneHanRules(const std::string& unihan, const std::string& terra_dict,
                              const std::string& terra_table, const std::string& phrase_table) {
  const Toneless toneless;
  const HanReadings han = MandarinReadings(unihan);
  const std::map<std::string, PhraseReadings> phrases = PinyinPhrases(phrase_table, han, toneless);
  auto to_simplified = Make("Traditional-Simplified", "");
  auto to_traditional = Make("Simplified-Traditional", "");
  auto han_latin = Make("Han-Latin", "");
  UErrorCode err = U_ZERO_ERROR;
  const icu::UnicodeSet han_set(icu::UnicodeString::fromUTF8("[:Han:]"), err);
  if (U_FAILURE(err)) Die("no [:Han:]");

  // Simplified word -> its toned readings and written forms. The
  // dictionary lists the words whose readings its author chose; its
  // compiled table adds words read from their characters' readings.
  struct Word {
    std::set<std::vector<std::string>> readings;
    std::set<std::string> forms;
    bool listed = false;
  };
  std::map<std::string, Word> words;
  std::set<std::string> listed;  // as the dictionary writes them
  auto read = [&](const std::string& path, bool table) {
    std::ifstream in(path);
    if (!in) Die("cannot read " + path);
    bool body = table;  // the dictionary's words follow its "..." line
    for (std::string line; std::getline(in, line);) {
      if (line == "...") body = true;
      if (!body || line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string text, code;
      std::getline(fields, text, '\t');
      std::getline(fields, code, '\t');
      const std::vector<UChar32> chars = CodePoints(text);
      const std::vector<std::string> numbered = Words(code);
      if (chars.size() < 2 || numbered.size() != chars.size() ||
          !han_set.containsAll(icu::UnicodeString::fromUTF8(text)) ||
          (table && listed.count(text))) {
        continue;
      }
      const std::string simplified = Apply(*to_simplified, text);
      const std::vector<UChar32> simple = CodePoints(simplified);
      if (simple.size() != chars.size()) continue;
      std::vector<std::string> syllables;
      for (size_t i = 0; i < chars.size(); ++i) {
        std::string n = numbered[i];
        if ((chars[i] == 0x4E00 && (n == "yi2" || n == "yi4")) ||
            (chars[i] == 0x4E0D && n == "bu2")) {
          n = chars[i] == 0x4E00 ? "yi1" : "bu4";  // 一 and 不 before another tone
        }
        const std::string syllable = MarkTone(n);
        if (syllable.empty()) break;
        const std::set<std::string> standard = StandardReadings(han, simple[i]);
        const bool standard_reading = n.back() == '5'
                                          ? std::any_of(standard.begin(), standard.end(),
                                                        [&](const std::string& r) {
                                                          return toneless(r) == toneless(syllable);
                                                        })
                                          : standard.count(syllable) > 0;
        if (!standard_reading) break;
        syllables.push_back(syllable);
      }
      if (!table) listed.insert(text);
      Word& word = words[simplified];
      if (table && word.listed) continue;  // the dictionary's readings stand
      word.listed = !table;
      word.forms.insert(text);
      if (syllables.size() == chars.size()) word.readings.insert(syllables);
    }
  };
  read(terra_dict, false);
  read(terra_table, true);
  // A word of the table that holds a word of the dictionary is a phrase of
  // words (這個地方, whose 個 the table reads gè, not the dictionary's ge).
  auto holds_listed = [&](const std::string& text) {
    const std::vector<UChar32> chars = CodePoints(text);
    for (size_t from = 0; from < chars.size(); ++from) {
      std::string part = Utf8(chars[from]);
      for (size_t to = from + 1; to < chars.size(); ++to) {
        part += Utf8(chars[to]);
        if (to - from + 1 < chars.size() && listed.count(part)) return true;
      }
    }
    return false;
  };

  std::map<UChar32, std::string> icu_reading;
  auto differs_from_icu = [&](const std::string& form, const std::vector<std::string>& reading) {
    const std::vector<UChar32> chars = CodePoints(form);
    for (size_t i = 0; i < chars.size(); ++i) {
      auto it = icu_reading.find(chars[i]);
      if (it == icu_reading.end()) {
        it = icu_reading.emplace(chars[i], Apply(*han_latin, Utf8(chars[i]))).first;
      }
      if (it->second != reading[i]) return true;
    }
    return false;
  };
  struct Kept {
    bool needed;  // ICU misreads a character
    long freq;
    std::string simplified;
    std::string reading;
  };
  std::vector<Kept> kept;
  for (const auto& [simplified, word] : words) {
    const auto phrase = phrases.find(simplified);
    if (phrase == phrases.end() || phrase->second.readings.size() != 1) continue;
    std::vector<std::vector<std::string>> matches;
    for (const std::vector<std::string>& r : word.readings) {
      std::string plain;
      for (const std::string& s : r) plain += (plain.empty() ? "" : " ") + toneless(s);
      if (plain == *phrase->second.readings.begin()) matches.push_back(r);
    }
    // Several readings of a word the table reads from its characters are
    // none of the author's choosing (下吧 xià ba or xià bā).
    if (!word.listed && matches.size() != 1) continue;
    const std::optional<std::vector<std::string>> match = CitationReading(matches, toneless);
    if (!match) continue;
    bool needed = differs_from_icu(simplified, *match);
    for (const std::string& form : word.forms) needed = needed || differs_from_icu(form, *match);
    bool decides = false;
    for (UChar32 c : CodePoints(simplified)) {
      decides = decides || StandardReadings(han, c).size() > 1;
    }
    // The table's own words only where ICU would misread them.
    if (!word.listed) {
      const bool phrase_of_words = std::any_of(word.forms.begin(), word.forms.end(), holds_listed);
      if (!needed || phrase_of_words) continue;
    }
    if (needed || decides) {
      kept.push_back({needed, phrase->second.freq, simplified, JoinSyllables(*match)});
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return std::tie(b.needed, b.freq, a.simplified) < std::tie(a.needed, a.freq, b.simplified);
  });
  const auto misread = static_cast<size_t>(
      std::count_if(kept.begin(), kept.end(), [](const Kept& k) { return k.needed; }));
  if (misread < kMisreadWordCap || kept.size() - misread < kDecidingWordCap) {
    Die("fewer polyphone words than the caps");
  }
  std::cerr << "translit_rules: PolyphoneHan-Latin reads " << kMisreadWordCap << " of " << misread
            << " words that ICU misreads and " << kDecidingWordCap << " of "
            << kept.size() - misread << " whose polyphone the word decides\n";
  kept.erase(kept.begin() + misread + kDecidingWordCap, kept.end());
  kept.erase(kept.begin() + kMisreadWordCap, kept.begin() + misread);

  // Every written form of a kept word; a form two words share with
  // different readings is read by neither.
  std::map<std::string, std::string> reading_of;
  std::set<std::string> shared;
  for (const Kept& k : kept) {
    std::set<std::string> forms = words.at(k.simplified).forms;
    forms.insert(k.simplified);
    forms.insert(Apply(*to_traditional, k.simplified));
    for (const std::string& form : forms) {
      const auto [it, added] = reading_of.emplace(form, k.reading);
      if (!added && it->second != k.reading) shared.insert(form);
    }
  }
  for (const std::string& form : shared) reading_of.erase(form);
  std::vector<std::pair<std::string, std::string>> ordered(reading_of.begin(), reading_of.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return CodePoints(a.first).size() > CodePoints(b.first).size();
  });

  std::string word_rules;
  for (const auto& [form, reading] : ordered) {
    std::string key;
    for (UChar32 c : CodePoints(form)) key += (key.empty() ? "" : "' '") + Utf8(c);
    word_rules += key + " > " + Quote(reading) + ";\n";
  }
  std::string rules = IcuRules("Han-Latin");
  const std::string spaced = "::Han-Spacedhan();\n";
  if (rules.compare(0, spaced.size(), spaced) != 0) {
    Die("ICU's Han-Latin no longer starts with Han-Spacedhan");
  }
  // The words in a pass of their own: the same reading, since the
  // characters' rules only read Han, and ICU builds two short passes far
  // faster than one long one.
  return rules.insert(spaced.size(), word_rules + "::Null;\n");
}

// Czech spelling to IPA: ď ť ň before i í ě, ě as jɛ after b p v f and as
// ɲɛ after m, ou au eu as diphthongs, ř voiceless after a voiceless
// consonant and at the end of a word, and regressive voicing with words
// ending voiceless (v takes part but voices nothing).
std::string CzechRules() {
  return "::NFC;\n::Lower;\n"
         "ch > x;\ndž > d͡ʒ;\ndz > d͡z;\n"
         "dě > ɟɛ;\ntě > cɛ;\nně > ɲɛ;\nmě > mɲɛ;\n[bpvf] { ě > jɛ;\n"
         "d } [ií] > ɟ;\nt } [ií] > c;\nn } [ií] > ɲ;\n"
         "ou > ou̯;\nau > au̯;\neu > eu̯;\n"
         "n } [kgq] > ŋ;\nm } [vfw] > ɱ;\n"
         "[ptckfsʃx] { ř > r̝̊;\nř } " +
         std::string(kNotLetter) + " > r̝̊;\n" +
         PairRules({{"a", "a"},  {"á", "aː"}, {"b", "b"},  {"c", "t͡s"}, {"č", "t͡ʃ"}, {"d", "d"},
                    {"ď", "ɟ"},  {"e", "ɛ"},  {"é", "ɛː"}, {"ě", "jɛ"}, {"f", "f"},  {"g", "ɡ"},
                    {"h", "ɦ"},  {"i", "ɪ"},  {"í", "iː"}, {"j", "j"},  {"k", "k"},  {"l", "l"},
                    {"m", "m"},  {"n", "n"},  {"ň", "ɲ"},  {"o", "o"},  {"ó", "oː"}, {"p", "p"},
                    {"q", "kv"}, {"r", "r"},  {"ř", "r̝"},  {"s", "s"},  {"š", "ʃ"},  {"t", "t"},
                    {"ť", "c"},  {"u", "u"},  {"ú", "uː"}, {"ů", "uː"}, {"v", "v"},  {"w", "v"},
                    {"x", "ks"}, {"y", "ɪ"},  {"ý", "iː"}, {"z", "z"},  {"ž", "ʒ"}},
                   false) +
         VoicingRules(CzechSlovakObstruents({{"v", "f"}}), "v", /*final_devoicing=*/true, 3);
}

// Hungarian spelling to IPA: a doubled consonant letter, or the first
// letter of a digraph doubled (ssz, ggy), is a long consonant, and an
// obstruent takes the voice of the obstruent after it (v voices nothing;
// Hungarian words do not end voiceless); of two sibilants that meet where
// word parts join, the first becomes the second (egészség).
std::string HungarianRules() {
  const std::vector<Pair> digraphs = {{"dzs", "dʒ"}, {"cs", "tʃ"}, {"dz", "dz"},
                                      {"gy", "ɟ"},   {"ly", "j"},  {"ny", "ɲ"},
                                      {"sz", "s"},   {"ty", "c"},  {"zs", "ʒ"}};
  const std::vector<Pair> letters = {
      {"a", "ɒ"}, {"á", "aː"}, {"b", "b"}, {"c", "ts"}, {"d", "d"},  {"e", "ɛ"}, {"é", "eː"},
      {"f", "f"}, {"g", "ɡ"},  {"h", "h"}, {"i", "i"},  {"í", "iː"}, {"j", "j"}, {"k", "k"},
      {"l", "l"}, {"m", "m"},  {"n", "n"}, {"o", "o"},  {"ó", "oː"}, {"ö", "ø"}, {"ő", "øː"},
      {"p", "p"}, {"q", "k"},  {"r", "r"}, {"s", "ʃ"},  {"t", "t"},  {"u", "u"}, {"ú", "uː"},
      {"ü", "y"}, {"ű", "yː"}, {"v", "v"}, {"w", "v"},  {"x", "ks"}, {"y", "i"}, {"z", "z"}};
  std::string rules = "::NFC;\n::Lower;\n";
  for (const Pair& d : digraphs) {
    rules += Rule(std::string(1, d.from[0]) + d.from, std::string(d.to) + "ː");
  }
  rules += PairRules(digraphs, false);
  for (const char c : std::string("bcdfghjklmnprstvz")) {
    for (const Pair& l : letters) {
      if (l.from == std::string(1, c)) rules += Rule(std::string(2, c), std::string(l.to) + "ː");
    }
  }
  return rules + PairRules(letters, false) +
         VoicingRules({{"dz", "ts"},
                       {"dʒ", "tʃ"},
                       {"b", "p"},
                       {"d", "t"},
                       {"ɟ", "c"},
                       {"ɡ", "k"},
                       {"v", "f"},
                       {"z", "s"},
                       {"ʒ", "ʃ"}},
                      "v", /*final_devoicing=*/false, 3) +
         "::Null;\nsʃ > ʃː;\nʃs > sː;\nzʒ > ʒː;\nʒz > zː;\n";
}

// Icelandic spelling to IPA, broadly and without vowel length: p t k
// aspirated at the start of a word only, and k g (as c) before a front
// vowel or j; pp tt kk preaspirated, ll as tl, other doubled consonants
// long; hl hr hn voiceless; g after a vowel and before a vowel, r, ð or
// the end of the word as ɣ, f after a vowel as v (as p before l or n);
// p t k preaspirated after a vowel before l or n too (vatn); a vowel
// before ng or nk as its diphthong or long form, the n as ŋ (ɲ before a
// front vowel) and the g as k (langur, banki).
std::string IcelandicRules() {
  const std::string start = std::string(kNotLetter) + " { ";
  const std::string front = "[eiíæyýj]", vowel = "[aáeéiíoóuúyýæö]";
  const std::string after_vowel = "[aeiouyɛɪɔʏœ] { ";  // what the vowels became
  return "::NFC;\n::Lower;\n"
         "hv > kʰv;\nhj > ç;\nhl > l̥;\nhr > r̥;\nhn > n̥;\n"
         "pp > ʰp;\ntt > ʰt;\nkk > ʰk;\nll > tl;\ngg > kː;\n"
         "ff > fː;\nmm > mː;\nnn > nː;\nrr > rː;\nss > sː;\n"
         "a } n[gk] > au;\ne } n[gk] > ei;\n[iy] } n[gk] > i;\no } n[gk] > ou;\nu } n[gk] > u;\n"
         "ö } n[gk] > œy;\n" +
         after_vowel + "p } [ln] > ʰp;\n" + after_vowel + "t } [ln] > ʰt;\n" + after_vowel +
         "k } [ln] > ʰk;\nn[gk] } " + front + " > ɲc;\nn[gk] > ŋk;\n" +
         start + "kj > cʰ;\nkj > c;\n" + start + "k } " + front + " > cʰ;\nk } " + front +
         " > c;\n" + start + "k > kʰ;\n" + start + "gj > c;\n" + start + "g } " + front +
         " > c;\n" + after_vowel + "g } [aáeéiíoóuúyýæörð] > ɣ;\n" + after_vowel + "g } " +
         kNotLetter + " > ɣ;\n" + start + "p > pʰ;\n" + start + "t > tʰ;\n" + after_vowel +
         "f } [ln] > p;\n" + after_vowel + "f } " + vowel + " > v;\n" + after_vowel + "f } " +
         kNotLetter + " > v;\n" +
         PairRules({{"au", "œy"}, {"ei", "ei"}, {"ey", "ei"}, {"á", "au"}, {"b", "p"}, {"d", "t"},
                    {"e", "ɛ"},   {"é", "jɛ"},  {"g", "k"},   {"i", "ɪ"},  {"í", "i"}, {"o", "ɔ"},
                    {"ó", "ou"},  {"u", "ʏ"},   {"ú", "u"},   {"x", "ks"}, {"y", "ɪ"}, {"ý", "i"},
                    {"z", "s"},   {"þ", "θ"},   {"æ", "ai"},  {"ö", "œ"}},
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

// Kinyarwanda spelling to IPA; a consonant before w takes a velar of its
// voice with it (rw as ɾɡw, mw as mŋw, tw as tkw); b is β but after m the
// stop (imboga).
std::string KinyarwandaRules() {
  return "::NFC;\n::Lower;\n" +
         PairRules({{"mbw", "mbɡw"}, {"mb", "mb"},
                    {"shw", "ʃkw"}, {"nyw", "ɲŋw"}, {"bw", "βɡw"}, {"cw", "tʃkw"}, {"jw", "ʒɡw"},
                    {"mw", "mŋw"},  {"nw", "nŋw"},  {"rw", "ɾɡw"}, {"sw", "skw"},  {"tw", "tkw"},
                    {"zw", "zɡw"},  {"shy", "ʃʲ"},  {"cy", "c"},   {"jy", "ɟ"},    {"sh", "ʃ"},
                    {"ny", "ɲ"},    {"pf", "p͡f"},   {"ts", "t͡s"},  {"b", "β"},     {"c", "tʃ"},
                    {"g", "ɡ"},     {"j", "ʒ"},     {"r", "ɾ"},    {"y", "j"}},
                   false);
}

// Letters outside the English alphabet as English writes them, accents
// dropped; a capital that gives two letters gives two capitals in a word
// of capitals (ÆSIR, AESIR).
std::string LatinEnglishRules() {
  return "::[[:Latin:][:Mn:]];\n::NFC;\nẞ > SS;\n" +
         PairRules({{"ß", "ss"}, {"ı", "i"}, {"ĸ", "q"}, {"ſ", "s"}}, false) +
         CapitalisedRules({{"æ", "ae"},
                           {"œ", "oe"},
                           {"ø", "o"},
                           {"þ", "th"},
                           {"ð", "dh"},
                           {"ł", "l"},
                           {"đ", "d"},
                           {"ħ", "h"},
                           {"ŋ", "ng"}}) +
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

// Spanish in the Russian practical transcription of Spanish names: c z as
// с, g j before e i as х, gu qu before e i as г к, ll ñ as ль нь with the
// vowel after them softened, y before a vowel as й (я ю at the start of a
// word), ie after a consonant as ье, ai ei before a consonant as ай ей, h
// unwritten, e as э at the start of a word and after a vowel, l
// as ль before a consonant and at the end of a word, rr as рр. Capitals
// stay capitals: a capital that gives more letters than one gives them in
// capitals in a word of capitals.
std::string SpanishRussianRules() {
  const std::string vowel = "[aeiouáéíóúü]", front = "[eiéí]", edge = kNotLetter;
  const std::string sound_vowel = "[аеиоуэяюё]";  // what the vowels became
  std::vector<CasedRule> steps = {
      {"", "qu", front, "к"}, {"", "gu", front, "г"}, {"", "gü", "", "гу"}, {"", "g", front, "х"},
      {"", "c", front, "с"},  {"", "ch", "", "ч"},    {"", "rr", "", "рр"}};
  const std::vector<Pair> softened = {{"a", "я"}, {"á", "я"}, {"e", "е"}, {"é", "е"}, {"i", "и"},
                                      {"í", "и"}, {"o", "о"}, {"ó", "о"}, {"u", "ю"}, {"ú", "ю"}};
  for (const Pair& v : softened) {
    steps.push_back({"", std::string("ll") + v.from, "", std::string("ль") + v.to});
    steps.push_back({"", std::string("ñ") + v.from, "", std::string("нь") + v.to});
  }
  steps.push_back({"", "ll", "", "ль"});
  steps.push_back({"", "ñ", "", "нь"});
  for (const Pair& v : std::vector<Pair>{{"a", "я"}, {"á", "я"}, {"u", "ю"}, {"ú", "ю"}}) {
    steps.push_back({edge, std::string("y") + v.from, "", v.to});
    steps.push_back({"", std::string("y") + v.from, "", std::string("й") + v.to});
  }
  steps.push_back({"", "y", vowel, "й"});
  steps.push_back({sound_vowel, "y", "", "й"});
  steps.push_back({"", "y", "", "и"});
  for (const Pair& v : std::vector<Pair>{{"a", "а"},
                                         {"á", "а"},
                                         {"e", "э"},
                                         {"é", "э"},
                                         {"i", "и"},
                                         {"í", "и"},
                                         {"o", "о"},
                                         {"ó", "о"},
                                         {"u", "у"},
                                         {"ú", "у"}}) {
    steps.push_back({edge, std::string("h") + v.from, "", v.to});
  }
  steps.push_back({"", "h", "", ""});
  for (const char* e : {"e", "é"}) {
    steps.push_back({edge, e, "", "э"});
    steps.push_back({"[аеоуэ]", e, "", "э"});
  }
  // ie after a consonant is ье (Хавьер, Овьедо).
  for (const char* ie : {"ie", "ié"}) steps.push_back({"[бвгджзклмнпрстфхцчш]", ie, "", "ье"});
  steps.push_back({"и", "a", "", "я"});
  steps.push_back({"и", "á", "", "я"});
  // ai and ei before a consonant are one syllable, its i й (Хайме, Льейда).
  steps.push_back({"[аяеэ]", "i", "[bcdfgjklmnñpqrstvwxz]", "й"});
  steps.push_back({"", "l", "[bcdfghjklmnñpqrstvwxyz]", "ль"});
  steps.push_back({"", "l", edge, "ль"});
  const std::vector<Pair> letters = {{"a", "а"}, {"b", "б"}, {"c", "к"},  {"d", "д"}, {"e", "е"},
                                     {"f", "ф"}, {"g", "г"}, {"i", "и"},  {"j", "х"}, {"k", "к"},
                                     {"l", "л"}, {"m", "м"}, {"n", "н"},  {"o", "о"}, {"p", "п"},
                                     {"q", "к"}, {"r", "р"}, {"s", "с"},  {"t", "т"}, {"u", "у"},
                                     {"v", "в"}, {"w", "у"}, {"x", "кс"}, {"z", "с"}, {"á", "а"},
                                     {"é", "е"}, {"í", "и"}, {"ó", "о"},  {"ú", "у"}, {"ü", "у"}};
  for (const Pair& l : letters) steps.push_back({"", l.from, "", l.to});
  return "::NFC;\n" + CasedRules(steps);
}

// Swahili spelling to IPA: b d g j implosive, but plain after the nasal of
// a prenasalised stop.
std::string SwahiliRules() {
  return "::NFC;\n::Lower;\n" + PairRules({{"ng'", "ŋ"},
                                           {"ng", "ŋɡ"},
                                           {"ny", "ɲ"},
                                           {"nd", "ⁿd"},
                                           {"nj", "ⁿdʒ"},
                                           {"mb", "ᵐb"},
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

// A context of up to `count` characters of `set`, each optional. Unlike
// a quantifier (which rescans the rest of a word at every match, a long
// word costing the square of its length), it bounds the work per character.
std::string UpTo(int count, const std::string& set) {
  std::string context;
  for (int i = 0; i < count; ++i) context += (i == 0 ? "" : " ") + set + "?";
  return context;
}

// Tatar в: w in Tatar words, v in Russian loans. Tatar spells w as в only
// before a vowel (after one, as у ү): в before ә ө ү ы is w; в at the end
// of a word or before a letter but а е и is v, and so is в between a
// consonant and а е и (Москва, трамвай). Otherwise the word decides, within
// kTatarWordReach letters either side: ё ц щ, and о (which Tatar words
// hold only in a first syllable and hardly ever beside в), mark a loan and
// make it v even when a Tatar ending follows (вагонның, велосипедлар);
// else ә ө ү җ ң һ ы mark a Tatar word and make it w (вакыт, җавап, хәвеф);
// a word showing neither takes w before а (вак, ватан) and v before е и
// (витамин, версия).
constexpr int kTatarWordReach = 16;

std::string TatarLabialRules() {
  const std::string not_tatar = UpTo(kTatarWordReach, "$not_tatar");
  const std::string not_russian = UpTo(kTatarWordReach, "$not_russian");
  return "$tatar = [әөүҗңһы];\n$russian = [оёцщ];\n"
         "$not_tatar = [[:L:][:M:]-$tatar];\n$not_russian = [[:L:][:M:]-$russian];\n"
         "в } [әөүы] > w;\nв } [^аеи] > v;\n[[:L:]-[аәеёиоөуүыэюя]] { в > v;\n"
         "$russian " + not_russian + " { в > v;\n" +
         "в } " + not_russian + " $russian > v;\n" +
         "$tatar " + not_tatar + " { в > w;\n" +
         "в } " + not_tatar + " $tatar > w;\n" +
         "в } а > w;\nв > v;\n";
}

// Tatar Cyrillic to IPA: в as w or v (TatarLabialRules, a pass of its own
// so that its contexts read the spelling), к г uvular (q ʁ) next to a back
// vowel, е as je at the start of a word and after a vowel.
std::string TatarRules() {
  const std::string back_sound = "[ɑouɤ] { ";  // what the back vowels became
  return "::NFC;\n::Lower;\n" + TatarLabialRules() +
         "::Null;\n"
         "к } [аоуы] > q;\n" +
         back_sound + "к > q;\nг } [аоуы] > ʁ;\n" + back_sound + "г > ʁ;\n" + kNotLetter +
         " { е > je;\n[ɑæeiouyøɤ] { е > je;\n" +
         PairRules({{"а", "ɑ"}, {"ә", "æ"},  {"б", "b"},  {"г", "ɡ"}, {"д", "d"},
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
      {"yo‘", "йў"}, {"yoʻ", "йў"}, {"yo'", "йў"}, {"yo’", "йў"},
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
    "[nN] { [\\'’] } [aeiouyāēīōūâêîôûAEIOUYĀĒĪŌŪÂÊÎÔÛ] > ;\n";

const char kHepburnUnaccent[] =
    "# Long vowels of Hepburn without their macron "
    "or circumflex: Tōkyō to Tokyo.\n"
    "::NFD;\n[\\u0304\\u0302] > ;\n::NFC;\n";

// ICU's rules, many written for one word, take the ends of the text for
// the edges of a word ([$]); these take every word's edges.
std::string WordEdgeRules(const char* icu_id, const std::vector<Pair>& more = {}) {
  std::vector<Pair> edits = {{"[$]", kNotLetter}};
  edits.insert(edits.end(), more.begin(), more.end());
  return Patched(IcuRules(icu_id), edits);
}

// ICU's classical Latin IPA with i before a vowel consonantal only at the
// start of a word and after a vowel (Iūlius, not juːljʊs), u after ng
// before a vowel as labialisation (lingua), and l clear before i and
// velar elsewhere.
std::string LatinRules() {
  const std::string vowels = "[aeiouàáæèéìíòóùúāăēĕīĭōŏœūŭ]";
  const std::string glide = "{[iìíĭ]}" + vowels + " > j;";
  const std::string glide_after_edge_or_vowel =
      std::string(kNotLetter) + " " + glide + "\n[aɛɪɔʊː] " + glide;
  const std::string labial_u = "ŋɡ { [uùúŭ] } " + vowels + " > ʷ;\n[uùúŭ] > ʊ;";
  return Patched(IcuRules("la-la_FONIPA"), {{glide.c_str(), glide_after_edge_or_vowel.c_str()},
                                            {"[uùúŭ] > ʊ;", labial_u.c_str()},
                                            {"{l}[^aeiouɛː] > ɫ;", "{l}[^iɪ] > ɫ;"}});
}

// ICU's BGN/PCGN rules of Kazakh, Kyrgyz and Uzbek decompose what they
// read, so that their rules for й and ё, written composed, never match;
// they read it composed here, with the `more` mends of each.
std::string ComposedBgnRules(const char* icu_id, const std::vector<Pair>& more) {
  std::vector<Pair> edits = {{"::NFD(NFC);", "::NFC;"}};
  edits.insert(edits.end(), more.begin(), more.end());
  return Patched(IcuRules(icu_id), edits);
}

// ICU's Amharic IPA with the vowel of አ and ዐ as a (as ICU has it for ሀ
// and ሐ), without its syllable dots, and without the ɨ it writes for a
// sixth-order letter at the end of a word, where none is said.
std::string AmharicRules() {
  return Patched(IcuRules("am-am_FONIPA"), {{"አ > ʔə;", "አ > ʔa;"}, {"ዐ > ʕə;", "ዐ > ʕa;"}}) +
         "::Null;\n'.' > ;\n::Null;\nɨ } " + kNotLetter + " > ;\n";
}

// ICU's Malayalam romanisation takes neither the two-part vowel signs
// (ൊ ോ ൌ, which it splits into e and ā) nor the chillu letters; here the
// signs stay whole through it and are read after it, with the chillus as
// their consonants. The au length mark that modern spelling writes alone
// after a consonant (കൗ) is the sign ൌ, which ICU would drop.
std::string MalayalamRules() {
  return "::NFC;\n[\\u0D15-\\u0D3A] { ൗ > ൌ;\n"
         "::Malayalam-InterIndic;\n::InterIndic-Latin;\n::Null;\n"
         "aൊ > o;\naോ > ō;\naൌ > au;\nൺ > ṇ;\nൻ > n;\nർ > r;\nൽ > l;\nൾ > ḷ;\nൿ > k;\n::NFC;\n";
}

// ICU's Polish IPA devoices a word's last obstruent only at the end of the
// text, and the end of dź only by half; here the voicing rules do both.
std::string PolishRules() {
  return Patched(IcuRules("pl-pl_FONIPA"),
                 {{"{b}[$] > p;\n{d͡z}[$] > t͡s;\n{d}[$] > t;\n{ɡ}[$] > k;\n{v}[$] > f;\n"
                   "{ʐ}[$] > ʂ;\n{ʑ}[$] > ɕ;\n{z}[$] > s;\n",
                   ""}}) +
         VoicingRules({{"d͡z", "t͡s"},
                       {"d͡ʐ", "t͡ʂ"},
                       {"d͡ʑ", "t͡ɕ"},
                       {"b", "p"},
                       {"d", "t"},
                       {"ɡ", "k"},
                       {"v", "f"},
                       {"z", "s"},
                       {"ʐ", "ʂ"},
                       {"ʑ", "ɕ"}},
                      "vʐ", /*final_devoicing=*/true, 3);
}

// ICU's Slovak IPA, whose words end voiceless only at the end of the text,
// with the voicing rules after it; e é as the open ɛ ɛː (as o is ɔ); v
// after a vowel and before a consonant or the end of a word ends its
// syllable as u̯ (Prešov, pravda), and takes no part in voicing.
std::string SlovakRules() {
  return WordEdgeRules("sk-sk_FONIPA",
                       {{"\ne > e;\n", "\ne > ɛ;\n"},
                        {"\né > eː;\n", "\né > ɛː;\n"},
                        {"\n{vz}[", "\n[aeɛiɪoɔuː] { v } [^aáäeéiíoóôuúyýv] > u̯;\n{vz}["}}) +
         VoicingRules(CzechSlovakObstruents({}), "", /*final_devoicing=*/true, 3);
}

// ICU's Romanian IPA with n before c g read as n or ŋ without losing the g
// (înger, singur), a last unstressed i after a consonant as the
// palatalisation it is (București, vechi) where the word has a vowel
// before it, and the e or i that only makes c g soft before a back vowel
// silent (ceai, George, ciorbă; not the prefix geo-).
std::string RomanianRules() {
  const std::string final_i =
      std::string("\n[aeiouəɨ] [[[:L:][:M:]]-[aeiouəɨ]]* { i } ") + kNotLetter + " > ʲ;\ni > i;\n";
  const std::string soft = std::string("::Lower();\n") + kNotLetter +
                           " { geo } [fglmp] > d͡ʒeo;\nc [ei] } [aouăâ] > t͡ʃ;\n"
                           "g [ei] } [aouăâ] > d͡ʒ;\n";
  return Patched(IcuRules("ro-ro_FONIPA"), {{"::Lower();\n", soft.c_str()},
                                            {"ng > ŋ;\n", "n } [cg][ei] > n;\nn } [cgk] > ŋ;\n"},
                                            {"\ni > i;\n", final_i.c_str()}});
}

// ICU's Spanish IPA with the silent h written as nothing rather than a
// syllable dot, the spaces between words kept (b d g after a nasal stay
// stops across them), and ch as t͡ʃ and g as ɡ, as the IPA writes them.
std::string SpanishRules() {
  return Patched(IcuRules("es-es_FONIPA"), {{"h > '.';\n", "h > ;\n"},
                                            {"w > '.w';\n", "w > w;\n"},
                                            {"[\\ \\-] > ;\n", ""},
                                            {"cch > ʧ;", "cch > t͡ʃ;"},
                                            {"\nch > ʧ;", "\nch > t͡ʃ;"},
                                            {"tx > ʧ;", "tx > t͡ʃ;"},
                                            {"ɾʎʝʧβθ]", "ɾʎʝʃβθ]"},
                                            {"[mnɲŋ$]{β}", "[mnɲŋ$] \\ ? {β}"},
                                            {"[mnɲŋlʎ$]{ð}", "[mnɲŋlʎ$] \\ ? {ð}"},
                                            {"[mnɲŋ$]{ɣ} > g;", "[mnɲŋ$] \\ ? {ɣ} > ɡ;"},
                                            {"[gkɣ] > ŋ", "[ɡkɣ] > ŋ"}});
}

// ICU's rules from Spanish IPA, which read ICU's own ʧ and g, reading the
// IPA's t͡ʃ and ɡ as well, with the `edits` of each.
std::string FromSpanishIpaRules(const char* icu_id, const std::vector<Pair>& edits) {
  return "t͡ʃ > ʧ;\ntʃ > ʧ;\nɡ > g;\n::Null;\n" + Patched(IcuRules(icu_id), edits);
}

// ICU's Russian names in Chinese characters by the Xinhua table, with the
// usual forms that common names have in Chinese instead of the table's
// syllables (谢尔盖, not 谢尔格伊; 普希金, 伏尔加), whole words only. ICU's
// grid is the table's but for the cells below; its word-start and word-end
// forms (叶戈罗夫, 诺夫哥罗德) hold next to any character that is not a
// letter, not only a space or a hyphen, and never touch a usual form
// (西伯利亚 stays), which a noncharacter fences until the end.
std::string RussianMandarinRules() {
  const std::string fence = "\\uFDEF", edge = "[^[:L:][:M:]" + fence + "]";
  // The table's cells where ICU's grid differs: ся is of the с-series
  // (夏, as сё 肖, сю 休); вин is 文 (斯特拉文斯基, 文尼察); ге and ре
  // before another е or a й are 盖 and 烈 (谢尔盖耶夫, 安德烈耶维奇); рь
  // ends a syllable as р does, 尔, before a consonant or at a word's end
  // (伊戈尔), and is 里 only before a vowel. ль keeps 利 (纳瓦利内, 达利).
  const std::string consonant = "[бвгджзклмнпрстфхцчшщ]";
  const std::string ends_r =
      "\nрь } " + consonant + " > 尔;\nрь } " + edge + " > 尔;\nрь > 里;\n";
  const std::vector<Pair> cells = {{"\nся > 贾;\n", "\nся > 夏;\n"},
                                   {"\n{вин}[^[аеийоуы-яё]] > 温;\n", "\n{вин}[^[аеийоуы-яё]] > 文;\n"},
                                   {"\nге > 格;\n", "\nгей > 盖;\nге } е > 盖;\nге > 格;\n"},
                                   {"\nре > 列;\n", "\nрей > 烈;\nре } е > 烈;\nре > 列;\n"},
                                   {"\nрь > 里;\n", ends_r.c_str()},
                                   {"[\\-\\ $]", edge.c_str()}};
  const std::vector<Pair> usual = {
      {"санкт-петербург", "圣彼得堡"}, {"петербург", "彼得堡"},    {"москва", "莫斯科"},
      {"волга", "伏尔加"},             {"волгоград", "伏尔加格勒"}, {"ленинград", "列宁格勒"},
      {"сталинград", "斯大林格勒"},    {"сибирь", "西伯利亚"},      {"новосибирск", "新西伯利亚"},
      {"владивосток", "符拉迪沃斯托克"}, {"екатеринбург", "叶卡捷琳堡"}, {"байкал", "贝加尔"},
      {"россия", "俄罗斯"},            {"владимир", "弗拉基米尔"},  {"александр", "亚历山大"},
      {"михаил", "米哈伊尔"},          {"николай", "尼古拉"},       {"сергей", "谢尔盖"},
      {"андрей", "安德烈"},            {"алексей", "阿列克谢"},     {"пётр", "彼得"},
      {"петр", "彼得"},                {"борис", "鲍里斯"},         {"павел", "帕维尔"},
      {"евгений", "叶夫根尼"},         {"фёдор", "费奥多尔"},       {"федор", "费奥多尔"},
      {"анна", "安娜"},                {"мария", "玛丽亚"},         {"наталья", "娜塔莉亚"},
      {"ольга", "奥尔加"},             {"татьяна", "塔季扬娜"},     {"екатерина", "叶卡捷琳娜"},
      {"пушкин", "普希金"},            {"толстой", "托尔斯泰"},     {"чехов", "契诃夫"},
      {"гоголь", "果戈理"},            {"горький", "高尔基"},       {"тургенев", "屠格涅夫"},
      {"достоевский", "陀思妥耶夫斯基"}, {"лермонтов", "莱蒙托夫"}, {"чайковский", "柴可夫斯基"},
      {"менделеев", "门捷列夫"},       {"ломоносов", "罗蒙诺索夫"}, {"гагарин", "加加林"},
      {"сталин", "斯大林"},            {"хрущёв", "赫鲁晓夫"},      {"хрущев", "赫鲁晓夫"},
      {"брежнев", "勃列日涅夫"},       {"ельцин", "叶利钦"},        {"кутузов", "库图佐夫"}};
  std::string words = "::Lower;\n";
  for (const Pair& u : usual) {
    words += std::string(kNotLetter) + " { " + Quote(u.from) + " } " + kNotLetter + " > " + fence +
             u.to + fence + ";\n";
  }
  words += "::Null;\n";
  return Patched(Patched(IcuRules("ru-zh"), cells), {{"::Lower;\n", words.c_str()}}) +
         "::Null;\n" + fence + " > ;\n";
}

// ICU's rules from Czech IPA, with the voiceless and non-syllabic marks
// (r̝̊, ou̯) that they do not read taken off first, and the `edits` of each.
std::string FromCzechIpaRules(const char* icu_id, const std::vector<Pair>& edits) {
  return "[\\u030A\\u0325\\u032F] > ;\n::Null;\n" + Patched(IcuRules(icu_id), edits);
}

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

// Every file's rules inside one pass that sets aside what stands inside a
// number (4.5, 12.05.2024, 1,000, 12:30, -5, 50%) and the dots inside a
// name (www.example.com), and one at the end that puts them back: no
// file's own rules see them, so none drops, spaces or reads them. Each is
// held by a noncharacter, which text given to the program does not carry.
// In the files that read IPA a dot between letters is a syllable break,
// theirs to read; a global filter stays the first rule, and a character it
// keeps out no rule of the file sees: that one is not set aside (nor, with
// none left, are the passes written).
std::string WithNumbersAndNamesKept(const std::string& id, const std::string& rules) {
  static const std::set<std::string> kReadsIpa = {"CastilianSpanish-LatinAmericanSpanish",
                                                  "CzechPhonemic-Japanese",
                                                  "CzechPhonemic-Korean",
                                                  "IPA-XSampa",
                                                  "PolishPhonemic-Japanese",
                                                  "RomanianPhonemic-Japanese",
                                                  "SlovakPhonemic-Japanese",
                                                  "SpanishPhonemic-Amharic",
                                                  "SpanishPhonemic-Japanese",
                                                  "SpanishPhonemic-MandarinSimplified"};
  const std::string digit = "[:Nd:]", in_name = "[[:L:][:M:][:Nd:]]", name_next = "[[:L:][:Nd:]]";
  struct Kept {
    std::string before, what, after;
  };
  std::vector<Kept> kept = {{digit, ".", digit},  {digit, ",", digit}, {digit, ":", digit},
                            {digit, "/", digit},  {digit, "'", digit}, {digit, "’", digit},
                            {"", "-", digit},     {"", "+", digit},    {digit, "%", ""}};
  if (!kReadsIpa.count(id)) kept.push_back({in_name, ".", name_next});
  std::string head;
  std::string body = rules;
  if (body.rfind("::[", 0) == 0) {
    const size_t line_end = body.find('\n') + 1;
    head = body.substr(0, line_end);
    body.erase(0, line_end);
    UErrorCode err = U_ZERO_ERROR;
    const icu::UnicodeSet filter(
        icu::UnicodeString::fromUTF8(head.substr(2, head.rfind(';') - 2)), err);
    if (U_FAILURE(err)) Die(id + ": its filter is no set: " + head);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Kept& k) {
                                return !filter.contains(icu::UnicodeString::fromUTF8(k.what));
                              }),
               kept.end());
    if (kept.empty()) return rules;
  }
  std::string set_aside, put_back;
  std::map<std::string, std::string> holder;  // character -> its noncharacter
  for (const Kept& k : kept) {
    char nonchar_rule[8];
    std::snprintf(nonchar_rule, sizeof(nonchar_rule), "\\u%04X", 0xFDD0 + int(holder.size()));
    const auto [it, added] = holder.emplace(k.what, nonchar_rule);
    const std::string& nonchar = it->second;
    if (added) put_back += nonchar + " > " + Quote(k.what) + ";\n";
    set_aside += (k.before.empty() ? "" : k.before + " { ") + Quote(k.what) +
                 (k.after.empty() ? "" : " } " + k.after) + " > " + nonchar + ";\n";
  }
  return head + set_aside + "::Null;\n" + body + "::Null;\n" + put_back;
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
  if (argc != 8) {
    Die("usage: translit_rules OUT_DIR UNIHAN_READINGS_TXT TERRA_PINYIN_DICT TERRA_PINYIN_TABLE "
        "PINYIN_PHRASES_TSV HANJA_WORDS_TXT KOREAN_HUNSPELL_DIC");
  }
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
      {"Amharic-AmharicPhonemic", from_icu("am-am_FONIPA") + " with mends", AmharicRules()},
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
      {"Chamorro-ChamorroPhonemic", from_icu("ch-ch_FONIPA") + " with mends",
       // gu is ɡʷ before a vowel only: before a consonant or at the end of
       // a word its u is a vowel (guma', hågu).
       Patched(IcuRules("ch-ch_FONIPA"), {{"\ngu > ɡʷ;", "\ngu } [aåeiouáéíóú] > ɡʷ;"}})},
      {"Chinese-Japanese",
       unihan_of + "kJapaneseOn, first reading, in katakana by " + icu + " Latin-Katakana",
       ChineseJapaneseRules(unihan)},
      {"ConjoiningJamo-ConjoiningJamoPhonemic", ours("the Korean sound changes across syllables"),
       JamoSoundChanges()},
      {"Czech-CzechPhonemic", ours("Czech spelling and its IPA values"), CzechRules()},
      {"CzechPhonemic-Japanese", from_icu("cs_FONIPA-ja") + " with mends",
       FromCzechIpaRules("cs_FONIPA-ja", {})},
      {"CzechPhonemic-Korean",
       from_icu("cs_FONIPA-ko") + " with mends",  // It joins the words of a text into one.
       FromCzechIpaRules("cs_FONIPA-ko", {{"\n\' \' > ;\n", "\n"}})},
      {"Esperanto-EsperantoPhonemic", from_icu("eo-eo_FONIPA") + " with mends",
       // j before a vowel starts a syllable (ĝojo): a diphthong only before
       // a consonant or the end of a word.
       Patched(IcuRules("eo-eo_FONIPA"), {{"\naj > ai̯;", "\naj } [^aeiouáéíóú] > ai̯;"},
                                          {"\nej > ei̯;", "\nej } [^aeiouáéíóú] > ei̯;"},
                                          {"\noj > oi̯;", "\noj } [^aeiouáéíóú] > oi̯;"},
                                          {"\nuj > ui̯;", "\nuj } [^aeiouáéíóú] > ui̯;"}})},
      {"Han-BoPoMoFoKey",
       unihan_of + "kMandarin, first reading, by " + icu +
           " Latin-Bopomofo and BoPoMoFo-Key, Basic Multilingual Plane",
       HanBopomofoKeyRules(unihan)},
      {"Han-JyutpingBase", unihan_of + "kCantonese, first reading",
       UnihanRules(unihan, "kCantonese", "::Han-Spacedhan;\n")},
      {"Hangul-IPA", ours("the Korean sound changes and the IPA values of the jamo"),
       "::NFD;\n" + JamoSoundChanges() + "::Null;\n" + JamoIpaRules()},
      {"Hanja-Hangul",
       "the Hanja words of libhangul-data (hanja.txt), the words of hunspell-ko and " +
           unihan_of + "kHangul readings, with the initial-sound law",
       HanjaHangulRules(unihan, argv[6], argv[7])},
      {"HepburnRomajiDeapostrophize", ours("Hepburn romanisation"), kHepburnDeapostrophize},
      {"HepburnRomajiUnaccent", ours("Hepburn romanisation"), kHepburnUnaccent},
      {"Hungarian-HungarianPhonemic", ours("Hungarian spelling and its IPA values"),
       HungarianRules()},
      icu_file("IPA-XSampa", "und_FONIPA-und_FONXSAMP"),
      {"ISO9-Russian", ours("ISO 9 (1995), Russian letters"), Iso9RussianRules()},
      {"Icelandic-IcelandicPhonemix", ours("Icelandic spelling and its IPA values"),
       IcelandicRules()},
      {"Interlingua-InterlinguaPhonemic", from_icu("ia-ia_FONIPA") + " with mends",
       WordEdgeRules("ia-ia_FONIPA")},
      {"Italian-Amharic", from_icu("it-am") + " with mends",
       Patched(IcuRules("it-am"), {{"cio > ቺዮ;", "cio > ቾ;"},
                                   {"ciu > ቺዩ;", "ciu > ቹ;"},
                                   {"gia > ጂያ;", "gia > ጃ;"},
                                   {"giu > ጂዩ;", "giu > ጁ;"},
                                   {"gio > ጂዮ;", "gio > ጆ;"},
                                   {"scia > ሺያ;", "scia > ሻ;\nscio > ሾ;\nsciu > ሹ;"},
                                   {"\no > ዖ;", "\no > ኦ;"}})},
      {"Italian-Katakana", from_icu("it-ja") + " with mends",
       Patched(IcuRules("it-ja"), {{"\ncio > チョ;", "\ncia > チャ;\ncio > チョ;\nciu > チュ;"},
                                   {"\nsci > シ;", "\nscio > ショ;\nsciu > シュ;\nsci > シ;"}})},
      {"Japanese-Korean", hepburn_then("ja_Latn-ko"), KanaThroughRomajiRules("ja_Latn-ko")},
      {"Japanese-Russian", hepburn_then("ja_Latn-ru") + " with mends",
       // Polivanov writes i after a vowel (but i) as й (сэндай); a w that
       // starts no syllable of romaji is no w it drops (www).
       KanaThroughRomajiRules("ja_Latn-ru", {{"\ni > и;", "\n[аэоу] { i > й;\ni > и;"},
                                             {"\nw > ;", "\nw } [eiou] > ;"}})},
      {"Katakana-HepburnRomaji", hepburn, KanaHepburnRules(/*filtered=*/true)},
      icu_file("Kazakh-KazakhPhonemic", "kk-kk_FONIPA"),
      {"Kazakh-Latin", from_icu("Kazakh-Latin/BGN") + " with mends",
       ComposedBgnRules("Kazakh-Latin/BGN", {})},
      {"Khmer-Latin_tirsola", names, NameRules(khmer)},
      {"Khmer-Latin_sorvik", ours("the UNGEGN romanisation of Khmer"), KhmerSorvikRules()},
      {"Kinyarwanda-KinyarwandaPhonemic", ours("Kinyarwanda spelling and its IPA values"),
       KinyarwandaRules()},
      icu_file("Klingon-KlingonPhonemic", "tlh-tlh_FONIPA"),
      {"Korean-KoreanPhonemic", ours("the Korean sound changes across syllables"),
       "::NFD;\n" + JamoSoundChanges() + "::NFC;\n"},
      {"Korean_Latin_RR", ours("the Revised Romanization of Korean"), KoreanRrRules()},
      {"Kyrgyz-KyrgyzPhonemic", from_icu("ky-ky_FONIPA") + " with mends",
       // It voices a к that starts a word before a front vowel (кек as ɡek).
       Patched(IcuRules("ky-ky_FONIPA"), {{"[$]{к}[ɵеиюёү] > ɡ;\n", ""}, {"[$]", kNotLetter}})},
      {"Kyrgyz-Latin", from_icu("Kirghiz-Latin/BGN") + " with mends",
       ComposedBgnRules("Kirghiz-Latin/BGN", {})},
      {"Lao-Latin", ours("the BGN/PCGN romanisation of Lao (1966)"), LaoBgnRules()},
      {"Latin-English", ours("the English alphabet"), LatinEnglishRules()},
      {"Latin-LatinPhonemic", from_icu("la-la_FONIPA") + " with mends", LatinRules()},
      {"LowerSorbian-LowerSorbianPhonemic", from_icu("dsb-dsb_FONIPA") + " with mends",
       // ł is w (słowo), not the v it gives.
       WordEdgeRules("dsb-dsb_FONIPA", {{"\nł > v;", "\nł > w;"}})},
      {"Malayalam-Latin_additional", from_icu("Malayalam-Latin") + " with additions",
       MalayalamRules()},
      {"MandarinPinyin-Russian", from_icu("zh_Latn_PINYIN-ru") + " with mends",
       WordEdgeRules("zh_Latn_PINYIN-ru")},
      {"Mongolian-Latin", from_icu("Mongolian-Latin/BGN") + " with mends",
       // ү and ө also make a capital's next letter lower case (Dz, Ts).
       Patched(IcuRules("Mongolian-Latin/BGN"), {{"[аеиоуыэ-яё]]", "[аеиоуыэ-яёүө]]"}})},
      {"Persian-Latin", ours("the BGN/PCGN romanisation of Persian (1958)"), PersianBgnRules()},
      {"Pinyin-BoPoMoFo", from_icu("Latin-Bopomofo") + " with mends",
       // Its syllables are lower case: a capital read nothing.
       Patched(IcuRules("Latin-Bopomofo"),
               {{"::[[:Latin:][:Mn:][1-5]];\n", "::[[:Latin:][:Mn:][1-5]];\n::Lower;\n"}})},
      {"Polish-PolishPhonemic", from_icu("pl-pl_FONIPA") + " with mends", PolishRules()},
      icu_file("PolishPhonemic-Japanese", "pl_FONIPA-ja"),
      {"Polivanov-GUGK", ours("the GUGK romanisation of Russian letters"), PolivanovGugkRules()},
      {"PolyphoneHan-Latin",
       "the words of Terra Pinyin (rime-data-terra-pinyin) whose readings the pinyin database "
       "(pinyin-database) and the mainland readings of " +
           unihan_of + "confirm, in Hanyu Pinyin with the word joined, inside " +
           from_icu("Han-Latin"),
       PolyphoneHanRules(unihan, argv[3], argv[4], argv[5])},
      {"PostprocessArabic", own, kPostprocessArabic},
      {"PostprocessHan", ours("the Hunterian romanisation"),
       HunterianRules("# Plain ASCII after the ISO 15919 romanisation of the Indic scripts.\n")},
      {"PostprocessHindi", ours("the Hunterian romanisation"),
       HunterianRules("# Plain ASCII after the Devanagari romanisation.\n")},
      {"PreprocessArabic", own, kPreprocessArabic},
      {"PreprocessHan", own, PreprocessHanRules()},
      {"PreprocessHindi", own, kPreprocessHindi},
      {"Romanian-RomanianPhonemic", from_icu("ro-ro_FONIPA") + " with mends", RomanianRules()},
      {"RomanianPhonemic-Japanese", from_icu("ro_FONIPA-ja") + " with mends",
       "ʲ > i;\n::Null;\n" + IcuRules("ro_FONIPA-ja")},
      {"Russian-Japanese", from_icu("ru-ja") + " with mends",
       // ш before a consonant is シ, not シュ (Пушкин).
       Patched(IcuRules("ru-ja"), {{"\nш > シュ;", "\nш } [бвгджзйклмнпрстфхцчшщ] > シ;\nш > シュ;"}})},
      {"Russian-Latin_BGNsorvikfix", from_icu("Russian-Latin/BGN") + " without the separator dots",
       WithoutSeparatorDots(IcuRules("Russian-Latin/BGN"))},
      {"Russian-MandarinSimplified", from_icu("ru-zh") +
           " with the Xinhua table's cells where ICU's differ and the usual forms of common names",
       RussianMandarinRules()},
      {"Sinhalese-Latin", from_icu("si-si_Latn") + " with mends",
       Patched(IcuRules("si-si_Latn"), {{"ඥ > gn;", "ඥ > jñ;"}})},
      {"Slovak-SlovakPhonemic", from_icu("sk-sk_FONIPA") + " with mends", SlovakRules()},
      {"SlovakPhonemic-Japanese", from_icu("sk_FONIPA-ja") + " with mends",
       // ɛ is Slovak's e (and ä), not the a it reads.
       Patched(IcuRules("sk_FONIPA-ja"),
               {{"tsa > チャ;", "tsa > ツァ;"}, {"\nɛ > |a;", "\nɛ > |e;"}})},
      {"Spanish-Russian", ours("Spanish spelling read in Russian letters"), SpanishRussianRules()},
      {"Spanish-SpanishPhonemic", from_icu("es-es_FONIPA") + " with mends", SpanishRules()},
      {"SpanishPhonemic-Amharic", from_icu("es_FONIPA-am") + " with mends",
       FromSpanishIpaRules("es_FONIPA-am", {})},
      {"SpanishPhonemic-Japanese",
       from_icu("es_FONIPA-ja") + " with mends",  // ge gi (of gue gui) as ゲ ギ, not グエ グイ.
       FromSpanishIpaRules("es_FONIPA-ja",
                           {{"\nge > グエ;", "\nge > ゲ;"}, {"\ngi > グイ;", "\ngi > ギ;"}})},
      {"SpanishPhonemic-MandarinSimplified", from_icu("es_FONIPA-zh") + " with mends",
       FromSpanishIpaRules("es_FONIPA-zh", {{"[$]", kNotLetter}})},
      {"Swahili-SwahiliPhonemic", ours("Swahili spelling and its IPA values"), SwahiliRules()},
      {"Tajik-Latin", ours("the BGN/PCGN romanisation of Tajik (1994)"), TajikRules()},
      {"Tatar-TatarPhonemic", ours("Tatar Cyrillic spelling and its IPA values"), TatarRules()},
      {"Tibetan-Latin", ours("Extended Wylie transliteration of Tibetan"), TibetanWylieRules()},
      {"Tifinagh-Latin",
       ours("the IRCAM Latin transcription of Tifinagh") + ", other letters by " + names,
       TifinaghRules(tifinagh)},
      icu_file("Uyghur-UyghurPhonemic", "ug-ug_FONIPA"),
      {"Uzbek-Cyrillic", ours("the Uzbek Latin and Cyrillic alphabets"), UzbekCyrillicRules()},
      {"Uzbek-Latin", from_icu("Uzbek-Latin/BGN") + " with mends",
       ComposedBgnRules("Uzbek-Latin/BGN",
                        {{"У > Ū;", "У > U;"}, {"у > ū;", "у > u;"}, {"Э > e;", "Э > E;"}})},
      {"VietnameseUnaccent", icu + " NFD, [:Nonspacing Mark:] Remove, NFC; đ to d",
       kVietnameseUnaccent},
      {"Welsh-WelshPhonemic", from_icu("cy-cy_FONIPA") + " with mends",
       // Its stress mark goes inside a gw before l or r (ɡˈwlad).
       WordEdgeRules("cy-cy_FONIPA", {{"^{w}", "[^[:L:][:M:]]{w}"}}) + "::Null;\nɡˈw > ˈɡw;\n"},
  };
  for (const RuleFile& made : files) {
    const RuleFile file{made.id, made.source, WithNumbersAndNamesKept(made.id, made.rules)};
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
