// Writes the rule files of the custom ICU transliterators that
// i18n/translit registers, one "<id>.txt" each, into OUT_DIR. Built and run
// by gen_translit_rules.
//
//   translit_rules OUT_DIR UNIHAN_READINGS_TXT
//
// Where ICU 72 has the transliterator or a near one, the rules are its own
// (Transliterator::toRules), some with a few additions; Han-JyutpingBase and
// Hanja-Hangul come from the first kCantonese and kHangul readings of
// Unihan; the Khmer, Lao, Tibetan and Tifinagh rules from the characters'
// Unicode names; the pre- and post-processing files are clean-up rules of
// our own. Every file is parsed back by ICU before it is written.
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

// Han characters to their first reading of one Unihan field, characters of
// one reading grouped into one rule.
std::string UnihanRules(const std::string& readings_path, const std::string& field,
                        const std::string& head) {
  std::ifstream in(readings_path);
  if (!in) Die("cannot read " + readings_path);
  std::map<std::string, std::string> by_reading;  // reading -> set members
  size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, name, value;
    std::getline(fields, code, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, value);
    if (name != field || code.size() < 3) continue;
    const UChar32 c = static_cast<UChar32>(std::strtol(code.c_str() + 2, nullptr, 16));
    std::string reading = Words(value).at(0);
    reading = reading.substr(0, reading.find(':'));  // kHangul: "가:0E"
    by_reading[reading] += Utf8(c);
    ++count;
  }
  if (count == 0) Die("no " + field + " readings in " + readings_path);
  std::string rules = head;
  for (const auto& [reading, chars] : by_reading) {
    rules += "[" + chars + "] > " + reading + ";\n";
  }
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
  struct Letter { UChar32 c; std::string sound; };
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
    "ṁ > n;\nṃ > n;\nm̐ > n;\nś > sh;\nŚ > Sh;\nṣ > sh;\nṢ > Sh;\nr̥ > ri;\nR̥ > Ri;\n"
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
      icu::UnicodeString::fromUTF8(file.id), icu::UnicodeString::fromUTF8(loaded),
      UTRANS_FORWARD, parse_error, err));
  if (U_FAILURE(err)) {
    Die(file.id + ": " + u_errorName(err) + " at offset " + std::to_string(parse_error.offset));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Die("usage: translit_rules OUT_DIR UNIHAN_READINGS_TXT");
  const std::string out_dir = argv[1], unihan = argv[2];
  const std::string icu = std::string("ICU ") + U_ICU_VERSION;
  auto from_icu = [&](const char* icu_id) {
    return icu + " " + icu_id + " (Transliterator::toRules)";
  };
  const NameScript khmer{0x1780, 0x17FF, "KHMER ", false};
  const NameScript lao{0x0E80, 0x0EFF, "LAO ", false};
  const NameScript tibetan{0x0F00, 0x0FFF, "TIBETAN ", true};
  const NameScript tifinagh{0x2D30, 0x2D7F, "TIFINAGH ", true};
  const std::string names = icu + " Unicode " + U_UNICODE_VERSION + " character names";
  const std::string own = "clean-up rules of tools/gen/translit_rules.cc";

  const std::vector<RuleFile> files = {
      {"Belarusian-Latin", from_icu("Belarusian-Latin/BGN"), IcuRules("Belarusian-Latin/BGN")},
      {"PolyphoneHan-Latin", from_icu("Han-Latin"), IcuRules("Han-Latin")},
      {"PreprocessHan", own, kPreprocessHan},
      {"PostprocessHan", own, kPostprocessHan},
      {"Hanja-Hangul", "Unihan " U_UNICODE_VERSION " kHangul, first reading",
       UnihanRules(unihan, "kHangul", "")},
      {"VietnameseUnaccent", icu + " NFD, [:Nonspacing Mark:] Remove, NFC; đ to d",
       kVietnameseUnaccent},
      {"Han-JyutpingBase", "Unihan " U_UNICODE_VERSION " kCantonese, first reading",
       UnihanRules(unihan, "kCantonese", "::Han-Spacedhan;\n")},
      {"Italian-Katakana", from_icu("it-ja"), IcuRules("it-ja")},
      {"Arabic_Latin_UNGEGN", from_icu("Arabic-Latin"), IcuRules("Arabic-Latin")},
      {"Russian-Latin_BGNsorvikfix", from_icu("Russian-Latin/BGN") + " without the separator dots",
       WithoutSeparatorDots(IcuRules("Russian-Latin/BGN"))},
      {"Khmer-Latin_tirsola", names, NameRules(khmer)},
      {"Lao-Latin", names, NameRules(lao)},
      {"Kyrgyz-Latin", from_icu("Kirghiz-Latin/BGN"), IcuRules("Kirghiz-Latin/BGN")},
      {"Kazakh-Latin", from_icu("Kazakh-Latin/BGN"), IcuRules("Kazakh-Latin/BGN")},
      {"Uzbek-Latin", from_icu("Uzbek-Latin/BGN"), IcuRules("Uzbek-Latin/BGN")},
      {"Mongolian-Latin", from_icu("Mongolian-Latin/BGN"), IcuRules("Mongolian-Latin/BGN")},
      {"Tajik-Latin", from_icu("Russian-Latin/BGN") + " with the Tajik letters ғ ӣ қ ӯ ҳ ҷ",
       TajikRules()},
      {"Sinhalese-Latin", from_icu("si-si_Latn"), IcuRules("si-si_Latn")},
      {"Malayalam-Latin_additional", from_icu("Malayalam-Latin"), IcuRules("Malayalam-Latin")},
      {"Tibetan-Latin", names, NameRules(tibetan)},
      {"Tifinagh-Latin", names, NameRules(tifinagh)},
      {"PostprocessArabic", own, kPostprocessArabic},
      {"PreprocessArabic", own, kPreprocessArabic},
      {"PostprocessHindi", own, kPostprocessHindi},
      {"PreprocessHindi", own, kPreprocessHindi},
      {"Persian-Latin", from_icu("Persian-Latin/BGN"), IcuRules("Persian-Latin/BGN")},
      {"Uyghur-UyghurPhonemic", from_icu("ug-ug_FONIPA"), IcuRules("ug-ug_FONIPA")},
  };
  for (const RuleFile& file : files) {
    CheckParses(file);
    const std::string path = out_dir + "/" + file.id + ".txt";
    std::ofstream out(path, std::ios::binary);
    out << "# Generated by tools/gen/gen_translit_rules from " << file.source << ".\n"
        << file.rules;
    if (!out) Die("cannot write " + path);
  }
  std::cerr << "translit_rules: " << files.size() << " rule files written to " << out_dir << "\n";
  return 0;
}
