// Term-frequency maps from model data. A map that reads gives as many terms
// as its first line says, with counts that never increase, and the terms
// alone are the same terms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/term_frequency_map.h"
#include "testing/fuzz/fuzz_support.h"

namespace mobile = nlp_pomar::mobile;

TOLVA_FUZZ_TARGET(term_frequency_map_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, int64_t>> terms;
  const bool read = mobile::ReadTermFrequencyMap(text, &terms);
  std::vector<std::string> names;
  FUZZ_CHECK(mobile::ReadTermsFromTermFrequencyMap(text, &names) == read);
  if (!read) {
    FUZZ_CHECK(names.empty()) << "terms appended after a failure";
    return 0;
  }
  FUZZ_CHECK(names.size() == terms.size());
  for (size_t i = 0; i < terms.size(); ++i) {
    FUZZ_CHECK(names[i] == terms[i].first) << "term " << i;
    FUZZ_CHECK(i == 0 || terms[i].second <= terms[i - 1].second) << "count increases at " << i;
  }
  return 0;
}
