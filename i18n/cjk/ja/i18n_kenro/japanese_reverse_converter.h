// The reverse converter over the tokenizer: segments the text with the data
// set's reading dictionary (keys are written forms, values readings) and
// joins the readings of the segments. Runs of digits and runs of letters
// are never cut inside.
//
//   JapaneseReverseConverterImpl converter(bytes.data(), bytes.size());
//   if (!converter.init_status().ok()) return converter.init_status();
//   std::vector<std::string> readings;
//   converter.ReverseConvert("きょうは", &readings);  // appends きょうは
//
// The serialized image is read in place: it must outlive the converter and
// start at an address that is a multiple of 4. All calls are read-only and
// may run at once.
#ifndef I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_H_
#define I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter_interface.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer.h"

namespace i18n_kenro {

class JapaneseReverseConverterImpl : public JapaneseReverseConverterInterface {
 public:
  // Over a deserialized data set, a data-set file or a serialized image. A
  // failed initialisation logs its error and leaves a converter whose calls
  // all return false; init_status() says why ("Model data is broken or has
  // an unexpected format. ..." for an image that does not deserialize).
  explicit JapaneseReverseConverterImpl(const tokenizer::EmbeddedDataSet& data_set);
  explicit JapaneseReverseConverterImpl(absl::string_view path);
  JapaneseReverseConverterImpl(const char* data, size_t size);
  JapaneseReverseConverterImpl(const JapaneseReverseConverterImpl&) = delete;
  JapaneseReverseConverterImpl& operator=(const JapaneseReverseConverterImpl&) = delete;
  ~JapaneseReverseConverterImpl() override;

  absl::Status init_status() const { return tokenizer_->init_status(); }

  bool ReverseConvert(absl::string_view text, std::vector<std::string>* readings) const override;
  bool ReverseConvert(absl::string_view text, int n,
                      std::vector<std::string>* readings) const override;
  bool ReverseConvert(absl::string_view text, int n,
                      std::vector<std::pair<std::string, int>>* readings_with_costs) const override;
  bool ReverseConvertToSegments(absl::string_view text, int n,
                                std::vector<std::vector<ResultSegment>>* paths) const override;
  bool ReverseConvertToSegments(absl::string_view text,
                                std::vector<std::vector<ResultSegment>>* paths) const override;

 private:
  // Calls `emit` with each of up to n paths, best first.
  template <typename Emit>
  bool ForEachPath(absl::string_view text, int n, bool stop_on_undecodable, Emit emit) const;

  std::unique_ptr<tokenizer::JapaneseTokenizer> tokenizer_;
};

// A no-boundary constraint at every character that continues a run of
// digits or of letters (ASCII or full width). False at the first byte
// sequence that does not decode, with the constraints found before it.
bool CreateConstraintForConsecutiveAlphanumeric(
    absl::string_view text, std::vector<tokenizer::SegmentationConstraint>* constraints);

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_JAPANESE_REVERSE_CONVERTER_H_
