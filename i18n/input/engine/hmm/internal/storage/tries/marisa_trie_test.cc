/*
 * Checks MarisaTrie against libmarisa itself: one key set is built into a marisa::Trie, written
 * out as the image that MarisaTrie loads, and the answers of the two are compared. Build fills
 * both halves of a Built, and OracleKeyId supplies the id the loaded trie has to report. Ids are
 * assigned by libmarisa while it builds, so the tests look them up instead of writing them down.
 * Exact, prefix and breadth-first iterators, node traversal, values, saving and refused images are
 * covered.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

// Rounds the length up to a multiple of 8 with zero bytes: 13 bytes become (13 + 7) / 8 * 8 = 16,
// while 16 stay 16 and an empty string stays empty.
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

// A libmarisa trie and the MarisaTrie image over it, with `value_length`
// bytes of value per key (the key id's low bytes).
struct Built {
  // marisa::Trie cannot be copied, so a Built is filled in place through a pointer.
  marisa::Trie oracle;
  std::string bytes;
};

// Lays the image out as a 16-byte head, the libmarisa image and the values, the last two each
// padded to 8 bytes.
void Build(const std::vector<std::string>& keys, int flags, uint64_t value_length, Built* out) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  out->oracle.build(keyset, flags);
  std::ostringstream image;
  marisa::write(image, out->oracle);
  std::string head(16, '\0');
  // The head records the size before padding, so the values start at 16 plus this size rounded up
  // to 8.
  absl::little_endian::Store64(head.data(), image.str().size());
  absl::little_endian::Store64(head.data() + 8, value_length);
  std::string values;
  // Values follow key id order, not the order of `keys`, so the value of an id starts at id *
  // value_length. Duplicate keys share one id and get one value.
  for (size_t id = 0; id < out->oracle.num_keys(); ++id) {
    // Low byte first: id 258 with a value length of 3 gives the bytes 2, 1, 0. The shift stays
    // defined only while i is below the byte width of size_t.
    for (uint64_t i = 0; i < value_length; ++i) values += static_cast<char>((id >> (8 * i)) & 0xFF);
  }
  out->bytes = head + Padded(image.str()) + Padded(values);
}

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. After a failed
// look-up the returned id means nothing, but the test is already marked as failed.
size_t OracleKeyId(const marisa::Trie& trie, const std::string& key) {
  marisa::Agent agent;
  agent.set_query(key.data(), key.size());
  EXPECT_TRUE(trie.lookup(agent)) << key;
  return agent.key().id();
}

TEST(MarisaTrieTest, ExactIteratorGoesOnSegmentBySegment) {
  Built built;
  Build({"abc", "abd"}, 0, 0, &built);
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(built.bytes)), built.bytes.size());
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie.GetKeyIterator(TrieInterface::kExactMatch));
  // "ab" leads to both keys but is no key itself, so the Push succeeds while the iterator has
  // nothing to report.
  ASSERT_TRUE(it->Push("ab"));
  EXPECT_TRUE(it->Done());
  std::string key;
  EXPECT_FALSE(it->GetKey(&key));
  // A refused segment has to leave the iterator at "ab": the count stays 1 and the Push of "c"
  // goes on from there.
  EXPECT_FALSE(it->Push("x"));
  EXPECT_EQ(it->GetNumQuerySegments(), 1u);
  ASSERT_TRUE(it->Push("c"));
  ASSERT_FALSE(it->Done());
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  unsigned node_id;
  ASSERT_TRUE(it->GetNodeId(&node_id));
  EXPECT_EQ(node_id, OracleKeyId(built.oracle, "abc"));
  // The image was built with a value length of 0, so even a key that exists has no value to give.
  EXPECT_FALSE(it->GetValue(nullptr));
  EXPECT_FALSE(trie.GetValue(node_id, 0, nullptr));
  // Pop takes back only the "c", so "d" is again tried after "ab" and reaches "abd".
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Push("d"));
  ASSERT_TRUE(it->GetNodeId(&node_id));
  EXPECT_EQ(node_id, OracleKeyId(built.oracle, "abd"));
}

TEST(MarisaTrieTest, WildcardBreadthFirstPushReachesEveryChild) {
  Built built;
  Build({"ab", "ac"}, 0, 0, &built);
  MarisaTrie trie;
  ASSERT_NE(trie.Load(ChunkOf(built.bytes)), 0u);
  TrieInterface::BFSIteratorOptions options;
  options.wildcard_char = '?';
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie.GetBFSIterator(options));
  ASSERT_NE(it, nullptr);
  // The segment runs from position 0 to 1, and 1 is the position then given to PrepareEntries.
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "a?"});
  std::vector<unsigned> ids;
  for (it->PrepareEntries(1); !it->Done(); it->Next()) {
    unsigned id;
    ASSERT_TRUE(it->GetNodeId(&id));
    ids.push_back(id);
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    // GetKey returns the query text with its wildcard, so only the node ids tell the two matches
    // apart.
    EXPECT_EQ(key, "a?");
  }
  // Both lists are sorted because this test does not fix the order in which the children are
  // visited.
  std::sort(ids.begin(), ids.end());
  std::vector<unsigned> expected = {static_cast<unsigned>(OracleKeyId(built.oracle, "ab")),
                                    static_cast<unsigned>(OracleKeyId(built.oracle, "ac"))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST(MarisaTrieTest, BreadthFirstPrefixSearchCompletesAcrossEdges) {
  Built built;
  Build({"hello", "help", "helping", "world"}, 0, 0, &built);
  MarisaTrie trie;
  ASSERT_NE(trie.Load(ChunkOf(built.bytes)), 0u);
  TrieInterface::BFSIteratorOptions options;
  options.lookup_type = TrieInterface::kPrefixMatch;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie.GetBFSIterator(options));
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "he"});
  // Starts at position 1, where "he" ended, so the two segments together spell "help". "hello"
  // drops out at its fourth letter.
  it->Add({.from = 1, .to = 2, .weight = -1, .text = "lp"});
  std::vector<std::string> keys;
  for (it->PrepareEntries(2); !it->Done(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    unsigned id;
    ASSERT_TRUE(it->GetNodeId(&id));
    EXPECT_EQ(id, OracleKeyId(built.oracle, key));
    // The prefix search also returns the longer "helping"; only the key equal to the joined
    // segments counts as exact.
    EXPECT_EQ(it->IsKeyExactMatch(), key == "help");
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"help", "helping"}));
}

struct OptionCase {
  const char* name;
  int flags;
};

class MarisaTrieOracleTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(MarisaTrieOracleTest, AgreesWithLibmarisa) {
  std::vector<std::string> keys;
  // A fixed seed and plain remainders give the same keys on each run, since the standard defines
  // the output of mt19937.
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(rng() % 9);
    // Lengths of 1 to 9 over seven letters make many shared prefixes and repeated keys. Repeats
    // collapse in the trie, which is why Size() is compared with num_keys() and not with
    // keys.size().
    for (int j = 0; j < length; ++j) key += static_cast<char>('a' + rng() % 7);
    // Every fourth key gets the same ending, the kind of repetition that libmarisa can share in
    // its tail storage.
    keys.push_back(i % 4 == 0 ? key + "ening" : key);
  }
  Built built;
  Build(keys, GetParam().flags, 3, &built);
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(built.bytes)), built.bytes.size());
  ASSERT_EQ(trie.Size(), built.oracle.num_keys());
  for (const std::string& key : keys) {
    unsigned id;
    ASSERT_TRUE(trie.GetNodeId(key, &id)) << key;
    EXPECT_EQ(id, OracleKeyId(built.oracle, key));
    std::string back;
    ASSERT_TRUE(trie.GetKey(id, &back));
    EXPECT_EQ(back, key);
    MemoryChunk value;
    ASSERT_TRUE(trie.GetValue(id, 0, &value));
    ASSERT_EQ(value.GetSize(), 3u);
    // Build stored the low three bytes of the id, low byte first, so byte 0 equals id & 0xFF.
    EXPECT_EQ(value.GetConstBasePointer()[0], id & 0xFF);
  }
  for (size_t i = 0; i < keys.size(); i += 61) {
    // A one-letter key gives a one-letter prefix, and the second Push below then gets an empty
    // segment, which has to succeed for the ids to match.
    const std::string prefix = keys[i].substr(0, 2);
    scoped_destroyable_ptr<TrieInterface::Iterator> it(
        trie.GetKeyIterator(TrieInterface::kPrefixMatch));
    std::vector<unsigned> ids;
    if (it->Push(prefix.substr(0, 1)) && it->Push(prefix.substr(1))) {
      for (; !it->Done(); it->Next()) {
        unsigned id;
        ASSERT_TRUE(it->GetNodeId(&id));
        ids.push_back(id);
      }
    }
    std::vector<unsigned> expected;
    marisa::Agent agent;
    agent.set_query(prefix.data(), prefix.size());
    while (built.oracle.predictive_search(agent)) expected.push_back(agent.key().id());
    // Neither list is sorted here, so the iterator has to visit keys in the same order as
    // libmarisa's predictive search, whichever node order the flags chose.
    EXPECT_EQ(ids, expected) << prefix;
  }
  // The root's children are every first label.
  unsigned root;
  ASSERT_TRUE(trie.GetRootTraversableNodeId(&root));
  std::vector<std::string> labels;
  std::vector<unsigned> children;
  // The two lists run in parallel: labels[i] is the edge that leads to children[i].
  ASSERT_TRUE(trie.GetChildrenByTraversableNodeId(root, &labels, &children));
  ASSERT_EQ(labels.size(), children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    std::string key;
    ASSERT_TRUE(trie.GetKeyByTraversableNodeId(children[i], &key));
    // One step below the root the whole path is a single edge, so the key so far and the incoming
    // edge are the same text.
    EXPECT_EQ(key, labels[i]);
    std::string edge;
    ASSERT_TRUE(trie.GetIncomeEdgeByTraversableNodeId(children[i], &edge));
    EXPECT_EQ(edge, labels[i]);
  }
}

// The flags change how libmarisa orders nodes and stores tails, and the node order also affects
// the ids, so each case builds its own oracle.
INSTANTIATE_TEST_SUITE_P(Options, MarisaTrieOracleTest,
                         ::testing::Values(OptionCase{"Default", 0},
                                           OptionCase{"LabelOrder", MARISA_LABEL_ORDER},
                                           OptionCase{"BinaryTail", MARISA_BINARY_TAIL},
                                           OptionCase{"TextTail", MARISA_TEXT_TAIL},
                                           OptionCase{"WeightOrder", MARISA_WEIGHT_ORDER}),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                           // gtest uses this as the suffix of the test name, so names must be
                           // unique and free of spaces and punctuation.
                           return info.param.name;
                         });

TEST(MarisaTrieTest, PersistGivesTheImageBackAndBadImagesLoadAsZero) {
  Built built;
  Build({"one", "two", "three"}, 0, 2, &built);
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(built.bytes)), built.bytes.size());
  EXPECT_EQ(trie.GetSerializedSizeInBytes(), built.bytes.size());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(trie.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), built.bytes);

  // Short values, a short image, a damaged image: each fails and the
  // loaded trie keeps answering.
  std::string damaged = built.bytes;
  // Byte 16 is the first one after the head, where libmarisa's own identifying header begins. The
  // XOR is sure to change it.
  damaged[16] ^= 0x20;
  // Three values of 2 bytes are padded from 6 to 8, so cutting 8 bytes removes the whole value
  // block. Cutting to 40 leaves 24 bytes of the trie, and 8 bytes do not even fill the head.
  for (const std::string& bad : {built.bytes.substr(0, built.bytes.size() - 8),
                                 built.bytes.substr(0, 40), damaged, std::string(8, '\0')}) {
    EXPECT_EQ(trie.Load(ChunkOf(bad)), 0u);
  }
  unsigned id;
  EXPECT_TRUE(trie.GetNodeId("two", &id));

  // A trie that was never loaded hands out no iterator and refuses to persist.
  MarisaTrie empty;
  EXPECT_EQ(empty.GetKeyIterator(TrieInterface::kExactMatch), nullptr);
  EXPECT_FALSE(empty.Persist(&persister));
  EXPECT_EQ(empty.GetSerializedSizeInBytes(), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
