/*
 * Packs a trie tail's key, or its link in the free list, into one tagged word. SetKey and SetFree
 * first give up what the word held, and key() reads the low bits to pick the form.
 */
#include "util/qtl/compacttrie.h"

#include <cstdlib>
#include <cstring>

namespace qtl {
namespace compacttrie_internal {
namespace {

// The varint length at the start of a heap block, and the bytes it counts.
size_t VarintLength(const unsigned char* p, size_t* value) {
  // Seven bits per byte, lowest first, with the top bit set while more follow: C8 01 gives 72 +
  // 128 = 200 and a header of 2 bytes.
  size_t n = 0;
  *value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = p[n++];
    *value |= static_cast<size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return n;
  }
}

}  // namespace

void KeyOrIndex::Release() {
  // malloc returns aligned, hence even, addresses, so a clear low bit marks an owned block.
  if ((word_ & 1) == 0) std::free(reinterpret_cast<void*>(word_));
  word_ = kEmptyInline;
}

void KeyOrIndex::SetKey(absl::string_view key) {
  // This runs before the copy, so the key must not view this object's own bytes; SplitTail copies
  // them out first.
  Release();
  if (key.size() <= 7) {
    uint64_t word = (static_cast<uint64_t>(key.size()) << 2) | 1;
    for (size_t i = 0; i < key.size(); ++i) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(key[i])) << (8 * (i + 1));
    }
    word_ = word;
    return;
  }
  // Ten bytes of seven bits cover any 64-bit length.
  unsigned char header[10];
  size_t header_size = 0;
  for (size_t v = key.size();; v >>= 7) {
    header[header_size++] = static_cast<unsigned char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
    if (v < 0x80) break;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(header_size + key.size()));
  std::memcpy(block, header, header_size);
  std::memcpy(block + header_size, key.data(), key.size());
  word_ = reinterpret_cast<uint64_t>(block);
}

absl::string_view KeyOrIndex::key() const {
  switch (word_ & 3) {
    case 1:
      // Little-endian: byte i + 1 of the word is byte i of the key.
      return absl::string_view(reinterpret_cast<const char*>(&word_) + 1, (word_ & 0xFF) >> 2);
    case 3:
      return absl::string_view();
    default: {
      const auto* block = reinterpret_cast<const unsigned char*>(word_);
      size_t length;
      const size_t header = VarintLength(block, &length);
      return absl::string_view(reinterpret_cast<const char*>(block + header), length);
    }
  }
}

void KeyOrIndex::SetFree(int next_free) {
  Release();
  // Widening with the sign lets -1 survive the shift here and the one back in next_free().
  word_ = (static_cast<uint64_t>(static_cast<int64_t>(next_free)) << 2) | 3;
}

}  // namespace compacttrie_internal
}  // namespace qtl
