// Recognises a number written in kanji digits and units at the start of a
// text (三百, 二万五千, 千), with an optional counter suffix, and cuts it into
// pieces, each with its reading as the data set's kanji-number model gives
// it, neighbouring readings changed by the model's euphonic rules.
//
//   KanjiNumberParser parser(data_set);
//   std::vector<std::pair<absl::string_view, absl::string_view>> pieces;
//   bool has_counter_suffix;
//   parser.Parse("二万三千円", &pieces, &has_counter_suffix);
//   // pieces: (二, its reading), (万, ...), (三, ...), (千, ...), (円, ...)
//
// The parser points into the data set, which must outlive it.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_KANJI_NUMBER_PARSER_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_KANJI_NUMBER_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_map.h"

namespace i18n_kenro {
namespace tokenizer {

class KanjiNumberParser {
 public:
  // (byte length, reading id).
  using Piece = std::pair<size_t, uint16_t>;
  // (surface, reading).
  using Output = std::vector<std::pair<absl::string_view, absl::string_view>>;

  // A parser that finds nothing.
  KanjiNumberParser() = default;
  // Over a data set that DeserializeEmbeddedDataSet accepted: its reading
  // ids are all below the number of readings.
  explicit KanjiNumberParser(const EmbeddedDataSet& data_set);

  // The pieces of the number at the start of `text`, each surface the next
  // bytes of `text`, and whether the last is a counter suffix. False, with
  // the outputs untouched, when no number starts the text.
  bool Parse(absl::string_view text, Output* pieces_out, bool* has_counter_suffix) const;

  // Append the pieces of the longest number (digits and units, no suffix)
  // at the start of `text`, or of its part below 10000; its byte length.
  size_t PrefixMatchKanjiNumber(absl::string_view text, std::vector<Piece>* pieces) const;
  size_t PrefixMatchKanjiNumberLessThan10000(absl::string_view text,
                                             std::vector<Piece>* pieces) const;

  // Rewrites the reading ids of neighbouring pieces, left to right, each
  // pair seeing the ids the previous pair left.
  void ApplyKanjiNumberEuphonicRule(std::vector<Piece>* pieces) const;

 private:
  // From unit index `first_unit` on.
  size_t PrefixMatchKanjiNumberInternal(absl::string_view text, std::vector<Piece>* pieces,
                                        size_t first_unit) const;
  size_t PrefixMatchKanjiNumberLessThan10000Internal(absl::string_view text,
                                                     std::vector<Piece>* pieces,
                                                     size_t first_unit) const;

  ArraySlice<const char*> readings_;
  ArraySlice<StringAndUint16> big_units_;
  ArraySlice<StringAndUint16> small_units_;
  EmbeddedMap<uint32_t, uint32_t> euphonic_rules_;
  EmbeddedMap<absl::string_view, uint16_t> digits_;
  EmbeddedMap<absl::string_view, uint16_t> counter_suffixes_;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_KANJI_NUMBER_PARSER_H_
