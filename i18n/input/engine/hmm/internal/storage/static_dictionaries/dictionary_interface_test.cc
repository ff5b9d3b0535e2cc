/*
 * Tests the defaults and free functions that dictionaries and their builders rely on: the default
 * entry order, the default builder options, the mapping of lookup types and breadth-first options
 * to the trie's own, and the byte form of the property payload. No dictionary or real trie is
 * built; a stub trie records which iterators are requested. Lookup types are cast from plain
 * integers so that values outside the known set can be passed too. The tests share no state.
 */
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/dictionary_builder_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using DictEntry = DictionaryBuilderInterface::Entry;

// Each pair is compared in both directions because a sort needs a strict order: equal entries must
// give false both ways, unequal ones true in exactly one direction.
TEST(DictionaryInterfaceTest, DefaultEntryCompareFuncOrdersByKeyThenValue) {
  struct Case {
    const char* a_key;
    const char* a_value;
    const char* b_key;
    const char* b_value;
    bool a_first;
    bool b_first;
  };
  // The key decides before the value: "a"/"z" sorts ahead of "ab"/"a" although its value is
  // larger. In the last row byte 255 meets 97; read as signed, 0xFF would be -1 and sort first.
  const Case cases[] = {
      {"ab", "x", "ab", "xy", true, false},
      {"ab", "x", "ab", "x", false, false},
      {"a", "z", "ab", "a", true, false},
      {"\xFF", "", "a", "", false, true},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    const DictEntry a(c.a_key, c.a_value, {}, {});
    const DictEntry b(c.b_key, c.b_value, {}, {});
    EXPECT_EQ(DictionaryBuilderInterface::DefaultEntryCompareFunc(a, b), c.a_first) << c.a_key;
    EXPECT_EQ(DictionaryBuilderInterface::DefaultEntryCompareFunc(b, a), c.b_first) << c.a_key;
  }
}

// A trie that counts the iterators asked of it.
class LookupCountingTrie : public TrieInterface {
 public:
  std::string GetClassName() const override { return "Counting"; }
  uint64_t Load(const MemoryChunk&) override { return 0; }
  bool Persist(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSizeInBytes() const override { return 0; }
  uint64_t Size() const override { return 0; }
  // Returns null even for a known type, so the result alone does not show whether the trie was
  // reached; `asked` does.
  Iterator* GetKeyIterator(LookupType type) const override {
    asked.push_back(type);
    return nullptr;
  }
  BFSIterator* GetBFSIterator(const BFSIteratorOptions&) const override { return nullptr; }
  bool GetKey(unsigned, std::string*) const override { return false; }
  bool GetValue(unsigned, unsigned long, MemoryChunk*) const override { return false; }
  bool GetNodeId(absl::string_view, unsigned*) const override { return false; }
  bool IsValidKey(absl::string_view) const override { return false; }
  bool IsValidWildCardKey(absl::string_view) const override { return false; }
  Editor* Edit() const override { return nullptr; }

  mutable std::vector<LookupType> asked;
};

// Types 0, 1 and 2 must reach the trie as exact, prefix and wildcard, in that order, while 3 must
// give null without a request.
TEST(DictionaryUtilsTest, GetTrieIteratorAsksOnlyForKnownTypes) {
  LookupCountingTrie trie;
  for (int type : {0, 1, 2, 3}) {
    EXPECT_EQ(dictionary_utils::GetTrieIterator(
                  &trie, static_cast<DictionaryInterface::LookupType>(type)),
              nullptr);
  }
  EXPECT_THAT(trie.asked, ElementsAre(TrieInterface::kExactMatch, TrieInterface::kPrefixMatch,
                                      TrieInterface::kWildcardMatch));
}

TEST(DictionaryUtilsTest, ToTrieBFSIteratorOptionsCopiesFieldsAndMapsLookupType) {
  DictionaryInterface::BFSIteratorOptions options;
  options.iterator_options.accept_epsilon = false;
  options.iterator_options.accept_duplicate = true;
  options.min_prefix_input_units = 3;
  options.restrict_root_starts = true;
  options.wildcard_char = '?';
  options.lowest_label = 2;
  options.highest_label = 9;
  struct Case {
    int lookup_type;
    TrieInterface::LookupType expected;
    int errors;
  };
  // Type 2 is wildcard for GetTrieIterator but unknown to this conversion, which falls back to
  // exact match and logs one error.
  for (const Case& c : {Case{0, TrieInterface::kExactMatch, 0},
                        Case{1, TrieInterface::kPrefixMatch, 0},
                        Case{2, TrieInterface::kExactMatch, 1}}) {
    options.lookup_type = static_cast<DictionaryInterface::LookupType>(c.lookup_type);
    // Made anew for each case, so the count covers one conversion only.
    LogCapture log;
    const TrieInterface::BFSIteratorOptions trie = ToTrieBFSIteratorOptions(options);
    EXPECT_EQ(trie.lookup_type, c.expected);
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), static_cast<size_t>(c.errors));
    if (c.errors > 0) {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  ElementsAre("Unknown BFSIterator Type : 2"));
    }
    // Checked for the unknown type as well: the fallback changes the lookup type and nothing else
    // here.
    EXPECT_FALSE(trie.accept_epsilon);
    EXPECT_TRUE(trie.accept_duplicate);
    EXPECT_EQ(trie.min_prefix_input_units, 3);
    EXPECT_TRUE(trie.restrict_root_starts);
    EXPECT_EQ(trie.wildcard_char, '?');
    EXPECT_EQ(trie.lowest_label, 2);
    EXPECT_EQ(trie.highest_label, 9);
  }
}

TEST(DictionaryInterfaceTest, DefaultBuilderOptions) {
  const DictionaryBuilderInterface::Options options;
  for (const auto* key_set : {&options.key_options, &options.value_options}) {
    // Must stop the test on failure, since front() and back() are undefined on an empty alphabet.
    // The 255 labels run from 1 to 255, leaving out byte 0.
    ASSERT_EQ(key_set->alphabet.size(), 255u);
    EXPECT_EQ(key_set->alphabet.front(), 1);
    EXPECT_EQ(key_set->alphabet.back(), 255);
    EXPECT_TRUE(key_set->trie_type_name.empty());
  }
  EXPECT_EQ(options.bytes_per_key_value_payload, -1);
  EXPECT_TRUE(options.reserved_flag && options.values_are_full_words);
  EXPECT_FALSE(options.compact || options.build_value_only || options.has_value_fingerprint);
}

TEST(DictionaryUtilsTest, PropertyPayloadRoundTrips) {
  internal::proto::DictionaryPropertyProto property;
  property.set_use_reversed_token_key(false);
  MemoryChunk chunk;
  ASSERT_TRUE(dictionary_utils::SerializeDictionaryPropertyToMemoryChunk(property, &chunk));
  internal::proto::DictionaryPropertyProto parsed;
  EXPECT_TRUE(dictionary_utils::ParseDictionaryPropertyFromMemoryChunk(chunk, &parsed));
  // The field was set to false explicitly, so presence has to survive the round trip; the value
  // alone could not tell it from an unset field.
  EXPECT_TRUE(parsed.has_use_reversed_token_key());
  EXPECT_FALSE(parsed.use_reversed_token_key());
  MemoryChunk garbage;
  ASSERT_TRUE(garbage.Resize(1));
  // The top bit of 0xFF announces a further varint byte, so the one-byte chunk ends inside the tag
  // and parsing must fail.
  garbage.GetBasePointer()[0] = 0xFF;  // a field tag without its value
  EXPECT_FALSE(dictionary_utils::ParseDictionaryPropertyFromMemoryChunk(garbage, &parsed));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
