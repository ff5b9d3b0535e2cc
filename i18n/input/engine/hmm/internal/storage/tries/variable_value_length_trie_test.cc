/*
 * Builds small tries whose 3-byte values sit in a phrase table, and checks that they can be read,
 * edited, saved, loaded and iterated. The fixture gives each of its tests a new two-key trie with
 * an editor, and edits made through the editor are read back through the trie. The other tests
 * assemble a trie or its image by hand to reach odd states: inner values of the wrong length, a
 * phrase id too wide for 4 bytes, and deep nesting.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::UnorderedElementsAre;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using Entry = TrieBuilderInterface::Entry;

// A trie of 3-byte values over a double-array trie (editable) or a marisa
// trie (read-only).
std::unique_ptr<TrieInterface> Build(const char* inner, const std::vector<std::string>& keys,
                                     const std::vector<std::string>& values) {
  // Entry i pairs keys[i] with values[i], so values needs at least as many elements as keys.
  // Callers assert that the result is not null.
  TrieBuilderInterface::Options options;
  options.trie_type_name = inner;
  options.value_length = 3;
  std::vector<Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    entries[i].key = keys[i];
    entries[i].values.push_back(ChunkOf(values[i]));
  }
  VariableValueLengthTrieBuilder builder;
  return std::unique_ptr<TrieInterface>(builder.Build(options, &entries));
}

// Looks up in two steps, key to node id and node id to value 0; a failure of either gives the same
// marker, which is too long to pass for a 3-byte value.
std::string ValueOf(const TrieInterface& trie, absl::string_view key) {
  unsigned id;
  MemoryChunk value;
  if (!trie.GetNodeId(key, &id) || !trie.GetValue(id, 0, &value)) return "<none>";
  return ChunkBytes(value);
}

std::string Persisted(const TrieInterface& trie) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(storage_utils::PersistModelWithNameHeader8BytesAligned(trie, &persister));
  return ChunkBytes(out);
}

class VariableValueLengthTrieTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests use trie_ and editor_
  // without null checks.
  void SetUp() override {
    trie_ = Build("DATrie", keys_, {"xyz", "123"});
    ASSERT_NE(trie_, nullptr);
    editor_.reset(trie_->Edit());
    ASSERT_NE(editor_, nullptr);
  }

  const std::vector<std::string> keys_ = {"ab", "abc"};
  std::unique_ptr<TrieInterface> trie_;
  // Declared after trie_ and so destroyed before it: the editor must not outlive the trie it
  // edits.
  scoped_destroyable_ptr<TrieInterface::Editor> editor_;
};

TEST_F(VariableValueLengthTrieTest, UpdateOverwritesOnlyAPhraseOfTheSameLength) {
  // "a" is a prefix of both keys but not a key itself, so there is no phrase to overwrite.
  EXPECT_FALSE(editor_->Update("a", ChunkOf("qqq"))) << "absent key";
  EXPECT_FALSE(editor_->Update("ab", ChunkOf("wxyz"))) << "one byte longer";
  EXPECT_EQ(ValueOf(*trie_, "ab"), "xyz");
  ASSERT_TRUE(editor_->Update("ab", ChunkOf("uvw")));
  EXPECT_EQ(ValueOf(*trie_, "ab"), "uvw");
  EXPECT_EQ(ValueOf(*trie_, "abc"), "123");
}

TEST_F(VariableValueLengthTrieTest, AddAddsAPhraseForANewKeyOnly) {
  const std::string before = Persisted(*trie_);
  unsigned id = 0;
  ASSERT_TRUE(editor_->Add("ab", ChunkOf("new"), &id, nullptr));
  EXPECT_EQ(ValueOf(*trie_, "ab"), "new");
  // The bytes differ, "new" against "xyz", but the equal size shows that no second phrase was
  // appended.
  EXPECT_EQ(Persisted(*trie_).size(), before.size()) << "overwritten in place";
  ASSERT_TRUE(editor_->Add("b", ChunkOf("bbb"), &id, nullptr));
  unsigned found;
  ASSERT_TRUE(trie_->GetNodeId("b", &found));
  EXPECT_EQ(found, id);
  EXPECT_EQ(ValueOf(*trie_, "b"), "bbb");
  EXPECT_EQ(trie_->Size(), 3u);
  // The table's phrases have one length: another cannot be added.
  EXPECT_FALSE(editor_->Add("c", ChunkOf("cccc"), &id, nullptr));
  // Still ab, abc and b: a refused phrase must not leave the key c behind.
  EXPECT_EQ(trie_->Size(), 3u);
  // ab is a prefix of abc, so removing it must keep the path that abc still needs.
  ASSERT_TRUE(editor_->Remove("ab"));
  EXPECT_EQ(ValueOf(*trie_, "ab"), "<none>");
  EXPECT_EQ(ValueOf(*trie_, "abc"), "123");
}

TEST_F(VariableValueLengthTrieTest, PersistsAndLoadsThroughTheFactory) {
  const std::string image = Persisted(*trie_);
  size_t offset = 0;
  std::unique_ptr<TrieInterface> loaded(
      storage_utils::CreateModelWithNameHeaderAligned<TrieInterface, TrieFactory>(
          ChunkOf(image), 8, &offset));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(offset, image.size());
  EXPECT_EQ(loaded->GetClassName(), "VariableValueLengthTrie");
  EXPECT_EQ(loaded->GetSerializedSizeInBytes() + 32, image.size());  // less the name header
  EXPECT_EQ(ValueOf(*loaded, "ab"), "xyz");
  EXPECT_EQ(ValueOf(*loaded, "abc"), "123");
  // Every cut of the image is refused and keeps what was loaded.
  const std::string body = image.substr(32);
  // Load takes the image without this trie's own name header, hence the 32 bytes dropped above.
  // The cut stays below body.size(), so the complete body is not among those tried.
  for (size_t cut = 0; cut < body.size(); cut += 8) {
    ASSERT_EQ(loaded->Load(ChunkOf(body.substr(0, cut))), 0u) << cut;
  }
  EXPECT_EQ(ValueOf(*loaded, "abc"), "123");
}

TEST_F(VariableValueLengthTrieTest, IteratorsTranslateValues) {
  scoped_destroyable_ptr<TrieInterface::Iterator> it(
      trie_->GetKeyIterator(TrieInterface::kPrefixMatch));
  ASSERT_NE(it, nullptr);
  std::vector<std::string> found;
  for (it->Push("a"); !it->Done(); it->Next()) {
    std::string key;
    MemoryChunk value;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    found.push_back(key + "=" + ChunkBytes(value));
  }
  EXPECT_THAT(found, UnorderedElementsAre("ab=xyz", "abc=123"));
  scoped_destroyable_ptr<TrieInterface::BFSIterator> bfs(trie_->GetBFSIterator({}));
  ASSERT_NE(bfs, nullptr);
  // The edges spell "ab" from 0 to 1 and "c" from 1 to 2, so the key ending at 2 is abc, across
  // both. Its value must be the phrase 123, not the 4-byte id stored in the inner trie.
  bfs->Add({.from = 0, .to = 1, .weight = -1, .text = "ab"});
  bfs->Add({.from = 1, .to = 2, .weight = -1, .text = "c"});
  bfs->PrepareEntries(2);
  ASSERT_FALSE(bfs->Done());
  MemoryChunk value;
  ASSERT_TRUE(bfs->GetValue(&value));
  EXPECT_EQ(ChunkBytes(value), "123");
}

TEST(VariableValueLengthTrieOtherTest, InnerValuesOfAnotherLengthAreUnreadable) {
  // A marisa trie with 8-byte values under a table of 3-byte phrases.
  TrieBuilderInterface::Options options;
  std::vector<Entry> entries(1);
  entries[0].key = "k";
  // Eight bytes where a 4-byte phrase id is expected. The key still resolves to a node, since keys
  // are the inner trie's; reading the value is what fails.
  entries[0].values.push_back(ChunkOf(std::string(8, '\0')));
  std::unique_ptr<TrieInterface> inner(MarisaTrieBuilder().Build(options, &entries));
  ASSERT_NE(inner, nullptr);
  auto table = std::make_unique<FixedPhraseTable>(3);
  ASSERT_TRUE(table->Initialize());
  size_t id;
  ASSERT_TRUE(table->AddPhrase("abc", 3, &id));
  VariableValueLengthTrie trie(inner.release(), table.release());
  unsigned node;
  ASSERT_TRUE(trie.GetNodeId("k", &node));
  MemoryChunk value;
  EXPECT_FALSE(trie.GetValue(node, 0, &value));
  EXPECT_EQ(trie.Edit(), nullptr) << "a marisa trie is read-only";
  // With no inner trie or table, these calls must answer null or 0 instead of reaching through
  // null pointers.
  VariableValueLengthTrie unloaded;
  EXPECT_EQ(unloaded.Size(), 0u);
  EXPECT_EQ(unloaded.GetKeyIterator(TrieInterface::kExactMatch), nullptr);
  EXPECT_EQ(unloaded.Edit(), nullptr);
  EXPECT_EQ(unloaded.GetSerializedSizeInBytes(), 0u);
}

// A table that hands out ids beyond 32 bits, as a big one would.
class FarPhraseTable : public FixedPhraseTable {
 public:
  FarPhraseTable() : FixedPhraseTable(3) {}
  // Reports success without storing a phrase. The low 32 bits of this id are all 0, so cutting it
  // to 4 bytes would silently name phrase 0.
  bool AddPhrase(const void* data, size_t size, size_t* offset) override {
    *offset = size_t{1} << 32;
    return true;
  }
};

TEST(VariableValueLengthTrieOtherTest, APhraseIdBeyond32BitsIsNotTruncated) {
  std::unique_ptr<TrieInterface> inner(TrieFactory::CreateByTypeName("DATrie"));
  auto* da = static_cast<DATrie*>(inner.get());
  ASSERT_TRUE(da->Initialize("ab", 0));
  auto table = std::make_unique<FarPhraseTable>();
  ASSERT_TRUE(table->Initialize());
  VariableValueLengthTrie trie(inner.release(), table.release());
  scoped_destroyable_ptr<TrieInterface::Editor> editor(trie.Edit());
  ASSERT_NE(editor, nullptr);
  unsigned id;
  EXPECT_FALSE(editor->Add("ab", ChunkOf("abc"), &id, nullptr));
  EXPECT_EQ(trie.Size(), 0u) << "no key for phrase 0";
}

TEST(VariableValueLengthTrieOtherTest, DeepNestingIsRefused) {
  // The explicit length keeps the two NULs; the literal alone would end after "v" and give 1 byte
  // instead of the 3 that Build sets.
  std::unique_ptr<TrieInterface> base = Build("DATrie", {"k"}, {std::string("v\0\0", 3)});
  ASSERT_NE(base, nullptr);
  // The inner trie of each level is the previous level, under 4-byte phrases.
  auto nest = [](const std::string& inner_image) {
    // Writes the image by hand: name header, inner trie, table. The inner image already has its
    // own header and padding, so it is appended as it is.
    FixedPhraseTable table(4);
    table.Initialize();
    size_t id;
    table.AddPhrase("\0\0\0\0", 4, &id);
    MemoryChunk out;
    MemoryChunkStoragePersister persister(&out);
    buffer_utils::PersistStringAligned("VariableValueLengthTrie", 8, &persister);
    persister.Append(inner_image.data(), inner_image.size());
    storage_utils::PersistModelWithNameHeader8BytesAligned(table, &persister);
    return ChunkBytes(out);
  };
  std::string image = Persisted(*base);
  // The base is depth 1, so depth 8 is seven wraps and must still load, while 9 to 12 must give
  // null. Loading alone is checked; no value is looked up.
  for (int depth = 2; depth <= 12; ++depth) {
    image = nest(image);
    size_t offset = 0;
    std::unique_ptr<TrieInterface> loaded(
        storage_utils::CreateModelWithNameHeaderAligned<TrieInterface, TrieFactory>(
            ChunkOf(image), 8, &offset));
    EXPECT_EQ(loaded != nullptr, depth <= 8) << depth;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
