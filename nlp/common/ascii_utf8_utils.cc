/*
 * Builds, for each script, a map from punctuation tokens to the marks that replace them. Every
 * accessor follows one path: its function-local static calls NewPunctuationMap on the first call,
 * and later calls return the same pointer. C++ runs such an initialiser once even when threads
 * race, so the accessors need no lock of their own. Two pair lists are shared between scripts, and
 * a script that differs slightly passes its changes as a second list.
 */
#include "nlp/common/ascii_utf8_utils.h"

#include <initializer_list>
#include <utility>

namespace nlp {
namespace {

using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

// The second list is written after the first with plain assignment, so a key found in both ends
// with the value from `more`. Using insert or emplace would keep the first value and turn the
// overrides into no-ops.
const PunctuationMap* NewPunctuationMap(Pairs pairs, Pairs more = {}) {
  auto* map = new PunctuationMap;
  for (const auto& [key, value] : pairs) (*map)[key] = value;
  for (const auto& [key, value] : more) (*map)[key] = value;
  return map;
}

constexpr Pairs kArabicPairs = {
    {",", "\u060C"}, {";", "\u061B"}, {"?", "\u061F"}, {"%", "\u066A"}};

// Also the base of the Japanese map, so a change here reaches both languages unless Japanese
// overrides the key. The two-character "--" becomes an ASCII hyphen with a space on each side.
constexpr Pairs kChinesePairs = {
    {"!", "\uFF01"}, {"?", "\uFF1F"}, {",", "\uFF0C"}, {".", "\u3002"},
    {":", "\uFF1A"}, {"%", "\uFF05"}, {"#", "\uFF03"}, {"&", "\uFF06"},
    {"(", "\uFF08"}, {")", "\uFF09"}, {"~", "\u301C"}, {"--", " - "}};

}  // namespace

const PunctuationMap* ASCIIUTF8Utils::ArabicAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap(kArabicPairs);
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::UrduAsciiToUTF8Map() {
  // Urdu adds a full stop, a key that the Arabic list does not have.
  static const PunctuationMap* map = NewPunctuationMap(kArabicPairs, {{".", "\u06D4"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::ChineseAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap(kChinesePairs);
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::JapaneseAsciiToUTF8Map() {
  // The comma here replaces the inherited one, giving U+3001 in place of U+FF0C, while "." stays
  // U+3002. The middle dot U+00B7 is a new key and is itself not ASCII.
  static const PunctuationMap* map =
      NewPunctuationMap(kChinesePairs, {{",", "\u3001"}, {"\u00B7", "\u30FB"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::BurmeseAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u104B"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::KhmerAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u17D4"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::ArmenianAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u0589"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::GreekAsciiToUTF8Map() {
  // The replacement is the ASCII semicolon, not a separate Greek character.
  static const PunctuationMap* map = NewPunctuationMap({{"?", ";"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::EthiopicAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u1362"},
                                                        {"?", "\u1367"},
                                                        {",", "\u1363"},
                                                        {";", "\u1364"},
                                                        {":", "\u1365"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::TibetanAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u0F0D"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::SantaliAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u1C7E"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::SyriacAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u0702"}, {"?", "\u061F"}});
  return map;
}

const PunctuationMap* ASCIIUTF8Utils::DandaAsciiToUTF8Map() {
  static const PunctuationMap* map = NewPunctuationMap({{".", "\u0964"}});
  return map;
}

}  // namespace nlp
