// Per-script maps from an ASCII punctuation token to the script's own mark;
// a post-processor holding one replaces whole tokens with it.
//
//   const nlp::PunctuationMap* map = nlp::ASCIIUTF8Utils::ChineseAsciiToUTF8Map();
//   map->at(",");   // "，" (U+FF0C)
//
// Each map is built on first use, shared by all threads and never freed.
#ifndef TOLVA_NLP_COMMON_ASCII_UTF8_UTILS_H_
#define TOLVA_NLP_COMMON_ASCII_UTF8_UTILS_H_

#include <string>

#include "absl/container/flat_hash_map.h"

namespace nlp {

using PunctuationMap = absl::flat_hash_map<std::string, std::string>;

class ASCIIUTF8Utils {
 public:
  static const PunctuationMap* ArabicAsciiToUTF8Map();
  static const PunctuationMap* UrduAsciiToUTF8Map();
  static const PunctuationMap* ChineseAsciiToUTF8Map();
  static const PunctuationMap* JapaneseAsciiToUTF8Map();
  static const PunctuationMap* BurmeseAsciiToUTF8Map();
  static const PunctuationMap* KhmerAsciiToUTF8Map();
  static const PunctuationMap* ArmenianAsciiToUTF8Map();
  static const PunctuationMap* GreekAsciiToUTF8Map();
  static const PunctuationMap* EthiopicAsciiToUTF8Map();
  static const PunctuationMap* TibetanAsciiToUTF8Map();
  static const PunctuationMap* SantaliAsciiToUTF8Map();
  static const PunctuationMap* SyriacAsciiToUTF8Map();
  static const PunctuationMap* DandaAsciiToUTF8Map();
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMMON_ASCII_UTF8_UTILS_H_
