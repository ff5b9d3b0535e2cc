/*
 * Builds small dictionaries, queries them through ids, iterators, lexicons and breadth-first
 * searches, and repeats many of the queries on a copy reloaded from the persisted bytes. EntriesOf
 * and MarisaOptions feed Build, which sorts the entries in place and fills in their ids, so an
 * index into the vector means the sorted position once Build has run. RoundTrip then turns a
 * dictionary into bytes and back, and ValuesOf flattens a key's values into strings that can be
 * compared. The damage tests overwrite or cut those bytes at offsets found with kNodeBlock and
 * PayloadBlock, and expect a failed load to leave the earlier contents usable.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using tolva_testing::ChunkOf;
using tolva_testing::PersistedBytes;
using DictEntry = DictionaryBuilderInterface::Entry;

// The position part of an entry id that marks a value node read as its own value. It is the
// largest number nine bits can hold, so a list position in an id must stay below it to be told
// apart.
constexpr uint32_t kOwnValue = 511;

// One input pair in literal form. The payloads may be left out, as in {"k", "a"}, and are then
// empty. A payload with a zero byte needs std::string(text, length), since conversion from a plain
// literal stops at the first zero.
struct KeyValuePair {
  const char* key;
  const char* value;
  std::string key_value_payload;
  std::string value_payload;
};

// Keeps the order of the pairs; it is Build that sorts. A test whose pairs are not already sorted
// must therefore not index the entries by their order here.
std::vector<DictEntry> EntriesOf(const std::vector<KeyValuePair>& pairs) {
  std::vector<DictEntry> entries;
  for (const KeyValuePair& p : pairs) {
    entries.emplace_back(p.key, p.value, ChunkOf(p.key_value_payload), ChunkOf(p.value_payload));
  }
  return entries;
}

// Gives the basic form unless compact is set, and leaves the other options at their defaults.
// Tests that need fingerprints or a value-only dictionary change the returned copy.
DictionaryBuilderInterface::Options MarisaOptions(bool compact = false) {
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  // Checked though the single trie holds the values too.
  options.value_options.trie_type_name = "MarisaTrie";
  options.compact = compact;
  return options;
}

// Passes ownership of the built dictionary to the caller. A refused input comes through as null,
// which the failure tests rely on, so callers must check the result before use.
std::unique_ptr<SingleTrieStaticDictionary> Build(
    const DictionaryBuilderInterface::Options& options, std::vector<DictEntry>* entries) {
  SingleTrieStaticDictionaryBuilder builder;
  // The cast is needed because Build returns the interface, while the tests also call members of
  // the concrete class such as RangeFromKeyTrieNodeId and meta_data. It holds as long as the
  // builder makes this class and no other.
  return std::unique_ptr<SingleTrieStaticDictionary>(
      static_cast<SingleTrieStaticDictionary*>(builder.Build(options, entries)));
}

// Persists the dictionary and loads the image into a new one: the image
// is GetSerializedSizeInBytes() long, the load consumes all of it, and the
// reloaded dictionary persists the same bytes.
std::unique_ptr<SingleTrieStaticDictionary> RoundTrip(const SingleTrieStaticDictionary& dict) {
  const std::string bytes = PersistedBytes(dict);
  EXPECT_EQ(bytes.size(), dict.GetSerializedSizeInBytes());
  auto loaded = std::make_unique<SingleTrieStaticDictionary>();
  const absl::StatusOr<uint64_t> n = loaded->LoadFromMemoryChunk(ChunkOf(bytes), "");
  EXPECT_TRUE(n.ok()) << n.status();
  // The value is read only when the load succeeded, because dereferencing a StatusOr that holds an
  // error ends the program instead of failing the test.
  if (n.ok()) EXPECT_EQ(*n, bytes.size());
  // Comparing the bytes again catches a field that loads without an error but is lost or changed
  // on the way.
  EXPECT_EQ(PersistedBytes(*loaded), bytes);
  return loaded;
}

// "value:payload byte:position" per key iterator step for a key.
std::vector<std::string> ValuesOf(const DictionaryInterface& dict, absl::string_view key) {
  // Callers get an empty list both when the dictionary has no key side and when the key is not
  // found, so an empty result does not tell the two apart.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict.GetKeyIterator(DictionaryInterface::kExactMatch));
  std::vector<std::string> values;
  if (it == nullptr || !it->Push(key)) return values;
  for (; !it->Done(); it->Next()) {
    std::string value;
    MemoryChunk payload;
    uint64_t id = 0;
    // EXPECT is used here since ASSERT returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    EXPECT_TRUE(it->GetEntryId(&id));
    // The byte is printed as a number, so the second value of "k" with an empty payload reads
    // "b:0:1". Reading index 0 needs a payload of at least one byte.
    values.push_back(value + ":" + std::to_string(payload.GetConstBasePointer()[0]) + ":" +
                     std::to_string(dictionary_utils::EntryIdPosition(id)));
  }
  return values;
}

// Copies the eight bytes instead of casting the pointer, since an offset into a string need not be
// aligned for a uint64_t. The result is in the byte order of the machine.
uint64_t ReadU64(const std::string& bytes, size_t at) {
  uint64_t v;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

// Offsets in an image whose trie type is "MarisaTrie": the metadata takes
// align8(4 + 10) + 16 bytes, then come the key-value blocks.
constexpr size_t kNodeBlock = 32;
// Skips the eight-byte length of the node table and then its data, rounded up to a multiple of
// eight. With 16 bytes of nodes the result is 32 + 8 + 16 = 56, and a length of 12 gives 56 as
// well.
size_t PayloadBlock(const std::string& bytes) {
  return kNodeBlock + 8 + (ReadU64(bytes, kNodeBlock) + 7) / 8 * 8;
}

// The input lacks (b, b), so the builder has to add it, while (a, a) is given and must not be
// added twice. That makes four stored pairs from three entries.
TEST(SingleTrieStaticDictionaryBuilderTest, BasicFormListsEveryValueAsAKey) {
  std::vector<DictEntry> entries = EntriesOf({{"k", "a"}, {"k", "b"}, {"a", "a"}});
  std::unique_ptr<SingleTrieStaticDictionary> built = Build(MarisaOptions(), &entries);
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(entries.size(), 3u);
  // Sorted in place: (a, a), (k, a), (k, b).
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[2].value, "b");
  // A key entry id packs a node and a list position, so the node has to be extracted. A value
  // entry id is compared as the bare node number.
  const uint32_t a_node = dictionary_utils::EntryIdNode(entries[0].key_entry_id);
  const uint32_t k_node = dictionary_utils::EntryIdNode(entries[1].key_entry_id);
  const uint32_t b_node = static_cast<uint32_t>(entries[2].value_entry_id);
  EXPECT_EQ(entries[2].key_entry_id, dictionary_utils::MakeKeyEntryId(k_node, 1));
  // The value "a" and the key "a" share one node, because keys and values live in the same trie.
  EXPECT_EQ(entries[1].value_entry_id, a_node);
  EXPECT_NE(b_node, a_node);
  std::unique_ptr<SingleTrieStaticDictionary> loaded = RoundTrip(*built);
  for (const SingleTrieStaticDictionary* dict : {built.get(), loaded.get()}) {
    EXPECT_EQ(dict->Size(), 4u);
    // The trie values: (start << 9) | count over (a, a), (b, b), (k, a), (k, b).
    const struct {
      uint32_t node;
      uint32_t start;
      uint32_t count;
    } ranges[] = {{a_node, 0, 1}, {b_node, 1, 1}, {k_node, 2, 2}};
    // The start is an index into the table of all pairs, not into the key's own list. For "k" the
    // packed trie value is (2 << 9) | 2 = 1026, which must come apart as start 2 and count 2.
    for (const auto& r : ranges) {
      uint32_t start = 99;
      uint32_t count = 99;
      ASSERT_TRUE(dict->RangeFromKeyTrieNodeId(r.node, &start, &count));
      EXPECT_EQ(start, r.start);
      EXPECT_EQ(count, r.count);
    }
    std::string value;
    // Both kinds of id lead to the same text: the key id through the pair list of "k", the value
    // id straight to the node of "b".
    ASSERT_TRUE(dict->GetValue(entries[2].key_entry_id, &value));
    EXPECT_EQ(value, "b");
    ASSERT_TRUE(dict->GetValue(entries[2].value_entry_id, &value));
    EXPECT_EQ(value, "b");
    // The printed position counts within the list of "k" and begins at 0, although its pairs start
    // at index 2 of the table. An empty payload is stored as the byte 0.
    EXPECT_THAT(ValuesOf(*dict, "k"), ElementsAre("a:0:0", "b:0:1"));
    EXPECT_THAT(ValuesOf(*dict, "b"), ElementsAre("b:0:0"));
  }
}

TEST(SingleTrieStaticDictionaryBuilderTest, CompactFormStoresOnlyKeysWithOtherValues) {
  std::vector<DictEntry> entries = EntriesOf({{"k", "a"}, {"k", "b"}, {"a", "a"}});
  std::unique_ptr<SingleTrieStaticDictionary> built = Build(MarisaOptions(true), &entries);
  ASSERT_NE(built, nullptr);
  const std::string bytes = PersistedBytes(*built);
  // The length of the payload table: one byte each for (k, a) and (k, b), and one 0 shared by the
  // keys that are their own value.
  EXPECT_EQ(ReadU64(bytes, PayloadBlock(bytes)), 3u);
  // (a, a) is stored as an own-value node.
  EXPECT_EQ(dictionary_utils::EntryIdPosition(entries[0].key_entry_id), kOwnValue);
  EXPECT_EQ(dictionary_utils::EntryIdNode(entries[0].key_entry_id), entries[0].value_entry_id);
  std::unique_ptr<SingleTrieStaticDictionary> loaded = RoundTrip(*built);
  for (const SingleTrieStaticDictionary* dict : {built.get(), loaded.get()}) {
    EXPECT_EQ(dict->Size(), 3u);
    EXPECT_THAT(ValuesOf(*dict, "a"), ElementsAre("a:0:511"));
    // "b" was never given as a key, yet it is found, since its node in the trie stands for the
    // pair (b, b) without taking a place in the table.
    EXPECT_THAT(ValuesOf(*dict, "b"), ElementsAre("b:0:511"));
    EXPECT_THAT(ValuesOf(*dict, "k"), ElementsAre("a:0:0", "b:0:1"));
    std::string value;
    ASSERT_TRUE(dict->GetValue(entries[0].key_entry_id, &value));
    EXPECT_EQ(value, "a");
  }
}

// In the first two cases "v" is a value of "k" and also a key with the value "x", but (v, v) is
// not listed, so adding it would change what the key "v" yields. Both forms must refuse that. Each
// case expects a null result and an exact error message.
TEST(SingleTrieStaticDictionaryBuilderTest, BrokenInputRulesAreLoggedAndBuildNothing) {
  struct Case {
    bool compact;
    std::vector<KeyValuePair> pairs;
    const char* message;
    const char* check;
  };
  const std::string two_bytes("\x01\x02", 2);
  const Case cases[] = {
      {false,
       {{"k", "v"}, {"v", "x"}},
       "<V, V> entry \"v, v\" is conflict with existing entries.",
       "Check failed: !key_value_set.contains(entry.value)"},
      {true,
       {{"k", "v"}, {"v", "x"}},
       "<V, V> entry \"v, v\" is conflict with existing entries.",
       "Check failed: !key_value_set.contains(entry.value)"},
      {false,
       {{"k", "a"}, {"k", "a"}},
       "Duplicated entry detected: <k, a>.",
       "Check failed: !ContainsKeyValue(key_value_set, entry.key, entry.value)"},
      {false, {{"k", "a", two_bytes}}, "Failed to build the key value table.", nullptr},
      {true, {{"k", "a", two_bytes}}, "Failed to build the key value table and index.", nullptr},
      // Value payloads cut to two bytes, which "b"'s cannot give.
      {false,
       {{"k", "a", "", "\x01\x02"}, {"k", "b", "", "\x01"}},
       "The size of all memory chunk objects must be identical",
       nullptr},
  };
  for (const Case& c : cases) {
    std::vector<DictEntry> entries = EntriesOf(c.pairs);
    // Must exist before Build runs, or the messages would be gone by the time they are compared. A
    // new one for each case keeps the messages of earlier cases out.
    LogCapture log;
    EXPECT_EQ(Build(MarisaOptions(c.compact), &entries), nullptr) << c.message;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(c.message));
    // A null check means that the case looks for no failed condition in the log, only for the
    // message above.
    if (c.check != nullptr) {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(c.check));
    }
  }
}

// The count has to fit in nine bits. For 512 values Log2Ceiling(513) is 10 and the build is
// refused; for 511 values Log2Ceiling(512) is 9 and it goes through.
TEST(SingleTrieStaticDictionaryBuilderTest, BasicFormRefusesMoreThan511ValuesPerKey) {
  std::vector<std::string> values;
  for (int i = 0; i < 512; ++i) values.push_back("v" + std::to_string(i));
  std::vector<DictEntry> entries;
  for (const std::string& v : values) entries.emplace_back("k", v, MemoryChunk(), MemoryChunk());
  LogCapture log;
  EXPECT_EQ(Build(MarisaOptions(), &entries), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Check failed: Bits::Log2Ceiling(kv_size + 1) <= "
                       "dictionary_utils::kNumValuesPerKeyBits"));
  // The same entries work in the compact form, so the limit belongs to the basic form and not to
  // the input. This also shows that a refused build leaves the vector fit for another one.
  std::unique_ptr<SingleTrieStaticDictionary> compact = Build(MarisaOptions(true), &entries);
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(ValuesOf(*compact, "k").size(), 512u);
  // Removes whichever entry was sorted last; all that matters is that 511 remain, the largest list
  // allowed.
  entries.pop_back();
  EXPECT_NE(Build(MarisaOptions(), &entries), nullptr);
}

// An empty key has no node of its own to point at, so its key id stays 0. Its value still enters
// the trie and can be read through the value id.
TEST(SingleTrieStaticDictionaryBuilderTest, EmptyKeyEntryComesLastWithAValueIdOnly) {
  std::vector<DictEntry> entries = EntriesOf({{"", "v"}, {"k", "x"}});
  std::unique_ptr<SingleTrieStaticDictionary> dict = Build(MarisaOptions(), &entries);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(entries.back().key, "");
  EXPECT_EQ(entries.back().key_entry_id, 0u);
  std::string value;
  ASSERT_TRUE(dict->GetValue(entries.back().value_entry_id, &value));
  EXPECT_EQ(value, "v");
  // The real checks are the byte comparisons inside RoundTrip, which must also hold when one entry
  // has no key side.
  EXPECT_NE(RoundTrip(*dict), nullptr);
}

TEST(SingleTrieStaticDictionaryTest, EntryIdsCarryListPositionsAndOwnValues) {
  for (bool compact : {false, true}) {
    // The basic table is sorted by key with the own values mixed in: k, k, k, w, x, y, z, zz with
    // the payloads 3, 4, 5, 0, 0, 0, 0, 7. The compact table holds 3, 4, 5, 7 and then the shared
    // 0.
    std::vector<DictEntry> entries = EntriesOf(
        {{"k", "x", "\x03"}, {"k", "y", "\x04"}, {"k", "z", "\x05"}, {"zz", "w", "\x07"}});
    std::unique_ptr<SingleTrieStaticDictionary> built = Build(MarisaOptions(compact), &entries);
    ASSERT_NE(built, nullptr);
    std::unique_ptr<SingleTrieStaticDictionary> loaded = RoundTrip(*built);
    for (const SingleTrieStaticDictionary* dict : {built.get(), loaded.get()}) {
      EXPECT_THAT(ValuesOf(*dict, "k"), ElementsAre("x:3:0", "y:4:1", "z:5:2"));
      const uint32_t k_node = dictionary_utils::EntryIdNode(entries[0].key_entry_id);
      // The list of "k" holds x, y and z in order, so the expected letter can be computed from the
      // position.
      for (uint32_t position : {0u, 1u, 2u}) {
        std::string value;
        ASSERT_TRUE(dict->GetValue(dictionary_utils::MakeKeyEntryId(k_node, position), &value));
        EXPECT_EQ(value, std::string(1, static_cast<char>('x' + position)));
      }
      // A value node read as its own value; with id position 511 its
      // key-value payload is the table's last byte: (zz, w) in the basic
      // form, the shared 0 of own values in the compact one.
      const uint64_t own = dictionary_utils::MakeKeyEntryId(
          static_cast<uint32_t>(entries[0].value_entry_id), kOwnValue);
      std::string value;
      MemoryChunk payload;
      ASSERT_TRUE(dict->GetValue(own, &value));
      EXPECT_EQ(value, "x");
      ASSERT_TRUE(dict->GetKeyValuePayload(own, &payload));
      ASSERT_EQ(payload.GetSize(), 1u);
      EXPECT_EQ(payload.GetConstBasePointer()[0], compact ? 0 : 7) << compact;
      // Beyond the key's list and the table.
      LogCapture log;
      // Position 300 is not the own-value mark, so it is taken as a list index, and the table has
      // far fewer pairs than that. The capture is new on each pass, so exactly one message is
      // expected for each dictionary.
      EXPECT_FALSE(dict->GetValue(dictionary_utils::MakeKeyEntryId(k_node, 300), &value));
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  ElementsAre(::testing::StartsWith("Invalid index for key-value table: ")));
    }
  }
}

// With only values built, whatever depends on keys must report failure through null or false,
// while value lookups go on working, also after a reload.
TEST(SingleTrieStaticDictionaryTest, ValueOnlyDictionaryHasNoKeySide) {
  for (bool compact : {false, true}) {
    DictionaryBuilderInterface::Options options = MarisaOptions(compact);
    options.build_value_only = true;
    std::vector<DictEntry> entries = EntriesOf({{"k", "v"}, {"k", "w"}});
    std::unique_ptr<SingleTrieStaticDictionary> built = Build(options, &entries);
    ASSERT_NE(built, nullptr);
    std::unique_ptr<SingleTrieStaticDictionary> loaded = RoundTrip(*built);
    for (const SingleTrieStaticDictionary* dict : {built.get(), loaded.get()}) {
      EXPECT_EQ(dict->GetKeyIterator(DictionaryInterface::kExactMatch), nullptr);
      EXPECT_EQ(dict->GetBFSKeyIterator({}), nullptr);
      std::string text;
      // The id of a key entry resolves to neither its key nor its value here; only ids taken from
      // the value iterator are used below.
      EXPECT_FALSE(dict->GetKey(entries[0].key_entry_id, &text));
      EXPECT_FALSE(dict->GetValue(entries[0].key_entry_id, &text));
      scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
          dict->GetValueIterator(DictionaryInterface::kPrefixMatch));
      ASSERT_NE(it, nullptr);
      std::vector<std::string> values;
      // "k" is a key and no value: its prefix walk yields nothing.
      for (const char* query : {"k", "v", "w"}) {
        // The iterator is reused for all three queries, so the text of the previous one has to be
        // cleared first.
        it->Reset();
        // A failed Push means that nothing matches the query, so there is nothing to walk.
        if (!it->Push(query)) continue;
        for (; !it->Done(); it->Next()) {
          uint64_t id;
          ASSERT_TRUE(it->GetValue(&text));
          ASSERT_TRUE(it->GetEntryId(&id));
          std::string by_id;
          // Looking the text up again by id shows that the ids from a value iterator are usable on
          // the dictionary itself.
          ASSERT_TRUE(dict->GetValue(id, &by_id));
          EXPECT_EQ(by_id, text);
          values.push_back(text);
        }
      }
      EXPECT_THAT(values, ElementsAre("v", "w"));
    }
  }
}

// Keys and values share one trie, so a prefix walk over it also meets nodes that are keys only,
// and the value iterator has to filter them out.
TEST(SingleTrieStaticDictionaryTest, ValueIteratorSkipsKeysThatAreNoValues) {
  std::vector<DictEntry> entries = EntriesOf({{"ab", "abc"}, {"abd", "abc"}});
  std::unique_ptr<SingleTrieStaticDictionary> dict = Build(MarisaOptions(), &entries);
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict->GetValueIterator(DictionaryInterface::kPrefixMatch));
  // Keys ab, abc and abd start with the query; only abc is a value.
  ASSERT_TRUE(it->Push("ab"));
  std::vector<std::string> values;
  for (; !it->Done(); it->Next()) {
    std::string value;
    ASSERT_TRUE(it->GetValue(&value));
    values.push_back(value);
  }
  // "abc" is the value of two keys but has one node, so it is listed once.
  EXPECT_THAT(values, ElementsAre("abc"));
}

// Fingerprints and value payloads are stored per value and not per pair, so a key id and a value
// id for the same value must give the same result.
TEST(SingleTrieStaticDictionaryTest, FingerprintsAndValuePayloadsFollowTheValue) {
  DictionaryBuilderInterface::Options options = MarisaOptions();
  options.has_value_fingerprint = true;
  // The explicit lengths keep the trailing zeros that the test is about. Without them the payloads
  // have two bytes and one byte; the longer sets the size, so "x" loses its zero and "y" keeps the
  // one it has.
  std::vector<DictEntry> entries = EntriesOf(
      {{"k", "x", "", std::string("\x05\x06\x00", 3)}, {"j", "y", "", std::string("\x09\x00", 2)}});
  std::unique_ptr<SingleTrieStaticDictionary> built = Build(options, &entries);
  ASSERT_NE(built, nullptr);
  EXPECT_NE(built->meta_data().has_value_fingerprint, 0);
  std::unique_ptr<SingleTrieStaticDictionary> loaded = RoundTrip(*built);
  for (const SingleTrieStaticDictionary* dict : {built.get(), loaded.get()}) {
    for (const DictEntry& entry : entries) {
      uint16_t by_key;
      uint16_t by_value;
      ASSERT_TRUE(dict->GetValueFingerprint(entry.key_entry_id, &by_key));
      ASSERT_TRUE(dict->GetValueFingerprint(entry.value_entry_id, &by_value));
      EXPECT_EQ(by_key, by_value);
      MemoryChunk payload;
      ASSERT_TRUE(dict->GetValuePayload(entry.key_entry_id, &payload));
      // Cut to the longest payload without trailing zeros: two bytes.
      EXPECT_EQ(tolva_testing::ChunkBytes(payload),
                entry.value == "x" ? std::string("\x05\x06") : std::string("\x09\x00", 2));
    }
    uint16_t a;
    uint16_t b;
    // Sorting puts (j, y) first, so these are the fingerprints of "y" and then "x". A function
    // that ignored its input would pass the checks above but not this one.
    ASSERT_TRUE(dict->GetValueFingerprint(entries[0].value_entry_id, &a));
    ASSERT_TRUE(dict->GetValueFingerprint(entries[1].value_entry_id, &b));
    EXPECT_NE(a, b);
  }
  std::vector<DictEntry> plain = EntriesOf({{"k", "x"}});
  std::unique_ptr<SingleTrieStaticDictionary> without = Build(MarisaOptions(), &plain);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->meta_data().has_value_fingerprint, 0);
  uint16_t fingerprint;
  // Without the option no fingerprints are stored, and the lookup must fail instead of returning a
  // number.
  EXPECT_FALSE(without->GetValueFingerprint(plain[0].value_entry_id, &fingerprint));
}

// The lexicon node reached from the root along `key`, one byte a step.
bool WalkLexicon(const keyboard::decoder::LexiconInterface& lexicon, absl::string_view key,
                 keyboard::decoder::LexiconNode* node) {
  *node = lexicon.GetRootNode();
  // Follows one child per byte. An empty key leaves the node at the root and counts as reached.
  for (char c : key) {
    std::vector<keyboard::decoder::LexiconNode> children;
    lexicon.GetChildren(*node, &children);
    bool found = false;
    for (const auto& child : children) {
      // The cast matters for bytes of 0x80 and above, which are negative where char is signed and
      // would not equal the code of the child.
      if (child.code == static_cast<uint8_t>(c)) {
        *node = child;
        found = true;
        break;
      }
    }
    // The node then stays at the longest part of the key that was reached, so callers must check
    // the result before using it.
    if (!found) return false;
  }
  return true;
}

// "kilo" has two values with different payload bytes, 0xFF and 0x01, so the result depends on
// which one is used. Both entries with the value "y" carry the same byte, because a payload
// belongs to the value.
TEST(SingleTrieStaticDictionaryTest, LexiconScoresTermsByTheFirstValuesPayload) {
  for (bool compact : {false, true}) {
    std::vector<DictEntry> entries =
        EntriesOf({{"kilo", "x", "", "\xFF"}, {"kilo", "y", "", "\x01"}, {"kit", "y", "", "\x01"}});
    std::unique_ptr<SingleTrieStaticDictionary> dict = Build(MarisaOptions(compact), &entries);
    ASSERT_NE(dict, nullptr);
    std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
        dict->GetTraversableLexiconInterface(nullptr));
    ASSERT_NE(lexicon, nullptr);
    keyboard::decoder::LexiconNode node;
    ASSERT_TRUE(WalkLexicon(*lexicon, "kilo", &node));
    EXPECT_EQ(lexicon->GetKey(node), "kilo");
    float log_prob = 0;
    ASSERT_TRUE(lexicon->TermLogProb(node, &log_prob));
    // This is the score for the byte 0xFF of "x", the first value of "kilo". Walking to "x" itself
    // below must give the same number, as it reads the same payload.
    EXPECT_FLOAT_EQ(log_prob, -20.0f);
    // A value that is its own key, then a prefix that is no key.
    ASSERT_TRUE(WalkLexicon(*lexicon, "x", &node));
    ASSERT_TRUE(lexicon->TermLogProb(node, &log_prob));
    EXPECT_FLOAT_EQ(log_prob, -20.0f);
    // "kilo" and "kit" part after "ki", so the walk passes through it although no term ends there.
    ASSERT_TRUE(WalkLexicon(*lexicon, "ki", &node));
    EXPECT_EQ(lexicon->GetKey(node), "ki");
    EXPECT_FALSE(lexicon->IsEndOfTerm(node));
    EXPECT_FALSE(lexicon->PrefixLogProb(node, &log_prob));
  }
}

// Describes one piece of the query as an edge between two numbered points of a graph. Fields not
// set here keep their defaults; property_bits is set by the test that needs it.
BFSIteratorInput TextEdge(uint32_t from, int32_t to, absl::string_view text) {
  BFSIteratorInput edge;
  edge.from = from;
  edge.to = to;
  edge.text = text;
  return edge;
}

// The edges spell "a" from point 0 to 1 and "b" from 1 to 2. A key may begin at any point, so both
// "ab" and "b" end at point 2.
TEST(SingleTrieStaticDictionaryTest, BreadthFirstKeySearchRanksPairsAndOwnValues) {
  std::vector<DictEntry> entries =
      EntriesOf({{"ab", "x", "\x02"}, {"ab", "y", "\x05"}, {"b", "b"}});
  std::unique_ptr<SingleTrieStaticDictionary> dict = Build(MarisaOptions(true), &entries);
  ASSERT_NE(dict, nullptr);
  DictionaryInterface::BFSIteratorOptions options;
  // A smaller payload byte ranks higher: "ab" with "x" scores 10 - 2 = 8, "ab" with "y" 10 - 5 =
  // 5, and the own value "b" 10 - 0 = 10.
  options.ranking_score_function = [](const MemoryChunk& key_value, const MemoryChunk&) {
    return 10.0f - key_value.GetConstBasePointer()[0];
  };
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(dict->GetBFSKeyIterator(options));
  ASSERT_NE(it, nullptr);
  it->Add(TextEdge(0, 1, "a"));
  // Edges into a point are added before the entries ending there are prepared. "a" is only the
  // start of a key, so nothing is found yet, but the partial match is kept and continued by the
  // next edge.
  it->PrepareEntries(1);
  EXPECT_TRUE(it->Done());
  it->Add(TextEdge(1, 2, "b"));
  it->PrepareEntries(2);
  std::vector<std::string> found;
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    uint64_t id;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetEntryId(&id));
    found.push_back(key + "=" + value + "@" +
                    std::to_string(dictionary_utils::EntryIdPosition(id)) + "/" +
                    std::to_string(static_cast<int>(it->GetRankingScore())));
  }
  // By descending score, a key's pairs in list order: the own value "b"
  // reads the shared byte 0.
  EXPECT_THAT(found, ElementsAre("b=b@511/10", "ab=x@0/8", "ab=y@1/5"));

  // The value search finds "b" although it is also a key, because it is its own value. With
  // default options there is no score function to supply.
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> values(dict->GetBFSValueIterator({}));
  ASSERT_NE(values, nullptr);
  values->Add(TextEdge(0, 1, "b"));
  values->PrepareEntries(1);
  std::vector<std::string> value_found;
  for (; !values->Done(); values->Next()) {
    std::string value;
    ASSERT_TRUE(values->GetValue(&value));
    value_found.push_back(value);
  }
  EXPECT_THAT(value_found, ElementsAre("b"));
}

// A limit of 0 sets no bound. With a limit of 2 the first two pairs of "ab" are still returned and
// the third is cut, while "b", matched by a single edge, is not affected.
TEST(SingleTrieStaticDictionaryTest, MultiEdgeLimitDropsEveryMultiEdgeKey) {
  std::vector<DictEntry> entries = EntriesOf(
      {{"ab", "x", "\x09"}, {"ab", "y", "\x09"}, {"ab", "z", "\x09"}, {"b", "w", "\x01"}});
  std::unique_ptr<SingleTrieStaticDictionary> dict = Build(MarisaOptions(), &entries);
  ASSERT_NE(dict, nullptr);
  const struct {
    int limit;
    std::vector<std::string> found;
  } cases[] = {
      {0, {"ab=x", "ab=y", "ab=z", "b=w"}},
      // "ab" took two edges, one of them marked: the second of its entries
      // reaches the limit and drops the key.
      {2, {"ab=x", "ab=y", "b=w"}},
  };
  for (const auto& c : cases) {
    DictionaryInterface::BFSIteratorOptions options;
    options.max_multi_edge_entries = c.limit;
    // The payload byte is the score itself, so the pairs of "ab" with 9 come before "b" with 1,
    // and the limit meets "ab" first.
    options.ranking_score_function = [](const MemoryChunk& key_value, const MemoryChunk&) {
      return static_cast<float>(key_value.GetConstBasePointer()[0]);
    };
    scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(dict->GetBFSKeyIterator(options));
    ASSERT_NE(it, nullptr);
    BFSIteratorInput a = TextEdge(0, 1, "a");
    // Marks only the first edge, which is enough for "ab" to be counted; "b" uses the second edge
    // alone and passes no marked one.
    a.property_bits = 1;
    it->Add(a);
    it->PrepareEntries(1);
    it->Add(TextEdge(1, 2, "b"));
    it->PrepareEntries(2);
    std::vector<std::string> found;
    for (; !it->Done(); it->Next()) {
      std::string key;
      std::string value;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValue(&value));
      found.push_back(key + "=" + value);
    }
    EXPECT_EQ(found, c.found) << c.limit;
  }
}

// Each case breaks a later stage of loading than the one before it: metadata, node table, payload
// table, value payload chunk and the final setup. The exact message shows at which stage the load
// stopped.
TEST(SingleTrieStaticDictionaryTest, DamagedImagesFailWithTheirItemAndKeepTheLoadedDictionary) {
  std::vector<DictEntry> entries =
      EntriesOf({{"k", "a", "\x01", "\x01\x02\x03"}, {"k", "b", "\x02", "\x04\x05\x06"}});
  std::unique_ptr<SingleTrieStaticDictionary> built = Build(MarisaOptions(), &entries);
  ASSERT_NE(built, nullptr);
  const std::string bytes = PersistedBytes(*built);
  // Four bytes for each of (a, a), (b, b), (k, a) and (k, b). The check guards the edits below,
  // which would hit other data if the layout changed.
  ASSERT_EQ(ReadU64(bytes, kNodeBlock), 16u);  // four entries
  std::string short_nodes = bytes;
  const uint64_t twelve = 12;
  // Claims one node too few. As 12 is padded to 16, the blocks behind the table stay in place, so
  // the failure comes from the table's own length and not from a shift.
  std::memcpy(&short_nodes[kNodeBlock], &twelve, 8);
  std::string short_payloads = bytes;
  const uint64_t three = 3;
  // Four pairs need four payload bytes, so this is one too few.
  std::memcpy(&short_payloads[PayloadBlock(bytes)], &three, 8);
  // The value payload vector ends with its element size (3) and padding.
  std::string bad_payload_vector = bytes;
  ASSERT_EQ(bad_payload_vector[bytes.size() - 8], 3);
  // With a wrong element size the chunk itself still loads, and the mismatch shows only when the
  // parts are set up together.
  bad_payload_vector[bytes.size() - 8] = 2;
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {bytes.substr(0, 10), "[SingleTrieStaticDictionary] Failed to load the meta data."},
      {short_nodes, "[SingleTrieStaticDictionary] Failed to load the key-value trie node table."},
      {short_payloads, "[SingleTrieStaticDictionary] Failed to load the key-value payload table."},
      {bytes.substr(0, bytes.size() - 16),
       "[SingleTrieStaticDictionary] Failed to load value payload chunk"},
      {bad_payload_vector, "[SingleTrieStaticDictionary] Initialization failed."},
  };
  for (const Case& c : cases) {
    // Starts each case from a dictionary that is already loaded, so that a failed load has
    // something to destroy.
    std::unique_ptr<SingleTrieStaticDictionary> dict = RoundTrip(*built);
    LogCapture log;
    const absl::StatusOr<uint64_t> n = dict->LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(n.ok()) << c.message;
    EXPECT_EQ(n.status().message(), c.message);
    EXPECT_THAT(ValuesOf(*dict, "k"), ElementsAre("a:1:0", "b:2:1"));
    EXPECT_EQ(PersistedBytes(*dict), bytes);
    MemoryChunk payload;
    ASSERT_TRUE(dict->GetValuePayload(entries[1].key_entry_id, &payload));
    EXPECT_EQ(tolva_testing::ChunkBytes(payload), "\x04\x05\x06");
    // An object that held nothing must stay empty after the failure, with no parts left over from
    // the stages that had succeeded.
    SingleTrieStaticDictionary fresh;
    EXPECT_FALSE(fresh.LoadFromMemoryChunk(ChunkOf(c.bytes), "").ok());
    EXPECT_EQ(fresh.Size(), 0u);
    EXPECT_EQ(fresh.GetSerializedSizeInBytes(), 0u);
  }
}

// Values stored as Devanagari in the block encoding.
std::unique_ptr<EncodedSingleTrieStaticDictionary> BuildEncoded(std::vector<std::string>* stored) {
  // This encoding only prepares the stored bytes. The dictionary takes over a second one, made
  // below, because it becomes the owner of what it is given.
  UnicodeBlockEncoding encoding;
  EXPECT_TRUE(encoding.SetLanguage(proto::HINDI));
  // Sized before the addresses of its elements are taken, since growing the vector later would
  // move them.
  stored->resize(2);
  EXPECT_TRUE(encoding.Encode("\u0915", &(*stored)[0]));
  EXPECT_TRUE(encoding.Encode("\u0916\u0917", &(*stored)[1]));
  std::vector<DictEntry> entries;
  // The inner dictionary receives bytes that are already encoded and knows nothing of the
  // encoding. The key "ka" is stored as it is, so only values are translated.
  entries.emplace_back("ka", (*stored)[0], MemoryChunk(), MemoryChunk());
  entries.emplace_back("ka", (*stored)[1], MemoryChunk(), MemoryChunk());
  std::unique_ptr<SingleTrieStaticDictionary> inner = Build(MarisaOptions(), &entries);
  EXPECT_NE(inner, nullptr);
  auto owned_encoding = std::make_unique<UnicodeBlockEncoding>();
  owned_encoding->SetLanguage(proto::HINDI);
  auto dict = std::make_unique<EncodedSingleTrieStaticDictionary>();
  // Both pointers are released, so the new dictionary is the only owner of the inner one and of
  // the encoding.
  dict->LoadFromDictionaryAndEncoding(inner.release(), owned_encoding.release());
  return dict;
}

TEST(EncodedSingleTrieStaticDictionaryTest, ValuesAreDecodedOutAndEncodedIn) {
  std::vector<std::string> stored;
  std::unique_ptr<EncodedSingleTrieStaticDictionary> built = BuildEncoded(&stored);
  const std::string bytes = PersistedBytes(*built);
  EXPECT_EQ(bytes.size(), built->GetSerializedSizeInBytes());
  EncodedSingleTrieStaticDictionary loaded;
  const absl::StatusOr<uint64_t> n = loaded.LoadFromMemoryChunk(ChunkOf(bytes), "");
  ASSERT_TRUE(n.ok()) << n.status();
  EXPECT_EQ(*n, bytes.size());
  for (const EncodedSingleTrieStaticDictionary* dict : {built.get(), &loaded}) {
    // The key is pushed without encoding, and the values come back as readable text although the
    // trie holds other bytes.
    EXPECT_THAT(ValuesOf(*dict, "ka"), ElementsAre("\u0915:0:0", "\u0916\u0917:0:1"));
    scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
        dict->GetValueIterator(DictionaryInterface::kExactMatch));
    ASSERT_NE(it, nullptr);
    // The query is ordinary text; it has to be encoded on the way in to match the stored form.
    ASSERT_TRUE(it->Push("\u0916\u0917"));
    ASSERT_FALSE(it->Done());
    std::string value;
    uint64_t id;
    ASSERT_TRUE(it->GetValue(&value));
    EXPECT_EQ(value, "\u0916\u0917");
    ASSERT_TRUE(it->GetEntryId(&id));
    ASSERT_TRUE(dict->GetValue(id, &value));
    EXPECT_EQ(value, "\u0916\u0917");
    // Thai is outside the Devanagari block: nothing reaches the trie.
    it->Reset();
    EXPECT_FALSE(it->Push("\u0E01"));
    // The count shows that the rejected text was not kept as part of the query, so it cannot
    // affect a later Push.
    EXPECT_EQ(it->GetNumQuerySegments(), 0u);

    scoped_destroyable_ptr<DictionaryInterface::BFSIterator> bfs(dict->GetBFSValueIterator({}));
    ASSERT_NE(bfs, nullptr);
    // Both edges join the same points. The one that cannot be encoded must drop out alone, without
    // spoiling the search for the other, so exactly one value is found.
    bfs->Add(TextEdge(0, 1, "\u0E01"));
    bfs->Add(TextEdge(0, 1, "\u0915"));
    bfs->PrepareEntries(1);
    ASSERT_FALSE(bfs->Done());
    ASSERT_TRUE(bfs->GetValue(&value));
    EXPECT_EQ(value, "\u0915");
    bfs->Next();
    EXPECT_TRUE(bfs->Done());
  }
}

TEST(EncodedSingleTrieStaticDictionaryTest, UnregisteredEncodingFailsAndKeepsTheLoadedDictionary) {
  std::vector<std::string> stored;
  std::unique_ptr<EncodedSingleTrieStaticDictionary> built = BuildEncoded(&stored);
  const std::string bytes = PersistedBytes(*built);
  EncodedSingleTrieStaticDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(bytes), "").ok());
  std::string renamed = bytes;
  // Searches from the end because the name of the encoding follows the inner dictionary in the
  // image.
  const size_t at = renamed.rfind("UnicodeBlockEncoding");
  ASSERT_NE(at, std::string::npos);
  // Changes one letter and keeps the length, so the image still reads correctly and only the
  // lookup of the name can fail.
  renamed[at] = 'X';
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {renamed, "[EncodedSingleTrieStaticDictionary] Unable to create value encoding."},
      {bytes.substr(0, at), "[EncodedSingleTrieStaticDictionary] Unable to create value encoding."},
      {bytes.substr(0, 20), "[SingleTrieStaticDictionary] Failed to load the meta data."},
  };
  for (const auto& c : cases) {
    const absl::StatusOr<uint64_t> n = dict.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.status().message(), c.message);
    // One object goes through all the cases, so each failed load must leave it complete for the
    // next.
    EXPECT_THAT(ValuesOf(dict, "ka"), ElementsAre("\u0915:0:0", "\u0916\u0917:0:1"));
    EXPECT_EQ(PersistedBytes(dict), bytes);
  }
  // Before any load, calls must answer with null, zero or false and not reach for an inner
  // dictionary that is not there.
  EncodedSingleTrieStaticDictionary empty;
  EXPECT_EQ(empty.GetKeyIterator(DictionaryInterface::kExactMatch), nullptr);
  EXPECT_EQ(empty.GetSerializedSizeInBytes(), 0u);
  std::string value;
  EXPECT_FALSE(empty.GetValue(0, &value));
}

TEST(SingleTrieStaticDictionaryTest, RegistriesMakeTheDictionariesAndTheBuilder) {
  for (const char* name : {"SingleTrieStaticDictionary", "EncodedSingleTrieStaticDictionary"}) {
    // A main name resolves to itself, while the alias of the builder below resolves to a
    // different, longer name.
    EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName(name), name);
    EXPECT_TRUE(DataModelInterfaceRegisterer::CreateByNameOrAlias(name).ok()) << name;
  }
  EXPECT_EQ(*DictionaryBuilderRegisterer::ResolveName("SingleTrieStaticDictionary"),
            "SingleTrieStaticDictionaryBuilder");
  auto builder = DictionaryBuilderRegisterer::CreateByNameOrAlias("SingleTrieStaticDictionary");
  ASSERT_TRUE(builder.ok());
  std::vector<DictEntry> entries = EntriesOf({{"k", "v"}});
  // Builds through the registered object and the plain interface, so the path by name must give a
  // working dictionary and not just an object.
  std::unique_ptr<DictionaryInterface> dict((*builder)->Build(MarisaOptions(), &entries));
  ASSERT_NE(dict, nullptr);
  EXPECT_THAT(ValuesOf(*dict, "k"), ElementsAre("v:0:0"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
