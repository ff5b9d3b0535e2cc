// The reading model ("model.data") read from outside bytes by the reverse
// converter, then texts read with it. A model the tokenizer refuses must
// leave a converter whose calls all fail; an accepted one must give paths
// whose surfaces spell the text exactly, N-best costs that never decrease,
// and a best reading equal to the first of the N best.
//
// Input: the image as a field, then texts separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

void KenroCheckText(const i18n_kenro::JapaneseReverseConverterImpl& converter,
                    absl::string_view text) {
  std::vector<std::pair<std::string, int>> with_costs;
  const bool any = converter.ReverseConvert(text, 3, &with_costs);
  FUZZ_CHECK(any == !with_costs.empty()) << "success without a result, or the reverse";
  FUZZ_CHECK(with_costs.size() <= 3) << "more results than asked for";
  for (size_t i = 1; i < with_costs.size(); ++i) {
    FUZZ_CHECK(with_costs[i - 1].second <= with_costs[i].second) << "costs decrease";
  }
  std::vector<std::string> best;
  const bool one = converter.ReverseConvert(text, &best);
  FUZZ_CHECK(one == any) << "best and N-best disagree on a path";
  if (one) FUZZ_CHECK(best.size() == 1 && best[0] == with_costs[0].first) << "best differs";

  std::vector<std::vector<i18n_kenro::ResultSegment>> paths;
  if (!converter.ReverseConvertToSegments(text, 2, &paths)) {
    FUZZ_CHECK(paths.empty()) << "failure with a result";
    return;
  }
  for (const auto& path : paths) {
    std::string spelt;
    for (const i18n_kenro::ResultSegment& segment : path) spelt += segment.surface;
    FUZZ_CHECK(spelt == text) << "a path's surfaces do not spell the text";
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(kenro_tokenizer_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string field = in.Field();
  // An exact heap copy (aligned as new[] aligns), so that the sanitizer sees
  // any read past it.
  const std::unique_ptr<char[]> copy(new char[field.size() + 1]);
  field.copy(copy.get(), field.size());
  const i18n_kenro::JapaneseReverseConverterImpl converter(copy.get(), field.size());
  const absl::string_view texts = in.Rest();
  if (!converter.init_status().ok()) {
    std::vector<std::string> readings;
    FUZZ_CHECK(!converter.ReverseConvert("東京", &readings) && readings.empty())
        << "a refused model answered";
    return 0;
  }
  for (absl::string_view text : absl::StrSplit(texts, '\n')) KenroCheckText(converter, text);
  return 0;
}
