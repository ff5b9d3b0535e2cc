/*
 * Checks the double-array trie through its persisted image, its edits and its searches. The
 * helpers turn a trie into bytes, read single words and recompute the checksum after a change, so
 * that deliberate damage gets past the checksum and reaches the structural checks behind it.
 * Random edits are applied to the trie and to a std::map side by side, and the map then supplies
 * the expected ids, values and key order. Each test prepares its trie with Initialize or Load
 * before editing it; the last test covers a trie that had neither.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "util/hash/crc.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

// Byte 0 is left out because it terminates keys inside the trie. The counter is an int because an
// unsigned char would wrap from 255 to 0 and never end the loop.
std::string AllNonZeroBytes() {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros work only in functions returning void; a failed
// Persist is recorded and the test goes on.
std::string Persisted(const DATrie& trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(trie.Persist(&persister));
  return ChunkBytes(image);
}

// Read as signed because links between free cells are stored as negative numbers: the bytes 01 FF
// FF FF give -255.
int32_t Word(const std::string& image, size_t offset) {
  return static_cast<int32_t>(absl::little_endian::Load32(image.data() + offset));
}

// The image's checksum recomputed after an edit of its bytes.
void Reseal(std::string* image) {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  // The checksum covers everything from byte 16 on, so neither the 8-byte signature nor the
  // checksum field itself goes into it. Only the low 64 bits are stored.
  crc->Extend(&lo, &hi, image->data() + 16, image->size() - 16);
  absl::little_endian::Store64(image->data() + 8, lo);
}

class Recorder : public Callback2<unsigned, unsigned> {
 public:
  // One recorder is handed to thousands of AddKeyValue calls and may run several times within one,
  // so it must be repeatable.
  bool IsRepeatable() const override { return true; }
  void Run(unsigned from, unsigned to) override { moves.push_back({from, to}); }
  // Kept in the order reported; it grows until the test clears it.
  std::vector<std::pair<unsigned, unsigned>> moves;
};

// Drains the iterator from its current position and leaves it done, so a caller has to reset it or
// push again before reusing it.
std::vector<std::string> Keys(TrieInterface::Iterator* it) {
  std::vector<std::string> keys;
  for (; !it->Done(); it->Next()) {
    std::string key;
    EXPECT_TRUE(it->GetKey(&key));
    keys.push_back(key);
  }
  return keys;
}

TEST(DATrieImageTest, FreshTrieHasTheDocumentedImage) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize(AllNonZeroBytes(), '\0'));
  EXPECT_EQ(trie.Size(), 0u);
  EXPECT_EQ(trie.GetNumberOfKeys(), 0u);
  const std::string image = Persisted(trie);
  // 552 bytes before the array, then 256 cells of 8 bytes: 552 + 2048 = 2600.
  ASSERT_EQ(image.size(), 2600u);
  EXPECT_EQ(trie.GetSerializedSizeInBytes(), 2600u);
  EXPECT_EQ(image.substr(0, 8), std::string("DA-TRIE\0", 8));

  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image.data() + 16, 2600 - 16);
  EXPECT_EQ(absl::little_endian::Load64(image.data() + 8), lo);

  EXPECT_EQ(Word(image, 28), 256);
  EXPECT_EQ(Word(image, 32), 256);  // every byte is in the alphabet
  // A cell is two words, base then check, and free cells form a ring linked by negated cell
  // numbers. Cell 0 is its head: -255 names the last free cell and -2 the first.
  EXPECT_EQ(Word(image, 552), -255);
  EXPECT_EQ(Word(image, 556), -2);
  // Cell 1 is the root and in use, so its words are positive and the free ring starts at cell 2.
  EXPECT_EQ(Word(image, 560), 1);
  EXPECT_EQ(Word(image, 564), 1);
  // Cell 255 links back to 254, and its 0 leads on to the head, which closes the ring.
  EXPECT_EQ(Word(image, 552 + 255 * 8), -254);
  EXPECT_EQ(Word(image, 552 + 255 * 8 + 4), 0);

  MemoryChunk written;
  ASSERT_TRUE(trie.Write(&written));
  EXPECT_EQ(ChunkBytes(written), image);
}

TEST(DATrieImageTest, EveryChangedByteAndOutOfRangeSizeIsRefused) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize(AllNonZeroBytes(), '\0'));
  const std::string image = Persisted(trie);
  DATrie loaded;
  // Load returns the number of bytes it took, and 0 when it refuses the image.
  ASSERT_EQ(loaded.Load(ChunkOf(image)), 2600u);
  EXPECT_TRUE(loaded.Equals(trie));
  for (size_t i = 0; i < image.size(); ++i) {
    std::string damaged = image;
    // One flipped bit per byte covers the signature, the stored checksum and all the data under
    // it.
    damaged[i] ^= 0x01;
    ASSERT_EQ(loaded.Load(ChunkOf(damaged)), 0u) << "byte " << i;
  }
  // A sealed image with a size outside [256, 0x20000000) is refused too.
  for (uint32_t n : {255u, 0x20000000u}) {
    std::string damaged = image;
    // The word at byte 28 is the cell count. 255 is one below the accepted range and 0x20000000
    // the first value above it.
    absl::little_endian::Store32(damaged.data() + 28, n);
    // Without a fresh checksum the image would be refused for that alone and the size would not be
    // what is tested.
    Reseal(&damaged);
    EXPECT_EQ(loaded.Load(ChunkOf(damaged)), 0u) << n;
  }
  EXPECT_EQ(loaded.Load(ChunkOf(image.substr(0, 2599))), 0u);
  // A failed load keeps what was loaded before.
  EXPECT_TRUE(loaded.Equals(trie));
}

TEST(DATrieImageTest, StructuralDamageIsRefusedEvenWhenSealed) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", '?'));
  ASSERT_TRUE(trie.AddKeyValue("ab", 1, nullptr, nullptr));
  const std::string image = Persisted(trie);
  unsigned leaf;
  // The leaf's cell number depends on where the trie placed it, so the offsets below are computed:
  // its base is at 552 + leaf * 8 and its check, the parent, 4 bytes later.
  ASSERT_TRUE(trie.GetNodeId("ab", &leaf));
  struct Case {
    const char* name;
    size_t offset;
    int32_t value;
    // The only error message expected from Load, compared in full, spacing included; empty means
    // the image is refused without logging an error.
    std::string error;
  };
  const Case cases[] = {
      {"leaf's parent outside the array", 552 + leaf * 8 + 4, 5000,
       absl::StrCat("Cross boundary: Cur", leaf, ", check 5000")},
      {"leaf is its own parent", 552 + leaf * 8 + 4, static_cast<int32_t>(leaf),
       absl::StrCat("Loop detected. Cur ", leaf, ", check ", leaf)},
      {"root without a base", 560, 0, ""},
      // Edits would move the child by a byte listed twice twice.
      {"code table lists a byte twice", 16 + 20, 0x00616100, ""},
      // A cell that looks free but is off the free list.
      {"unlisted free cell", 552 + leaf * 8, -3, ""},
  };
  for (const Case& c : cases) {
    std::string damaged = image;
    absl::little_endian::Store32(damaged.data() + c.offset, static_cast<uint32_t>(c.value));
    // Only the free-cell case has the value -3. It needs the check word negative as well, here
    // -256, so that the cell looks free although no other cell links to it.
    if (c.value == -3) absl::little_endian::Store32(damaged.data() + c.offset + 4, 0xFFFFFF00u);
    Reseal(&damaged);
    // A new capture for each case, so that messages of earlier cases are not counted.
    LogCapture log;
    DATrie loaded;
    EXPECT_EQ(loaded.Load(ChunkOf(damaged)), 0u) << c.name;
    if (c.error.empty()) {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.error)) << c.name;
    }
  }
}

TEST(DATrieEditTest, EditsOfALoadedDamagedArrayStayInside) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", '?'));
  ASSERT_TRUE(trie.AddKeyValue("ab", 1, nullptr, nullptr));
  std::string image = Persisted(trie);
  // The node of "ab" loses its base: its leaf is orphaned, and the step by
  // the terminating byte would land on the head cell.
  const unsigned node = trie.FindTrieNode("ab");
  absl::little_endian::Store32(image.data() + 552 + node * 8, 0);
  Reseal(&image);
  DATrie loaded;
  // Load accepts a lost base on an inner node, unlike one on the root, so the edits themselves
  // have to cope with it.
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  // Both refused keys need a step out of the damaged node, while "ba" branches off at the root and
  // never meets it.
  EXPECT_FALSE(loaded.AddKeyValue("ab", 2, nullptr, nullptr));
  EXPECT_FALSE(loaded.AddKeyValue("abb", 2, nullptr, nullptr));
  EXPECT_TRUE(loaded.AddKeyValue("ba", 3, nullptr, nullptr));
  EXPECT_TRUE(loaded.IsValid());
}

TEST(DATrieEditTest, KeysAndAlphabet) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", '?'));
  // The empty key cannot be stored or removed, yet it is valid, since it has no byte outside the
  // alphabet.
  EXPECT_FALSE(trie.AddKeyValue("", 1, nullptr, nullptr));
  EXPECT_FALSE(trie.RemoveKey(""));
  EXPECT_TRUE(trie.IsValidKey(""));

  unsigned first, second;
  ASSERT_TRUE(trie.AddKeyValue("ab", 5, &first, nullptr));
  // Adding an existing key replaces its value, 5 by 9, and keeps its node, so the counts stay at
  // 1.
  ASSERT_TRUE(trie.AddKeyValue("ab", 9, &second, nullptr));
  EXPECT_EQ(first, second);
  EXPECT_EQ(trie.Size(), 1u);
  EXPECT_EQ(trie.GetNumberOfKeys(), 1u);
  int value = 0;
  EXPECT_EQ(trie.GetValue("ab", &value), first);
  EXPECT_EQ(value, 9);

  EXPECT_FALSE(trie.AddKeyValue("abc", 1, nullptr, nullptr));
  // The explicit lengths keep the zero bytes in the views. A zero ends a key inside the trie, so a
  // key containing one is refused.
  EXPECT_FALSE(trie.AddKeyValue(absl::string_view("a\0", 2), 1, nullptr, nullptr));
  EXPECT_FALSE(trie.RemoveKey(absl::string_view("\0ab", 3)));
  // A null output pointer is allowed when only the presence of the key matters.
  EXPECT_TRUE(trie.GetNodeId("ab", nullptr));
  EXPECT_TRUE(trie.IsValidWildCardKey("a?"));
  EXPECT_FALSE(trie.IsValidKey("a?"));
  EXPECT_FALSE(trie.IsValidWildCardKey("ac"));
  EXPECT_EQ(trie.Size(), 1u);
}

TEST(DATrieEditTest, EditorChangesValuesThroughChunks) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abc", '?'));
  scoped_destroyable_ptr<TrieInterface::Editor> editor(trie.Edit());
  ASSERT_NE(editor, nullptr);
  // The value 7 as four little-endian bytes; the length is given because the literal contains
  // zeros.
  MemoryChunk value = ChunkOf(std::string("\x07\x00\x00\x00", 4));
  unsigned node;
  ASSERT_TRUE(editor->Add("ca", value, &node, nullptr));
  ASSERT_TRUE(editor->Update("ca", ChunkOf(std::string("\xff\xff\xff\xff", 4))));
  // Update changes only keys that exist; it does not add "cb".
  EXPECT_FALSE(editor->Update("cb", value));
  MemoryChunk out;
  ASSERT_TRUE(trie.GetValue(node, 0, &out));
  EXPECT_EQ(ChunkBytes(out), std::string("\xff\xff\xff\xff", 4));
  std::string key;
  ASSERT_TRUE(trie.GetKey(node, &key));
  EXPECT_EQ(key, "ca");
  EXPECT_TRUE(editor->Remove("ca"));
  EXPECT_FALSE(editor->Remove("ca"));
  // The id died with the key, so it no longer leads to one.
  EXPECT_FALSE(trie.GetKey(node, &key));
  EXPECT_EQ(trie.Size(), 0u);
}

TEST(DATrieEditTest, RemovingTheOnlyKeyFreesItsPath) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abc", '?'));
  const std::string fresh = Persisted(trie);
  ASSERT_TRUE(trie.AddKeyValue("abcabc", 3, nullptr, nullptr));
  ASSERT_TRUE(trie.RemoveKey("abcabc"));
  EXPECT_TRUE(trie.IsValid());
  EXPECT_EQ(trie.Size(), 0u);
  EXPECT_EQ(trie.GetNumberOfKeys(), 0u);
  // Every cell but the root is free again; only the bases of cell 1 and of
  // the free list may tell the history.
  const std::string image = Persisted(trie);
  // The cell count is read back from the image, since an edit may have enlarged the array.
  const uint32_t n = static_cast<uint32_t>(Word(image, 28));
  for (uint32_t i = 2; i < n; ++i) {
    // A used cell holds its parent's positive number in this word. Zero has to be allowed because
    // the last free cell links to the head, cell 0.
    EXPECT_LE(Word(image, 552 + i * 8 + 4), 0) << i;
  }
}

TEST(DATrieIteratorTest, PrefixAndExactIterators) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", '?'));
  // Inserted out of order, so the sorted results below come from the trie and not from the
  // insertions.
  for (const char* key : {"b", "ab", "a"}) ASSERT_TRUE(trie.AddKeyValue(key, 1, nullptr, nullptr));
  scoped_destroyable_ptr<TrieInterface::Iterator> prefix(
      trie.GetKeyIterator(TrieInterface::kPrefixMatch));
  // An empty segment is a prefix of every key, so it selects the whole trie.
  ASSERT_TRUE(prefix->Push(""));
  EXPECT_THAT(Keys(prefix.get()), ElementsAre("a", "ab", "b"));
  prefix->Reset();
  ASSERT_TRUE(prefix->Push("a"));
  EXPECT_THAT(Keys(prefix.get()), ElementsAre("a", "ab"));
  prefix->Reset();
  ASSERT_TRUE(prefix->Push("a"));
  // Segments are joined: "a" followed by "b" asks for the prefix "ab".
  ASSERT_TRUE(prefix->Push("b"));
  EXPECT_EQ(prefix->GetNumQuerySegments(), 2u);
  EXPECT_TRUE(prefix->Pop());
  EXPECT_TRUE(prefix->Done());  // "a" still matches, but nothing is pushed
  // With "a" still on the stack this asks for "aa", which no key starts with. The refused segment
  // is not kept, so "b" can follow, and exactly two Pops succeed below.
  EXPECT_FALSE(prefix->Push("a"));
  EXPECT_TRUE(prefix->Done());
  ASSERT_TRUE(prefix->Push("b"));
  EXPECT_THAT(Keys(prefix.get()), ElementsAre("ab"));
  EXPECT_TRUE(prefix->Pop());
  EXPECT_TRUE(prefix->Pop());
  EXPECT_FALSE(prefix->Pop());

  scoped_destroyable_ptr<TrieInterface::Iterator> exact(
      trie.GetKeyIterator(TrieInterface::kExactMatch));
  ASSERT_TRUE(exact->Push("a"));
  EXPECT_THAT(Keys(exact.get()), ElementsAre("a"));
  // There is no wildcard iterator; wildcard searches go through FindFirstValue and its relatives.
  EXPECT_EQ(trie.GetKeyIterator(TrieInterface::kWildcardMatch), nullptr);
  DATrie empty;
  EXPECT_EQ(empty.GetKeyIterator(TrieInterface::kExactMatch), nullptr);
}

// Random edits against a map, with the moves reported by the callback
// followed; then order, wildcard search and a persisted copy are checked.
class DATrieRandomTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(trie_.Initialize("abcdefgh", '?')); }

  std::string RandomKey(size_t max_length) {
    // The length is 1 to max_length, never 0, because the trie refuses an empty key.
    std::string key(1 + rng_() % max_length, 'a');
    for (char& c : key) c = static_cast<char>('a' + rng_() % 8);
    return key;
  }

  // The keys of the leaves from `first` on, each following one from `next`.
  std::vector<std::string> LeafKeys(unsigned first,
                                    const std::function<unsigned(unsigned)>& next) {
    std::vector<std::string> keys;
    // Leaf 0 means no further match. The size limit ends a walk that runs in circles after Size()
    // + 1 keys, one too many for the comparison to succeed.
    for (unsigned leaf = first; leaf != 0 && keys.size() <= trie_.Size(); leaf = next(leaf)) {
      std::string key;
      EXPECT_TRUE(trie_.GetKey(leaf, &key));
      keys.push_back(key);
    }
    return keys;
  }

  DATrie trie_;
  std::mt19937 rng_{93};
};

TEST_F(DATrieRandomTest, MovedNodesAreReportedAndKeysKeepTheirLatestIds) {
  Recorder recorder;
  // Two maps kept in step: ids from key to leaf, and by_id back, because a move is reported by
  // node number alone.
  std::map<std::string, unsigned> ids;
  std::map<unsigned, std::string> by_id;
  size_t moves = 0;
  // Counts distinct keys, so a repeated random key only replaces a value and the loop runs on.
  while (ids.size() < 3000) {
    const std::string key = RandomKey(7);
    recorder.moves.clear();
    unsigned id;
    ASSERT_TRUE(trie_.AddKeyValue(key, static_cast<int>(ids.size()), &id, &recorder));
    moves += recorder.moves.size();
    // The moves are applied before the new id is recorded, because the new leaf may take a cell
    // just vacated. If leaf 40 moves to 90 and the new key gets 40, recording it first would lose
    // the moved key.
    for (const auto& [from, to] : recorder.moves) {
      auto it = by_id.find(from);
      ASSERT_NE(it, by_id.end()) << "unknown node moved: " << from;
      // Copied because the erase on the next line destroys the string it points to.
      const std::string moved = it->second;
      by_id.erase(it);
      by_id[to] = moved;
      ids[moved] = to;
    }
    by_id[id] = key;
    ids[key] = id;
  }
  // Guards against an empty test: without a single move the renumbering above would not have been
  // exercised.
  EXPECT_GT(moves, 0u);
  for (const auto& [key, id] : ids) {
    unsigned found = 0;
    ASSERT_TRUE(trie_.GetNodeId(key, &found)) << key;
    EXPECT_EQ(found, id) << key;
  }
  EXPECT_EQ(trie_.Size(), ids.size());
  EXPECT_EQ(trie_.GetNumberOfKeys(), ids.size());
  EXPECT_TRUE(trie_.IsValid());
}

TEST_F(DATrieRandomTest, EditsMatchAMapAndSurviveAPersistedCopy) {
  std::map<std::string, int> oracle;
  for (int step = 0; step < 4000; ++step) {
    const std::string key = RandomKey(5);
    // About one step in three removes a key. Many of those keys are absent, and RemoveKey has to
    // return false for them just as erase returns 0.
    if (rng_() % 3 == 0) {
      EXPECT_EQ(trie_.RemoveKey(key), oracle.erase(key) == 1) << key;
    } else {
      ASSERT_TRUE(trie_.AddKeyValue(key, step, nullptr, nullptr));
      oracle[key] = step;
    }
    if (step % 500 == 0) ASSERT_TRUE(trie_.IsValid()) << step;
  }
  ASSERT_TRUE(trie_.IsValid());
  EXPECT_EQ(trie_.Size(), oracle.size());

  // Prefix order is byte order, forwards and backwards.
  for (const std::string prefix : {"", "a", "ab", "hh"}) {
    std::vector<std::string> expected;
    for (const auto& [key, value] : oracle) {
      // A key shorter than the prefix gives a shorter piece and so never matches. The map iterates
      // in byte order, so expected is already sorted.
      if (absl::string_view(key).substr(0, prefix.size()) == prefix) expected.push_back(key);
    }
    int value;
    const std::vector<std::string> forward = LeafKeys(
        trie_.PrefixFindFirstValue(prefix, &value),
        [&](unsigned leaf) { return trie_.PrefixFindNextValue(prefix, leaf, &value); });
    std::vector<std::string> backward = LeafKeys(
        trie_.PrefixFindLastValue(prefix, &value),
        [&](unsigned leaf) { return trie_.PrefixFindPrevValue(prefix, leaf, &value); });
    // The backward walk starts at the last match, so it is reversed before the comparison.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, expected) << prefix;
    EXPECT_EQ(backward, expected) << prefix;
  }

  // Wildcard patterns match keys of their length, in byte order.
  for (const std::string pattern : {"a?", "??", "?b?", "???"}) {
    std::vector<std::string> expected;
    for (const auto& [key, value] : oracle) {
      // Each '?' stands for exactly one letter: "a?" matches "ab" but neither "a" nor "abc".
      if (key.size() != pattern.size()) continue;
      bool match = true;
      for (size_t i = 0; i < key.size(); ++i) match &= pattern[i] == '?' || pattern[i] == key[i];
      if (match) expected.push_back(key);
    }
    int value;
    const std::vector<std::string> forward =
        LeafKeys(trie_.FindFirstValue(pattern, &value),
                 [&](unsigned leaf) { return trie_.FindNextValue(pattern, leaf, &value); });
    std::vector<std::string> backward =
        LeafKeys(trie_.FindLastValue(pattern, &value),
                 [&](unsigned leaf) { return trie_.FindPrevValue(pattern, leaf, &value); });
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, expected) << pattern;
    EXPECT_EQ(backward, expected) << pattern;
  }

  // A loaded copy answers the same, and its first edit leaves the image alone.
  const std::string image = Persisted(trie_);
  const MemoryChunk chunk = ChunkOf(image);
  DATrie loaded;
  ASSERT_EQ(loaded.Load(chunk), image.size());
  EXPECT_TRUE(loaded.Equals(trie_));
  for (const auto& [key, value] : oracle) {
    int found;
    ASSERT_NE(loaded.GetValue(key, &found), 0u) << key;
    EXPECT_EQ(found, value);
  }
  // Nine letters, while the random keys have at most five, so this key is certainly new and the
  // edit has to change the array.
  ASSERT_TRUE(loaded.AddKeyValue("hhhhhhhhh", 1, nullptr, nullptr));
  EXPECT_EQ(ChunkBytes(chunk), image);
  EXPECT_TRUE(loaded.IsValid());
}

TEST(DATrieTraversalTest, TraversableNodes) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abc", '?'));
  for (const char* key : {"a", "ab", "ac"}) ASSERT_TRUE(trie.AddKeyValue(key, 1, nullptr, nullptr));
  unsigned root;
  ASSERT_TRUE(trie.GetRootTraversableNodeId(&root));
  std::vector<std::string> labels;
  std::vector<unsigned> ids;
  ASSERT_TRUE(trie.GetChildrenByTraversableNodeId(root, &labels, &ids));
  // Only the next letters are listed. Below, "a" is itself a key, but its terminating step does
  // not appear beside "b" and "c".
  EXPECT_THAT(labels, ElementsAre("a"));
  ASSERT_TRUE(trie.GetChildrenByTraversableNodeId(ids[0], &labels, &ids));
  EXPECT_THAT(labels, ElementsAre("b", "c"));
  std::string key;
  ASSERT_TRUE(trie.GetKeyByTraversableNodeId(ids[1], &key));
  EXPECT_EQ(key, "ac");
  unsigned node_id, expected;
  // A traversable id names the position after the letters, and this call maps it to the id of the
  // key ending there, the one GetNodeId gives.
  ASSERT_TRUE(trie.GetNodeIdByTraversableNodeId(ids[1], &node_id));
  ASSERT_TRUE(trie.GetNodeId("ac", &expected));
  EXPECT_EQ(node_id, expected);
  // A position with no continuation returns false and not an empty list; 0 is no position at all.
  EXPECT_FALSE(trie.GetChildrenByTraversableNodeId(ids[1], &labels, &ids));
  EXPECT_FALSE(trie.GetChildrenByTraversableNodeId(0, &labels, &ids));
  // The root spells the empty key, which is never stored, so it has no key id.
  EXPECT_FALSE(trie.GetNodeIdByTraversableNodeId(root, &node_id));
}

TEST(DATrieTest, UninitializedTrieAnswersNothing) {
  DATrie trie;
  std::string key;
  EXPECT_EQ(trie.Size(), 0u);
  EXPECT_EQ(trie.GetSerializedSizeInBytes(), 0u);
  EXPECT_FALSE(trie.GetNodeId("a", nullptr));
  EXPECT_FALSE(trie.GetKey(2, &key));
  // Even the empty key is invalid here, though it becomes valid once an alphabet is set.
  EXPECT_FALSE(trie.IsValidKey(""));
  EXPECT_FALSE(trie.IsValidWildCardKey(""));
  EXPECT_EQ(trie.Edit(), nullptr);
  EXPECT_EQ(trie.GetBFSIterator({}), nullptr);
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_FALSE(trie.Persist(&persister));
  EXPECT_FALSE(trie.AddKeyValue("a", 1, nullptr, nullptr));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
