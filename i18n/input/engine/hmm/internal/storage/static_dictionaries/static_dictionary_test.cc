/*
 * Exercises the static dictionary from build to reload, in its basic, compact and value-only
 * forms. The helpers turn short key, value and payload triples into entries, build a dictionary
 * from them, and read it back through a key iterator. StaticRoundTrip persists and reloads a
 * dictionary, so many tests run the same checks on the built and the loaded copy. Building sorts
 * the entries in place, which is why expectations index them by sorted position and not by the
 * order written in the test. The damage tests patch persisted bytes at offsets worked out from the
 * image layout.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using tolva_testing::ChunkOf;
using DictEntry = DictionaryBuilderInterface::Entry;

struct StaticPair {
  const char* key;
  const char* value;
  // The key-value payload, one byte as the builder demands; the default shows up as ":1" in
  // StaticValuesOf.
  std::string payload = "\x01";
};

// The value trie has to be a MarisaTrie, as the builder refuses to make its fingerprint table
// beside another type.
DictionaryBuilderInterface::Options StaticMarisaOptions(bool compact = false) {
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.compact = compact;
  return options;
}

std::vector<DictEntry> StaticEntriesOf(const std::vector<StaticPair>& pairs) {
  std::vector<DictEntry> entries;
  // The last argument is the value payload, left empty in these tests.
  for (const StaticPair& p : pairs) entries.emplace_back(p.key, p.value, ChunkOf(p.payload), MemoryChunk());
  return entries;
}

// Sorts `entries` and fills in their ids as a side effect, which the tests then use for lookups.
// The downcast holds because the builder creates nothing but StaticDictionary objects; a failed
// build stays null through it.
std::unique_ptr<StaticDictionary> BuildStatic(const DictionaryBuilderInterface::Options& options,
                                        std::vector<DictEntry>* entries) {
  StaticDictionaryBuilder builder;
  return std::unique_ptr<StaticDictionary>(
      static_cast<StaticDictionary*>(builder.Build(options, entries)));
}

// The (value, payload byte) pairs a key iterator yields for a key.
std::vector<std::string> StaticValuesOf(const StaticDictionary& dict, absl::string_view key) {
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict.GetKeyIterator(DictionaryInterface::kExactMatch));
  std::vector<std::string> values;
  if (it == nullptr || !it->Push(key)) return values;
  for (; !it->Done(); it->Next()) {
    std::string value;
    MemoryChunk payload;
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    values.push_back(value + ":" + std::to_string(payload.GetConstBasePointer()[0]));
  }
  return values;
}

// Checks three things on the way: the announced size equals the bytes written, loading consumes
// all of them, and persisting the loaded copy gives the same bytes again.
std::unique_ptr<StaticDictionary> StaticRoundTrip(const StaticDictionary& dict) {
  const std::string bytes = tolva_testing::PersistedBytes(dict);
  EXPECT_EQ(bytes.size(), dict.GetSerializedSizeInBytes());
  auto loaded = std::make_unique<StaticDictionary>();
  const absl::StatusOr<uint64_t> n = loaded->LoadFromMemoryChunk(ChunkOf(bytes), "");
  EXPECT_TRUE(n.ok()) << n.status();
  if (n.ok()) EXPECT_EQ(*n, bytes.size());
  EXPECT_EQ(tolva_testing::PersistedBytes(*loaded), bytes);
  return loaded;
}

// The input is out of order on purpose. Sorting gives a/y, a/z, b/x, so key a owns rows 0 and 1
// and key b owns row 2.
TEST(StaticDictionaryTest, BasicBuildPlacesRowsByKeyAndRoundTrips) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"b", "x", "\x07"}, {"a", "y", "\x05"}, {"a", "z"}});
  std::unique_ptr<StaticDictionary> built = BuildStatic(StaticMarisaOptions(), &entries);
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].value, "y");
  EXPECT_EQ(entries[1].value, "z");
  EXPECT_EQ(entries[2].value, "x");
  // Positions restart at 0 with each key.
  const uint32_t positions[] = {0, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(dictionary_utils::IsKeySideEntryId(entries[i].key_entry_id));
    EXPECT_EQ(dictionary_utils::EntryIdPosition(entries[i].key_entry_id), positions[i]);
  }
  std::unique_ptr<StaticDictionary> loaded = StaticRoundTrip(*built);
  for (const StaticDictionary* dict : {built.get(), loaded.get()}) {
    EXPECT_EQ(dict->Size(), 3u);
    const struct {
      size_t entry;
      uint32_t first;
      uint32_t count;
    } ranges[] = {{0, 0, 2}, {2, 2, 1}};
    for (const auto& r : ranges) {
      // 99 is neither an expected start nor an expected count, so an output left unwritten fails
      // the checks below.
      uint32_t first = 99;
      uint32_t count = 99;
      ASSERT_TRUE(dict->RangeFromKeyTrieNodeId(
          dictionary_utils::EntryIdNode(entries[r.entry].key_entry_id), &first, &count));
      EXPECT_EQ(first, r.first);
      EXPECT_EQ(count, r.count);
    }
    for (const DictEntry& entry : entries) {
      std::string key;
      std::string value;
      uint32_t row;
      ASSERT_TRUE(dict->GetKey(entry.key_entry_id, &key));
      ASSERT_TRUE(dict->GetValue(entry.key_entry_id, &value));
      ASSERT_TRUE(dict->GetIndexInKVTableByEntryId(entry.key_entry_id, &row));
      EXPECT_EQ(key, entry.key);
      EXPECT_EQ(value, entry.value);
      // In the basic form the row number is the entry's index in the sorted vector, here taken as
      // a pointer difference.
      EXPECT_EQ(row, &entry - entries.data());
      ASSERT_TRUE(dict->GetValue(entry.value_entry_id, &value));
      EXPECT_EQ(value, entry.value);
      uint16_t by_key;
      uint16_t by_value;
      // Fingerprints are stored per value node, so reaching the value through its key or directly
      // must give the same one.
      ASSERT_TRUE(dict->GetValueFingerprint(entry.key_entry_id, &by_key));
      ASSERT_TRUE(dict->GetValueFingerprint(entry.value_entry_id, &by_value));
      EXPECT_EQ(by_key, by_value);
    }
    EXPECT_THAT(StaticValuesOf(*dict, "a"), ElementsAre("y:5", "z:1"));
    EXPECT_THAT(StaticValuesOf(*dict, "b"), ElementsAre("x:7"));
    EXPECT_TRUE(StaticValuesOf(*dict, "c").empty());
  }

  // The key trie's words: first row << 9 | count.
  const std::string bytes = tolva_testing::PersistedBytes(*built);
  MarisaTrie key_trie;
  // In these images the key trie starts at byte 48, after the metadata.
  ASSERT_GT(key_trie.Load(ChunkOf(bytes).GetSubChunk(48, bytes.size() - 48)), 0u);
  // The expected words are (0 << 9) | 2 = 2 for a and (2 << 9) | 1 = 1025 for b.
  for (const auto& [key, word] : {std::pair<const char*, uint32_t>{"a", (0u << 9) | 2},
                                  std::pair<const char*, uint32_t>{"b", (2u << 9) | 1}}) {
    unsigned node;
    MemoryChunk value;
    ASSERT_TRUE(key_trie.GetNodeId(key, &node));
    ASSERT_TRUE(key_trie.GetValue(node, 0, &value));
    ASSERT_EQ(value.GetSize(), 4u);
    EXPECT_EQ(absl::little_endian::Load32(value.GetConstBasePointer()), word) << key;
  }
}

// Each case breaks one step and expects that step's message. The two-byte payload fails in the
// key-value table, where both forms demand one byte per keyed row. The DATrie cases use good
// payloads so that the build gets past the table and stops at the fingerprints.
TEST(StaticDictionaryTest, BuildFailuresAreLoggedAndAnswerNull) {
  struct Case {
    bool compact;
    const char* value_trie;
    std::string payload;
    const char* message;
  };
  const Case cases[] = {
      {false, "MarisaTrie", std::string("\x01\x02", 2), "Failed to build the key value table."},
      {true, "MarisaTrie", std::string("\x01\x02", 2),
       "Failed to build the key value table and index."},
      {false, "DATrie", "\x01", "Failed to build the fingerprint table."},
      {true, "DATrie", "\x01", "Failed to build the fingerprint table."},
  };
  for (const Case& c : cases) {
    DictionaryBuilderInterface::Options options = StaticMarisaOptions(c.compact);
    options.value_options.trie_type_name = c.value_trie;
    std::vector<DictEntry> entries = StaticEntriesOf({{"a", "1"}, {"a", "2", c.payload}, {"b", "3"}});
    // Has to exist before the build to catch what the build logs.
    LogCapture log;
    EXPECT_EQ(BuildStatic(options, &entries), nullptr) << c.message;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(c.message));
  }
}

// The count has 9 bits in the key trie's word, so 511 values fit and 512 do not. The same entries
// serve all three builds, since a refused build still leaves the full list behind.
TEST(StaticDictionaryTest, BasicFormRefusesMoreValuesPerKeyThanItEncodes) {
  std::vector<std::string> values;
  for (int i = 0; i < 512; ++i) values.push_back(std::to_string(i));
  std::vector<DictEntry> entries;
  for (const std::string& v : values) entries.emplace_back("k", v, ChunkOf("\x01"), MemoryChunk());
  EXPECT_EQ(BuildStatic(StaticMarisaOptions(), &entries), nullptr);
  // The compact form has no such limit.
  std::unique_ptr<StaticDictionary> compact = BuildStatic(StaticMarisaOptions(true), &entries);
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(StaticValuesOf(*compact, "k").size(), 512u);
  // Any one entry may go, as they all share the key; 511 remain, the largest count that fits.
  entries.pop_back();
  EXPECT_NE(BuildStatic(StaticMarisaOptions(), &entries), nullptr);
}

// With one value per key the index holds only its closing entry, key 4 at offset 4, and a key's
// row equals its node id: node 2 counts back to 4 - (4 - 2) = 2. Keys b and bb share the value y,
// which shows that two rows may point to one value node.
TEST(StaticDictionaryTest, CompactSingleValueKeysNeedNoIndexEntries) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"c", "z"}, {"a", "x"}, {"b", "y"}, {"bb", "y"}});
  std::unique_ptr<StaticDictionary> built = BuildStatic(StaticMarisaOptions(true), &entries);
  ASSERT_NE(built, nullptr);
  std::unique_ptr<StaticDictionary> loaded = StaticRoundTrip(*built);
  for (const StaticDictionary* dict : {built.get(), loaded.get()}) {
    for (const DictEntry& entry : entries) {
      const uint32_t node = dictionary_utils::EntryIdNode(entry.key_entry_id);
      uint32_t first;
      uint32_t count;
      ASSERT_TRUE(dict->RangeFromKeyTrieNodeId(node, &first, &count));
      EXPECT_EQ(first, node);
      EXPECT_EQ(count, 1u);
      std::string value;
      ASSERT_TRUE(dict->GetValue(entry.key_entry_id, &value));
      EXPECT_EQ(value, entry.value);
    }
    // The four keys take ids 0 to 3, so 4 is the first id past the end, where the closing entry
    // stands.
    EXPECT_FALSE(dict->RangeFromKeyTrieNodeId(4, nullptr, nullptr));
    EXPECT_FALSE(dict->RangeFromKeyTrieNodeId(100, nullptr, nullptr));
  }
}

// Key b is scattered over the input and must come back as one run ordered by value, with each
// payload still beside its own value. Rows follow the key trie's node ids, so the test checks what
// each key yields and not the row numbers.
TEST(StaticDictionaryTest, CompactKeysWithSeveralValuesKeepTheirOrder) {
  std::vector<DictEntry> entries = StaticEntriesOf(
      {{"b", "q", "\x02"}, {"a", "x"}, {"b", "p", "\x03"}, {"c", "r"}, {"b", "s", "\x04"}});
  std::unique_ptr<StaticDictionary> built = BuildStatic(StaticMarisaOptions(true), &entries);
  ASSERT_NE(built, nullptr);
  std::unique_ptr<StaticDictionary> loaded = StaticRoundTrip(*built);
  for (const StaticDictionary* dict : {built.get(), loaded.get()}) {
    EXPECT_THAT(StaticValuesOf(*dict, "a"), ElementsAre("x:1"));
    EXPECT_THAT(StaticValuesOf(*dict, "b"), ElementsAre("p:3", "q:2", "s:4"));
    EXPECT_THAT(StaticValuesOf(*dict, "c"), ElementsAre("r:1"));
  }
}

// An entry with a key is accepted here too, but the key is not searchable: no key trie is built,
// so both kinds of key iterator are null. The size still counts all three entries.
TEST(StaticDictionaryTest, ValueOnlyDictionaryHasNoKeyIterators) {
  DictionaryBuilderInterface::Options options = StaticMarisaOptions();
  options.build_value_only = true;
  std::vector<DictEntry> entries = StaticEntriesOf({{"", "v"}, {"", "w"}, {"k", "u"}});
  std::unique_ptr<StaticDictionary> built = BuildStatic(options, &entries);
  ASSERT_NE(built, nullptr);
  std::unique_ptr<StaticDictionary> loaded = StaticRoundTrip(*built);
  for (const StaticDictionary* dict : {built.get(), loaded.get()}) {
    EXPECT_EQ(dict->Size(), 3u);
    EXPECT_EQ(dict->GetKeyIterator(DictionaryInterface::kExactMatch), nullptr);
    EXPECT_EQ(dict->GetBFSKeyIterator({}), nullptr);
    scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
        dict->GetValueIterator(DictionaryInterface::kExactMatch));
    ASSERT_NE(it, nullptr);
    ASSERT_TRUE(it->Push("w"));
    ASSERT_FALSE(it->Done());
    uint64_t id;
    std::string value;
    // The id from the value iterator must be one that GetValue resolves, without any key being
    // involved.
    ASSERT_TRUE(it->GetEntryId(&id));
    ASSERT_TRUE(dict->GetValue(id, &value));
    EXPECT_EQ(value, "w");
  }
}

// The keyless entry is given first to show that sorting moves it behind the keyed ones. The
// builder gives it no key-side id, so that field keeps its initial 0, and its value is reached
// through the value-side id alone.
TEST(StaticDictionaryTest, EmptyKeyEntriesComeLastWithValueIdsOnly) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"", "v"}, {"b", "x"}, {"a", "y"}});
  std::unique_ptr<StaticDictionary> dict = BuildStatic(StaticMarisaOptions(true), &entries);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(entries.back().key, "");
  EXPECT_EQ(entries.back().key_entry_id, 0u);
  std::string value;
  ASSERT_TRUE(dict->GetValue(entries.back().value_entry_id, &value));
  EXPECT_EQ(value, "v");
  EXPECT_NE(StaticRoundTrip(*dict), nullptr);
}

// Loads each damaged image into a dictionary that already holds good data. The load must name the
// part that failed and leave the old contents usable, down to the same persisted bytes.
TEST(StaticDictionaryTest, DamagedImagesFailWithTheirItemAndKeepTheLoadedDictionary) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"a", "x"}, {"a", "y"}, {"b", "z"}});
  std::unique_ptr<StaticDictionary> basic = BuildStatic(StaticMarisaOptions(), &entries);
  std::vector<DictEntry> compact_entries = StaticEntriesOf({{"a", "x"}, {"a", "y"}, {"b", "z"}});
  std::unique_ptr<StaticDictionary> compact = BuildStatic(StaticMarisaOptions(true), &compact_entries);
  ASSERT_NE(basic, nullptr);
  ASSERT_NE(compact, nullptr);
  const std::string basic_bytes = tolva_testing::PersistedBytes(*basic);
  const std::string compact_bytes = tolva_testing::PersistedBytes(*compact);
  // The node table's byte length follows the metadata and the key trie.
  MarisaTrie key_trie;
  const size_t key_trie_bytes =
      key_trie.Load(ChunkOf(basic_bytes).GetSubChunk(48, basic_bytes.size() - 48));
  ASSERT_GT(key_trie_bytes, 0u);
  std::string short_nodes = basic_bytes;
  const uint64_t four = 4;
  // The trie is padded to a multiple of 8, so its size is rounded up: 13 becomes (13 + 7) / 8 * 8
  // = 16. The length found there is overwritten with 4 bytes, while three rows of 4 bytes need 12.
  std::memcpy(&short_nodes[48 + (key_trie_bytes + 7) / 8 * 8], &four, 8);
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      // Three values: six bytes of fingerprints and two of padding; cut
      // inside the table.
      {basic_bytes.substr(0, basic_bytes.size() - 5),
       "[StaticDictionary] Failed to load the fingerprint table."},
      {compact_bytes.substr(0, compact_bytes.size() - 5),
       "[StaticDictionary] Failed to load the fingerprint table."},
      {short_nodes, "[StaticDictionary] Failed to load the key-value trie node table."},
      {basic_bytes.substr(0, 10), "[StaticDictionary] Failed to load the meta data."},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one failed load cannot affect the next.
    std::unique_ptr<StaticDictionary> dict = StaticRoundTrip(*basic);
    const absl::StatusOr<uint64_t> n = dict->LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(n.ok()) << c.message;
    EXPECT_EQ(n.status().message(), c.message);
    EXPECT_THAT(StaticValuesOf(*dict, "a"), ElementsAre("x:1", "y:1"));
    EXPECT_EQ(tolva_testing::PersistedBytes(*dict), basic_bytes);
  }
}

// The index's two lists run in parallel, a key and its offset at the same place, so they must be
// equally long. Here each holds two entries: the key with several values and the closing one.
TEST(StaticDictionaryTest, CompactIndexListsOfDifferentLengthsFailToLoad) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"a", "x"}, {"a", "y"}, {"b", "z"}});
  std::unique_ptr<StaticDictionary> dict = BuildStatic(StaticMarisaOptions(true), &entries);
  ASSERT_NE(dict, nullptr);
  std::string bytes = tolva_testing::PersistedBytes(*dict);
  MarisaTrie key_trie;
  const size_t key_trie_bytes = key_trie.Load(ChunkOf(bytes).GetSubChunk(48, bytes.size() - 48));
  ASSERT_GT(key_trie_bytes, 0u);
  size_t at = 48 + (key_trie_bytes + 7) / 8 * 8;
  uint64_t node_bytes;
  std::memcpy(&node_bytes, &bytes[at], 8);
  // Steps over the 8-byte length, the padded node table and the 8 bytes that the payloads take, to
  // reach the first index list.
  at += 8 + (node_bytes + 7) / 8 * 8 + 8;  // the node table, then three payload bytes padded
  // Index: keys {0, 2} and offsets {0, 3}, one word each; the offsets list
  // claims a single entry and keeps its size.
  uint32_t counts[2];
  std::memcpy(&counts[0], &bytes[at], 4);
  std::memcpy(&counts[1], &bytes[at + 16], 4);
  // Finding both counts as expected proves that the offsets above are right before anything is
  // damaged.
  ASSERT_EQ(counts[0], 2u);
  ASSERT_EQ(counts[1], 2u);
  const uint32_t one = 1;
  std::memcpy(&bytes[at + 16], &one, 4);
  StaticDictionary loaded;
  const absl::StatusOr<uint64_t> n = loaded.LoadFromMemoryChunk(ChunkOf(bytes), "");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.status().message(),
            "[StaticDictionary] Failed to load key node id to key-value table mapping.");
  // A failed load into an empty dictionary must leave it empty, with no part of the metadata kept.
  EXPECT_EQ(loaded.Size(), 0u);
}

// Feeds the text in two steps, "a" from vertex 0 to 1 and "b" from 1 to 2. No key ends at vertex
// 1, so the first step yields nothing; at vertex 2, "ab" completes with both of its values.
TEST(StaticDictionaryTest, BreadthFirstKeySearchYieldsEveryValueOfEveryKey) {
  std::vector<DictEntry> entries = StaticEntriesOf({{"ab", "x"}, {"ab", "y"}, {"b", "z"}});
  std::unique_ptr<StaticDictionary> dict = BuildStatic(StaticMarisaOptions(), &entries);
  ASSERT_NE(dict, nullptr);
  DictionaryInterface::BFSIteratorOptions options;
  options.ranking_score_function = [](const MemoryChunk& key_value, const MemoryChunk&) {
    // Scores 1 only when it is handed the one-byte key-value payload, so the score check below
    // also proves that the payload arrives as the first argument.
    return key_value.GetSize() == 1 ? 1.0f : -100.0f;
  };
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(dict->GetBFSKeyIterator(options));
  ASSERT_NE(it, nullptr);
  BFSIteratorInput a;
  a.from = 0;
  a.to = 1;
  a.text = "a";
  BFSIteratorInput b = a;
  b.from = 1;
  b.to = 2;
  b.text = "b";
  // Each input is added before the entries of the vertex it ends at are prepared.
  it->Add(a);
  it->PrepareEntries(1);
  EXPECT_TRUE(it->Done());
  it->Add(b);
  it->PrepareEntries(2);
  std::vector<std::string> values;
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    EXPECT_EQ(it->GetRankingScore(), 1.0f);
    values.push_back(key + "=" + value);
  }
  // "b" also starts a path of its own at vertex 1.
  EXPECT_THAT(values, ::testing::UnorderedElementsAre("ab=x", "ab=y", "b=z"));
}

// The name StaticDictionary lives in two registries: one makes the dictionary, and in the other it
// is the builder's alias, so one name finds both.
TEST(StaticDictionaryTest, RegistriesMakeTheDictionaryAndItsBuilder) {
  EXPECT_TRUE(DataModelInterfaceRegisterer::CreateByNameOrAlias("StaticDictionary").ok());
  EXPECT_TRUE(DictionaryBuilderRegisterer::CreateByNameOrAlias("StaticDictionary").ok());
  EXPECT_TRUE(DictionaryBuilderRegisterer::CreateByNameOrAlias("StaticDictionaryBuilder").ok());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
