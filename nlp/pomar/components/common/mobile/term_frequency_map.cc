/*
 * Reads term-frequency maps from text held in memory. StringInputBuffer cuts the text into lines;
 * the reader template in the header pulls them one by one, and ParseNumTerms and ParseTermLine
 * judge them, logging the reason when they refuse one. The mobile entry points wrap that template
 * for whole texts.
 */
#include "nlp/pomar/components/common/mobile/term_frequency_map.h"

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp_pomar {
namespace mobile {

// The view points into the text given to the constructor, which must outlive it. A line feed at
// the very end opens no further line: "a\n" gives "a" and then false, while "\n\n" gives two empty
// lines.
bool StringInputBuffer::ReadLine(absl::string_view* line) {
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\n');
  if (end == absl::string_view::npos) {
    *line = rest_;
    rest_ = absl::string_view();
  } else {
    *line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
  }
  return true;
}

bool StringInputBuffer::ReadLine(std::string* line) {
  absl::string_view view;
  if (!ReadLine(&view)) return false;
  line->assign(view.data(), view.size());
  return true;
}

bool ReadTermFrequencyMap(absl::string_view text,
                          std::vector<std::pair<std::string, int64_t>>* terms) {
  StringInputBuffer input(text);
  // A minimum of 0 drops nothing, as accepted counts are at least 1, and a limit of 0 means no
  // limit.
  return nlp_pomar::ReadTermFrequencyMap<std::string, StringInputBuffer, int64_t>(&input, 0, 0,
                                                                                  terms);
}

bool ReadTermsFromTermFrequencyMap(absl::string_view text, std::vector<std::string>* terms) {
  std::vector<std::pair<std::string, int64_t>> read;
  if (!ReadTermFrequencyMap(text, &read)) return false;
  for (auto& [term, count] : read) terms->push_back(std::move(term));
  return true;
}

}  // namespace mobile

namespace internal_term_frequency_map {

bool ParseNumTerms(const std::string& line, int32_t* num_terms) {
  if (!absl::SimpleAtoi(line, num_terms)) {
    LOG(ERROR) << "Problem parsing num terms from line " << TOLVAx_strings::LogExcerpt(line);
    return false;
  }
  if (*num_terms < 0) {
    LOG(ERROR) << "Number of terms should be >= 0, not " << *num_terms;
    return false;
  }
  return true;
}

bool ParseTermLine(const std::string& line, int index, std::string* term, int64_t* count) {
  // Splitting at the last blank lets terms hold blanks: "new york 7" gives "new york" and 7. A
  // blank at the line's end leaves no digits after it, and the line is refused.
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos ||
      !absl::SimpleAtoi(absl::string_view(line).substr(blank + 1), count) || *count <= 0) {
    LOG(ERROR) << "Line #" << index << " does not have the form "
               << "<something> <positive_integer>: " << TOLVAx_strings::LogExcerpt(line);
    return false;
  }
  term->assign(line, 0, blank);
  return true;
}

void LogMissingFirstLine() { LOG(ERROR) << "Unable to read line with num terms"; }

void LogMissingLine(int index) { LOG(ERROR) << "Unable to read line for term #" << index; }

void LogIncreasingCount(int64_t previous, int64_t count) {
  LOG(ERROR) << "Terms not listed in decreasing order of frequency: " << previous << " < "
             << count;
}

}  // namespace internal_term_frequency_map
}  // namespace nlp_pomar
