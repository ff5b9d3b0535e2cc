// Maps typographic, full-width and other look-alike punctuation to ASCII.
//
//   PunctuationMapper::MapPunctuation("\xEF\xBC\x8E");  // "．" -> "."
#ifndef TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_PUNCTUATION_MAPPER_H_
#define TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_PUNCTUATION_MAPPER_H_

#include <string>

namespace translate::sentence_splitter {

class PunctuationMapper {
 public:
  // The replacement of one character (ASCII or empty), or `character` itself
  // when it has none. The map is built once, on first use.
  static const std::string& MapPunctuation(const std::string& character);
  static int KeyCountForTesting();
};

}  // namespace translate::sentence_splitter

#endif  // TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_PUNCTUATION_MAPPER_H_
