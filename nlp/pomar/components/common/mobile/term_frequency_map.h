// Term-frequency maps: a line with the number N of terms, then N lines of
// a term, a blank and its count (after the last blank of the line), counts
// not increasing. The line of a term is its index.
//
//   2
//   new york 7
//   NN 5
//
//   std::vector<std::string> tags;
//   if (!ReadTermsFromTermFrequencyMap(text, &tags)) ...   // reason logged
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_TERM_FREQUENCY_MAP_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_TERM_FREQUENCY_MAP_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

// Lines of a text that it does not own.
class StringInputBuffer {
 public:
  explicit StringInputBuffer(absl::string_view text) : rest_(text) {}

  // The text up to the next line feed (consumed, not returned); false when
  // nothing remains. Carriage returns stay in the line.
  bool ReadLine(absl::string_view* line);
  bool ReadLine(std::string* line);

 private:
  absl::string_view rest_;
};

}  // namespace mobile

namespace internal_term_frequency_map {
// Line 1: N, a decimal int32 that is not negative (logged otherwise).
bool ParseNumTerms(const std::string& line, int32_t* num_terms);
// A term line: the term before its last blank and a positive decimal
// int64 count after it (logged otherwise, `index` naming the line).
bool ParseTermLine(const std::string& line, int index, std::string* term, int64_t* count);
void LogMissingLine(int index);
void LogMissingFirstLine();
void LogIncreasingCount(int64_t previous, int64_t count);
}  // namespace internal_term_frequency_map

// Appends (term, count) for the first min(N, max_terms) term lines (all N
// when max_terms is below 1) whose count is at least min_count; false,
// after an error log, at the first malformed line, keeping what was
// appended. Lines after the last term line are not read.
template <typename Term, typename Input, typename Count>
bool ReadTermFrequencyMap(Input* input, int min_count, int max_terms,
                          std::vector<std::pair<Term, Count>>* terms) {
  std::string line;
  if (!input->ReadLine(&line)) {
    internal_term_frequency_map::LogMissingFirstLine();
    return false;
  }
  int32_t num_terms = 0;
  if (!internal_term_frequency_map::ParseNumTerms(line, &num_terms)) return false;
  const int32_t limit = max_terms >= 1 && max_terms < num_terms ? max_terms : num_terms;
  int64_t previous = 0;
  for (int i = 0; i < limit; ++i) {
    if (!input->ReadLine(&line)) {
      internal_term_frequency_map::LogMissingLine(i);
      return false;
    }
    std::string term;
    int64_t count = 0;
    if (!internal_term_frequency_map::ParseTermLine(line, i, &term, &count)) return false;
    if (i > 0 && count > previous) {
      internal_term_frequency_map::LogIncreasingCount(previous, count);
      return false;
    }
    previous = count;
    if (count >= min_count) terms->emplace_back(Term(term), static_cast<Count>(count));
  }
  return true;
}

namespace mobile {

// The reader with no count minimum and no term limit.
bool ReadTermFrequencyMap(absl::string_view text, std::vector<std::pair<std::string, int64_t>>* terms);

// The terms alone, in file order, appended to `terms` only on success.
bool ReadTermsFromTermFrequencyMap(absl::string_view text, std::vector<std::string>* terms);

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_TERM_FREQUENCY_MAP_H_
