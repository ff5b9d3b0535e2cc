/*
 * Checks a mutable dictionary that keeps keys and values as nodes of one trie, using small
 * dictionaries made by the builder factory or filled through an editor. The helpers turn what is
 * stored into strings that compare easily: raw node bytes on one side, the pairs and counts that
 * iterators yield on the other. The tests go from the layout of a single pair, through shared
 * nodes, self pairs and many edits, to the persisted image and the order by count. An editor works
 * on the dictionary it was taken from, so the tests build the dictionary first and take the editor
 * after.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace single_trie_mutable_dictionary_test {

using ::testing::ElementsAre;
using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;
using Entry = DictionaryBuilderInterface::Entry;

// The user dictionary's store: a variable-value-length trie over a
// double-array trie, 6-byte payloads.
DictionaryBuilderInterface::Options StoreOptions(bool fingerprints) {
  // The 6 bytes per pair are the width Count() payloads must have. Value payloads are 0 bytes
  // wide, and the tests expect an addition that carries one to be refused.
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "VariableValueLengthTrie";
  options.key_options.inner_trie_type_name = "DATrie";
  options.key_options.wildcard_char = 255;
  options.bytes_per_key_value_payload = 6;
  options.bytes_per_value_payload = 0;
  options.has_value_fingerprint = fingerprints;
  return options;
}

// Returns null when the factory fails the build, since static_cast keeps a null pointer null; a
// test may expect that. The cast is unchecked, so the name passed to the factory must be that of
// the class cast to.
std::unique_ptr<SingleTrieMutableDictionary> Build(bool fingerprints,
                                                   std::vector<Entry> entries = {}) {
  return std::unique_ptr<SingleTrieMutableDictionary>(
      static_cast<SingleTrieMutableDictionary*>(dictionary_builder_utils::BuildDictionary(
          "SingleTrieMutableDictionary", StoreOptions(fingerprints), &entries)));
}

// Flags, day and type stay zero, so two of these payloads differ only by their counts and can be
// compared byte for byte.
MemoryChunk Count(int count) {
  MemoryChunk payload;
  PayloadEncoderV21().WriteToPayload(count, false, false, false, 0, 0, &payload);
  return payload;
}

// The word's bytes in the order the machine stores them, to compare with words read out of the
// trie and the phrase table.
std::string U32(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

std::string TrieValue(const TrieInterface& trie, absl::string_view key) {
  unsigned node;
  MemoryChunk value;
  if (!trie.GetNodeId(key, &node) || !trie.GetValue(node, 0, &value)) return "<none>";
  return ChunkBytes(value);
}

// "key=value" of every pair an iterator yields for the query.
std::vector<std::string> Walk(DictionaryInterface::Iterator* raw, absl::string_view query) {
  // Takes over the raw iterator, so it is destroyed on every return, including when Push finds
  // nothing and the list stays empty.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(raw);
  std::vector<std::string> pairs;
  if (it == nullptr || !it->Push(query)) return pairs;
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    // Starts out non-empty, so the size check below passes only if GetValuePayload really empties
    // the chunk.
    MemoryChunk payload = ChunkOf("x");
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(it->GetValuePayload(&payload));
    EXPECT_EQ(payload.GetSize(), 0u);
    pairs.push_back(key + "=" + value);
  }
  return pairs;
}

std::vector<std::string> KeyPairs(const DictionaryInterface& dict, absl::string_view key) {
  return Walk(dict.GetKeyIterator(DictionaryInterface::kExactMatch), key);
}
std::vector<std::string> ValuePairs(const DictionaryInterface& dict, absl::string_view value) {
  return Walk(dict.GetValueIterator(DictionaryInterface::kExactMatch), value);
}

// Counts of the key's pairs in range order.
std::vector<int> CountsOf(const DictionaryInterface& dict, absl::string_view key) {
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict.GetKeyIterator(DictionaryInterface::kExactMatch));
  std::vector<int> counts;
  if (!it->Push(key)) return counts;
  for (; !it->Done(); it->Next()) {
    MemoryChunk payload;
    // No test stores a count of -1, so a payload that was not decoded cannot pass for a real
    // count.
    int count = -1;
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    PayloadEncoderV21().FromPayload(payload, &count, nullptr, nullptr, nullptr, nullptr, nullptr);
    counts.push_back(count);
  }
  return counts;
}

// Follows one pair through all three structures: the trie value names a slice of the range table,
// the range table slot names a phrase, and the phrase holds both node ids and the payload.
TEST(SingleTrieMutableDictionaryTest, FirstPairIsOnePhraseListedByBothNodes) {
  auto dict = Build(false);
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  ASSERT_TRUE(editor->Add("k", "v", Count(2), MemoryChunk()));
  unsigned k;
  unsigned v;
  ASSERT_TRUE(dict->trie()->GetNodeId("k", &k));
  ASSERT_TRUE(dict->trie()->GetNodeId("v", &v));
  // The first word packs a range as start << 9 | length. Start 2 and length 1 give 1024 + 1 =
  // 1025. The last two bytes are zero because this dictionary is built without fingerprints.
  EXPECT_EQ(TrieValue(*dict->trie(), "k"), U32((2 << 9) | 1) + std::string(2, '\0'));
  EXPECT_EQ(dict->phrase_table()->Size(), 1u);
  const void* data;
  size_t length;
  ASSERT_TRUE(dict->phrase_table()->GetPhrase(0, &data, &length));
  // The phrase is 4 bytes of key node, 4 of value node and the 6-byte payload, 14 in all. It holds
  // node ids, so a trie that moves a node must have its phrases corrected too.
  EXPECT_EQ(std::string(static_cast<const char*>(data), length),
            U32(k) + U32(v) + ChunkBytes(Count(2)));
  // Slot 2 is the start packed in the value of "k", and it holds phrase index 0.
  EXPECT_EQ(dict->range_table()->GetValue(2), 0u);
  RangeTable::Range value_range;
  // Where the range of "v" starts is not fixed by the test, so it is unpacked first. Its only slot
  // must name phrase 0 again: both nodes list the same phrase.
  MemoryChunk value_value = ChunkOf(TrieValue(*dict->trie(), "v"));
  ASSERT_TRUE(mutable_dictionary_utils::ReadRange(value_value, &value_range));
  EXPECT_EQ(value_range.length, 1);
  EXPECT_EQ(dict->range_table()->GetValue(value_range.start), 0u);
  EXPECT_EQ(dict->Size(), 1u);
  // Refused for its value payload "p". The last check of the test makes sure that neither this
  // call nor the update of a missing pair leaves a node for "w" behind.
  EXPECT_FALSE(editor->Add("k", "w", Count(1), ChunkOf("p")));
  EXPECT_FALSE(editor->UpdateKeyValuePayload("k", "w", Count(1)));
  EXPECT_EQ(TrieValue(*dict->trie(), "w"), "<none>");
}

// Here "k" is the key of one pair and the value of the other, so its node lists both phrases. Each
// iterator must pick out the phrases in which the node stands on its own side.
TEST(SingleTrieMutableDictionaryTest, EachIteratorKeepsItsSideOfSharedNodes) {
  auto dict = Build(true, {{"k", "v", Count(1), {}}, {"v", "k", Count(2), {}}});
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->phrase_table()->Size(), 2u);
  EXPECT_THAT(KeyPairs(*dict, "k"), ElementsAre("k=v"));
  EXPECT_THAT(ValuePairs(*dict, "k"), ElementsAre("v=k"));

  // The breadth-first iterator has to filter in the same way. The edge from vertex 0 to vertex 1
  // carries the text "k", and PrepareEntries(1) collects the matches that end at vertex 1.
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> bfs(dict->GetBFSKeyIterator({}));
  BFSIteratorInput edge;
  edge.from = 0;
  edge.to = 1;
  edge.text = "k";
  bfs->Add(edge);
  bfs->PrepareEntries(1);
  std::vector<std::string> found;
  for (; !bfs->Done(); bfs->Next()) {
    std::string key;
    std::string value;
    ASSERT_TRUE(bfs->GetKey(&key));
    ASSERT_TRUE(bfs->GetValue(&value));
    found.push_back(key + "=" + value);
  }
  EXPECT_THAT(found, ElementsAre("k=v"));

  // Entry ids from both sides read the same pair.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> values(
      dict->GetValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(values->Push("k"));
  uint64_t value_id;
  ASSERT_TRUE(values->GetEntryId(&value_id));
  std::string key;
  MemoryChunk payload;
  uint16_t fingerprint = 0;
  ASSERT_TRUE(dict->GetKey(value_id, &key));
  EXPECT_EQ(key, "v");
  ASSERT_TRUE(dict->GetKeyValuePayload(value_id, &payload));
  EXPECT_EQ(ChunkBytes(payload), ChunkBytes(Count(2)));
  ASSERT_TRUE(dict->GetValueFingerprint(value_id, &fingerprint));
  EXPECT_EQ(fingerprint, dictionary_utils::Fingerprint16("k"));
  // The size counts the whole range of the node "k", k=v as well as v=k, although only the second
  // pair has "k" as its value.
  EXPECT_EQ(dict->GetCorrespondingSize(value_id), 2);
  EXPECT_FALSE(dict->GetValuePayload(value_id, &payload));
}

// Key and value are the same node here. Listing the phrase once for each side would give a range
// of length 2 and yield the pair twice; the expected word has length 1.
TEST(SingleTrieMutableDictionaryTest, PairOfOneStringIsOnePhraseListedOnce) {
  auto dict = Build(false, {{"k", "k", Count(3), {}}});
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->phrase_table()->Size(), 1u);
  EXPECT_EQ(TrieValue(*dict->trie(), "k").substr(0, 4), U32((2 << 9) | 1));
  EXPECT_THAT(KeyPairs(*dict, "k"), ElementsAre("k=k"));
  EXPECT_THAT(ValuePairs(*dict, "k"), ElementsAre("k=k"));
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  // One removal must take the phrase off both sides at once. The node is then empty and leaves the
  // trie, and a second removal finds nothing.
  ASSERT_TRUE(editor->Remove("k", "k"));
  EXPECT_EQ(TrieValue(*dict->trie(), "k"), "<none>");
  EXPECT_EQ(dict->Size(), 0u);
  EXPECT_FALSE(editor->Remove("k", "k"));
}

TEST(SingleTrieMutableDictionaryTest, EditsKeepEveryPairAndRemoveEmptyNodes) {
  auto dict = Build(false);
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  // Strings that are keys and values of each other, sharing prefixes, make
  // the double array move nodes on both sides of pairs.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 200; ++i) {
    // Number 5 makes the key "s5t5" and number 10 makes the value "s5t5", so some nodes serve both
    // sides.
    pairs.emplace_back(absl::StrCat("s", i % 9, "t", i), absl::StrCat("s", (i + 4) % 9, "t", i / 2));
  }
  for (const auto& [k, v] : pairs) ASSERT_TRUE(editor->Add(k, v, Count(1), MemoryChunk())) << k;
  for (const auto& [k, v] : pairs) {
    EXPECT_THAT(KeyPairs(*dict, k), ::testing::Contains(k + "=" + v));
    EXPECT_THAT(ValuePairs(*dict, v), ::testing::Contains(k + "=" + v));
  }
  // The length has 9 bits in the trie value, so 511 pairs is the most a node can list. The next
  // addition must fail, and must not leave its value "m511" in the trie.
  for (int i = 0; i < 511; ++i) {
    ASSERT_TRUE(editor->Add("many", absl::StrCat("m", i), Count(1), MemoryChunk())) << i;
  }
  EXPECT_FALSE(editor->Add("many", "m511", Count(1), MemoryChunk()));
  EXPECT_EQ(TrieValue(*dict->trie(), "m511"), "<none>");
  ASSERT_TRUE(editor->Remove(pairs[0].first, pairs[0].second));
  EXPECT_FALSE(editor->Remove(pairs[0].first, pairs[0].second));
  // 200 pairs less the removed one, plus 511 under "many": 710. Refused additions and the failed
  // second removal do not count.
  EXPECT_EQ(dict->Size(), pairs.size() - 1 + 511);

  // The size must be exact, because loading reports how many bytes it used and is compared with
  // it. Persisting the loaded copy must give back the same bytes.
  const std::string bytes = tolva_testing::PersistedBytes(*dict);
  EXPECT_EQ(bytes.size(), dict->GetSerializedSizeInBytes());
  SingleTrieMutableDictionary loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(bytes), mutable_dictionary_utils::LatestHeader()), bytes.size());
  EXPECT_EQ(KeyPairs(loaded, pairs[7].first), KeyPairs(*dict, pairs[7].first));
  EXPECT_EQ(tolva_testing::PersistedBytes(loaded), bytes);

  // A major-2 image carries the legacy words.
  uint32_t meta_length;
  std::memcpy(&meta_length, bytes.data(), 4);
  // Replaces the meta data at the front by six words, 24 bytes, the last of them the number of
  // pairs. The tables start at the next multiple of 8 after the 4-byte length and the meta data: a
  // length of 10 gives (4 + 10 + 7) / 8 * 8 = 16.
  const std::string legacy = U32(0) + U32(6) + U32(0) + U32(0) + U32(0) +
                             U32(static_cast<uint32_t>(dict->Size())) +
                             bytes.substr((4 + meta_length + 7) / 8 * 8);
  DataVersionHeader header;
  header.major_version = 2;
  SingleTrieMutableDictionary old;
  ASSERT_EQ(old.Load(ChunkOf(legacy), header), legacy.size());
  EXPECT_EQ(old.GetSerializedSizeInBytes(header), legacy.size());
  EXPECT_EQ(old.Size(), dict->Size());
  // The image lacks its last 8 bytes. The load must fail and leave the pairs already in the
  // dictionary as they were, which the final size check shows.
  const absl::StatusOr<uint64_t> cut = old.LoadFromMemoryChunk(ChunkOf(bytes.substr(0, bytes.size() - 8)), "");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.status().message(), "[SingleTrieMutableDictionary] Failed to load the phrase table.");
  EXPECT_EQ(old.Size(), dict->Size());
}

// The pair b=k has count 9 but holds "k" as its value, so that count must stay out of every list
// below.
TEST(SingleTrieMutableDictionaryTest, PayloadEncoderKeepsRangesByDescendingCount) {
  auto dict = Build(true, {{"k", "a", Count(4), {}}, {"k", "b", Count(2), {}},
                           {"k", "c", Count(3), {}}, {"b", "k", Count(9), {}}});
  ASSERT_NE(dict, nullptr);
  // Built without an encoder: the order of the additions.
  EXPECT_THAT(CountsOf(*dict, "k"), ElementsAre(4, 2, 3));
  const PayloadEncoderV21 encoder;
  dict->SetPayloadEncoder(&encoder);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  // Raising b from 2 to 5 moves it to the front, which turns 4, 2, 3 into 5, 4, 3.
  ASSERT_TRUE(editor->UpdateKeyValuePayload("k", "b", Count(5)));
  EXPECT_THAT(CountsOf(*dict, "k"), ElementsAre(5, 4, 3));
  EXPECT_THAT(KeyPairs(*dict, "k"), ElementsAre("k=b", "k=a", "k=c"));
  // An addition lands where its count belongs: 1 goes to the end, 7 to the front.
  ASSERT_TRUE(editor->Add("k", "d", Count(1), MemoryChunk()));
  ASSERT_TRUE(editor->Add("k", "e", Count(7), MemoryChunk()));
  EXPECT_THAT(CountsOf(*dict, "k"), ElementsAre(7, 5, 4, 3, 1));
}

// Three edges end at the same vertex, and their matches must come out as one list by falling
// score, not edge by edge: "a" supplies the first and the last entry.
TEST(SingleTrieMutableDictionaryTest, MergeSortIteratorYieldsPairsOfAllKeysByScore) {
  auto dict = Build(false, {{"a", "x", Count(5), {}}, {"a", "y", Count(1), {}},
                            {"b", "z", Count(3), {}}, {"q", "b", Count(8), {}},
                            {"r", "c", Count(6), {}}, {"c", "c2", Count(2), {}}});
  ASSERT_NE(dict, nullptr);
  DictionaryInterface::BFSIteratorOptions options;
  options.non_exact_match_penalty = -100;
  options.lookup_type = DictionaryInterface::kPrefixMatch;
  // The score is the plain count, so the expected order can be read off the entries above.
  options.ranking_score_function = [](const MemoryChunk& payload, const MemoryChunk& value) {
    int count = 0;
    PayloadEncoderV21().FromPayload(payload, &count, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(value.GetSize(), 0u);
    return static_cast<float>(count);
  };
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(dict->GetBFSKeyIterator(options));
  ASSERT_NE(it, nullptr);
  for (const char* text : {"a", "b", "c"}) {
    BFSIteratorInput edge;
    edge.from = 0;
    edge.to = 1;
    edge.text = text;
    it->Add(edge);
  }
  it->PrepareEntries(1);
  std::vector<std::string> found;
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    uint64_t id;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetEntryId(&id));
    EXPECT_TRUE(dictionary_utils::IsKeySideEntryId(id));
    EXPECT_TRUE(it->IsKeyExactMatch());
    found.push_back(absl::StrCat(key, "=", value, ":", it->GetRankingScore()));
  }
  // "b" and "c" name themselves as values only in other keys' pairs.
  EXPECT_THAT(found, ElementsAre("a=x:5", "b=z:3", "c=c2:2", "a=y:1"));
  // Going back to vertex 0 drops the entries prepared for vertex 1, so nothing is left to yield.
  it->ResetFrom(0);
  EXPECT_TRUE(it->Done());
}

// The trie value is a 4-byte range word and 2 bytes for the fingerprint. The width stays 6 without
// fingerprints; the two bytes are then zero.
TEST(SingleTrieMutableDictionaryTest, StoreOptionsMakeSixByteTrieValues) {
  for (bool fingerprints : {true, false}) {
    auto dict = Build(fingerprints, {{"ka", "ca", Count(1), {}}});
    ASSERT_NE(dict, nullptr) << fingerprints;
    EXPECT_EQ(TrieValue(*dict->trie(), "ka").size(), 6u);
    const std::string value = TrieValue(*dict->trie(), "ca");
    const uint16_t expected = fingerprints ? dictionary_utils::Fingerprint16("ca") : 0;
    EXPECT_EQ(value.substr(4), std::string(reinterpret_cast<const char*>(&expected), 2));
  }
  // A build without entries must still give a usable dictionary that can be persisted.
  auto empty = Build(true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Size(), 0u);
  EXPECT_EQ(tolva_testing::PersistedBytes(*empty).size(), empty->GetSerializedSizeInBytes());
  // A value payload fails the whole build.
  EXPECT_EQ(Build(true, {{"k", "v", Count(1), ChunkOf("p")}}), nullptr);
}

}  // namespace single_trie_mutable_dictionary_test
}  // namespace i18n_input::engine::hmm
