#include "util/utf8/unicode/unicodescript.h"

#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/strings/ascii.h"

namespace {

const char* const kNames[UScript_NUM_SCRIPTS] = {
    "Common",
    "Latin",
    "Greek",
    "Cyrillic",
    "Armenian",
    "Hebrew",
    "Arabic",
    "Syriac",
    "Thaana",
    "Devanagari",
    "Bengali",
    "Gurmukhi",
    "Gujarati",
    "Oriya",
    "Tamil",
    "Telugu",
    "Kannada",
    "Malayalam",
    "Sinhala",
    "Thai",
    "Lao",
    "Tibetan",
    "Myanmar",
    "Georgian",
    "Hangul",
    "Ethiopic",
    "Cherokee",
    "Canadian_Aboriginal",
    "Ogham",
    "Runic",
    "Khmer",
    "Mongolian",
    "Hiragana",
    "Katakana",
    "Bopomofo",
    "Han",
    "Yi",
    "Old_Italic",
    "Gothic",
    "Deseret",
    "Inherited",
    "Tagalog",
    "Hanunoo",
    "Buhid",
    "Tagbanwa",
    "Limbu",
    "Tai_Le",
    "Linear_B",
    "Ugaritic",
    "Shavian",
    "Osmanya",
    "Cypriot",
    "Braille",
    "Buginese",
    "Coptic",
    "New_Tai_Lue",
    "Glagolitic",
    "Tifinagh",
    "Syloti_Nagri",
    "Old_Persian",
    "Kharoshthi",
    "Balinese",
    "Cuneiform",
    "Phoenician",
    "Phags_Pa",
    "Nko",
    "Sundanese",
    "Lepcha",
    "Ol_Chiki",
    "Vai",
    "Saurashtra",
    "Kayah_Li",
    "Rejang",
    "Lycian",
    "Carian",
    "Lydian",
    "Cham",
    "Tai_Tham",
    "Tai_Viet",
    "Avestan",
    "Egyptian_Hieroglyphs",
    "Samaritan",
    "Lisu",
    "Bamum",
    "Javanese",
    "Meetei_Mayek",
    "Imperial_Aramaic",
    "Old_South_Arabian",
    "Inscriptional_Parthian",
    "Inscriptional_Pahlavi",
    "Old_Turkic",
    "Kaithi",
    "Batak",
    "Brahmi",
    "Mandaic",
    "Chakma",
    "Meroitic_Cursive",
    "Meroitic_Hieroglyphs",
    "Miao",
    "Sharada",
    "Sora_Sompeng",
    "Takri",
    "Caucasian_Albanian",
    "Bassa_Vah",
    "Duployan",
    "Elbasan",
    "Grantha",
    "Pahawh_Hmong",
    "Khojki",
    "Linear_A",
    "Mahajani",
    "Manichaean",
    "Mende_Kikakui",
    "Modi",
    "Mro",
    "Old_North_Arabian",
    "Nabataean",
    "Palmyrene",
    "Pau_Cin_Hau",
    "Old_Permic",
    "Psalter_Pahlavi",
    "Siddham",
    "Khudawadi",
    "Tirhuta",
    "Warang_Citi",
    "Ahom",
    "Anatolian_Hieroglyphs",
    "Hatran",
    "Multani",
    "Old_Hungarian",
    "SignWriting",
    "Adlam",
    "Bhaiksuki",
    "Marchen",
    "Newa",
    "Osage",
    "Tangut",
    "Masaram_Gondi",
    "Nushu",
    "Soyombo",
    "Zanabazar_Square",
    "Dogra",
    "Gunjala_Gondi",
    "Makasar",
    "Medefaidrin",
    "Hanifi_Rohingya",
    "Sogdian",
    "Old_Sogdian",
    "Elymaic",
    "Nandinagari",
    "Nyiakeng_Puachue_Hmong",
    "Wancho",
    "Chorasmian",
    "Dives_Akuru",
    "Khitan_Small_Script",
    "Yezidi",
    "Cypro_Minoan",
    "Old_Uyghur",
    "Tangsa",
    "Toto",
    "Vithkuqi",
    "Kawi",
    "Nag_Mundari",
};

// ICU script code (0..200) to UnicodeScript, matched by name.
constexpr unsigned char kFromIcu[201] = {
    0,  // 0 Common
    40,  // 1 Inherited
    6,  // 2 Arabic
    4,  // 3 Armenian
    10,  // 4 Bengali
    34,  // 5 Bopomofo
    26,  // 6 Cherokee
    54,  // 7 Coptic
    3,  // 8 Cyrillic
    39,  // 9 Deseret
    9,  // 10 Devanagari
    25,  // 11 Ethiopic
    23,  // 12 Georgian
    38,  // 13 Gothic
    2,  // 14 Greek
    12,  // 15 Gujarati
    11,  // 16 Gurmukhi
    35,  // 17 Han
    24,  // 18 Hangul
    5,  // 19 Hebrew
    32,  // 20 Hiragana
    16,  // 21 Kannada
    33,  // 22 Katakana
    30,  // 23 Khmer
    20,  // 24 Lao
    1,  // 25 Latin
    17,  // 26 Malayalam
    31,  // 27 Mongolian
    22,  // 28 Myanmar
    28,  // 29 Ogham
    37,  // 30 Old_Italic
    13,  // 31 Oriya
    29,  // 32 Runic
    18,  // 33 Sinhala
    7,  // 34 Syriac
    14,  // 35 Tamil
    15,  // 36 Telugu
    8,  // 37 Thaana
    19,  // 38 Thai
    21,  // 39 Tibetan
    27,  // 40 Canadian_Aboriginal
    36,  // 41 Yi
    41,  // 42 Tagalog
    42,  // 43 Hanunoo
    43,  // 44 Buhid
    44,  // 45 Tagbanwa
    52,  // 46 Braille
    51,  // 47 Cypriot
    45,  // 48 Limbu
    47,  // 49 Linear_B
    50,  // 50 Osmanya
    49,  // 51 Shavian
    46,  // 52 Tai_Le
    48,  // 53 Ugaritic
    0,  // 54 Katakana_Or_Hiragana
    53,  // 55 Buginese
    56,  // 56 Glagolitic
    60,  // 57 Kharoshthi
    58,  // 58 Syloti_Nagri
    55,  // 59 New_Tai_Lue
    57,  // 60 Tifinagh
    59,  // 61 Old_Persian
    61,  // 62 Balinese
    92,  // 63 Batak
    0,  // 64 Blis
    93,  // 65 Brahmi
    76,  // 66 Cham
    0,  // 67 Cirt
    0,  // 68 Cyrs
    0,  // 69 Egyd
    0,  // 70 Egyh
    80,  // 71 Egyptian_Hieroglyphs
    0,  // 72 Geok
    0,  // 73 Hans
    0,  // 74 Hant
    107,  // 75 Pahawh_Hmong
    129,  // 76 Old_Hungarian
    0,  // 77 Inds
    84,  // 78 Javanese
    71,  // 79 Kayah_Li
    0,  // 80 Latf
    0,  // 81 Latg
    67,  // 82 Lepcha
    109,  // 83 Linear_A
    94,  // 84 Mandaic
    0,  // 85 Maya
    97,  // 86 Meroitic_Hieroglyphs
    65,  // 87 Nko
    90,  // 88 Old_Turkic
    119,  // 89 Old_Permic
    64,  // 90 Phags_Pa
    63,  // 91 Phoenician
    98,  // 92 Miao
    0,  // 93 Roro
    0,  // 94 Sara
    0,  // 95 Syre
    0,  // 96 Syrj
    0,  // 97 Syrn
    0,  // 98 Teng
    69,  // 99 Vai
    0,  // 100 Visp
    62,  // 101 Cuneiform
    0,  // 102 Zxxx
    0,  // 103 Unknown
    74,  // 104 Carian
    0,  // 105 Jpan
    77,  // 106 Tai_Tham
    73,  // 107 Lycian
    75,  // 108 Lydian
    68,  // 109 Ol_Chiki
    72,  // 110 Rejang
    70,  // 111 Saurashtra
    130,  // 112 SignWriting
    66,  // 113 Sundanese
    0,  // 114 Moon
    85,  // 115 Meetei_Mayek
    86,  // 116 Imperial_Aramaic
    79,  // 117 Avestan
    95,  // 118 Chakma
    0,  // 119 Kore
    91,  // 120 Kaithi
    111,  // 121 Manichaean
    89,  // 122 Inscriptional_Pahlavi
    120,  // 123 Psalter_Pahlavi
    0,  // 124 Phlv
    88,  // 125 Inscriptional_Parthian
    81,  // 126 Samaritan
    78,  // 127 Tai_Viet
    0,  // 128 Zmth
    0,  // 129 Zsym
    83,  // 130 Bamum
    82,  // 131 Lisu
    0,  // 132 Nkgb
    87,  // 133 Old_South_Arabian
    103,  // 134 Bassa_Vah
    104,  // 135 Duployan
    105,  // 136 Elbasan
    106,  // 137 Grantha
    0,  // 138 Kpel
    0,  // 139 Loma
    112,  // 140 Mende_Kikakui
    96,  // 141 Meroitic_Cursive
    115,  // 142 Old_North_Arabian
    116,  // 143 Nabataean
    117,  // 144 Palmyrene
    122,  // 145 Khudawadi
    124,  // 146 Warang_Citi
    0,  // 147 Afak
    0,  // 148 Jurc
    114,  // 149 Mro
    138,  // 150 Nushu
    99,  // 151 Sharada
    100,  // 152 Sora_Sompeng
    101,  // 153 Takri
    136,  // 154 Tangut
    0,  // 155 Wole
    126,  // 156 Anatolian_Hieroglyphs
    108,  // 157 Khojki
    123,  // 158 Tirhuta
    102,  // 159 Caucasian_Albanian
    110,  // 160 Mahajani
    125,  // 161 Ahom
    127,  // 162 Hatran
    113,  // 163 Modi
    128,  // 164 Multani
    118,  // 165 Pau_Cin_Hau
    121,  // 166 Siddham
    131,  // 167 Adlam
    132,  // 168 Bhaiksuki
    133,  // 169 Marchen
    134,  // 170 Newa
    135,  // 171 Osage
    0,  // 172 Hanb
    0,  // 173 Jamo
    0,  // 174 Zsye
    137,  // 175 Masaram_Gondi
    139,  // 176 Soyombo
    140,  // 177 Zanabazar_Square
    141,  // 178 Dogra
    142,  // 179 Gunjala_Gondi
    143,  // 180 Makasar
    144,  // 181 Medefaidrin
    145,  // 182 Hanifi_Rohingya
    146,  // 183 Sogdian
    147,  // 184 Old_Sogdian
    148,  // 185 Elymaic
    150,  // 186 Nyiakeng_Puachue_Hmong
    149,  // 187 Nandinagari
    151,  // 188 Wancho
    152,  // 189 Chorasmian
    153,  // 190 Dives_Akuru
    154,  // 191 Khitan_Small_Script
    155,  // 192 Yezidi
    156,  // 193 Cypro_Minoan
    157,  // 194 Old_Uyghur
    158,  // 195 Tangsa
    159,  // 196 Toto
    160,  // 197 Vithkuqi
    161,  // 198 Kawi
    162,  // 199 Nag_Mundari
    0,  // 200 (none in this ICU)
};

// Lower-cased names to scripts, built on first use.
class ScriptFromName {
 public:
  static const ScriptFromName& Get() {
    static const ScriptFromName* const instance = new ScriptFromName;
    return *instance;
  }

  UnicodeScript Lookup(const char* name) const {
    const auto it = map_.find(absl::AsciiStrToLower(name));
    return it == map_.end() ? UScript_NUM_SCRIPTS : it->second;
  }

 private:
  ScriptFromName() {
    map_.reserve(UScript_NUM_SCRIPTS);
    for (int i = 0; i < UScript_NUM_SCRIPTS; ++i) {
      map_[absl::AsciiStrToLower(kNames[i])] = static_cast<UnicodeScript>(i);
    }
  }

  absl::flat_hash_map<std::string, UnicodeScript> map_;
};

}  // namespace

const char* UnicodeScriptName(UnicodeScript s) {
  CHECK(s >= 0 && s < UScript_NUM_SCRIPTS);
  return kNames[s];
}

UnicodeScript UnicodeScriptFromName(const char* script_name) {
  CHECK(script_name != nullptr);
  return ScriptFromName::Get().Lookup(script_name);
}

UnicodeScript UnicodeScriptFromIcuScriptCode(UScriptCode code) {
  const int c = static_cast<int>(code);
  if (c < 0 || c > 200) return UScript_Common;
  return static_cast<UnicodeScript>(kFromIcu[c]);
}
