/*
 * Builds length-limited Huffman codes, saves and restores them, and derives the bit patterns used
 * for writing. Only the code lengths are kept and saved, because InitializeEncoder can rebuild the
 * codes from lengths and symbol order alone. Create repeats BuildLengths on ever smaller counts
 * until the limit holds. Save and SafeRestore must agree on the layout and on how the check value
 * is computed.
 */
#include "util/coding/huffman_code.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <queue>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/coding/bit_encoder.h"
#include "util/coding/encoder.h"
#include "util/hash/string_hash.h"

namespace {

// An encoder entry leaves 27 bits for the code, so no longer length can be stored.
constexpr int kMaxLength = 27;

// A symbol during construction; a tree is the list of its symbols, linked
// through `next` from the tree's representative to `last`.
struct Symbol {
  int32_t index;
  // 64 bits wide, because merging adds up many 32-bit counts.
  uint64_t count;
  // Depth so far; it grows by one with each merge the symbol takes part in.
  int32_t length_;
  // Index of the next symbol in the same tree, or -1 at the end.
  int32_t next;
  // Kept up to date only for a tree's representative.
  int32_t last;
};

// One attempt at building lengths from the working counts; false when some
// length would exceed max_length.
bool BuildLengths(std::vector<Symbol>& symbols, int max_length) {
  const int n = static_cast<int>(symbols.size());
  // A lone symbol is never merged and would keep length 0, so it is given one bit.
  if (n == 1) {
    symbols[0].length_ = 1;
    return true;
  }
  using Node = std::pair<uint64_t, int32_t>;  // (count, representative)
  // Smallest count first; equal counts come out in order of representative index.
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
  for (const Symbol& s : symbols) heap.emplace(s.count, s.index);
  while (heap.size() > 1) {
    const Node a = heap.top();
    heap.pop();
    const Node b = heap.top();
    heap.pop();
    Symbol& tree_a = symbols[a.second];
    Symbol& tree_b = symbols[b.second];
    // Appends a's list to b's, and b's representative stands for the joined tree.
    symbols[tree_b.last].next = a.second;
    tree_b.last = tree_a.last;
    // The extra one makes a merged tree heavier than its parts. With counts {1, 1, 2} the first
    // merge weighs 3, so the symbol with count 2 is taken next, and the lengths come out as 2, 2,
    // 1.
    tree_b.count = a.first + b.first + 1;
    for (int32_t s = b.second; s >= 0; s = symbols[s].next) {
      // Stopping here leaves the symbols half updated, so the caller must reset them before
      // another attempt.
      if (++symbols[s].length_ > max_length) return false;
    }
    heap.emplace(tree_b.count, b.second);
  }
  return true;
}

}  // namespace

void TableEncoder::Encode(int symbol, BitEncoder* out) const {
  out->PutBits(bits(symbol), length(symbol));
}

std::unique_ptr<HuffmanCode> HuffmanCode::Create(const uint32_t* counts,
                                                 int N, int max_length) {
  CHECK(N >= 0);
  CHECK(max_length >= 0);
  CHECK(max_length <= 27);
  // There are only 2^max_length codes of that length, so more symbols could not be told apart.
  CHECK((unsigned int)N <= (1u << max_length));
  std::unique_ptr<HuffmanCode> code(new HuffmanCode(N));
  if (N == 0) return code;
  std::vector<Symbol> symbols(N);
  // Each round starts again from the original counts, shifted one bit further, which flattens the
  // tree. At a shift of 31 every count is 1.
  for (int shift_amount = 0;; ++shift_amount) {
    CHECK(shift_amount < 32);
    for (int i = 0; i < N; ++i) {
      uint64_t c = counts[i] >> shift_amount;
      // Zero counts are raised to 1 too, so each symbol gets a code.
      if (c < 2) c = 1;
      symbols[i] = Symbol{i, c, 0, -1, i};
    }
    if (BuildLengths(symbols, max_length)) break;
  }
  for (int i = 0; i < N; ++i) code->lengths_[i] = symbols[i].length_;
  return code;
}

std::unique_ptr<HuffmanCode> HuffmanCode::CreateFromFreqCountPairs(
    const std::pair<int32_t, uint32_t>* pairs, int count, int num_symbols,
    int max_length) {
  CHECK(num_symbols >= 0);
  std::vector<uint32_t> counts(num_symbols, 1);
  for (int i = 0; i < count; ++i) {
    const int32_t symbol = pairs[i].first;
    CHECK(symbol >= 0);
    CHECK(symbol < num_symbols);
    counts[symbol] = pairs[i].second;
  }
  return Create(counts.data(), num_symbols, max_length);
}

void HuffmanCode::Save(std::vector<uint8_t>* out) const {
  const size_t max_bytes = static_cast<size_t>(num_symbols_) + 12;
  Encoder e;
  e.Ensure(max_bytes);
  e.put32(kMagicNumber);
  e.put32(static_cast<uint32_t>(num_symbols_));
  for (int i = 0; i < num_symbols_; ++i) {
    e.put8(static_cast<uint8_t>(lengths_[i]));
  }
  uint32_t check = TOLVAx_Hash32StringWithSeed(e.base(), e.length(), kCheckSeed);
  // Changes only 0xFFFFFFFF. SafeRestore must do the same, or a code with that hash would be
  // refused.
  if (check >= 0xFFFFFFFE) check = 0xFFFFFFFE;
  e.put32(check);
  CHECK(e.length() == max_bytes);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(e.base());
  // Appends, so several codes can follow one another in `out`.
  out->insert(out->end(), p, p + e.length());
}

std::unique_ptr<HuffmanCode> HuffmanCode::SafeRestore(const uint8_t* data,
                                                      size_t length,
                                                      size_t* consumed) {
  auto load32 = [data](size_t offset) {
    return uint32_t{data[offset]} | (uint32_t{data[offset + 1]} << 8) |
           (uint32_t{data[offset + 2]} << 16) |
           (uint32_t{data[offset + 3]} << 24);
  };
  // The form with no symbols takes 12 bytes: magic, N and check value.
  if (length < 12) return nullptr;
  if (load32(0) != kMagicNumber) return nullptr;
  const uint32_t n = load32(4);
  // The order of these tests keeps the unsigned subtractions from wrapping. With length 15, n = 3
  // leaves the 4 bytes of the check value and passes, while n = 4 leaves 3 and fails.
  if (n > length - 8) return nullptr;
  if (length - 8 - n < 4) return nullptr;
  // Lengths beyond a signed 32-bit count cannot come from Save.
  if (n > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    if (data[8 + i] > kMaxLength) return nullptr;
  }
  uint32_t check = TOLVAx_Hash32StringWithSeed(
      reinterpret_cast<const char*>(data), 8 + uint64_t{n}, kCheckSeed);
  if (check >= 0xFFFFFFFE) check = 0xFFFFFFFE;
  if (load32(8 + n) != check) return nullptr;
  // Allocated only once n is known to fit the input, so a huge N in a short input costs no memory.
  std::unique_ptr<HuffmanCode> code(new HuffmanCode(static_cast<int>(n)));
  for (uint32_t i = 0; i < n; ++i) code->lengths_[i] = data[8 + i];
  *consumed = n + 12;
  return code;
}

std::unique_ptr<HuffmanCode> HuffmanCode::Restore(const uint8_t* data,
                                                  size_t length,
                                                  size_t* consumed) {
  std::unique_ptr<HuffmanCode> h = SafeRestore(data, length, consumed);
  if (h == nullptr) {
    LOG(FATAL) << "Check h != nullptr failed: invalid serialized huffman code";
  }
  return h;
}

void HuffmanCode::InitializeEncoder(TableEncoder* encoder) const {
  const int n = num_symbols_;
  encoder->num_symbols_ = n;
  // Entries start at zero, which is what a symbol of length 0 keeps.
  encoder->entries_.reset(new uint32_t[n]());
  if (n == 0) return;
  if (n == 1) {
    // A lone symbol gets the all-zero code of its stored length.
    encoder->entries_[0] = static_cast<uint32_t>(lengths_[0]) << 27;
    return;
  }
  // Counting sort by length, stable in symbol order.
  int per_length[kMaxLength + 2] = {};
  int max_seen = 0;
  for (int i = 0; i < n; ++i) {
    ++per_length[lengths_[i]];
    max_seen = std::max(max_seen, lengths_[i]);
  }
  int start[kMaxLength + 2] = {};
  // start[l] is the number of symbols shorter than l. Lengths {2, 2, 1} give start[1] = 0 and
  // start[2] = 1, and the sorted order is 2, 0, 1.
  for (int l = 1; l <= kMaxLength; ++l) start[l] = start[l - 1] + per_length[l - 1];
  std::vector<int> sorted(n);
  {
    int fill[kMaxLength + 2];
    std::copy(std::begin(start), std::end(start), std::begin(fill));
    for (int i = 0; i < n; ++i) sorted[fill[lengths_[i]]++] = i;
  }
  // Symbols of length 0 (possible only in a restored code) get no code.
  int index = per_length[0];
  // b counts the code prefixes used up at the previous length; doubling it gives the first code
  // free at the next.
  uint32_t b = 0;
  for (int L = 1; L <= max_seen; ++L) {
    const uint32_t c = per_length[L];
    for (uint32_t i = 0; i < c; ++i) {
      const int symbol = sorted[index + i];
      if (lengths_[symbol] != L) {
        LOG(FATAL) << "Check failed: sorted_sym[index+i]->length_ == L";
      }
      // For lengths {2, 2, 1}, symbol 2 gets 0 and b becomes 1. At length 2, symbol 0 gets 2 + 2 -
      // 1 - 0 = 3 and symbol 1 gets 2, so the codes are 11, 10 and 0, none a prefix of another.
      const uint32_t code = 2 * b + c - 1 - i;
      // Reversed because BitEncoder sends the lowest bit first: 10 is stored as 01, so its leading
      // 1 goes out first.
      encoder->entries_[symbol] =
          (static_cast<uint32_t>(L) << 27) | BitEncoder::ReverseBits(L, code);
    }
    index += c;
    b = 2 * b + c;
  }
}

void HuffmanCode::Dump(const char* name) const {
  printf("Table %s:\n", name);
  for (int i = 0; i < num_symbols_; ++i) {
    printf("  %3d: %2d bits\n", i, lengths_[i]);
  }
}
