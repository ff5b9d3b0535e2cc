// Checks a marisa-trie image before marisa maps it. marisa bounds-checks
// only the section sizes while mapping and trusts everything else (rank and
// select indexes, the tree's shape, links into the tail or the next trie,
// the cache), so a damaged image makes its look-ups read outside the image.
// CheckTrieImage walks every section marisa maps and accepts an image only
// when each look-up marisa can make stays inside it and ends.
#ifndef TRANSLATING_OFFLINE_DICTIONARY_TRIE_IMAGE_H_
#define TRANSLATING_OFFLINE_DICTIONARY_TRIE_IMAGE_H_

#include <cstddef>
#include <cstdint>

#include "absl/status/status.h"

namespace translating {
namespace offline {
namespace dictionary {

// OK, or an InternalError saying what is wrong with the image.
absl::Status CheckTrieImage(const uint8_t* data, size_t size);

}  // namespace dictionary
}  // namespace offline
}  // namespace translating

#endif  // TRANSLATING_OFFLINE_DICTIONARY_TRIE_IMAGE_H_
