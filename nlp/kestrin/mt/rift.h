// The decoder search's view of a chart's reordering zones: zone sizes, the
// run left in each word's zone, and per hypothesis the words still open in
// each zone.
//
//   kestrin_mt::Rift rift;
//   rift.Reset(chart.rift(), chart.wall());     // once per sentence
//   rift.Set(coverage, first_open, last_covered);  // before each expansion
//   rift.remaining[rift.rift[p]];                // open words in p's zone
//
// `rift` and `wall` point into the vectors given to Reset, at their element
// 1, so rift[p] is the zone of word p and rift[-1] that of the sentence
// begin; those vectors must outlive every use.
#ifndef TOLVA_NLP_KESTRIN_MT_RIFT_H_
#define TOLVA_NLP_KESTRIN_MT_RIFT_H_

#include <string>
#include <vector>

#include "absl/types/span.h"

namespace kestrin_mt {

struct Rift {
  // Stops the process on vectors of unequal length or fewer than 2 entries,
  // or on a zone above 0 that is interrupted.
  void Reset(const std::vector<int>& rift, const std::vector<int>& wall);
  // `coverage` has one flag per word, at most as many as the sentence has.
  void Set(const std::vector<bool>& coverage, int first_open, int last_covered);

  // May the next phrase start at word `to` when the previous one ended just
  // before `from`? Only into the zone of the word before `from` or the one
  // after it, and forward no further than that word's wall allows.
  bool IsValidJump(int from, int to) const;

  const std::vector<bool>* coverage = nullptr;
  const int* rift = nullptr;
  const int* wall = nullptr;
  // Entries per zone in the zone vector; size[0] stays 0.
  std::vector<int> size;
  // Per zone-vector entry, the entries after it that continue its zone
  // (above 0) without a break.
  std::vector<int> stride;
  // Per zone, its words the hypothesis has not covered.
  std::vector<int> remaining;
  int first_open = 0;
  // -1 after Reset; the search stores the sentence's jump width here.
  int jump_width = -1;
  int last_covered = 0;
};

// The numbers separated by single blanks, at most 100 of them, then " ...".
std::string FormatZoneNumbers(absl::Span<const int> numbers);

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_RIFT_H_
