/*
 * Exercises the mutable dictionary from the first edit to a reloaded image, mostly by rendering
 * its internals as strings and comparing them. A pair is linked from both sides: the trie value of
 * a key or a value leads through a range table to phrases, and those phrases name nodes of the
 * opposite trie. The helpers build a dictionary, then read trie values, phrases or pairs back out
 * of it. Edits go through an editor obtained from the dictionary, and lookups go through iterators
 * that need a successful push before they are read. The remaining cases cover persistence and
 * damaged images, breadth-first search, the lexicon view, and finding builders by name.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/schemas/engine_hmm_lexicon.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace mutable_dictionary_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;
using Entry = DictionaryBuilderInterface::Entry;

// Six characters, to match the key-value payload width of 6 set in both option helpers. A payload
// of another length, such as "short" with five, is refused.
constexpr char kPayload[] = "PAYLD1";

// Leaves the value fingerprint unrequested and the value payload width at 0, so a node's trie
// value is just the four-byte range word. Tests that compare exact trie values depend on that.
DictionaryBuilderInterface::Options DATrieOptions() {
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "DATrie";
  options.value_options.trie_type_name = "DATrie";
  options.bytes_per_key_value_payload = 6;
  options.bytes_per_value_payload = 0;
  return options;
}

// The options a user dictionary builds its store with.
DictionaryBuilderInterface::Options UserDictionaryOptions() {
  DictionaryBuilderInterface::Options options;
  // Iterates over pointers so that the assignments reach the two option members and not copies of
  // them.
  for (auto* keys : {&options.key_options, &options.value_options}) {
    keys->trie_type_name = "VariableValueLengthTrie";
    keys->inner_trie_type_name = "DATrie";
  }
  // Set on the key side only, after the shared settings.
  options.key_options.wildcard_char = 255;
  options.bytes_per_key_value_payload = 6;
  options.bytes_per_value_payload = 0;
  // Adds two bytes after the range word in the value trie, which makes those trie values six bytes
  // long. Key trie values stay at four.
  options.has_value_fingerprint = true;
  return options;
}

// Takes the entries by value because BuildDictionary wants a pointer to a vector it may modify.
// The caller owns the result, which is null when the builder refuses the options or an entry.
std::unique_ptr<MutableDictionary> Build(const DictionaryBuilderInterface::Options& options,
                                         std::vector<Entry> entries = {}) {
  // The cast is unchecked and relies on the name "MutableDictionary" selecting a builder of that
  // type. A null result stays null through the cast, so callers can test for it.
  return std::unique_ptr<MutableDictionary>(static_cast<MutableDictionary*>(
      dictionary_builder_utils::BuildDictionary("MutableDictionary", options, &entries)));
}

std::string TrieValue(const TrieInterface& trie, absl::string_view key) {
  unsigned node;
  MemoryChunk value;
  // The order matters: node is set only once GetNodeId succeeds, and the short circuit keeps
  // GetValue from reading it otherwise.
  if (!trie.GetNodeId(key, &node) || !trie.GetValue(node, 0, &value)) return "<none>";
  return ChunkBytes(value);
}

// Copies the word in the byte order of the machine, matching how the dictionary's words are
// compared here. On a little-endian machine 1025 becomes the bytes 01 04 00 00.
std::string U32(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

// The length is passed explicitly because a phrase begins with a binary node id, which may contain
// zero bytes.
std::string Phrase(const PhraseTableInterface& table, size_t offset) {
  const void* data;
  size_t length;
  if (!table.GetPhrase(offset, &data, &length)) return "<none>";
  return std::string(static_cast<const char*>(data), length);
}

// "key=value:payload" of every pair a key iterator yields for the query,
// or "value<-key:payload" of those a value iterator yields.
std::vector<std::string> PairsOf(const DictionaryInterface& dict, absl::string_view text,
                                 bool by_value) {
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      by_value ? dict.GetValueIterator(DictionaryInterface::kExactMatch)
               : dict.GetKeyIterator(DictionaryInterface::kExactMatch));
  std::vector<std::string> pairs;
  // A null iterator and a text without a match both give an empty list, so neither is reported as
  // a failure here.
  if (it == nullptr || !it->Push(text)) return pairs;
  for (; !it->Done(); it->Next()) {
    std::string k;
    std::string v;
    MemoryChunk payload;
    // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which
    // does not compile in a function that returns a vector.
    EXPECT_TRUE(it->GetKey(&k));
    EXPECT_TRUE(it->GetValue(&v));
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    pairs.push_back((by_value ? v + "<-" + k : k + "=" + v) + ":" + ChunkBytes(payload));
  }
  return pairs;
}
std::vector<std::string> PairsOfKey(const DictionaryInterface& dict, absl::string_view key) {
  return PairsOf(dict, key, false);
}
std::vector<std::string> PairsOfValue(const DictionaryInterface& dict, absl::string_view value) {
  return PairsOf(dict, value, true);
}

// Checks a full round trip: the announced size equals the bytes written, loading consumes them
// all, and persisting the loaded copy gives identical bytes. Some callers ignore the returned
// dictionary and want only these checks.
std::unique_ptr<MutableDictionary> Reload(const MutableDictionary& dict) {
  const std::string bytes = tolva_testing::PersistedBytes(dict);
  EXPECT_EQ(bytes.size(), dict.GetSerializedSizeInBytes());
  auto loaded = std::make_unique<MutableDictionary>();
  const absl::StatusOr<uint64_t> n = loaded->LoadFromMemoryChunk(ChunkOf(bytes), "");
  EXPECT_TRUE(n.ok()) << n.status();
  // The count may be read only when the load succeeded, since dereferencing a failed StatusOr
  // aborts the program.
  if (n.ok()) EXPECT_EQ(*n, bytes.size());
  EXPECT_EQ(tolva_testing::PersistedBytes(*loaded), bytes);
  return loaded;
}

// Pins the internal layout after a single Add, so a change to the range word, the phrase format or
// the first block position shows up here first.
TEST(MutableDictionaryTest, FirstPairLinksBothNodesThroughOnePhraseEach) {
  auto dict = Build(DATrieOptions());
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Add("k", "v", ChunkOf(kPayload), MemoryChunk()));
  // The low nine bits count the pairs of the node and the bits above them give its place in the
  // range table. One pair at place 2 is 2 * 512 + 1 = 1025. Both sides start with the same word
  // because each has its own range table.
  const std::string first_range = U32((2 << 9) | 1);
  EXPECT_EQ(TrieValue(*dict->key_trie(), "k"), first_range);
  EXPECT_EQ(TrieValue(*dict->value_trie(), "v"), first_range);
  unsigned key_node;
  unsigned value_node;
  ASSERT_TRUE(dict->key_trie()->GetNodeId("k", &key_node));
  ASSERT_TRUE(dict->value_trie()->GetNodeId("v", &value_node));
  EXPECT_EQ(dict->key_value_phrase_table()->Size(), 1u);
  // A key-value phrase is the four-byte id of the value node followed by the six payload bytes,
  // ten in total. The value-key phrase below holds only the key node id, so the payload is stored
  // once, and a lookup from the value side has to reach it through the key side.
  EXPECT_EQ(Phrase(*dict->key_value_phrase_table(), 0), U32(value_node) + kPayload);
  EXPECT_EQ(dict->value_key_phrase_table()->Size(), 1u);
  EXPECT_EQ(Phrase(*dict->value_key_phrase_table(), 0), U32(key_node));
  // Place 2 is the one encoded in the range word. It holds 0, the offset at which the phrase was
  // read above.
  EXPECT_EQ(dict->key_value_range_table()->GetValue(2), 0u);
  EXPECT_EQ(dict->value_key_range_table()->GetValue(2), 0u);
  EXPECT_EQ(dict->Size(), 1u);

  // The same pair again rewrites its payload.
  EXPECT_TRUE(editor->Add("k", "v", ChunkOf("second"), MemoryChunk()));
  EXPECT_EQ(dict->Size(), 1u);
  MemoryChunk payload;
  ASSERT_TRUE(dict->GetKeyValuePayloadByString("k", "v", &payload));
  EXPECT_EQ(ChunkBytes(payload), "second");
  // Still one phrase: the payload was replaced without leaving a second phrase behind.
  EXPECT_EQ(dict->key_value_phrase_table()->Size(), 1u);
}

TEST(MutableDictionaryTest, EditsRefuseWhatTheyCannotStoreAndLeaveNoEmptyNodes) {
  auto dict = Build(DATrieOptions());
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  // Five bytes do not fit the width of 6. The next call fails for the other width: one byte of
  // value payload where the options allow 0.
  EXPECT_FALSE(editor->Add("k", "v", ChunkOf("short"), MemoryChunk()));
  EXPECT_FALSE(editor->Add("k", "v", ChunkOf(kPayload), ChunkOf("p")));
  // Both update calls need an existing pair and do not create one, unlike Add.
  EXPECT_FALSE(editor->Update("k", "v", ChunkOf(kPayload), MemoryChunk()));
  EXPECT_FALSE(editor->UpdateKeyValuePayload("k", "v", ChunkOf(kPayload)));
  // The refused calls must not leave a node for "k" that has no pairs.
  EXPECT_EQ(TrieValue(*dict->key_trie(), "k"), "<none>");

  // 511 is 2^9 - 1, the largest count that fits the nine low bits of the range word. One more
  // would carry into the place bits and point the node at another block.
  for (int i = 0; i < 511; ++i) {
    ASSERT_TRUE(editor->Add("k", absl::StrCat("v", i), ChunkOf(kPayload), MemoryChunk())) << i;
  }
  EXPECT_FALSE(editor->Add("k", "v511", ChunkOf(kPayload), MemoryChunk()));
  // The refusal comes from the key side being full, yet the new value must not remain in the value
  // trie either.
  EXPECT_EQ(TrieValue(*dict->value_trie(), "v511"), "<none>");
  EXPECT_EQ(dict->Size(), 511u);

  // A pair is removed only if it exists. Here the key exists without that value, and next the
  // value exists without that key.
  EXPECT_FALSE(editor->Remove("k", "missing"));
  EXPECT_FALSE(editor->Remove("nothing", "v0"));
  // Removing the last pair of a node must also remove the node, on both sides. Each value here has
  // one pair, while "k" loses its node only after the 511th removal.
  for (int i = 0; i < 511; ++i) ASSERT_TRUE(editor->Remove("k", absl::StrCat("v", i))) << i;
  EXPECT_EQ(TrieValue(*dict->key_trie(), "k"), "<none>");
  EXPECT_EQ(TrieValue(*dict->value_trie(), "v0"), "<none>");
  EXPECT_EQ(dict->Size(), 0u);
  EXPECT_FALSE(editor->Remove("k", "v0"));
}

// Phrases store node ids of the opposite trie, so when an insertion relocates a node, the phrases
// that name it have to be corrected. A missed correction would make a pair unreachable or attach
// it to the wrong text.
TEST(MutableDictionaryTest, PairsStayReachableFromBothSidesWhenTrieNodesMove) {
  auto dict = Build(DATrieOptions());
  ASSERT_NE(dict, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(dict->Edit());
  // Many keys sharing prefixes make the double array relocate nodes.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 300; ++i) {
    // Each key and each value is distinct, so there are 300 separate pairs. For i = 20 the pair is
    // "k6x20" and "w7y6".
    pairs.emplace_back(absl::StrCat("k", i % 7, "x", i), absl::StrCat("w", i % 13, "y", i / 3));
  }
  for (const auto& [k, v] : pairs) {
    // Pads the key to six characters, so "k5x5" gives "k5x5..". The longest keys, such as
    // "k5x299", fill the width exactly, so no key is cut and each payload identifies its own pair.
    const std::string payload = absl::StrCat(k, "......").substr(0, 6);
    ASSERT_TRUE(editor->Add(k, v, ChunkOf(payload), MemoryChunk())) << k;
  }
  EXPECT_EQ(dict->Size(), pairs.size());
  // Verification waits until all insertions are done, because a later insertion can move the nodes
  // of an earlier pair.
  for (const auto& [k, v] : pairs) {
    const std::string payload = absl::StrCat(k, "......").substr(0, 6);
    EXPECT_THAT(PairsOfKey(*dict, k), ::testing::Contains(k + "=" + v + ":" + payload));
    EXPECT_THAT(PairsOfValue(*dict, v), ::testing::Contains(v + "<-" + k + ":" + payload));
  }
  auto loaded = Reload(*dict);
  EXPECT_EQ(PairsOfKey(*loaded, pairs[5].first), PairsOfKey(*dict, pairs[5].first));
}

TEST(MutableDictionaryTest, IteratorsTellPositionsAndBothIdsReadTheSamePair) {
  auto dict = Build(DATrieOptions(), {{"a", "x", ChunkOf("pay-ax"), {}},
                                      {"a", "y", ChunkOf("pay-ay"), {}},
                                      {"a", "z", ChunkOf("pay-az"), {}},
                                      {"b", "x", ChunkOf("pay-bx"), {}}});
  ASSERT_NE(dict, nullptr);
  EXPECT_THAT(PairsOfKey(*dict, "a"), ElementsAre("a=x:pay-ax", "a=y:pay-ay", "a=z:pay-az"));
  EXPECT_THAT(PairsOfValue(*dict, "x"), ElementsAre("x<-a:pay-ax", "x<-b:pay-bx"));

  scoped_destroyable_ptr<DictionaryInterface::Iterator> keys(
      dict->GetKeyIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(keys->Push("a"));
  // Position and list length are not part of the general iterator interface, so the test has to
  // cast to the base class that offers them.
  auto* key_base = dynamic_cast<MutableDictionaryInterface::IteratorBase*>(keys.get());
  ASSERT_NE(key_base, nullptr);
  std::vector<uint64_t> key_ids;
  for (; !keys->Done(); keys->Next()) {
    uint64_t id;
    ASSERT_TRUE(keys->GetEntryId(&id));
    // The entry id carries the position of the pair in the node's list, and it must agree with
    // what the iterator reports at each step.
    EXPECT_EQ(dictionary_utils::EntryIdPosition(id), key_base->GetCorrespondingIndex());
    EXPECT_EQ(key_base->GetCorrespondingSize(), 3u);
    key_ids.push_back(id);
  }
  ASSERT_EQ(key_ids.size(), 3u);
  EXPECT_TRUE(dictionary_utils::IsKeySideEntryId(key_ids[0]));
  // The list length can also be found from an id alone, without the iterator that produced it.
  EXPECT_EQ(dict->GetCorrespondingSize(key_ids[0]), 3);

  scoped_destroyable_ptr<DictionaryInterface::Iterator> values(
      dict->GetValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(values->Push("x"));
  auto* value_base = dynamic_cast<MutableDictionaryInterface::IteratorBase*>(values.get());
  ASSERT_NE(value_base, nullptr);
  uint64_t value_id;
  ASSERT_TRUE(values->GetEntryId(&value_id));
  EXPECT_FALSE(dictionary_utils::IsKeySideEntryId(value_id));
  // Counts the keys of "x", which are "a" and "b", whereas the key side counted the three values
  // of "a".
  EXPECT_EQ(value_base->GetCorrespondingSize(), 2u);
  EXPECT_EQ(dict->GetCorrespondingSize(value_id), 2);

  // Pair (a, x) from both sides.
  for (uint64_t id : {key_ids[0], value_id}) {
    MemoryChunk payload;
    std::string key;
    std::string value;
    ASSERT_TRUE(dict->GetKeyValuePayload(id, &payload));
    EXPECT_EQ(ChunkBytes(payload), "pay-ax");
    ASSERT_TRUE(dict->GetKey(id, &key));
    ASSERT_TRUE(dict->GetValue(id, &value));
    EXPECT_EQ(key + value, "ax");
    // With a value payload width of 0 the call succeeds and yields an empty chunk; it does not
    // fail.
    EXPECT_TRUE(dict->GetValuePayload(id, &payload));
    EXPECT_EQ(payload.GetSize(), 0u);
  }
  // A position past the node's list names nothing.
  MemoryChunk payload;
  // The position sits from bit 32 upwards. The first id has position 0, so the OR makes it 3,
  // while the list of "a" has only positions 0 to 2.
  EXPECT_FALSE(dict->GetKeyValuePayload(key_ids[0] | (uint64_t{3} << 32), &payload));
  uint16_t fingerprint;
  // The options of this dictionary request no fingerprint, so a valid id still has none to return.
  EXPECT_FALSE(dict->GetValueFingerprint(key_ids[0], &fingerprint));
}

TEST(MutableDictionaryTest, UserDictionaryOptionsKeepFingerprintsAndValuePayloads) {
  auto dict = Build(UserDictionaryOptions(), {{"ka", "ca", ChunkOf(kPayload), {}}});
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(TrieValue(*dict->key_trie(), "ka").size(), 4u);
  const std::string value = TrieValue(*dict->value_trie(), "ca");
  // Four bytes of range word plus two of fingerprint. The fingerprint therefore starts at offset
  // 4, where the next check reads it.
  ASSERT_EQ(value.size(), 6u);
  const uint16_t expected = dictionary_utils::Fingerprint16("ca");
  EXPECT_EQ(value.substr(4), std::string(reinterpret_cast<const char*>(&expected), 2));
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict->GetKeyIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->Push("ka"));
  uint16_t fingerprint = 0;
  ASSERT_TRUE(it->GetValueFingerprint(&fingerprint));
  EXPECT_EQ(fingerprint, expected);

  DictionaryBuilderInterface::Options options = DATrieOptions();
  options.bytes_per_value_payload = 2;
  // Only the value side changes its trie type and the key side stays on the plain one, so this
  // also covers a dictionary whose two tries differ.
  options.value_options.trie_type_name = "VariableValueLengthTrie";
  options.value_options.inner_trie_type_name = "DATrie";
  auto with_payload = Build(options, {{"k", "v", ChunkOf(kPayload), ChunkOf("vp")}});
  ASSERT_NE(with_payload, nullptr);
  scoped_destroyable_ptr<DictionaryInterface::Editor> editor(with_payload->Edit());
  // Update rewrites the value payload, UpdateKeyValuePayload leaves it.
  ASSERT_TRUE(editor->Update("k", "v", ChunkOf(kPayload), ChunkOf("VP")));
  ASSERT_TRUE(editor->UpdateKeyValuePayload("k", "v", ChunkOf("PAYLD2")));
  EXPECT_THAT(PairsOfValue(*with_payload, "v"), ElementsAre("v<-k:PAYLD2"));
  scoped_destroyable_ptr<DictionaryInterface::Iterator> values(
      with_payload->GetValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(values->Push("v"));
  MemoryChunk payload;
  ASSERT_TRUE(values->GetValuePayload(&payload));
  // The value payload went from "vp" to "VP" in Update and kept that through
  // UpdateKeyValuePayload, which changed only the six key-value bytes.
  EXPECT_EQ(ChunkBytes(payload), "VP");
  // Called for its round-trip checks, here on an image that also contains a value payload.
  Reload(*with_payload);
}

// Builds the older layout by hand: the message at the start of a current image is replaced with
// six plain words, and the remaining sections are reused unchanged.
TEST(MutableDictionaryTest, LegacyImageLoadsAndPersistsInMessageForm) {
  auto dict = Build(DATrieOptions(), {{"k", "v", ChunkOf(kPayload), {}}});
  ASSERT_NE(dict, nullptr);
  const std::string image = tolva_testing::PersistedBytes(*dict);
  uint32_t meta_length;
  std::memcpy(&meta_length, image.data(), 4);
  // The message follows a four-byte length, and the section is padded to a multiple of eight. A
  // length of 12 ends at 16 exactly, while 13 would end at 17 and is padded to 24.
  const size_t meta_section = (4 + meta_length + 7) / 8 * 8;
  // Six words take 24 bytes, a multiple of eight, so the sections behind them keep their
  // alignment. The 6 equals the key-value payload width of this dictionary.
  const std::string legacy = U32(0) + U32(6) + U32(0) + U32(0) + U32(0) + U32(1) +
                             image.substr(meta_section);
  DataVersionHeader header;
  // The header tells Load which layout to expect. The same header goes to the size query below, so
  // that it counts the older layout too.
  header.major_version = 2;
  MutableDictionary loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(legacy), header), legacy.size());
  EXPECT_EQ(loaded.GetSerializedSizeInBytes(header), legacy.size());
  EXPECT_EQ(loaded.Size(), 1u);
  EXPECT_THAT(PairsOfKey(loaded, "k"), ElementsAre(std::string("k=v:") + kPayload));
  // Persisting without that header writes the message form, and the result is byte for byte the
  // image the legacy bytes were made from.
  EXPECT_EQ(tolva_testing::PersistedBytes(loaded), image);

  // The same bytes under the latest header are no message.
  MutableDictionary refused;
  LogCapture log;
  // Only the first 20 bytes are given, four short of the fixed words, under the same header as
  // before. Load reports the failure as 0 bytes consumed.
  EXPECT_EQ(refused.Load(ChunkOf(legacy.substr(0, 20)), header), 0u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to load meta data for user dictionary."));
}

// Each failed load runs on a dictionary that already has contents, to show that those are replaced
// only after the whole new image was accepted.
TEST(MutableDictionaryTest, DamagedImagesFailWithTheirSectionAndKeepTheLoadedDictionary) {
  auto dict = Build(DATrieOptions(), {{"k", "v", ChunkOf(kPayload), {}}});
  ASSERT_NE(dict, nullptr);
  const std::string image = tolva_testing::PersistedBytes(*dict);
  MutableDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  uint32_t meta_length;
  std::memcpy(&meta_length, image.data(), 4);
  // The key trie is the first section after the padded message, so this offset also marks where
  // the message part can be swapped out.
  const size_t key_trie_at = (4 + meta_length + 7) / 8 * 8;
  struct Damage {
    size_t keep;
    const char* message;
  };
  // Each length cuts into a different section. Two bytes do not even hold the message length,
  // three bytes past the offset leave a broken key trie, and one missing final byte harms only the
  // value-key phrase table, which comes last.
  for (const Damage& d : {Damage{2, "[MutableDictionary] Failed to read in the meta_data."},
                          Damage{key_trie_at + 3, "[MutableDictionary] Failed to load the key trie."},
                          Damage{image.size() - 1,
                                 "[MutableDictionary] Failed to load the value-key phrase table."}}) {
    const absl::StatusOr<uint64_t> n = loaded.LoadFromMemoryChunk(ChunkOf(image.substr(0, d.keep)), "");
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.status().message(), d.message);
    EXPECT_EQ(n.status().code(), absl::StatusCode::kInternal);
    // Compared after each failure, so a partial load that altered any section would be noticed.
    EXPECT_EQ(tolva_testing::PersistedBytes(loaded), image);
  }
  // A payload width beyond the image would size the editor's buffers.
  for (const bool key_value : {true, false}) {
    // Starts from a copy of the valid meta data, so the single altered width is the only reason
    // for the refusal.
    proto::MutableDictionaryMetaData meta = loaded.meta_data();
    if (key_value) {
      meta.set_bytes_per_key_value_payload(0x7fffffff);
    } else {
      meta.set_bytes_per_value_payload(0x7fffffff);
    }
    // Repeats the layout of length, message and zero padding. The padding must be computed anew
    // because the huge width takes five bytes in the encoded message and can move the end of the
    // section.
    std::string bytes = U32(meta.ByteSizeLong()) + meta.SerializeAsString();
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    const absl::StatusOr<uint64_t> n =
        loaded.LoadFromMemoryChunk(ChunkOf(bytes + image.substr(key_trie_at)), "");
    ASSERT_FALSE(n.ok());
    EXPECT_THAT(n.status().message(),
                ::testing::HasSubstr("Payload sizes in the meta data exceed the image"));
    EXPECT_EQ(tolva_testing::PersistedBytes(loaded), image);
  }
  // A dictionary that was never loaded answers with null or zero instead of failing hard, so
  // callers have to check the editor and iterators they receive.
  MutableDictionary empty;
  EXPECT_EQ(empty.Edit(), nullptr);
  EXPECT_EQ(empty.GetKeyIterator(DictionaryInterface::kExactMatch), nullptr);
  EXPECT_EQ(empty.GetSerializedSizeInBytes(), 0u);
  EXPECT_FALSE(empty.Persist(nullptr));
}

TEST(MutableDictionaryTest, BreadthFirstKeySearchYieldsEachPairOfEachMatchedKey) {
  auto dict = Build(DATrieOptions(), {{"ab", "x", ChunkOf("pay-01"), {}},
                                      {"ab", "y", ChunkOf("pay-02"), {}},
                                      {"b", "z", ChunkOf("pay-03"), {}}});
  ASSERT_NE(dict, nullptr);
  // Edges run between numbered vertices, and preparing vertex 2 gathers the pairs whose key is
  // spelled by a path ending there. "ab" comes from the edges 0 to 1 and 1 to 2, and "b" from the
  // second edge alone, so a path may begin at a vertex other than 0.
  DictionaryInterface::BFSIteratorOptions options;
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(dict->GetBFSKeyIterator(options));
  ASSERT_NE(it, nullptr);
  BFSIteratorInput a;
  a.from = 0;
  a.to = 1;
  a.text = "a";
  it->Add(a);
  BFSIteratorInput b;
  b.from = 1;
  b.to = 2;
  b.text = "b";
  it->Add(b);
  it->PrepareEntries(2);
  std::vector<std::string> found;
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    found.push_back(key + "=" + value);
  }
  EXPECT_THAT(found, ::testing::UnorderedElementsAre("ab=x", "ab=y", "b=z"));
  // An edge into the prepared vertex clears the position until the next
  // preparation.
  it->PrepareEntries(2);
  // Shows that the iterator has a position again, so the failed read below is due to the added
  // edge and not to an empty result.
  ASSERT_FALSE(it->Done());
  it->Add(b);
  std::string value;
  EXPECT_FALSE(it->GetValue(&value));
}

TEST(MutableDictionaryTest, LexiconWalksCharactersAndSkipsTheSeparator) {
  // "é" is two bytes; the separator 0x5F is transparent.
  std::vector<Entry> entries = {{"a_\xC3\xA9", "x", ChunkOf(std::string("\x05\0\0\0\0\0", 6)), {}},
                                {"a_\xC3\xA9", "y", ChunkOf(std::string("\x09\0\0\0\0\0", 6)), {}},
                                {"ab", "z", ChunkOf(std::string("\0\0\0\0\0\0", 6)), {}}};
  auto dict = Build(DATrieOptions(), entries);
  ASSERT_NE(dict, nullptr);
  proto::DictionaryBasedLexiconConfig config;
  // Characters equal to this one are passed over during the walk, so "a_é" is traversed as "aé".
  config.set_ignored_key_char('_');
  const std::string serialized = config.SerializeAsString();
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      dict->GetTraversableLexiconInterface(&serialized));
  ASSERT_NE(lexicon, nullptr);
  std::vector<keyboard::decoder::LexiconNode> level1;
  lexicon->GetChildren(lexicon->GetRootNode(), &level1);
  // All keys begin with "a", so the root has one child even though there are three pairs.
  ASSERT_EQ(level1.size(), 1u);
  EXPECT_EQ(level1[0].code, 'a');
  std::vector<keyboard::decoder::LexiconNode> level2;
  lexicon->GetChildren(level1[0], &level2);
  std::vector<int32_t> codes;
  for (const auto& node : level2) codes.push_back(node.code);
  // The codes are whole code points: 0xE9 stands for the two bytes C3 A9. The separator does not
  // appear as a child, and its own child is offered directly under "a".
  EXPECT_THAT(codes, ::testing::UnorderedElementsAre('b', 0xE9));
  for (const auto& node : level2) {
    float log_prob = 0;
    if (node.code == 0xE9) {
      // The key is rebuilt from the characters walked, so the separator is absent from it.
      EXPECT_EQ(lexicon->GetKey(node), "a\xC3\xA9");
      ASSERT_TRUE(lexicon->TermLogProb(node, &log_prob));
      // The two pairs of this key have counts 5 and 9, and the larger one decides: ln 9 is about
      // 2.197, whereas ln 5 would be 1.609 and the sum 14 would give 2.639. The tolerance allows
      // for a rounded stored value.
      EXPECT_NEAR(log_prob, std::log(9.0f), 0.02);
    } else {
      // Every pair of "ab" has count 0.
      EXPECT_TRUE(lexicon->IsEndOfTerm(node));
      EXPECT_FALSE(lexicon->TermLogProb(node, &log_prob));
    }
  }
  EXPECT_FALSE(lexicon->IsEndOfTerm(level1[0]));
  LogCapture log;
  // A lone 0xFF is an unfinished varint, so it cannot be parsed as a message. The caller still
  // gets a usable lexicon, and the problem shows only in the log.
  const std::string garbage = "\xFF";
  std::unique_ptr<keyboard::decoder::LexiconInterface> fallback(
      dict->GetTraversableLexiconInterface(&garbage));
  EXPECT_TRUE(fallback->EncodesCodepoints());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to parse config string, default config is used."));
}

TEST(MutableDictionaryBuilderTest, BuildsEmptyAndRefusesBadEntries) {
  auto empty = Build(DATrieOptions());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Size(), 0u);
  EXPECT_EQ(empty->key_trie()->Size(), 0u);
  Reload(*empty);
  // One entry with a payload of the wrong length makes the whole build fail; it is not skipped.
  EXPECT_EQ(Build(DATrieOptions(), {{"k", "v", ChunkOf("short"), {}}}), nullptr);
  // Any order gives the same dictionary.
  const std::string sorted = tolva_testing::PersistedBytes(*Build(
      DATrieOptions(), {{"a", "x", ChunkOf(kPayload), {}}, {"b", "y", ChunkOf(kPayload), {}}}));
  // Compares persisted bytes, which is stricter than comparing pairs: node ids and phrase offsets
  // must also be independent of the order in which the entries were given.
  EXPECT_EQ(tolva_testing::PersistedBytes(*Build(DATrieOptions(), {{"b", "y", ChunkOf(kPayload), {}},
                                                                    {"a", "x", ChunkOf(kPayload), {}}})),
            sorted);
}

TEST(MutableDictionaryBuilderTest, BuildersAreFoundByDictionaryName) {
  std::unique_ptr<DictionaryBuilderInterface> two(
      DictionaryBuilderFactory::CreateBuilderByDictionaryName("MutableDictionary"));
  // The cast tells the two builders apart, since both are returned through the same interface.
  EXPECT_NE(dynamic_cast<MutableDictionaryBuilder*>(two.get()), nullptr);
  std::unique_ptr<DictionaryBuilderInterface> single(
      DictionaryBuilderFactory::CreateBuilderByDictionaryName("SingleTrieMutableDictionary"));
  EXPECT_NE(dynamic_cast<SingleTrieMutableDictionaryBuilder*>(single.get()), nullptr);
  LogCapture log;
  EXPECT_EQ(DictionaryBuilderFactory::CreateBuilderByDictionaryName("NoSuchDictionary"), nullptr);
  std::vector<Entry> entries;
  EXPECT_EQ(dictionary_builder_utils::BuildDictionary("NoSuchDictionary", DATrieOptions(), &entries),
            nullptr);
  // One error comes from the factory call and one from BuildDictionary, so a failed lookup is
  // logged once per attempt and not twice.
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 2u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError)[0], HasSubstr("NoSuchDictionary"));
  // A superset is enough because other builders linked into the program may be registered as well.
  // Names belong to the builders, while aliases are the dictionary names used for the lookup.
  EXPECT_THAT(DictionaryBuilderRegisterer::GetNames(),
              ::testing::IsSupersetOf({"MutableDictionaryBuilder",
                                       "SingleTrieMutableDictionaryBuilder"}));
  EXPECT_THAT(DictionaryBuilderRegisterer::GetAliases(),
              ::testing::IsSupersetOf({"MutableDictionary", "SingleTrieMutableDictionary"}));
  // The dictionaries themselves are registered too, separately from their builders, so they can be
  // created by name without any options.
  EXPECT_TRUE(DataModelInterfaceRegisterer::CreateByNameOrAlias("MutableDictionary").ok());
  EXPECT_TRUE(DataModelInterfaceRegisterer::CreateByNameOrAlias("SingleTrieMutableDictionary").ok());
}

}  // namespace mutable_dictionary_test
}  // namespace i18n_input::engine::hmm
