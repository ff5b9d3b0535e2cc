// Checks a marisa-trie image before marisa maps it. marisa bounds-checks
// only the section sizes while mapping and trusts everything else (rank and
// select indexes, the tree's shape, links into the tail or the next trie,
// the cache), so a damaged image makes its look-ups read outside the image.
// CheckTrieImage walks every section marisa maps and accepts an image only
// when each look-up marisa can make stays inside it and ends.
#ifndef I18N_INPUT_ENGINE_LIB_TRIE_IMAGE_H_
#define I18N_INPUT_ENGINE_LIB_TRIE_IMAGE_H_

#include <cstddef>
#include <cstdint>

#include <memory>

#include "absl/status/status.h"
#include "i18n/input/engine/lib/bit_vector.h"

namespace i18n_input::engine::succinct {

// The extra of a cache entry whose child is not a link.
inline constexpr uint32_t kNoExtra = UINT32_MAX >> 8;

struct TrieSpan {
  const uint8_t* data = nullptr;
  size_t count = 0;
};

// One trie of an image, pointing into the image's bytes; links of its nodes
// lead into the next trie or, in the last, into the tail.
struct TrieLevel {
  BitVector louds;
  BitVector terminals;
  BitVector links;
  TrieSpan bases;
  TrieSpan extra_units;
  uint32_t extra_bits = 0;
  uint32_t extra_mask = 0;
  uint64_t num_extras = 0;
  TrieSpan tail;
  BitVector tail_ends;
  std::unique_ptr<TrieLevel> next;
  TrieSpan cache;  // 12-byte entries: parent, child, base | extra << 8
  uint32_t num_l1_nodes = 0;
  uint32_t flags = 0;

  // The extra bits of the `i`-th link, read as marisa reads them.
  uint32_t Extra(size_t i) const;
  size_t num_nodes() const { return bases.count; }
};

// OK, or an InternalError saying what is wrong with the image.
absl::Status CheckTrieImage(const uint8_t* data, size_t size);

// CheckTrieImage, keeping the sections in `top` (which points into `data`)
// when the image is sound. `*size_read` gets the bytes the image spans.
absl::Status ReadTrieImage(const uint8_t* data, size_t size, TrieLevel* top, size_t* size_read);

}  // namespace i18n_input::engine::succinct

#endif  // I18N_INPUT_ENGINE_LIB_TRIE_IMAGE_H_
