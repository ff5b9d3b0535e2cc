// Writes the rule files of the ICU transliterators that i18n/translit
// embeds, one "<id>.txt" each, and the two TransliteratorSpec documents that
// list them, into OUT_DIR. Built and run by gen_translit_rules.
//
//   translit_rules OUT_DIR UNIHAN_READINGS_TXT
//
// Where ICU 72 has the transliterator or a near one, the rules are its own
// (Transliterator::toRules), some with additions or with mends where they
// miss the standard; Han-JyutpingBase, Chinese-Japanese and Han-BoPoMoFoKey
// come from the first kCantonese, kJapaneseOn and kMandarin readings of
// Unihan, Hanja-Hangul from its kHangul readings; the Khmer (tirsola), Lao
// and Tibetan rules, and the Tifinagh letters outside the IRCAM alphabet,
// from the characters' Unicode names; the rest are rules of our own after
// the standard each name gives. Every file is parsed back by ICU before it
// is written.
#include <unicode/locid.h>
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

const char kPreprocessHindi[] =
    "# Joiners and dandas out of the way of the Devanagari romanisation.\n"
    "[\\u200C\\u200D] > ;\n। > '.';\n॥ > '.';\n";

const char kPreprocessArabic[] =
    "# Tatweel and Arabic punctuation out of the way of the romanisation.\n"
    "ـ > ;\n، > ',';\n؛ > ';';\n؟ > '?';\n٪ > '%';\n٫ > '.';\n٬ > ',';\n۔ > '.';\n";

const char kPostprocessArabic[] =
    "# Hamza and ain as apostrophes, no diacritics after the romanisation;\n"
    "# ISO 233 writes a hamza on its carrier as a hook above.\n"
    "::NFD;\n\\u0309 > \\';\n[ʾʼʿ] > \\';\n::[:Nonspacing Mark:] Remove;\n::NFC;\n";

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
// Latin text puts there and Han text does not.
std::string PreprocessHanRules() {
  std::string rules = "# Full-width punctuation and forms of ASCII to ASCII before romanisation.\n";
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
// not tensing, nor h after a final k t p (in nouns it stays h).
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
// which has no mark, is typed as a space after the syllable.
std::string BopomofoKeyRules() {
  return LetterRules(
      "ㄅㄆㄇㄈㄉㄊㄋㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙㄧㄨㄩㄚㄛㄜㄝ"
      "ㄞㄟㄠㄡㄢㄣㄤㄥㄦˊˇˋ˙ˉ",
      "1qaz2wsxedcrfv5tgbyhnujm8ik,9ol.0p;/-6347 ");
}

// Unihan readings of one field, in their order, by character.
std::map<UChar32, std::vector<std::string>> Readings(const std::string& readings_path,
                                                     const std::string& field) {
  std::ifstream in(readings_path);
  if (!in) Die("cannot read " + readings_path);
  std::map<UChar32, std::vector<std::string>> readings;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, name, value;
    std::getline(fields, code, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, value);
    if (name != field || code.size() < 3) continue;
    const UChar32 c = static_cast<UChar32>(std::strtol(code.c_str() + 2, nullptr, 16));
    readings[c] = Words(value);
    if (readings[c].empty()) Die("an empty " + field + " reading in " + readings_path);
  }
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

// Hanja to Hangul by their kHangul readings, the initial-sound law applied
// at the start of a word. Of two readings where one is the other under
// the law (리 and 이 of 李), the other is the reading inside a word;
// otherwise the first reading serves. A character inside a word is marked
// (U+E000) in a first pass, since the second sees the Hangul written
// before it rather than the Hanja.
std::string HanjaHangulRules(const std::string& unihan) {
  std::map<std::string, std::string> inside, initial;  // reading -> characters
  for (const auto& [c, all] : Readings(unihan, "kHangul")) {
    std::vector<std::string> syllables;
    for (const std::string& r : all) syllables.push_back(r.substr(0, r.find(':')));  // "가:0E"
    std::string base = syllables.front();
    for (const std::string& r : syllables) {
      if (InitialSoundLaw(r) != r &&
          std::find(syllables.begin(), syllables.end(), InitialSoundLaw(r)) != syllables.end()) {
        base = r;
      }
    }
    inside[base] += Utf8(c);
    initial[InitialSoundLaw(base)] += Utf8(c);
  }
  std::string rules = "([:Han:]) } [:Han:] > $1 \\uE000;\n::Null;\n";
  for (const auto& [reading, chars] : inside)
    rules += "\\uE000 [" + chars + "] > " + reading + ";\n";
  rules += "\\uE000 > ;\n";
  for (const auto& [reading, chars] : initial) rules += "[" + chars + "] > " + reading + ";\n";
  return rules;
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

// The voiced and voiceless obstruents of Czech and Slovak in IPA, for
// VoicingRules, with `more` after them (v, which each treats its own way).
std::vector<Pair> CzechSlovakObstruents(const std::vector<Pair>& more) {
  std::vector<Pair> pairs = {{"d͡z", "t͡s"}, {"d͡ʒ", "t͡ʃ"}, {"b", "p"}, {"d", "t"}, {"ɟ", "c"},
                             {"ɡ", "k"},   {"z", "s"},   {"ʒ", "ʃ"}, {"ɦ", "x"}};
  pairs.insert(pairs.end(), more.begin(), more.end());
  return pairs;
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
// Hungarian words do not end voiceless).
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
                      "v", /*final_devoicing=*/false, 3);
}

// Icelandic spelling to IPA, broadly and without vowel length: p t k
// aspirated at the start of a word only, and k g (as c) before a front
// vowel or j; pp tt kk preaspirated, ll as tl, other doubled consonants
// long; hl hr hn voiceless; g after a vowel and before a vowel, r, ð or
// the end of the word as ɣ, f after a vowel as v (as p before l or n).
std::string IcelandicRules() {
  const std::string start = std::string(kNotLetter) + " { ";
  const std::string front = "[eiíæyýj]", vowel = "[aáeéiíoóuúyýæö]";
  const std::string after_vowel = "[aeiouyɛɪɔʏœ] { ";  // what the vowels became
  return "::NFC;\n::Lower;\n"
         "hv > kʰv;\nhj > ç;\nhl > l̥;\nhr > r̥;\nhn > n̥;\n"
         "pp > ʰp;\ntt > ʰt;\nkk > ʰk;\nll > tl;\ngg > kː;\n"
         "ff > fː;\nmm > mː;\nnn > nː;\nrr > rː;\nss > sː;\n" +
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

// Kinyarwanda spelling to IPA; a consonant before w takes a velar of its
// voice with it (rw as ɾɡw, mw as mŋw, tw as tkw).
std::string KinyarwandaRules() {
  return "::NFC;\n::Lower;\n" +
         PairRules({{"shw", "ʃkw"}, {"nyw", "ɲŋw"}, {"bw", "βɡw"}, {"cw", "tʃkw"}, {"jw", "ʒɡw"},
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
// word), h unwritten, e as э at the start of a word and after a vowel, l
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
  steps.push_back({"и", "a", "", "я"});
  steps.push_back({"и", "á", "", "я"});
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

// Tatar Cyrillic to IPA: к г uvular (q ʁ) next to a back vowel, е as je at
// the start of a word and after a vowel.
std::string TatarRules() {
  const std::string back_sound = "[ɑouɤ] { ";  // what the back vowels became
  return "::NFC;\n::Lower;\n"
         "к } [аоуы] > q;\n" +
         back_sound + "к > q;\nг } [аоуы] > ʁ;\n" + back_sound + "г > ʁ;\n" + kNotLetter +
         " { е > je;\n[ɑæeiouyøɤ] { е > je;\n" +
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
// their consonants.
std::string MalayalamRules() {
  return "::NFC;\n::Malayalam-InterIndic;\n::InterIndic-Latin;\n::Null;\n"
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
// with the voicing rules after it (v, which ends a syllable as u̯, aside).
std::string SlovakRules() {
  return WordEdgeRules("sk-sk_FONIPA") +
         VoicingRules(CzechSlovakObstruents({}), "", /*final_devoicing=*/true, 3);
}

// ICU's Romanian IPA with n before c g read as n or ŋ without losing the g
// (înger, singur), and a last unstressed i after a consonant as the
// palatalisation it is (București, vechi) where the word has a vowel
// before it.
std::string RomanianRules() {
  const std::string final_i =
      std::string("\n[aeiouəɨ] [[[:L:][:M:]]-[aeiouəɨ]]* { i } ") + kNotLetter + " > ʲ;\ni > i;\n";
  return Patched(IcuRules("ro-ro_FONIPA"), {{"ng > ŋ;\n", "n } [cg][ei] > n;\nn } [cgk] > ŋ;\n"},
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
      {"Amharic-AmharicPhonemic", from_icu("am-am_FONIPA") + " with mends", AmharicRules()},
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
       "::NFD;\n" + std::string(kJamoSoundChanges) + "::Null;\n" + JamoIpaRules()},
      {"Hanja-Hangul", unihan_of + "kHangul readings, with the initial-sound law",
       HanjaHangulRules(unihan)},
      {"HepburnRomajiDeapostrophize", ours("Hepburn romanisation"), kHepburnDeapostrophize},
      {"HepburnRomajiUnaccent", ours("Hepburn romanisation"), kHepburnUnaccent},
      {"Hungarian-HungarianPhonemic", ours("Hungarian spelling and its IPA values"),
       HungarianRules()},
      icu_file("IPA-XSampa", "und_FONIPA-und_FONXSAMP"),
      icu_file("ISO9-Russian", "Latin-Cyrillic"),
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
      icu_file("Japanese-Korean", "ja_Latn-ko"),
      icu_file("Japanese-Russian", "ja_Latn-ru"),
      icu_file("Katakana-HepburnRomaji", "Katakana-Latin"),
      icu_file("Kazakh-KazakhPhonemic", "kk-kk_FONIPA"),
      {"Kazakh-Latin", from_icu("Kazakh-Latin/BGN") + " with mends",
       ComposedBgnRules("Kazakh-Latin/BGN", {})},
      {"Khmer-Latin_tirsola", names, NameRules(khmer)},
      {"Khmer-Latin_sorvik", ours("the UNGEGN romanisation of Khmer"), KhmerSorvikRules()},
      {"Kinyarwanda-KinyarwandaPhonemic", ours("Kinyarwanda spelling and its IPA values"),
       KinyarwandaRules()},
      icu_file("Klingon-KlingonPhonemic", "tlh-tlh_FONIPA"),
      {"Korean-KoreanPhonemic", ours("the Korean sound changes across syllables"),
       "::NFD;\n" + std::string(kJamoSoundChanges) + "::NFC;\n"},
      {"Korean_Latin_RR", ours("the Revised Romanization of Korean"), KoreanRrRules()},
      {"Kyrgyz-KyrgyzPhonemic", from_icu("ky-ky_FONIPA") + " with mends",
       // It voices a к that starts a word before a front vowel (кек as ɡek).
       Patched(IcuRules("ky-ky_FONIPA"), {{"[$]{к}[ɵеиюёү] > ɡ;\n", ""}, {"[$]", kNotLetter}})},
      {"Kyrgyz-Latin", from_icu("Kirghiz-Latin/BGN") + " with mends",
       ComposedBgnRules("Kirghiz-Latin/BGN", {})},
      {"Lao-Latin", names, NameRules(lao)},
      {"Latin-English", ours("the English alphabet"), LatinEnglishRules()},
      {"Latin-LatinPhonemic", from_icu("la-la_FONIPA") + " with mends", LatinRules()},
      {"LowerSorbian-LowerSorbianPhonemic", from_icu("dsb-dsb_FONIPA") + " with mends",
       WordEdgeRules("dsb-dsb_FONIPA")},
      {"Malayalam-Latin_additional", from_icu("Malayalam-Latin") + " with additions",
       MalayalamRules()},
      {"MandarinPinyin-Russian", from_icu("zh_Latn_PINYIN-ru") + " with mends",
       WordEdgeRules("zh_Latn_PINYIN-ru")},
      {"Mongolian-Latin", from_icu("Mongolian-Latin/BGN") + " with mends",
       // ү and ө also make a capital's next letter lower case (Dz, Ts).
       Patched(IcuRules("Mongolian-Latin/BGN"), {{"[аеиоуыэ-яё]]", "[аеиоуыэ-яёүө]]"}})},
      icu_file("Persian-Latin", "Persian-Latin/BGN"),
      {"Pinyin-BoPoMoFo", from_icu("Latin-Bopomofo") + " with mends",
       // Its syllables are lower case: a capital read nothing.
       Patched(IcuRules("Latin-Bopomofo"),
               {{"::[[:Latin:][:Mn:][1-5]];\n", "::[[:Latin:][:Mn:][1-5]];\n::Lower;\n"}})},
      {"Polish-PolishPhonemic", from_icu("pl-pl_FONIPA") + " with mends", PolishRules()},
      icu_file("PolishPhonemic-Japanese", "pl_FONIPA-ja"),
      {"Polivanov-GUGK", ours("the GUGK romanisation of Russian letters"), PolivanovGugkRules()},
      icu_file("PolyphoneHan-Latin", "Han-Latin"),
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
      icu_file("Russian-Japanese", "ru-ja"),
      {"Russian-Latin_BGNsorvikfix", from_icu("Russian-Latin/BGN") + " without the separator dots",
       WithoutSeparatorDots(IcuRules("Russian-Latin/BGN"))},
      icu_file("Russian-MandarinSimplified", "ru-zh"),
      {"Sinhalese-Latin", from_icu("si-si_Latn") + " with mends",
       Patched(IcuRules("si-si_Latn"), {{"ඥ > gn;", "ඥ > jñ;"}})},
      {"Slovak-SlovakPhonemic", from_icu("sk-sk_FONIPA") + " with mends", SlovakRules()},
      {"SlovakPhonemic-Japanese", from_icu("sk_FONIPA-ja") + " with mends",
       Patched(IcuRules("sk_FONIPA-ja"), {{"tsa > チャ;", "tsa > ツァ;"}})},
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
      {"Tibetan-Latin", names, NameRules(tibetan)},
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
