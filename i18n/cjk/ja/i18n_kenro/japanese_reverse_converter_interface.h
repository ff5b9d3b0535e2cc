// Reads Japanese text written with kanji, kana, digits and letters: the best
// reading, the N best readings (with their costs), or the N best
// segmentations with every segment's surface, reading and parts of speech.
// Output vectors are appended to, never cleared.
//
//   std::vector<std::string> readings;
//   if (converter->ReverseConvert("東京", &readings)) Use(readings[0]);  // とうきょう
#ifndef I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_INTERFACE_H_
#define I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

namespace i18n_kenro {

// One segment of a path.
struct ResultSegment {
  std::string reading;
  std::string surface;
  std::string left_pos;
  std::string right_pos;
  uint16_t lid = 0;
  uint16_t rid = 0;
};

class JapaneseReverseConverterInterface {
 public:
  virtual ~JapaneseReverseConverterInterface() = default;

  // Each false, appending nothing, for an empty text, one over the
  // tokenizer's byte limit, or one without a complete path; n below 0
  // counts as 0, and n = 0 appends nothing and answers whether there is a
  // path.
  virtual bool ReverseConvert(absl::string_view text, std::vector<std::string>* readings) const = 0;
  virtual bool ReverseConvert(absl::string_view text, int n,
                              std::vector<std::string>* readings) const = 0;
  virtual bool ReverseConvert(absl::string_view text, int n,
                              std::vector<std::pair<std::string, int>>* readings_with_costs) const = 0;
  // Also false for a text with a byte sequence that does not decode.
  virtual bool ReverseConvertToSegments(absl::string_view text, int n,
                                        std::vector<std::vector<ResultSegment>>* paths) const = 0;
  virtual bool ReverseConvertToSegments(absl::string_view text,
                                        std::vector<std::vector<ResultSegment>>* paths) const = 0;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_INTERFACE_H_
