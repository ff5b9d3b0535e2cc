/*
 * Exercises creating tries by class name and building them from entries, checking the built tries
 * through lookups and the refusals through null results and captured log lines. Most build tests
 * follow one path: EntriesOf pairs parallel lists of keys and values, BuildWith turns a class name
 * into a builder and then a trie, and each key is looked up again so that its node id and value
 * can be compared with the entry. Entry keys are views, so each test keeps its vector of strings
 * alive for as long as the entries. The marisa test takes its expected ids from libmarisa itself.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"
#include "marisa/trie.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using Entry = TrieBuilderInterface::Entry;
using Options = TrieBuilderInterface::Options;

// Gives the four little-endian bytes of a number, the value form DATrie entries use here. The cast
// to unsigned keeps the two's complement bits, so -7 becomes F9 FF FF FF.
std::string Int32Bytes(int32_t v) {
  std::string bytes(4, '\0');
  absl::little_endian::Store32(bytes.data(), static_cast<uint32_t>(v));
  return bytes;
}

// Entries over keys that the vector of strings owns.
std::vector<Entry> EntriesOf(const std::vector<std::string>& keys,
                             const std::vector<std::string>& values,
                             const std::vector<float>& weights = {}) {
  // `values` needs at least as many items as `keys`, since it is indexed without a check.
  // `weights` may be shorter or left out; entries past its end keep the default weight 0.
  std::vector<Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    entries[i].key = keys[i];
    entries[i].values.push_back(ChunkOf(values[i]));
    if (i < weights.size()) entries[i].weight = weights[i];
  }
  return entries;
}

// Null means that either no builder exists for the name or the build was refused. A missing
// builder also fails the test here, so a test that expects a refused build cannot pass because of
// a mistyped class name. The builder is gone on return, so the trie has to live without it.
std::unique_ptr<TrieInterface> BuildWith(absl::string_view name, const Options& options,
                                         std::vector<Entry>* entries) {
  std::unique_ptr<TrieBuilderInterface> builder(TrieBuilderFactory::CreateBuilderByTrieName(name));
  EXPECT_NE(builder, nullptr) << name;
  if (builder == nullptr) return nullptr;
  return std::unique_ptr<TrieInterface>(builder->Build(options, entries));
}

TEST(TrieFactoryTest, CreatesTheFourClassesByExactName) {
  for (const char* name : {"DATrie", "DartsCloneTrie", "MarisaTrie", "VariableValueLengthTrie"}) {
    std::unique_ptr<TrieInterface> trie(TrieFactory::CreateByTypeName(name));
    ASSERT_NE(trie, nullptr) << name;
    EXPECT_EQ(trie->GetClassName(), name);
    EXPECT_EQ(trie->Size(), 0u) << "created empty";
    EXPECT_TRUE(TrieFactory::IsValidTypeName(name));
  }
  // Near misses: wrong case, no name, a trailing space, and a name that is not one of the four
  // trie classes.
  for (const std::string name : {"datrie", "", "MarisaTrie ", "FixedPhraseTable"}) {
    LogCapture log;
    EXPECT_EQ(TrieFactory::CreateByTypeName(name), nullptr) << name;
    EXPECT_FALSE(TrieFactory::IsValidTypeName(name)) << name;
    // The same message is expected twice because CreateByTypeName and IsValidTypeName were each
    // called once, and the second logs through the first.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Invalid trie type name: " + name, "Invalid trie type name: " + name));
  }
}

TEST(TrieBuilderFactoryTest, RefusesDartsCloneAndUnknownNames) {
  for (const char* name : {"DATrie", "MarisaTrie", "VariableValueLengthTrie"}) {
    EXPECT_NE(std::unique_ptr<TrieBuilderInterface>(
                  TrieBuilderFactory::CreateBuilderByTrieName(name)),
              nullptr)
        << name;
  }
  // Opened after the loop over good names, so the exact list below holds just what the refusal
  // logs.
  LogCapture log;
  EXPECT_EQ(TrieBuilderFactory::CreateBuilderByTrieName("DartsCloneTrie"), nullptr);
  EXPECT_THAT(log.Messages(), ElementsAre("Does not support building darts-clone in client."));
  // Without this the darts-clone message would still be in the list, and the check that unknown
  // names are refused silently would fail. This differs from TrieFactory, which logs an error for
  // an unknown name.
  log.Clear();
  EXPECT_EQ(TrieBuilderFactory::CreateBuilderByTrieName("datrie"), nullptr);
  EXPECT_EQ(TrieBuilderFactory::CreateBuilderByTrieName(""), nullptr);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(TrieBuilderOptionsTest, DefaultAlphabetIsEveryByteButZero) {
  const Options options;
  ASSERT_EQ(options.alphabet.size(), 255u);
  // Index 0 holds 1 and index 254 holds 255, so byte 0 is the one value left out.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(options.alphabet[i], i + 1);
  EXPECT_EQ(options.value_length, -1);
  EXPECT_EQ(options.key_order, 0);
}

TEST(DATrieBuilderTest, BuildsKeysWithTheirValuesAndNodeIds) {
  // "ab" is a prefix of "abc", so one key ends on the path of another, and -7 checks that a
  // negative number comes back with the same four bytes.
  const std::vector<std::string> keys = {"ab", "abc", "b"};
  std::vector<Entry> entries = EntriesOf(keys, {Int32Bytes(-7), Int32Bytes(2), Int32Bytes(3)});
  auto trie = BuildWith("DATrie", Options(), &entries);
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->Size(), 3u);
  for (const Entry& entry : entries) {
    unsigned id;
    ASSERT_TRUE(trie->GetNodeId(entry.key, &id));
    // The id written into the entry has to agree with a fresh lookup, since callers use it in
    // place of one.
    EXPECT_EQ(entry.node_id, id);
    MemoryChunk value;
    ASSERT_TRUE(trie->GetValue(id, 0, &value));
    EXPECT_EQ(ChunkBytes(value), ChunkBytes(entry.values[0]));
  }
}

// Both entries have the key "a", with values 1 and 2. The trie keeps 2, both entries receive the
// one node id, and the error names the key with the value that lost, 1.
TEST(DATrieBuilderTest, TheLaterOfTwoValuesWinsAndTheEarlierIsReported) {
  const std::vector<std::string> keys = {"a", "a"};
  std::vector<Entry> entries = EntriesOf(keys, {Int32Bytes(1), Int32Bytes(2)});
  LogCapture log;
  auto trie = BuildWith("DATrie", Options(), &entries);
  ASSERT_NE(trie, nullptr);
  unsigned id;
  ASSERT_TRUE(trie->GetNodeId("a", &id));
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(id, 0, &value));
  EXPECT_EQ(ChunkBytes(value), Int32Bytes(2));
  EXPECT_EQ(entries[0].node_id, id);
  EXPECT_EQ(entries[1].node_id, id);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Duplicated entry: a, 1"));
}

TEST(DATrieBuilderTest, RefusalsAndKeysThatFail) {
  const std::vector<std::string> keys = {"ab", "zz", "b"};
  {
    LogCapture log;
    Options options;
    // Weight order is refused for the whole build before a key is added, so the node ids keep
    // their initial 0.
    options.key_order = 1;
    std::vector<Entry> entries = EntriesOf(keys, {Int32Bytes(1), Int32Bytes(2), Int32Bytes(3)});
    EXPECT_EQ(BuildWith("DATrie", options, &entries), nullptr);
    EXPECT_THAT(log.Messages(),
                ElementsAre("Da trie only supports output keys in alphabet order."));
    EXPECT_EQ(entries[0].node_id, 0u) << "nothing added";
  }
  {
    LogCapture log;
    std::vector<Entry> entries = EntriesOf(keys, {Int32Bytes(1), Int32Bytes(2), Int32Bytes(3)});
    // One entry with two values is enough to refuse the whole build, although the other two
    // entries are well formed.
    entries[1].values.push_back(ChunkOf(Int32Bytes(4)));
    EXPECT_EQ(BuildWith("DATrie", Options(), &entries), nullptr);
    EXPECT_THAT(log.Messages(), ElementsAre("Each key should contains only 1 value."));
  }
  {
    // "zz" is outside the alphabet, and "b"'s value is too short to be a
    // number: both fail alone, the trie is still built.
    LogCapture log;
    Options options;
    options.alphabet = {'a', 'b'};
    // The last value is a single byte where a number needs four. Unlike the two refusals above, a
    // bad key here costs just that key: "ab" is added and Size is 1.
    std::vector<Entry> entries = EntriesOf(keys, {Int32Bytes(1), Int32Bytes(2), "\x03"});
    auto trie = BuildWith("DATrie", options, &entries);
    ASSERT_NE(trie, nullptr);
    EXPECT_EQ(trie->Size(), 1u);
    EXPECT_NE(entries[0].node_id, 0u);
    EXPECT_EQ(entries[1].node_id, 0u);
    EXPECT_EQ(entries[2].node_id, 0u);
    // The messages come in two rounds: first both failed inserts, then both entries that got no
    // node id, with their values. The value of "b" cannot be read as a number and is printed as 0.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Failed to insert key: zz", "Failed to insert key: b",
                            "Failed to insert entry: zz, 2", "Failed to insert entry: b, 0"));
  }
  std::unique_ptr<TrieBuilderInterface> builder(new DATrieBuilder());
  // A null entry list is answered with null as well.
  EXPECT_EQ(builder->Build(Options(), nullptr), nullptr);
}

TEST(MarisaTrieBuilderTest, NodeIdsAreTheMarisaKeyIdsOfEachOrder) {
  // The last key starts with a zero byte and is given an explicit length of 2; a key handled as a
  // C string would be cut to nothing.
  const std::vector<std::string> keys = {"apple", "app", "banana", "band", "a", std::string("\0x", 2)};
  const std::vector<float> weights = {1, 50, 3, 40, 2, 9};
  std::vector<std::string> values;
  // Gives "v0xx", "v1xx" and so on. They are all 4 bytes long, which the builder requires, yet
  // differ, so a value stored under the wrong key shows up.
  for (size_t i = 0; i < keys.size(); ++i) values.push_back("v" + std::to_string(i) + "xx");
  struct Case {
    int key_order;
    int marisa_flags;
  };
  // Covers the three meanings of key_order. 5 stands for any number other than 0 and 1, for which
  // the library gets no order flag.
  for (const Case& c : {Case{0, MARISA_LABEL_ORDER}, Case{1, MARISA_WEIGHT_ORDER}, Case{5, 0}}) {
    Options options;
    options.key_order = c.key_order;
    std::vector<Entry> entries = EntriesOf(keys, values, weights);
    auto trie = BuildWith("MarisaTrie", options, &entries);
    ASSERT_NE(trie, nullptr) << c.key_order;
    EXPECT_EQ(trie->GetClassName(), "MarisaTrie");
    // The oracle: libmarisa building the same keys, weighted as the builder
    // weighs them.
    marisa::Keyset keyset;
    for (size_t i = 0; i < keys.size(); ++i) {
      // The given weights count in weight order alone; in the other two cases each key weighs 1.
      // Passing the real weights there could give the oracle other ids than the builder.
      keyset.push_back(keys[i].data(), keys[i].size(), c.key_order == 1 ? weights[i] : 1.0f);
    }
    marisa::Trie oracle;
    oracle.build(keyset, c.marisa_flags);
    for (size_t i = 0; i < keys.size(); ++i) {
      marisa::Agent agent;
      agent.set_query(keys[i].data(), keys[i].size());
      ASSERT_TRUE(oracle.lookup(agent));
      // Ids have to match libmarisa key for key; equal sets of ids in another arrangement would
      // not do.
      EXPECT_EQ(entries[i].node_id, agent.key().id()) << c.key_order << " " << keys[i];
      unsigned id;
      ASSERT_TRUE(trie->GetNodeId(keys[i], &id));
      EXPECT_EQ(id, entries[i].node_id);
      MemoryChunk value;
      ASSERT_TRUE(trie->GetValue(id, 0, &value));
      EXPECT_EQ(ChunkBytes(value), values[i]);
    }
  }
}

TEST(MarisaTrieBuilderTest, RefusesValuesOfMixedLengthsAndNoEntries) {
  const std::vector<std::string> keys = {"a", "b"};
  // The values are 4 and 8 bytes long, and a marisa trie takes one common length.
  std::vector<Entry> entries = EntriesOf(keys, {"1234", "12345678"});
  LogCapture log;
  EXPECT_EQ(BuildWith("MarisaTrie", Options(), &entries), nullptr);
  // Compared before the two calls that follow, so this test says nothing about what those log.
  EXPECT_THAT(log.Messages(), ElementsAre("Length of each value should be same."));
  std::vector<Entry> none;
  EXPECT_EQ(BuildWith("MarisaTrie", Options(), &none), nullptr);
  // An entry without a value is refused too, as exactly one is needed.
  entries[0].values.clear();
  EXPECT_EQ(BuildWith("MarisaTrie", Options(), &entries), nullptr);
}

// Three entries hold two distinct keys. Entries 0 and 2 share a node id, Size is 2, and the value
// read back is "3" from the later entry. A repeat is no reason to refuse the build: it is reported
// as a warning with both counts, 3 and 2.
TEST(MarisaTrieBuilderTest, ARepeatedKeyKeepsItsLaterValue) {
  const std::vector<std::string> keys = {"k", "j", "k"};
  std::vector<Entry> entries = EntriesOf(keys, {"1", "2", "3"});
  LogCapture log;
  auto trie = BuildWith("MarisaTrie", Options(), &entries);
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->Size(), 2u);
  EXPECT_EQ(entries[0].node_id, entries[2].node_id);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(entries[0].node_id, 0, &value));
  EXPECT_EQ(ChunkBytes(value), "3");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("The key set may contain duplicated entries: input 3 vs. output 2"));
}

TEST(VariableValueLengthTrieBuilderTest, NodeIdsAreTheInnerTriesOwn) {
  const std::vector<std::string> keys = {"alpha", "al", "beta"};
  // Each value is 8 bytes, more than the 4-byte number a DATrie holds. It works as the inner trie
  // because it stores a phrase id there, while the bytes lie in the phrase table.
  const std::vector<std::string> values = {"12345678", "abcdefgh", "ABCDEFGH"};
  for (const char* inner : {"MarisaTrie", "DATrie"}) {
    Options options;
    options.trie_type_name = inner;
    options.value_length = 8;
    std::vector<Entry> entries = EntriesOf(keys, values);
    auto trie = BuildWith("VariableValueLengthTrie", options, &entries);
    ASSERT_NE(trie, nullptr) << inner;
    // The cast relies on the builder having returned exactly this class; it is needed because
    // inner_trie() is not part of TrieInterface.
    const TrieInterface* inner_trie =
        static_cast<VariableValueLengthTrie*>(trie.get())->inner_trie();
    EXPECT_EQ(inner_trie->GetClassName(), inner);
    for (size_t i = 0; i < keys.size(); ++i) {
      unsigned id;
      ASSERT_TRUE(inner_trie->GetNodeId(keys[i], &id));
      EXPECT_EQ(entries[i].node_id, id) << inner << " " << keys[i];
      MemoryChunk value;
      // The id came from the inner trie and is used on the outer one, which works because the
      // outer trie has no numbering of its own.
      ASSERT_TRUE(trie->GetValue(id, 0, &value));
      EXPECT_EQ(ChunkBytes(value), values[i]);
    }
  }
}

TEST(VariableValueLengthTrieBuilderTest, Refusals) {
  const std::vector<std::string> keys = {"a", "b"};
  struct Case {
    const char* name;
    int32_t value_length;
    const char* inner;
    std::vector<std::string> values;
  };
  // Two keys go with each row. In the fourth row "567" has 3 bytes against a value length of 4; in
  // the last row the values do have the stated length, so it is the zero length itself that is
  // refused.
  const Case cases[] = {
      {"value length unset", -1, "MarisaTrie", {"1234", "5678"}},
      {"no inner class", 4, "", {"1234", "5678"}},
      {"darts-clone inner", 4, "DartsCloneTrie", {"1234", "5678"}},
      {"a value of another length", 4, "MarisaTrie", {"1234", "567"}},
      {"zero value length", 0, "MarisaTrie", {"", ""}},
  };
  for (const Case& c : cases) {
    Options options;
    options.value_length = c.value_length;
    options.trie_type_name = c.inner;
    std::vector<Entry> entries = EntriesOf(keys, c.values);
    EXPECT_EQ(BuildWith("VariableValueLengthTrie", options, &entries), nullptr) << c.name;
  }
}

TEST(BuildEmptyTrieTest, EditableTriesStartWithoutKeys) {
  // One set of options serves both classes: the inner class and the length 6 are for the
  // variable-value-length trie, and "123456" below has exactly 6 bytes.
  Options options;
  options.trie_type_name = "DATrie";
  options.value_length = 6;
  for (const char* name : {"DATrie", "VariableValueLengthTrie"}) {
    std::unique_ptr<TrieInterface> trie(BuildEmptyTrie(name, options));
    ASSERT_NE(trie, nullptr) << name;
    EXPECT_EQ(trie->Size(), 0u) << name;
    // Declared after the trie and therefore destroyed before it, which matters because an editor
    // works on the trie it came from.
    scoped_destroyable_ptr<TrieInterface::Editor> editor(trie->Edit());
    ASSERT_NE(editor, nullptr) << name;
    unsigned node;
    ASSERT_TRUE(editor->Add("ab", ChunkOf("123456"), &node, nullptr)) << name;
    // The size is read from the trie while the editor is still open, so an added key counts at
    // once.
    EXPECT_EQ(trie->Size(), 1u) << name;
  }
  EXPECT_EQ(BuildEmptyTrie("NoSuchTrie", options), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
