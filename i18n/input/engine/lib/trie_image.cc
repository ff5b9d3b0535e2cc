#include "i18n/input/engine/lib/trie_image.h"

#include <cstring>
#include <memory>
#include <vector>

#include "absl/base/internal/endian.h"
#include "i18n/input/engine/lib/bit_vector.h"

namespace i18n_input::engine::succinct {
namespace {

// marisa nests no more tries than this.
constexpr int kMaxTrieDepth = 127;
constexpr char kTrieHeader[16] = "We love Marisa.";
// A cache entry that caches nothing has both nodes at this value.
constexpr uint32_t kNoNode = UINT32_MAX;

// Reads the image in the order marisa maps it.
class TrieCursor {
 public:
  TrieCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Take(size_t n, const uint8_t** out) {
    if (n > size_ - pos_) return false;
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }
  // A bit vector, accepted only when its indexes are what marisa's builder
  // makes of its bits, so that rank and select stay inside it.
  bool Bits(BitVector* out) {
    bool inconsistent = false;
    const size_t n = out->Map(data_ + pos_, size_ - pos_, &inconsistent);
    inconsistent_ = inconsistent_ || inconsistent;
    pos_ += n;
    return n != 0;
  }
  bool inconsistent() const { return inconsistent_; }
  size_t pos() const { return pos_; }
  bool U32(uint32_t* v) {
    const uint8_t* p;
    if (!Take(sizeof(*v), &p)) return false;
    *v = absl::little_endian::Load32(p);
    return true;
  }
  bool U64(uint64_t* v) {
    const uint8_t* p;
    if (!Take(sizeof(*v), &p)) return false;
    *v = absl::little_endian::Load64(p);
    return true;
  }
  // A vector: its size in bytes (64 bits), the elements, padding to 8 bytes.
  bool Vector(size_t element_size, TrieSpan* out) {
    uint64_t bytes;
    if (!U64(&bytes) || bytes % element_size != 0 || bytes > size_ - pos_) return false;
    const uint8_t* elements;
    const uint8_t* padding;
    if (!Take(static_cast<size_t>(bytes), &elements) ||
        !Take(static_cast<size_t>((8 - bytes % 8) % 8), &padding)) {
      return false;
    }
    out->data = elements;
    out->count = static_cast<size_t>(bytes) / element_size;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool inconsistent_ = false;
};

bool ReadLevel(TrieCursor& c, int depth, TrieLevel* t) {
  if (depth > kMaxTrieDepth) return false;
  if (!c.Bits(&t->louds) || !c.Bits(&t->terminals) || !c.Bits(&t->links) ||
      !c.Vector(1, &t->bases) || !c.Vector(8, &t->extra_units) || !c.U32(&t->extra_bits) ||
      !c.U32(&t->extra_mask) || !c.U64(&t->num_extras) || !c.Vector(1, &t->tail) ||
      !c.Bits(&t->tail_ends)) {
    return false;
  }
  if (t->links.num_1s() != 0 && t->tail.count == 0) {
    t->next = std::make_unique<TrieLevel>();
    if (!ReadLevel(c, depth + 1, t->next.get())) return false;
  }
  return c.Vector(12, &t->cache) && c.U32(&t->num_l1_nodes) && c.U32(&t->flags);
}

// Checks `t` and the tries below it; `top` for the first trie, the only one
// whose key flags and downward look-up are used.
bool TrieLevelSound(const TrieLevel& t, bool top) {
  const size_t n = t.num_nodes();
  // The tree in level order: "10" for the super-root, then for each node a
  // 1 a child and a 0, then a closing 0.
  if (n == 0 || n >= UINT32_MAX / 2 || t.louds.size() != 2 * n + 2 || t.louds.num_1s() != n ||
      !t.louds.has_rank_index() || !t.louds.has_select1_index() ||
      (top && !t.louds.has_select0_index())) {
    return false;
  }
  // Each node's parent comes before it, so that walks up end at the root.
  std::vector<uint32_t> parent(n, 0);
  size_t ones = 0;
  size_t zeros = 0;
  for (size_t p = 0; p < t.louds.size(); ++p) {
    if (!t.louds[p]) {
      ++zeros;
      continue;
    }
    if (ones == 0) {
      if (p != 0) return false;
    } else {
      if (zeros < 1 || zeros > ones) return false;
      parent[ones] = static_cast<uint32_t>(zeros - 1);
    }
    ++ones;
  }

  if (t.links.size() != n || !t.links.has_rank_index()) return false;
  if (top && (t.terminals.size() < n || !t.terminals.has_rank_index() ||
              !t.terminals.has_select1_index())) {
    return false;
  }
  if (top) {
    for (size_t i = n; i < t.terminals.size(); ++i) {
      if (t.terminals[i]) return false;
    }
  }

  if (t.extra_bits > 32 || t.num_extras != t.links.num_1s()) return false;
  if (t.num_extras != 0 &&
      (t.extra_units.count == 0 ||
       t.num_extras * t.extra_bits > uint64_t{t.extra_units.count} * 64)) {
    return false;
  }

  // Where links lead: a node of the next trie, or the start of a tail
  // string that ends inside the tail.
  const bool text_tail = t.tail_ends.size() == 0;
  if (t.next != nullptr) {
    if (!TrieLevelSound(*t.next, false)) return false;
  } else if (t.num_extras != 0) {
    if (t.tail.count == 0) return false;
    if (text_tail) {
      if (t.tail.data[t.tail.count - 1] != '\0') return false;
    } else if (t.tail_ends.size() != t.tail.count ||
               !t.tail_ends[t.tail.count - 1]) {
      return false;
    }
  }
  std::vector<uint32_t> extras(t.num_extras);
  size_t link = 0;
  for (size_t node = 0; node < n; ++node) {
    if (!t.links[node]) continue;
    extras[link] = t.Extra(link);
    const size_t target = t.bases.data[node] | static_cast<uint32_t>(extras[link] * 256u);
    ++link;
    if (t.next != nullptr) {
      if (target == 0 || target >= t.next->num_nodes()) return false;
    } else if (target >= t.tail.count || (text_tail && t.tail.data[target] == '\0')) {
      return false;
    }
  }

  // The cache answers for a node what the tree would.
  if (t.cache.count == 0) return false;
  for (size_t i = 0; i < t.cache.count; ++i) {
    const uint8_t* entry = t.cache.data + i * 12;
    const uint32_t from = absl::little_endian::Load32(entry);
    const uint32_t to = absl::little_endian::Load32(entry + 4);
    const uint32_t value = absl::little_endian::Load32(entry + 8);
    if (from == kNoNode && to == kNoNode) continue;
    if (to == 0 || to >= n || parent[to] != from || (value & 0xFF) != t.bases.data[to]) {
      return false;
    }
    uint32_t extra = kNoExtra;
    if (t.links[to]) {
      extra = extras[t.links.rank1(to)];
      if (extra == kNoExtra) return false;
    }
    if ((value >> 8) != extra) return false;
  }
  return true;
}

}  // namespace

uint32_t TrieLevel::Extra(size_t i) const {
  const size_t pos = i * extra_bits;
  const size_t unit = pos / 64;
  const size_t offset = pos % 64;
  const uint64_t low = absl::little_endian::Load64(extra_units.data + unit * 8);
  if (offset + extra_bits <= 64) return static_cast<uint32_t>(low >> offset) & extra_mask;
  const uint64_t high = absl::little_endian::Load64(extra_units.data + (unit + 1) * 8);
  return static_cast<uint32_t>((low >> offset) | (high << (64 - offset))) & extra_mask;
}

absl::Status CheckTrieImage(const uint8_t* data, size_t size) {
  TrieLevel top;
  size_t size_read;
  return ReadTrieImage(data, size, &top, &size_read);
}

absl::Status ReadTrieImage(const uint8_t* data, size_t size, TrieLevel* out, size_t* size_read) {
  TrieCursor cursor(data, size);
  const uint8_t* header;
  if (!cursor.Take(sizeof(kTrieHeader), &header) ||
      std::memcmp(header, kTrieHeader, sizeof(kTrieHeader)) != 0) {
    return absl::InternalError("Dictionary trie corrupted: no trie header.");
  }
  TrieLevel top;
  if (!ReadLevel(cursor, 1, &top)) {
    return absl::InternalError(cursor.inconsistent()
                                   ? "Dictionary trie corrupted: inconsistent sections."
                                   : "Dictionary trie corrupted: a section runs past the image.");
  }
  if (!TrieLevelSound(top, true)) {
    return absl::InternalError("Dictionary trie corrupted: inconsistent sections.");
  }
  *out = std::move(top);
  *size_read = cursor.pos();
  return absl::OkStatus();
}

}  // namespace i18n_input::engine::succinct
