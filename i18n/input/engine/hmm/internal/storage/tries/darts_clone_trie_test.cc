/*
 * Checks the trie against images made by a test writer, which also reports the node id of each
 * record, so ids and values can be compared with an independent source. The fixture loads one
 * small key set and the tests run look-ups, persisting, refused images and the three iterators on
 * it. Two further tests build their own images, for records without bytes and for the constructor
 * that takes chunks. Offsets into an image are computed from its length headers, so the tests
 * depend on the block order and the 8-byte padding.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/cjk_data/darts_clone_trie_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::DartsCloneTrieImage;
using ::tolva_testing::DartsCloneTrieRecord;

// Keys with 2-byte records; "ax" is in the double array with the value 5,
// so only the breadth-first search counts it as a key.
class DartsCloneTrieTest : public ::testing::Test {
 protected:
  // The keys cover a key that is a prefix of another ("ab", "abc"), a key of one byte, and "x"
  // with several children for the wildcards. ids_[i] is the node id of records_[i].
  void SetUp() override {
    records_ = {{"ab", "r1"}, {"abc", "r2"}, {"b", "r3"}, {"xa", "r4"},
                {"xb", "r5"}, {"xc", "r6"},  {"ya", "r7"}, {"ax", "r8", 5}};
    image_ = DartsCloneTrieImage(records_, 2, &ids_);
    ASSERT_FALSE(image_.empty());
    // A fatal check, since the tests are meaningless without a loaded trie; gtest skips the test
    // body when SetUp fails this way.
    ASSERT_EQ(trie_.Load(ChunkOf(image_)), image_.size());
  }

  // An unknown key is reported without stopping, as a function that returns a value cannot use the
  // fatal macros; the 0 is just a filler.
  uint32_t IdOf(const std::string& key) const {
    for (size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].key == key) return ids_[i];
    }
    ADD_FAILURE() << key;
    return 0;
  }

  // A negative wildcard means a search without one.
  scoped_destroyable_ptr<TrieInterface::BFSIterator> BFS(int wildcard) const {
    TrieInterface::BFSIteratorOptions options;
    options.wildcard_char = wildcard;
    return scoped_destroyable_ptr<TrieInterface::BFSIterator>(trie_.GetBFSIterator(options));
  }

  // "key=value" of every entry at the vertex.
  static std::vector<std::string> Entries(TrieInterface::BFSIterator* it, int vertex,
                                          const DartsCloneTrie& trie) {
    std::vector<std::string> out;
    // PrepareEntries must come first: it collects what ends at the vertex, and Done, Next and the
    // getters then work on that.
    for (it->PrepareEntries(vertex); !it->Done(); it->Next()) {
      std::string key;
      unsigned id;
      MemoryChunk value;
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetNodeId(&id));
      EXPECT_TRUE(it->GetValue(&value));
      EXPECT_TRUE(it->IsKeyExactMatch());
      out.push_back(key + "=" + ChunkBytes(value));
    }
    return out;
  }

  // Kept next to the ids and the image, so a test can go from a key to its expected id and value.
  std::vector<DartsCloneTrieRecord> records_;
  std::vector<uint32_t> ids_;
  std::string image_;
  DartsCloneTrie trie_;
};

// Checks both directions for every record: keys with the leaf value 0 lead to the writer's id and
// record, and the one with the value 5 is not found.
TEST_F(DartsCloneTrieTest, KeysFindTheirRecordsThroughThePerfectHash) {
  EXPECT_EQ(trie_.Size(), records_.size());
  // One out chunk for every read: each read repoints it.
  MemoryChunk value;
  for (size_t i = 0; i < records_.size(); ++i) {
    const DartsCloneTrieRecord& r = records_[i];
    unsigned id = 0;
    ASSERT_EQ(trie_.GetNodeId(r.key, &id), r.leaf == 0) << r.key;
    if (r.leaf != 0) continue;
    EXPECT_EQ(id, ids_[i]);
    ASSERT_TRUE(trie_.GetValue(id, 7, &value));  // the value index is ignored
    EXPECT_EQ(ChunkBytes(value), r.value);
  }
  // The empty text, two bare prefixes, a text that runs on past a key, and one that fails at its
  // first byte.
  for (const char* absent : {"", "a", "abcd", "x", "zz"}) {
    EXPECT_FALSE(trie_.ContainsKey(absent)) << absent;
    EXPECT_FALSE(trie_.GetNodeId(absent, nullptr)) << absent;
  }
  // Ids run from 0 to 7 for the 8 records, so 8 is the first one refused and 7 the last one
  // served.
  EXPECT_FALSE(trie_.GetValue(trie_.Size(), 0, &value));
  ASSERT_TRUE(trie_.GetValue(trie_.Size() - 1, 0, &value));
  // Finds which record the hash placed last, since ids do not follow the order of the records.
  const size_t last = std::find(ids_.begin(), ids_.end(), trie_.Size() - 1) - ids_.begin();
  EXPECT_EQ(ChunkBytes(value), records_[last].value);
}

// Writing gives back the loaded bytes exactly, padding included, and the size is known without
// writing. A trie that was not loaded refuses all of this.
TEST_F(DartsCloneTrieTest, PersistsTheImageItLoaded) {
  EXPECT_EQ(trie_.GetSerializedSizeInBytes(), image_.size());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(trie_.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), image_);
  EXPECT_FALSE(trie_.Persist(nullptr));
  DartsCloneTrie unloaded;
  EXPECT_FALSE(unloaded.Persist(&persister));
  EXPECT_EQ(unloaded.GetSerializedSizeInBytes(), 0u);
  EXPECT_EQ(unloaded.GetKeyIterator(TrieInterface::kExactMatch), nullptr);
  EXPECT_EQ(unloaded.GetBFSIterator({}), nullptr);
  // An unloaded trie has an empty double array, so the answer must come before any walk, even for
  // the empty text.
  EXPECT_FALSE(unloaded.ContainsKey(""));
}

// Load has to return 0 for each bad image and keep serving the earlier one, which the look-up and
// the size at the end confirm.
TEST_F(DartsCloneTrieTest, ARefusedImageKeepsTheLoadedTrie) {
  std::vector<std::string> bad;
  // Every cut of the image is short somewhere, padding included.
  for (size_t cut = 0; cut < image_.size(); ++cut) bad.push_back(image_.substr(0, cut));
  std::string huge_count = image_;
  // The value length is 2, so the product is 2^63 and still fits in 64 bits; it is the comparison
  // with the bytes left that refuses it.
  absl::little_endian::Store64(huge_count.data(), uint64_t{1} << 62);
  bad.push_back(huge_count);
  std::string huge_units = image_;
  // Byte 16 holds the length of the units, here set to the largest 64-bit number.
  absl::little_endian::Store64(huge_units.data() + 16, ~uint64_t{0});
  bad.push_back(huge_units);
  std::string bad_hash = image_;  // the perfect hash's n set to 0
  const size_t units = absl::little_endian::Load64(image_.data() + 16);
  // Skips the 24 bytes in front of the units, the units rounded up to 8, the hash's own 8-byte
  // length and 8 bytes of its image.
  absl::little_endian::Store32(bad_hash.data() + 24 + (units + 7) / 8 * 8 + 8 + 8, 0);
  bad.push_back(bad_hash);
  for (const std::string& image : bad) {
    ASSERT_EQ(trie_.Load(ChunkOf(image)), 0u) << image.size();
  }
  unsigned id;
  ASSERT_TRUE(trie_.GetNodeId("abc", &id));
  EXPECT_EQ(id, IdOf("abc"));
  EXPECT_EQ(trie_.GetSerializedSizeInBytes(), image_.size());
}

// Groups the refusals: GetKey returns false and logs one error, there is no editor, and text with
// a NUL is not a valid key.
TEST_F(DartsCloneTrieTest, GetKeyIsNotSupported) {
  LogCapture log;
  std::string key;
  EXPECT_FALSE(trie_.GetKey(IdOf("abc"), &key));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("GetKey is not supported."));
  EXPECT_EQ(trie_.Edit(), nullptr);
  EXPECT_TRUE(trie_.IsValidKey("ab?"));
  // The explicit length keeps the NUL in the string; built from the literal alone it would end
  // after "a".
  EXPECT_FALSE(trie_.IsValidKey(std::string("a\0b", 3)));
  EXPECT_FALSE(trie_.IsValidWildCardKey(std::string("\0", 1)));
}

// kWildcardMatch without options is refused as well, since there would be no wildcard or
// expansions to work with.
TEST_F(DartsCloneTrieTest, OnlyExactAndWildcardIteratorsExist) {
  EXPECT_EQ(trie_.GetKeyIterator(TrieInterface::kPrefixMatch), nullptr);
  EXPECT_EQ(trie_.GetKeyIterator(TrieInterface::kWildcardMatch), nullptr);
  TrieInterface::BFSIteratorOptions bfs;
  bfs.lookup_type = TrieInterface::kPrefixMatch;
  EXPECT_EQ(trie_.GetBFSIterator(bfs), nullptr);
  TrieInterface::IteratorOptions options;
  options.lookup_type = TrieInterface::kPrefixMatch;
  EXPECT_EQ(trie_.GetKeyIteratorWithOptions(options), nullptr);
}

// Goes through the stack of segments: a result can come at any depth, a failed Push changes
// neither text nor count, and after a Pop the next Push goes on from the shorter key.
TEST_F(DartsCloneTrieTest, IteratorLooksUpSegmentBySegment) {
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie_.GetKeyIterator(TrieInterface::kExactMatch));
  ASSERT_NE(it, nullptr);
  std::string key;
  ASSERT_TRUE(it->Push("ab"));
  EXPECT_FALSE(it->Done());  // "ab" is a key itself
  ASSERT_TRUE(it->Push("c"));
  EXPECT_FALSE(it->Done());
  EXPECT_EQ(it->GetNumQuerySegments(), 2u);
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  unsigned id;
  ASSERT_TRUE(it->GetNodeId(&id));
  EXPECT_EQ(id, IdOf("abc"));
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(ChunkBytes(value), "r2");
  // A segment leaving the trie fails and changes nothing.
  EXPECT_FALSE(it->Push("zz"));
  EXPECT_EQ(it->GetNumQuerySegments(), 2u);
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  ASSERT_TRUE(it->Pop());
  EXPECT_TRUE(it->Done());  // not looked up again
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "ab");
  // "ab" is a key, but a Pop leaves no current result, so no id is given.
  EXPECT_FALSE(it->GetNodeId(&id));
  // An empty segment stays; the next one picks up from "ab".
  ASSERT_TRUE(it->Push(""));
  ASSERT_TRUE(it->Push("c"));
  EXPECT_FALSE(it->Done());
  // An exact look-up has one result, so a single Next ends it.
  it->Next();
  EXPECT_TRUE(it->Done());
  it->Reset();
  EXPECT_EQ(it->GetNumQuerySegments(), 0u);
  // With nothing pushed there is nothing to take back.
  EXPECT_FALSE(it->Pop());
  // A prefix only, and a key stored with a non-zero value: no result.
  for (const char* text : {"x", "ax"}) {
    it->Reset();
    ASSERT_TRUE(it->Push(text)) << text;
    EXPECT_TRUE(it->Done()) << text;
  }
}

// The expansions include "q", which follows "x" in no key, and leave out "c", which does. So "xc"
// must be missing from the results, and the rest come in the order of the expansions.
TEST_F(DartsCloneTrieTest, WildcardIteratorFollowsEveryExpansion) {
  TrieInterface::IteratorOptions options;
  options.lookup_type = TrieInterface::kWildcardMatch;
  options.wildcard = "?";
  options.wildcard_expansions = {"a", "b", "q"};
  scoped_destroyable_ptr<TrieInterface::Iterator> it(trie_.GetKeyIteratorWithOptions(options));
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->Push("x"));
  // "x" is only a prefix, but its path is kept for the next segment.
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->Push("?"));
  std::vector<std::string> found;
  for (; !it->Done(); it->Next()) {
    std::string key;
    unsigned id;
    MemoryChunk value;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetNodeId(&id));
    EXPECT_EQ(id, IdOf(key));
    ASSERT_TRUE(it->GetValue(&value));
    found.push_back(key + "=" + ChunkBytes(value));
  }
  EXPECT_THAT(found, ElementsAre("xa=r4", "xb=r5"));
  // Popping the wildcard goes back to the paths of "x".
  ASSERT_TRUE(it->Pop());
  EXPECT_EQ(it->GetNumQuerySegments(), 1u);
  // A literal segment after the Pop reaches "xc", which shows that the level of "x" was kept
  // intact.
  ASSERT_TRUE(it->Push("c"));
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "xc");
  // "a" then a wildcard: only "ab" is a key ("ax" has a non-zero value).
  it->Reset();
  ASSERT_TRUE(it->Push("a"));
  ASSERT_TRUE(it->Push("?"));
  found.clear();
  for (; !it->Done(); it->Next()) {
    ASSERT_TRUE(it->GetKey(&key));
    found.push_back(key);
  }
  EXPECT_THAT(found, ElementsAre("ab"));
  // No path of "a?" can be followed by "zzz", so the Push fails and the two levels stay.
  EXPECT_FALSE(it->Push("zzz"));
  EXPECT_EQ(it->GetNumQuerySegments(), 2u);
}

// Edges carry the text from one vertex to another, and a key may start at any vertex on the way,
// not just at 0.
TEST_F(DartsCloneTrieTest, BreadthFirstSearchWithoutWildcard) {
  auto it = BFS(-1);
  ASSERT_NE(it, nullptr);
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "a"});
  it->Add({.from = 1, .to = 2, .weight = -1, .text = "b"});
  it->Add({.from = 1, .to = 3, .weight = -1, .text = "x"});
  // "b" also starts a path of its own at vertex 1.
  EXPECT_THAT(Entries(it.get(), 2, trie_), UnorderedElementsAre("ab=r1", "b=r3"));
  // The search counts any leaf, also one with a non-zero value.
  EXPECT_THAT(Entries(it.get(), 3, trie_), ElementsAre("ax=r8"));
  // The one path ending here is "a", a node without a leaf, so there is no entry.
  EXPECT_THAT(Entries(it.get(), 1, trie_), ElementsAre());
}

// The wildcard is a byte within the text, so it can occur twice in one edge or in its middle, and
// the reported keys carry the matched letters.
TEST_F(DartsCloneTrieTest, BreadthFirstSearchReplacesEveryWildcard) {
  auto it = BFS('?');
  // Two wildcards match the keys of exactly two bytes: "b" is too short and "abc" too long. "ax"
  // counts because this search accepts any leaf value.
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "??"});
  EXPECT_THAT(Entries(it.get(), 1, trie_),
              UnorderedElementsAre("ab=r1", "ax=r8", "xa=r4", "xb=r5", "xc=r6", "ya=r7"));
  it->ResetFrom(0);
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "x"});
  // Vertex 2 is reached by "x?" from vertex 0 and by "?" alone from vertex 1; of the single
  // letters, "b" is the one key.
  it->Add({.from = 1, .to = 2, .weight = -1, .text = "?"});
  it->Add({.from = 0, .to = 3, .weight = -1, .text = "a?c"});
  EXPECT_THAT(Entries(it.get(), 2, trie_),
              UnorderedElementsAre("xa=r4", "xb=r5", "xc=r6", "b=r3"));
  // The wildcard first gives "ab" and "ax", and of these "ab" can go on with "c".
  EXPECT_THAT(Entries(it.get(), 3, trie_), ElementsAre("abc=r2"));
}

// Both bounds count as part of the range: with 'b' to 'b' the wildcard still matches "xb", while
// "xa" and "xc" drop out.
TEST_F(DartsCloneTrieTest, LabelRangeLimitsTheWildcard) {
  TrieInterface::BFSIteratorOptions options;
  options.wildcard_char = '?';
  options.lowest_label = 'b';
  options.highest_label = 'b';
  scoped_destroyable_ptr<TrieInterface::BFSIterator> it(trie_.GetBFSIterator(options));
  it->Add({.from = 0, .to = 1, .weight = -1, .text = "x?"});
  EXPECT_THAT(Entries(it.get(), 1, trie_), ElementsAre("xb=r5"));
}

// A value length of 0 makes the value block empty, yet the keys keep their ids and a read succeeds
// with an empty value.
TEST(DartsCloneTrieChunksTest, RecordsOfNoBytesAreEmptyValues) {
  const std::string image = DartsCloneTrieImage({{"k", ""}, {"kk", ""}}, 0);
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(image)), image.size());
  // Starts with content, so the size check below shows that GetValue replaced it.
  MemoryChunk value = ChunkOf("stale");
  unsigned id;
  ASSERT_TRUE(trie.GetNodeId("kk", &id));
  ASSERT_TRUE(trie.GetValue(id, 0, &value));
  EXPECT_EQ(value.GetSize(), 0u);
  // The range check goes by the key count, 2, and so holds even when records take no bytes.
  EXPECT_FALSE(trie.GetValue(2, 0, &value));
}

// A trie put together from the three blocks must give the same ids as one loaded from the whole
// image, and must persist to that same image.
TEST(DartsCloneTrieChunksTest, TheChunkConstructorServesTheChunks) {
  const std::string image = DartsCloneTrieImage({{"k", "v1"}, {"kk", "v2"}}, 2);
  DartsCloneTrie loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  // The three blocks of the image, handed over as chunks.
  const size_t units = absl::little_endian::Load64(image.data() + 16);
  // 24 is the two counts plus the length of the units. The units are rounded up to a multiple of
  // 8, so 20 bytes would count as (20 + 7) / 8 * 8 = 24.
  const size_t hash_at = 24 + (units + 7) / 8 * 8;
  const size_t hash = absl::little_endian::Load64(image.data() + hash_at);
  const size_t values_at = hash_at + 8 + (hash + 7) / 8 * 8;
  // The arguments are value length and key count, both 2 here. The blocks are cut to their stated
  // sizes without padding, which leaves 2 * 2 = 4 bytes of records.
  DartsCloneTrie trie(2, 2, ChunkOf(image.substr(24, units)),
                      ChunkOf(image.substr(hash_at + 8, hash)), ChunkOf(image.substr(values_at, 4)));
  for (const char* key : {"k", "kk"}) {
    unsigned a, b;
    ASSERT_TRUE(trie.GetNodeId(key, &a));
    ASSERT_TRUE(loaded.GetNodeId(key, &b));
    EXPECT_EQ(a, b);
  }
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(trie.Persist(&persister));
  // Persist has to put back the counts, lengths and padding that were left out of the chunks.
  EXPECT_EQ(ChunkBytes(out), image);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
