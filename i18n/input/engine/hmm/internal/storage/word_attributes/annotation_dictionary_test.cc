/*
 * Checks loading, replacing and writing of AnnotationDictionary against byte images built by the
 * test helpers. One image is first compared with a literal, so the cases built from it rest on
 * known bytes. The loading cases then vary how the chunk ends. The writing test goes from chunk to
 * dictionary to a new chunk and back, comparing bytes where the order of entries is certain, and
 * sizes and lookups where it is not.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/translator_data/annotation_dictionary_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::tolva_testing::AnnotationDictionaryImage;
using ::tolva_testing::AnnotationDictionaryString;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

TEST(AnnotationDictionaryTest, LoadsPairsToTheEndOfTheChunk) {
  const std::string abc = AnnotationDictionaryImage({{"abc", "x"}});
  // Key: length 3, three bytes, one zero to reach 8. Value: length 1, one byte, three zeros. That
  // makes 16 bytes, the consumed count that the broken tails below fall back to.
  ASSERT_EQ(abc, std::string("\3\0\0\0abc\0\1\0\0\0x\0\0\0", 16));
  const std::string two = AnnotationDictionaryImage({{"abc", "x"}, {"", "empty key"}});
  const std::string key_only = abc + AnnotationDictionaryString("dropped");
  struct Case {
    std::string bytes;
    uint64_t consumed;
    std::optional<std::string> abc;
  };
  const Case cases[] = {
      {"", 0, std::nullopt},
      {abc, 16, "x"},
      {two, two.size(), "x"},
      // A later value of a key wins.
      {abc + AnnotationDictionaryImage({{"abc", "y"}}), 32, "y"},
      // A key without its value, a cut-off value, a cut-off header.
      {key_only, 16, "x"},
      {key_only + std::string("\5\0\0\0ab", 6), 16, "x"},
      {abc + std::string("\3\0", 2), 16, "x"},
      // The last value's padding is missing: the pair is whole, and only
      // the chunk's bytes are consumed.
      {abc.substr(0, 13), 13, "x"},
  };
  for (const Case& c : cases) {
    AnnotationDictionary dictionary;
    absl::StatusOr<uint64_t> consumed = dictionary.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_TRUE(consumed.ok());
    EXPECT_EQ(*consumed, c.consumed) << c.bytes.size();
    EXPECT_EQ(dictionary.LookUp("abc"), c.abc) << c.bytes.size();
    EXPECT_EQ(dictionary.LookUp("dropped"), std::nullopt);
  }
}

TEST(AnnotationDictionaryTest, ReloadReplacesTheEntries) {
  std::unique_ptr<DataModelInterface> model(
      DataModelFactory::CreateByTypeName("AnnotationDictionary"));
  auto* dictionary = dynamic_cast<AnnotationDictionary*>(model.get());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->LookUp("abc"), std::nullopt);
  // The class declares no LoadFromFile of its own, so this call shows what it inherits.
  EXPECT_EQ(dictionary->LoadFromFile("/p", "").code(), absl::StatusCode::kUnimplemented);
  ASSERT_TRUE(
      dictionary->LoadFromMemoryChunk(ChunkOf(AnnotationDictionaryImage({{"abc", "x"}})), "").ok());
  ASSERT_TRUE(
      dictionary->LoadFromMemoryChunk(ChunkOf(AnnotationDictionaryImage({{"de", "y"}})), "").ok());
  EXPECT_EQ(dictionary->LookUp("abc"), std::nullopt);
  EXPECT_EQ(dictionary->LookUp("de"), "y");
}

TEST(AnnotationDictionaryTest, PersistWritesTheStoredForm) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  AnnotationDictionary dictionary;
  EXPECT_TRUE(dictionary.Persist(&persister));
  EXPECT_EQ(dictionary.GetSerializedSizeInBytes(), 0u);
  EXPECT_EQ(out.GetSize(), 0u);
  EXPECT_FALSE(dictionary.Persist(nullptr));
  // One entry has one order.
  const std::string one = AnnotationDictionaryImage({{"abcd", "annotation of abcd"}});
  ASSERT_TRUE(dictionary.LoadFromMemoryChunk(ChunkOf(one), "").ok());
  EXPECT_EQ(dictionary.GetSerializedSizeInBytes(), one.size());
  // The persister wrote nothing for the empty dictionary above, so out holds just this entry and
  // can be compared whole.
  ASSERT_TRUE(dictionary.Persist(&persister));
  EXPECT_EQ(ChunkBytes(out), one);
  // Several round-trip through the loader.
  const std::string many =
      AnnotationDictionaryImage({{"a", "1"}, {"bb", "22"}, {"ccccccc", ""}, {"", "z"}});
  ASSERT_TRUE(dictionary.LoadFromMemoryChunk(ChunkOf(many), "").ok());
  MemoryChunk again;
  MemoryChunkStoragePersister again_persister(&again);
  ASSERT_TRUE(dictionary.Persist(&again_persister));
  // Hash map order is unspecified, so the bytes may differ from the input while the size may not:
  // 16 + 16 + 24 + 16 = 72. The third pair is larger because its 7-byte key needs 11 bytes, padded
  // to 16.
  EXPECT_EQ(again.GetSize(), many.size());
  EXPECT_EQ(dictionary.GetSerializedSizeInBytes(), many.size());
  AnnotationDictionary reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemoryChunk(again, "").ok());
  for (const char* key : {"a", "bb", "ccccccc", ""}) {
    EXPECT_EQ(reloaded.LookUp(key), dictionary.LookUp(key)) << key;
    // Two missing values would compare equal above, so this also demands that the key is there.
    // For "ccccccc" the value is empty, which still differs from no value.
    EXPECT_NE(reloaded.LookUp(key), std::nullopt) << key;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
