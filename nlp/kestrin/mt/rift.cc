/*
 * Prepares zone tables once per sentence and then counts open words per zone for each hypothesis.
 * Reset must come before Set and IsValidJump, which read the pointers and sizes it stores.
 */
#include "nlp/kestrin/mt/rift.h"

#include <set>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"

namespace kestrin_mt {

std::string FormatZoneNumbers(absl::Span<const int> numbers) {
  constexpr size_t kMost = 100;
  // subspan shortens the length to what is there, so lists under 100 entries are fine.
  std::string out = absl::StrJoin(numbers.subspan(0, kMost), " ");
  if (numbers.size() > kMost) out += " ...";
  return out;
}

void Rift::Reset(const std::vector<int>& rift, const std::vector<int>& wall) {
  CHECK_EQ(rift.size(), wall.size());
  // Checked before pointing at element 1, which needs two entries.
  CHECK_LE(2u, rift.size());
  this->rift = rift.data() + 1;
  this->wall = wall.data() + 1;

  // A zone may start once: 0 1 1 0 1 stops at the last entry.
  std::set<int> zones;
  for (size_t i = 1; i < rift.size(); ++i) {
    if (rift[i] >= 1 && rift[i] != rift[i - 1]) {
      CHECK(zones.insert(rift[i]).second)
          << "with the exception of zone 0, zones must be uninterrupted";
    }
  }

  size.clear();
  for (int v : rift) {
    if (v >= static_cast<int>(size.size())) size.resize(v + 1, 0);
    if (v >= 1) ++size[v];
  }

  stride.assign(rift.size(), 0);
  int run = 0;
  // Walks from the last entry but one down to entry 1; both ends keep 0. For 0 1 1 1 2 the strides
  // are 0 2 1 0 0.
  for (size_t j = rift.size() - 1; j-- > 1;) {
    if (rift[j] == 0 || rift[j] != rift[j + 1]) run = 0;
    stride[j] = run;
    ++run;
  }

  remaining.clear();
  remaining.reserve(size.size());
  jump_width = -1;

  VLOG(1) << "### rift:   " << FormatZoneNumbers(rift);
  VLOG(1) << "### wall:   " << FormatZoneNumbers(wall);
  VLOG(1) << "### size:   " << FormatZoneNumbers(size);
  VLOG(1) << "### stride: " << FormatZoneNumbers(stride);
}

void Rift::Set(const std::vector<bool>& coverage, int first_open, int last_covered) {
  // The zone vector holds the sentence begin and end besides the words.
  CHECK_LE(coverage.size() + 2, stride.size());
  this->coverage = &coverage;
  this->first_open = first_open;
  this->last_covered = last_covered;
  // Starts again from the full sizes, so nothing carries over from the previous hypothesis.
  remaining = size;
  for (size_t p = 0; p < coverage.size(); ++p) {
    if (rift[p] >= 1 && coverage[p]) --remaining[rift[p]];
  }
}

// At `from` 0 this reads rift[-1], the sentence begin. With wall[from] = 1, a start at most 2
// words ahead passes.
bool Rift::IsValidJump(int from, int to) const {
  if (to == from) return true;
  const int z = rift[from - 1];
  if (rift[to] != z && rift[to] != z + 1) return false;
  return to - from <= wall[from] + 1;
}

}  // namespace kestrin_mt
