/*
 * Packs an array of unsigned integers into 64-bit words plus a two-word header, and decodes and
 * checks such headers for the readers. A Writer counts the values, prices several layouts in bits,
 * settles on one and emits it: lexicons first, laid out downwards from a base bit position, then
 * optional profile words, then the codes. An element's profile, one of four, sets its code width
 * and whether the code is the value itself or an index into a lexicon. BindFields undoes the
 * header packing, and InBounds tests whether bound words can be read for n elements without
 * leaving the buffer.
 */
#include "util/coding/shrunk_array.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/numeric/bits.h"

namespace {

// Number of significant bits: 0 for 0, 64 for values of 2^63 and above.
int ValueWidth(uint64_t v) { return v == 0 ? 0 : 64 - absl::countl_zero(v); }

// 0 below 2, else the value width of x - 1.
int CeilLog2(int64_t x) { return x < 2 ? 0 : ValueWidth(static_cast<uint64_t>(x - 1)); }

// Profile positions recorded for n elements: the last block is cut short to
// 64 or 96 positions, or ends with the elements.
int64_t PaddedPositions(int64_t n) {
  // A block has 128 positions. n = 65 gives r = 64 and is padded to 96, n = 200 gives r = 71 and
  // 224, and n = 230 gives r = 101 and stays 230. A last block therefore reaches the position
  // where its anchor is taken and, beyond 64 positions, the one where its delta is taken. Emit and
  // InBounds must agree on this number.
  const int64_t r = (n - 1) % 128;
  if (r < 64) return (n + 63) / 64 * 64;
  if (r < 96) return (n + 31) / 32 * 32;
  return n;
}

// Anchor words and profile words of n elements, in bits.
int64_t ProfileOverhead(int64_t n, int64_t padded) { return 64 * ((n - 1) / 128 + 1) + 2 * padded; }

// Widths run from 0 to 64 inclusive.
constexpr int kWidths = 65;
constexpr int64_t kint64one = 1;
constexpr int64_t kOffsetMax = ShrunkArray::kOffsetMax;
constexpr int kProfileBits = ShrunkArray::kProfileBits;

// Handles one array once. DoIt runs the counting, the prefix records, the searches and then Emit,
// each relying on members filled before it. The values, header and output vector are borrowed;
// words already in the vector stay, and they shift the base position stored in the header.
template <typename T>
class Writer {
 public:
  Writer(const T* values, size_t n, int complexity, uint64_t* header, std::vector<uint64_t>* out)
      : values_(values),
        n_(static_cast<int64_t>(n)),
        complexity_(complexity),
        header_(header),
        out_(out) {}

  void DoIt();

 private:
  struct ValueFreq {
    T value;
    int64_t count;
  };
  // Per prefix length k of the repeated-value list.
  struct PrefixRecord {
    int64_t count;   // summed count of the first k entries
    T max_value;     // largest value among them
    int32_t max_width;
    int32_t snapshot;  // index into snapshots_, -1 when none was taken at k
  };
  // One layout found by the search: bits and widths (-1: unset).
  struct Choice {
    int64_t code_bits = 0;
    int64_t lex_bits = 0;
    // width_main[p] is the code width of profile p. width_lex[0..2] are the entry widths of the
    // first three lexicons, and width_lex[3..6] those of the four runs of the last lexicon. Here
    // -1 means no lexicon, while 0 is a real entry width for a lexicon holding just the value 0.
    int32_t width_main[4] = {-1, -1, -1, -1};
    int32_t width_lex[7] = {-1, -1, -1, -1, -1, -1, -1};
  };
  // Cost in bits, and the width of the next narrower profile that achieves it; the argument equals
  // the own width when splitting gains nothing.
  struct Cost {
    int64_t cost;
    int32_t argument;
  };

  int64_t positions() const { return n_; }
  // Breaking ties by value makes the order total, because the values are distinct, so the output
  // does not depend on hash map iteration.
  static bool MoreFrequentThenSmaller(const ValueFreq& a, const ValueFreq& b) {
    return a.count > b.count || (a.count == b.count && a.value < b.value);
  }
  // Counts by width of the repeated values from index k on, that is, those left after the first k
  // have gone into lexicons.
  const int64_t* Snapshot(int64_t k) const {
    const int32_t index = prefix_[k].snapshot;
    CHECK_GE(index, 0);
    return snapshots_[index].data();
  }

  void CountValues();
  void BuildPrefixRecords();
  void BuildDirectTables(const int64_t* h);
  // Entry widths e_0..e_3 of a last lexicon of d values whose distinct
  // values per width are snapshot[w] + (w > singletons_above ? singletons : 0);
  // returns its bits.
  int64_t SubLexiconWidths(int64_t d, const int64_t* snapshot, int singletons_above,
                           int32_t* e) const;
  // Prices layouts for what remains once the first `placed` repeated values have lexicons. It
  // returns true and fills out only for a total strictly below budget. Later lexicons hold at
  // least 2^min_exponent values, so the same sizes are not tried again in another order.
  bool FindBestLexicons(int profiles_left, int min_exponent, int64_t placed, int64_t budget,
                        Choice* out) const;
  void Emit();
  void Append(uint64_t value, int width);

  const T* values_;
  int64_t n_;
  int complexity_;
  uint64_t* header_;
  std::vector<uint64_t>* out_;
  int64_t padded_ = 0;
  int width_min_ = 0;
  int width_max_ = 0;
  int64_t distinct_ = 0;
  int64_t distinct_per_width_[kWidths] = {};
  int64_t elements_per_width_[kWidths] = {};
  // Just one of count_map_ and count_array_ is filled, as dense_ tells; code that walks the counts
  // must handle both and skip the zero counters of the array.
  absl::flat_hash_map<T, int64_t> count_map_;
  std::vector<int64_t> count_array_;
  bool dense_ = false;
  int64_t values_repeated_ = 0;
  int64_t singletons_per_width_[kWidths] = {};
  std::vector<ValueFreq> repeated_;
  std::vector<PrefixRecord> prefix_;
  std::vector<std::vector<int64_t>> snapshots_;
  // Emit takes a value above zero as the sign of a profiled layout; zero means fixed-width codes.
  int64_t profile_overhead_ = 0;
  int64_t best_bits_main_ = 0;
  int64_t best_bits_lex_ = 0;
  int32_t best_width_main_[4] = {-1, -1, -1, -1};
  int32_t best_width_lex_[7] = {-1, -1, -1, -1, -1, -1, -1};
  // T1, T2, T3 of the direct-width search, by width.
  Cost tables_[3][kWidths] = {};
  int64_t offset_base_ = 0;
  int bits_buffered_ = 0;
  uint64_t bit_buffer_ = 0;
};

template <typename T>
void Writer<T>::CountValues() {
  T largest = 0;
  for (int64_t i = 0; i < n_; ++i) largest = std::max(largest, values_[i]);
  // Dense counters when M < 10 n.
  dense_ = static_cast<unsigned __int128>(largest) < static_cast<unsigned __int128>(n_) * 10;
  T smallest = largest;
  // The first sight of a value counts it as distinct and the second as repeated, so later ones
  // change neither total.
  auto count_one = [&](int64_t& count) {
    if (count == 0) ++distinct_;
    if (++count == 2) ++values_repeated_;
  };
  if (dense_) {
    count_array_.assign(static_cast<size_t>(largest) + 1, 0);
    for (int64_t i = 0; i < n_; ++i) count_one(count_array_[values_[i]]);
  } else {
    for (int64_t i = 0; i < n_; ++i) count_one(count_map_[values_[i]]);
  }
  for (int64_t i = 0; i < n_; ++i) smallest = std::min(smallest, values_[i]);
  width_min_ = ValueWidth(smallest);
  width_max_ = ValueWidth(largest);

  repeated_.reserve(values_repeated_);
  auto walk = [&](T value, int64_t count) {
    if (count == 1) {
      ++singletons_per_width_[ValueWidth(value)];
    } else if (count >= 2) {
      repeated_.push_back({value, count});
    }
  };
  if (dense_) {
    for (size_t v = 0; v < count_array_.size(); ++v) walk(static_cast<T>(v), count_array_[v]);
  } else {
    for (const auto& [value, count] : count_map_) walk(value, count);
  }
  const int64_t i = static_cast<int64_t>(repeated_.size());
  CHECK(i == values_repeated_);
  std::sort(repeated_.begin(), repeated_.end(), MoreFrequentThenSmaller);
}

template <typename T>
void Writer<T>::BuildPrefixRecords() {
  // Below complexity 3 only the prefix of length 0 is asked for, so a single record is enough.
  const int64_t last = complexity_ >= 3 ? values_repeated_ : 0;
  prefix_.resize(last + 1);
  prefix_[0] = {0, 0, 0, 0};
  int32_t snapshot_count = 1;
  for (int64_t k = 1; k <= last; ++k) {
    const ValueFreq& added = repeated_[k - 1];
    PrefixRecord& r = prefix_[k];
    r.count = prefix_[k - 1].count + added.count;
    r.max_value = std::max(prefix_[k - 1].max_value, added.value);
    r.max_width = ValueWidth(r.max_value);
    // Up to three lexicons of power-of-two sizes cover only such prefixes.
    r.snapshot = absl::popcount(static_cast<uint64_t>(k)) <= 3 ? snapshot_count++ : -1;
  }
  snapshots_.assign(snapshot_count, std::vector<int64_t>(kWidths, 0));
  int64_t remaining[kWidths] = {};
  // Walking backwards, remaining gains repeated_[k] before the copy for k is made, so the snapshot
  // at k covers indices k to the end and the one at the full size is all zero.
  for (int64_t k = static_cast<int64_t>(repeated_.size()); k >= 0; --k) {
    if (k < static_cast<int64_t>(repeated_.size())) ++remaining[ValueWidth(repeated_[k].value)];
    if (k <= last && prefix_[k].snapshot >= 0) {
      std::copy(remaining, remaining + kWidths, snapshots_[prefix_[k].snapshot].begin());
    }
  }
  for (const ValueFreq& vf : repeated_) {
    const int w = ValueWidth(vf.value);
    ++distinct_per_width_[w];
    elements_per_width_[w] += vf.count;
  }
  for (int w = 0; w < kWidths; ++w) {
    distinct_per_width_[w] += singletons_per_width_[w];
    elements_per_width_[w] += singletons_per_width_[w];
  }
}

template <typename T>
void Writer<T>::BuildDirectTables(const int64_t* h) {
  int64_t sum = 0;
  for (int j = width_min_; j <= width_max_; ++j) {
    sum += h[j];
    // One direct profile of width j, holding everything of width j or less.
    tables_[0][j] = {j * sum, j};
  }
  // Adds one profile per round: the widest takes widths x + 1 to j at j bits each, the rest comes
  // from the previous table. With 10 elements of width 1 and 2 of width 8, one profile costs 8 *
  // 12 = 96 bits, while two cost 10 + 16 = 26 with argument 1.
  for (int m = 1; m < 3; ++m) {
    for (int j = width_min_; j <= width_max_; ++j) {
      Cost best = {tables_[m - 1][j].cost, j};
      int64_t above = 0;  // h[x + 1] + ... + h[j]
      for (int x = j - 1; x >= width_min_; --x) {
        above += h[x + 1];
        const int64_t cost = tables_[m - 1][x].cost + j * above;
        if (cost < best.cost) best = {cost, x};
      }
      tables_[m][j] = best;
    }
  }
}

template <typename T>
int64_t Writer<T>::SubLexiconWidths(int64_t d, const int64_t* snapshot, int singletons_above,
                                    int32_t* e) const {
  // The sorted values are cut into four runs of nearly equal size, the earlier ones taking the
  // remainder, and a run is as wide as its largest value. Five values, three of width 2 and two of
  // width 9, give runs of 2, 1, 1, 1 and widths 2, 2, 9, 9, together 24 bits. Emit must cut the
  // same way.
  const int64_t runs[4] = {(d + 3) / 4, (d + 2) / 4, (d + 1) / 4, d / 4};
  auto distinct = [&](int w) {
    return snapshot[w] + (w > singletons_above ? singletons_per_width_[w] : 0);
  };
  int w = width_min_;
  int64_t sum = distinct(w);
  int64_t bits = 0;
  for (int s = 0; s < 4; ++s) {
    while (sum < runs[s] && w < width_max_) sum += distinct(++w);
    // At least 1, because a stored width of 0 in the first run means that there is no last
    // lexicon.
    e[s] = std::max(w, 1);
    sum -= runs[s];
    bits += runs[s] * e[s];
  }
  return bits;
}

template <typename T>
bool Writer<T>::FindBestLexicons(int profiles_left, int min_exponent, int64_t placed,
                                 int64_t budget, Choice* out) const {
  const int64_t o = distinct_ - placed;
  const int64_t r = values_repeated_ - placed;
  const int64_t covered = prefix_[placed].count;
  const int first = 4 - profiles_left;
  // All remaining distinct values go into the last lexicon. If every element is 5, o is 1, so
  // codes take 0 bits and the whole array costs the 3 bits of one entry.
  if (profiles_left == 1) {
    Choice c;
    c.width_main[3] = CeilLog2(o);
    c.code_bits = c.width_main[3] * (n_ - covered);
    c.lex_bits = SubLexiconWidths(o, Snapshot(placed), width_min_ - 1, &c.width_lex[3]);
    if (c.code_bits + c.lex_bits >= budget) return false;
    *out = c;
    return true;
  }

  int64_t best = budget;
  // A last lexicon with profiles_left - 1 direct profiles below it.
  const int direct = profiles_left - 1;
  // Elements coded through the last lexicon, at first just the repeated values not yet placed. For
  // counts 5, 3, 1, 1 and nothing placed this is 10 + 2 - 4 - 0 = 8. As j falls, singletons wider
  // than j join both e and d.
  int64_t e = n_ + values_repeated_ - distinct_ - covered;
  int64_t d = r;
  for (int j = width_max_; j >= width_min_; --j) {
    if (d >= (int64_t{1} << min_exponent)) {
      const int f = CeilLog2(d);
      // Both e and f can only grow as j falls, so no later j can get below best either.
      if (e * f >= best) break;
      const int64_t g = e * f + tables_[direct - 1][j].cost;
      if (g < best) {
        Choice c;
        c.lex_bits = SubLexiconWidths(d, Snapshot(placed), j, &c.width_lex[3]);
        if (g + c.lex_bits < best) {
          best = g + c.lex_bits;
          c.code_bits = g;
          c.width_main[3] = f;
          // Walks the table arguments back from the widest direct profile, j, to the narrowest.
          // The tables hold singleton counts at this point, since repeated values go into
          // lexicons.
          int width = j;
          for (int p = 2, m = direct; p >= first; --p, --m) {
            c.width_main[p] = width;
            c.width_lex[p] = -1;
            if (m >= 2) width = tables_[m - 1][width].argument;
          }
          *out = c;
        }
      }
    }
    e += singletons_per_width_[j];
    d += singletons_per_width_[j];
  }

  // A lexicon of the next 2^I most frequent values for profile `first`.
  if (r >= (int64_t{1} << min_exponent)) {
    for (int i = min_exponent;; ++i) {
      const int64_t size = int64_t{1} << i;
      // Tries only sizes that leave more than half as many distinct values for later profiles; o
      // is fixed, so larger sizes would fail as well.
      if (o <= size + size / 2) break;
      const int64_t l = (prefix_[placed + size].count - covered) * i;
      if (l < best) {
        int entry_width;
        // When the maximum rises within this group, the new maximum belongs to it. Otherwise the
        // group's widest value shows up as the highest width at which the two snapshots differ.
        if (prefix_[placed + size].max_value > prefix_[placed].max_value) {
          entry_width = prefix_[placed + size].max_width;
        } else {
          const int64_t* before = Snapshot(placed);
          const int64_t* after = Snapshot(placed + size);
          entry_width = 0;
          for (int w = kWidths - 1; w >= 0; --w) {
            if (before[w] != after[w]) {
              entry_width = w;
              break;
            }
          }
        }
        // What the remaining profiles may cost. Costs are never negative and must stay strictly
        // below the budget, so less than 1 cannot succeed.
        const int64_t rest = best - l - size * entry_width;
        Choice sub;
        if (rest >= 1 && FindBestLexicons(profiles_left - 1, i, placed + size, rest, &sub)) {
          best = l + size * entry_width + sub.code_bits + sub.lex_bits;
          sub.code_bits += l;
          sub.lex_bits += size * entry_width;
          sub.width_main[first] = i;
          sub.width_lex[first] = entry_width;
          *out = sub;
        }
      }
      // Keeps placed + size within the repeated values, and so within prefix_, for the next round.
      if ((size << 1) > r) break;
    }
  }
  return best < budget;
}

template <typename T>
void Writer<T>::Append(uint64_t value, int width) {
  // The value must fit in width bits, or it would spill into its neighbour. With 60 bits buffered
  // and a width of 8, the low 4 bits complete the word and the upper 4 stay in the buffer. An
  // empty buffer is handled apart because a shift by 64 is undefined.
  if (width == 0) return;
  const int old = bits_buffered_;
  bit_buffer_ |= value << old;
  bits_buffered_ += width;
  if (bits_buffered_ >= 64) {
    out_->push_back(bit_buffer_);
    bits_buffered_ -= 64;
    bit_buffer_ = old == 0 ? 0 : value >> (64 - old);
  }
}

template <typename T>
void Writer<T>::DoIt() {
  CHECK_GE(complexity_, 1);
  CHECK_LE(complexity_, 3);
  CHECK_GE(positions(), 0);
  // An empty array gets a zero header and adds no words.
  if (n_ == 0) {
    header_[0] = header_[1] = 0;
    return;
  }
  bool profiled = false;
  // Complexity 1 needs only the largest width; nothing is counted, and the second header word
  // comes out as 0.
  if (complexity_ == 1) {
    T largest = 0;
    for (int64_t i = 0; i < n_; ++i) largest = std::max(largest, values_[i]);
    width_max_ = ValueWidth(largest);
  } else {
    padded_ = PaddedPositions(n_);
    CountValues();
    BuildPrefixRecords();
  }
  // Every later cost is compared with n times the largest width, so that product must not
  // overflow.
  if (width_max_ > 0) {
    CHECK_LE(positions(), std::numeric_limits<int64_t>::max() / width_max_)
        << ": ShrunkArray raw input too big";
  }

  // A: one fixed width.
  best_bits_main_ = n_ * width_max_;
  best_bits_lex_ = 0;
  best_width_main_[3] = width_max_;

  if (complexity_ >= 2) {
    // B: fixed layout through a last lexicon of every distinct value.
    Choice b;
    if (FindBestLexicons(1, 0, 0, n_ * width_max_, &b)) {
      best_bits_main_ = b.code_bits;
      best_bits_lex_ = b.lex_bits;
      std::copy(b.width_main, b.width_main + 4, best_width_main_);
      std::copy(b.width_lex, b.width_lex + 7, best_width_lex_);
    }
    // C: four direct profiles; the 63 bits cover the largest alignment.
    const int64_t overhead = ProfileOverhead(n_, padded_);
    BuildDirectTables(elements_per_width_);
    int64_t c_bits = tables_[2][width_max_].cost;
    int split = width_max_;
    int64_t above = 0;
    // The fourth profile is fixed at width_max_, so only the split below it is searched, with the
    // three-profile table covering widths up to x.
    for (int x = width_max_ - 1; x >= width_min_; --x) {
      above += elements_per_width_[x + 1];
      const int64_t cost = tables_[2][x].cost + width_max_ * above;
      if (cost < c_bits) {
        c_bits = cost;
        split = x;
      }
    }
    bool c_taken = false;
    if (c_bits < best_bits_main_ + best_bits_lex_ - overhead - 63) {
      c_taken = true;
      profiled = true;
      profile_overhead_ = overhead;
      best_bits_main_ = c_bits;
      best_bits_lex_ = 0;
      best_width_main_[3] = width_max_;
      best_width_main_[2] = split;
      best_width_main_[1] = tables_[2][split].argument;
      best_width_main_[0] = tables_[1][best_width_main_[1]].argument;
      std::fill(best_width_lex_, best_width_lex_ + 7, -1);
    }
    // D: lexicons of the most frequent values.
    if (complexity_ >= 3) {
      BuildDirectTables(singletons_per_width_);
      // If C won, its code bits are the mark to beat, as both layouts carry the same profile
      // overhead. Otherwise that overhead and the alignment allowance come off the fixed layout's
      // total first.
      const int64_t budget =
          c_taken ? c_bits : best_bits_main_ + best_bits_lex_ - overhead - 63;
      Choice d;
      if (FindBestLexicons(4, 0, 0, budget, &d)) {
        profiled = true;
        profile_overhead_ = overhead;
        best_bits_main_ = d.code_bits;
        best_bits_lex_ = d.lex_bits;
        std::copy(d.width_main, d.width_main + 4, best_width_main_);
        std::copy(d.width_lex, d.width_lex + 7, best_width_lex_);
      }
    }
  }
  profile_overhead_ = profiled ? profile_overhead_ : 0;
  Emit();
}

template <typename T>
void Writer<T>::Emit() {
  const bool profiled = profile_overhead_ > 0;
  const bool has_last = best_width_lex_[3] != -1;
  // Profile words must start on a word boundary, so the padding goes in front of the lexicons: 70
  // lexicon bits get 58 bits of padding and end at bit 128. Fixed layouts need none.
  bits_buffered_ = profiled ? static_cast<int>((64 - best_bits_lex_ % 64) % 64) : 0;
  bit_buffer_ = 0;
  CHECK_LE(static_cast<int64_t>(out_->size()), (kOffsetMax - bits_buffered_ - best_bits_lex_) >> 6)
      << ": ShrunkArray capacity exceeded";
  offset_base_ = 64 * static_cast<int64_t>(out_->size()) + bits_buffered_ + best_bits_lex_;

  // Direct profiles and their thresholds.
  const int may_be_direct = has_last ? 2 : 3;
  // Lexicon profiles come first, so the direct ones run from first_direct to last_direct. It stays
  // -1 when every value has a lexicon entry.
  int first_direct = -1;
  if (profiled) {
    for (int p = 0; p <= may_be_direct; ++p) {
      if (best_width_lex_[p] == -1) {
        first_direct = p;
        break;
      }
    }
  } else if (!has_last) {
    first_direct = 3;
  }
  const int last_direct = has_last ? 2 : 3;
  T thresholds[4] = {0, 0, 0, 0};
  if (first_direct >= 0) {
    for (int p = first_direct; p <= last_direct; ++p) {
      const int w = best_width_main_[p];
      // Largest value that fits a direct profile, 7 for width 3; at the full width of T the
      // maximum is used instead, to avoid an oversized shift.
      thresholds[p] = w >= static_cast<int>(8 * sizeof(T)) ? std::numeric_limits<T>::max()
                                                            : static_cast<T>((uint64_t{1} << w) - 1);
    }
  }

  int64_t values_lex_nonlast = 0;
  for (int p = 0; p < 4; ++p) {
    if ((p < 3 && best_width_lex_[p] != -1) || (p == 3 && has_last)) {
      // code_map keeps a code shifted up with its profile in the low two bits, so the code must
      // leave them free.
      CHECK_LE(best_width_main_[p], 64 - kProfileBits);
    }
    if (p < 3 && best_width_lex_[p] != -1) values_lex_nonlast += int64_t{1} << best_width_main_[p];
  }

  absl::flat_hash_map<T, uint64_t> code_map;
  if (has_last) {
    CHECK_LE(values_lex_nonlast, values_repeated_);
    // Singletons up to this width are stored directly and only wider ones enter the last lexicon.
    // Without direct profiles the bound lies below every width, so all of them enter.
    const int width_direct_max = first_direct >= 0 ? best_width_main_[2] : width_min_ - 1;
    CHECK_GE(width_direct_max + 1, width_min_);
    std::vector<T> last;
    for (int64_t x = values_lex_nonlast; x < values_repeated_; ++x) last.push_back(repeated_[x].value);
    auto add_singleton = [&](T value, int64_t count) {
      if (count == 1 && ValueWidth(value) > width_direct_max) last.push_back(value);
    };
    if (dense_) {
      for (size_t v = 0; v < count_array_.size(); ++v) add_singleton(static_cast<T>(v), count_array_[v]);
    } else {
      for (const auto& [value, count] : count_map_) add_singleton(value, count);
    }
    int64_t values_lex_last = values_repeated_ - values_lex_nonlast;
    for (int w = width_direct_max + 1; w < kWidths; ++w) {
      values_lex_last += singletons_per_width_[w];
    }
    const int profile = 3;
    CHECK_LE(values_lex_last, kint64one << best_width_main_[profile]);
    const int64_t i = static_cast<int64_t>(last.size());
    CHECK(i == values_lex_last);
    std::sort(last.begin(), last.end());
    int64_t i_for_sublex[4];
    int64_t run_start[4];
    int64_t rest = values_lex_last;
    for (int s = 0; s < 4; ++s) {
      i_for_sublex[s] = (values_lex_last + 3 - s) / 4;
      run_start[s] = values_lex_last - rest;
      rest -= i_for_sublex[s];
    }
    CHECK(rest == 0);
    // Code k is entry k / 4 of run k % 4. For five sorted values, codes 0 to 4 name values 0, 2,
    // 3, 4 and 1. Writing the highest code first leaves code 0 next to the lexicon's top, from
    // which entries are located downwards.
    for (int64_t k = values_lex_last - 1; k >= 0; --k) {
      const int s = static_cast<int>(k % 4);
      const T value = last[run_start[s] + --i_for_sublex[s]];
      Append(value, best_width_lex_[3 + s]);
      const uint64_t v = (static_cast<uint64_t>(k) << 2) | 3;
      CHECK(v < std::numeric_limits<uint64_t>::max());
      code_map[value] = v;
    }
    CHECK(i_for_sublex[0] == 0);
  }

  // Lexicons 2, 1, 0: each from its last entry down to its first.
  int64_t first_index[3] = {0, 0, 0};
  // Lexicons 0 to 2 take consecutive stretches of repeated_, so the most frequent values land in
  // lexicon 0.
  for (int p = 0, start = 0; p < 3; ++p) {
    first_index[p] = start;
    if (best_width_lex_[p] != -1) start += 1 << best_width_main_[p];
  }
  int64_t i = values_lex_nonlast;
  for (int p = 2; p >= 0; --p) {
    if (best_width_lex_[p] == -1) continue;
    const int64_t size = int64_t{1} << best_width_main_[p];
    for (int64_t x = first_index[p] + size - 1; x >= first_index[p]; --x) {
      Append(repeated_[x].value, best_width_lex_[p]);
      code_map[repeated_[x].value] = (static_cast<uint64_t>(x - first_index[p]) << 2) | p;
      --i;
    }
  }
  CHECK(i == 0);

  // Each element's profile and code.
  std::vector<uint8_t> profiles(n_);
  std::vector<uint64_t> codes(n_);
  for (int64_t e = 0; e < n_; ++e) {
    const T value = values_[e];
    if (!code_map.empty()) {
      auto it = code_map.find(value);
      if (it != code_map.end()) {
        profiles[e] = static_cast<uint8_t>(it->second & 3);
        codes[e] = it->second >> 2;
        continue;
      }
    }
    // A value without a lexicon entry takes the narrowest direct profile that holds it, or the
    // widest one if no threshold before it does.
    int p = first_direct;
    CHECK_GE(p, 0);
    while (p < last_direct && thresholds[p] < value) ++p;
    profiles[e] = static_cast<uint8_t>(p);
    codes[e] = value;
  }

  if (profiled) {
    CHECK(bits_buffered_ == 0);
    CHECK(bit_buffer_ == 0);
    CHECK_GE(positions(), 1);
    uint64_t word = 0;
    // Bit position of the first code. Positions past n repeat the profile of element 0 and move
    // the offset, though no code is written for them; InBounds follows the same rule.
    int64_t offset = offset_base_ + profile_overhead_;
    int64_t anchor = 0;
    for (int64_t t = 0; t < padded_; ++t) {
      const int q = profiles[t < n_ ? t : 0];
      word |= static_cast<uint64_t>(q) << (2 * (t % 32));
      offset += best_width_main_[q];
      if (t % 128 == 31) {
        anchor = offset;
        CHECK_LE(offset, kOffsetMax) << ": ShrunkArray capacity exceeded";
      }
      // A block is five words: two of profiles, the anchor word, then two more of profiles. The
      // anchor is the code position of the block's element 32, and the delta is the length of the
      // next 64 codes. With 5-bit codes the anchor lies 160 bits after the block's first code and
      // the delta is 320; the largest delta, 64 * 64, fits in 13 bits.
      if (t % 32 == 31) {
        if (t % 128 == 95) {
          out_->push_back(static_cast<uint64_t>(offset - anchor) |
                          (static_cast<uint64_t>(anchor) << 13));
        }
        out_->push_back(word);
        word = 0;
      }
    }
    // A block cut short at 64 positions ends before the delta is due, so its anchor word is
    // written here with delta 0.
    if (padded_ % 128 == 64) out_->push_back(static_cast<uint64_t>(anchor) << 13);
    // A partly filled profile word stays in the buffer, and the first code follows it within the
    // same word.
    if (padded_ % 32 != 0) {
      bit_buffer_ = word;
      bits_buffered_ = static_cast<int>(2 * (padded_ % 32));
    }
  }
  for (int64_t e = 0; e < n_; ++e) Append(codes[e], best_width_main_[profiles[e]]);
  if (bits_buffered_ > 0) out_->push_back(bit_buffer_);

  CHECK(offset_base_ << 13 >> 13 == offset_base_);
  for (int p = 0; p < 4; ++p) {
    CHECK_GE(best_width_main_[p], -1);
    CHECK_LE(best_width_main_[p], 64);
    CHECK_GE(best_width_lex_[p], -1);
    CHECK_LE(best_width_lex_[p], 64);
  }
  for (int j = 3; j < 7; ++j) {
    CHECK_NE(best_width_lex_[j], 0);
    if (best_width_lex_[3] == -1) {
      CHECK_EQ(best_width_lex_[j], -1);
    } else {
      CHECK_LE(best_width_lex_[j], 64);
      CHECK_GE(best_width_lex_[j], 1);
    }
  }
  auto stored = [](int32_t w) { return static_cast<uint64_t>(w < 0 ? 0 : w); };
  // Runs 1 to 3 of the last lexicon have six-bit fields, so widths 1 to 64 are stored as 0 to 63.
  // Run 0 keeps seven bits because its 0 marks the absence of the lexicon.
  auto stored_less_one = [](int32_t w) { return static_cast<uint64_t>(w < 1 ? 0 : w - 1); };
  header_[0] = stored(best_width_main_[3]) | stored_less_one(best_width_lex_[6]) << 7 |
               static_cast<uint64_t>(offset_base_) << 13;
  header_[1] = stored(best_width_main_[0]) | stored(best_width_lex_[0]) << 7 |
               stored(best_width_main_[1]) << 14 | stored(best_width_lex_[1]) << 21 |
               stored(best_width_main_[2]) << 28 | stored(best_width_lex_[2]) << 35 |
               stored(best_width_lex_[3]) << 42 | stored_less_one(best_width_lex_[4]) << 49 |
               stored_less_one(best_width_lex_[5]) << 55 |
               static_cast<uint64_t>(profiled ? 1 : 0) << 63;
}

template <typename T>
void WriteShrunk(const T* values, size_t n, int complexity, uint64_t* header,
                 std::vector<uint64_t>* out) {
  Writer<T> writer(values, n, complexity, header, out);
  writer.DoIt();
}

// 2^w as an unsigned number that wraps (never a shift by 64 or more).
uint64_t Pow2Times(uint64_t v, int w) { return w >= 64 ? 0 : v << w; }

}  // namespace

void ShrunkArray::Write(const uint64_t* values, size_t n, int complexity, uint64_t* header,
                        std::vector<uint64_t>* out) {
  WriteShrunk(values, n, complexity, header, out);
}
void ShrunkArray::Write(const uint32_t* values, size_t n, int complexity, uint64_t* header,
                        std::vector<uint64_t>* out) {
  WriteShrunk(values, n, complexity, header, out);
}
void ShrunkArray::Write(const uint16_t* values, size_t n, int complexity, uint64_t* header,
                        std::vector<uint64_t>* out) {
  WriteShrunk(values, n, complexity, header, out);
}
void ShrunkArray::Write(const uint8_t* values, size_t n, int complexity, uint64_t* header,
                        std::vector<uint64_t>* out) {
  WriteShrunk(values, n, complexity, header, out);
}

// The caller owns the returned words, which do not depend on the span afterwards.
std::unique_ptr<uint64_t[]> ShrunkArray::Copy(absl::Span<const uint64_t> words) {
  auto copy = std::make_unique<uint64_t[]>(words.size());
  std::copy(words.begin(), words.end(), copy.get());
  return copy;
}

namespace shrunk_array_internal {

template <typename Words>
void ReaderBase<Words>::BindFields(typename Words::Ptr data, uint64_t h0, uint64_t h1) {
  // The header is decoded into members here, but the data is only pointed to, so it must outlive
  // the use of the reader.
  data_ = data;
  width_main_[3] = static_cast<int32_t>(h0 & 0x7F);
  width_main_[0] = static_cast<int32_t>(h1 & 0x7F);
  width_lex_[0] = static_cast<int32_t>((h1 >> 7) & 0x7F);
  width_main_[1] = static_cast<int32_t>((h1 >> 14) & 0x7F);
  width_lex_[1] = static_cast<int32_t>((h1 >> 21) & 0x7F);
  width_main_[2] = static_cast<int32_t>((h1 >> 28) & 0x7F);
  width_lex_[2] = static_cast<int32_t>((h1 >> 35) & 0x7F);
  width_lex_[3] = static_cast<int32_t>((h1 >> 42) & 0x7F);
  width_lex_[4] = static_cast<int32_t>((h1 >> 49) & 0x3F) + 1;
  width_lex_[5] = static_cast<int32_t>((h1 >> 55) & 0x3F) + 1;
  width_lex_[6] = static_cast<int32_t>((h0 >> 7) & 0x3F) + 1;
  profiled_ = (h1 >> 63) != 0;
  // Unsigned arithmetic: a hostile header wraps here and InBounds refuses it.
  uint64_t top = h0 >> 13;
  // top_[p] is the bit just above lexicon p. Starting from the base in h0, a lexicon's size,
  // 2^width_main entries of width_lex bits, gives the top of the next one down.
  for (int p = 0; p < 4; ++p) {
    top_[p] = static_cast<int64_t>(top);
    if (p < 3) top -= Pow2Times(static_cast<uint64_t>(width_lex_[p]), width_main_[p]);
  }
  int64_t sum = 0;
  for (int s = 0; s < 4; ++s) {
    sum += width_lex_[3 + s];
    cumulative_sublex_[s] = sum;
  }
  // Binding again must drop the sequential reading state, which would otherwise refer to the
  // earlier data.
  cursor_word_ = nullptr;
  cursor_bits_ = 0;
  next_code_position_ = 0;
  next_index_ = -1;
}

template <typename Words>
void ReaderBase<Words>::BindFields1(typename Words::Ptr data, uint64_t h0) {
  // Needs only the first header word. Its run width field is masked out and the second word taken
  // as 0, so no lexicon or profile remains, as in what complexity 1 writes. The run widths still
  // come out as 1 from BindFields and are cleared after it.
  BindFields(data, h0 & ~(uint64_t{0x3F} << 7), 0);
  std::fill(width_lex_, width_lex_ + 7, 0);
  std::fill(cumulative_sublex_, cumulative_sublex_ + 4, 0);
}

template <typename Words>
bool ReaderBase<Words>::InBounds(size_t n, size_t words) const {
  using int128 = __int128;
  if (n == 0) return true;
  for (int p = 0; p < 4; ++p) {
    // The seven-bit fields can hold up to 127, but widths above 64 have no meaning and would break
    // the shifts below.
    if (width_main_[p] > 64) return false;
    if (width_lex_[p] > 64) return false;
  }
  // Sizes and positions are computed in 128 bits, so the comparisons below cannot wrap.
  const int128 bits = static_cast<int128>(words) * 64;
  // Lexicons 0 to 2 lie between top_3 and the base; the reader's tops must
  // not have wrapped.
  int128 top = top_[0];
  for (int p = 0; p < 3; ++p) {
    top -= static_cast<int128>(width_lex_[p]) << width_main_[p];
    if (top < 0) return false;
  }
  if (top != top_[3]) return false;
  const int128 count = static_cast<int128>(n);
  const bool last_lexicon = width_lex_[3] > 0;
  // The entry of last-lexicon code c must start at or above bit 0.
  auto entry_inside = [&](int128 c) {
    return top_[3] - (c >> 2) * cumulative_sublex_[3] - cumulative_sublex_[static_cast<int>(c & 3)] >= 0;
  };
  // If even the largest code of this width has its entry inside, the codes need no scan. With five
  // entries and three-bit codes, 5 to 7 could point below the lexicon although none is stored, so
  // the largest code present decides.
  const int128 largest_code = (static_cast<int128>(1) << width_main_[3]) - 1;
  const bool every_code_inside = !last_lexicon || entry_inside(largest_code);
  if (!profiled_) {
    // Comes before the scan because the scan reads every code.
    if (top_[3] + count * width_main_[3] > bits) return false;
    if (every_code_inside) return true;
    int128 largest = 0;
    for (size_t i = 0; i < n; ++i) {
      largest = std::max<int128>(largest, Field(top_[3] + static_cast<int64_t>(i) * width_main_[3],
                                                width_main_[3]));
    }
    return entry_inside(largest);
  }

  // Profile words are fetched by whole word index, so the base has to be word-aligned.
  if (top_[0] % 64 != 0) return false;
  // This bound also keeps n small enough for the signed arithmetic in PaddedPositions and for the
  // loop over the profiles.
  if (count > bits / 2) return false;  // two profile bits per element at least
  const int64_t padded = PaddedPositions(static_cast<int64_t>(n));
  const int128 code_start = top_[0] + static_cast<int128>(ProfileOverhead(static_cast<int64_t>(n), padded));
  // The last profile word is read whole, also when the codes begin inside it.
  if ((code_start + 63) / 64 * 64 > bits) return false;

  // The anchors must be the positions that the profiles add up to.
  const size_t first_word = static_cast<size_t>(top_[0] >> 6);
  int128 position = code_start;
  int128 anchor = 0;
  int128 largest = 0;
  for (int64_t t = 0; t < padded; ++t) {
    const size_t block = first_word + 5 * static_cast<size_t>(t >> 7);
    const int64_t r = t & 127;
    if (r == 32 || r == 96) {
      const uint64_t anchor_word = Words::At(data_, block + 2);
      // At position 32 the anchor must equal the running position, and at 96 the delta must equal
      // the distance covered since then, just as Emit computed them.
      if (r == 32) {
        anchor = position;
        if (static_cast<int128>(anchor_word >> 13) != anchor) return false;
      } else if (static_cast<int128>(anchor_word & 0x1FFF) != position - anchor) {
        return false;
      }
    }
    // Skips word 2 of the block, which holds the anchor.
    static constexpr size_t kWordOfGroup[4] = {0, 1, 3, 4};
    const int q = static_cast<int>((Words::At(data_, block + kWordOfGroup[r >> 5]) >> (2 * (t & 31))) & 3);
    // Padding positions carry no code, so they are not held to the buffer's end and only advance
    // the position for the anchor checks.
    if (t < static_cast<int64_t>(n)) {
      if (position + width_main_[q] > bits) return false;
      // Only the last lexicon can have fewer entries than its code width allows. Lexicons 0 to 2
      // hold exactly 2^width_main entries, which the checks on top have already placed at or above
      // bit 0.
      if (q == 3 && !every_code_inside) {
        largest = std::max<int128>(largest, Field(static_cast<int64_t>(position), width_main_[3]));
      }
    }
    position += width_main_[q];
    // The delta of a block cut short at 96 positions.
    if (r == 95 && t + 1 == padded) {
      const uint64_t anchor_word = Words::At(data_, block + 2);
      if (static_cast<int128>(anchor_word & 0x1FFF) != position - anchor) return false;
    }
  }
  return every_code_inside || entry_inside(largest);
}

// The member templates are defined in this source file, so both word types have to be instantiated
// here for other translation units to link.
template class ReaderBase<AlignedWords>;
template class ReaderBase<UnalignedLittleEndianWords>;

}  // namespace shrunk_array_internal

namespace {

using shrunk_array_internal::UnalignedLittleEndianWords;

// The objects New hands out; they add nothing to their reader class.
template <typename R>
class ReaderImpl final : public R {
 public:
  ~ReaderImpl() override = default;
};

}  // namespace

ShrunkArray::Reader::~Reader() = default;

std::unique_ptr<ShrunkArray::Reader> ShrunkArray::Reader::New() {
  return std::make_unique<ReaderImpl<Reader>>();
}

void ShrunkArray::Reader::Bind(const uint64_t* data, const uint64_t* header) {
  BindFields(data, header[0], header[1]);
}

// Reads just header[0], so a caller may keep a single header word for arrays written at complexity
// 1.
void ShrunkArray::Reader::Bind1(const uint64_t* data, const uint64_t* header) {
  BindFields1(data, header[0]);
}

ShrunkArray::UnalignedLittleEndianReader::~UnalignedLittleEndianReader() = default;

std::unique_ptr<ShrunkArray::UnalignedLittleEndianReader>
ShrunkArray::UnalignedLittleEndianReader::New() {
  return std::make_unique<ReaderImpl<UnalignedLittleEndianReader>>();
}

void ShrunkArray::UnalignedLittleEndianReader::Bind(const void* data, const void* header) {
  // Header words are fetched through At rather than by a cast to uint64_t, so the header needs no
  // particular alignment or host byte order.
  const auto* h = static_cast<const unsigned char*>(header);
  BindFields(static_cast<const unsigned char*>(data), UnalignedLittleEndianWords::At(h, 0),
             UnalignedLittleEndianWords::At(h, 1));
}

void ShrunkArray::UnalignedLittleEndianReader::Bind1(const void* data, const void* header) {
  BindFields1(static_cast<const unsigned char*>(data),
              UnalignedLittleEndianWords::At(static_cast<const unsigned char*>(header), 0));
}
