/*
 * Exercises FixedPhraseTable directly, through a named model image compared byte by byte, and with
 * images that Load must refuse. The expected images are written as literals, which pins the disk
 * layout as well as the round trip. The factory is tested for exact name matching.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;

TEST(FixedPhraseTableTest, AddressesPhrasesByOffset) {
  FixedPhraseTable table(12);
  EXPECT_FALSE(table.AddPhrase("abcdefghijkl", 12, nullptr));  // not initialised
  ASSERT_TRUE(table.Initialize());
  // Starts at a value no 12-byte phrase can have, so reading 0 afterwards shows that AddPhrase
  // wrote it.
  size_t offset = 99;
  ASSERT_TRUE(table.AddPhrase("abcdefghijkl", 12, &offset));
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(table.AddPhrase("ABCDEFGHIJKL", 12, &offset));
  EXPECT_EQ(offset, 12u);
  EXPECT_FALSE(table.AddPhrase("short", 5, &offset));
  EXPECT_FALSE(table.AddPhrase(nullptr, 12, &offset));
  const void* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(table.GetPhrase(12, &data, &size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "ABCDEFGHIJKL");
  // 6 falls inside the first phrase, and 24 is the end of the used bytes, where no phrase starts.
  EXPECT_FALSE(table.GetPhrase(6, &data, &size));
  EXPECT_FALSE(table.GetPhrase(24, &data, &size));
  EXPECT_EQ(table.Size(), 2u);
  // A default table has phrase size 0, which only Load can replace.
  EXPECT_FALSE(FixedPhraseTable().Initialize());
}

TEST(FixedPhraseTableTest, NamedModelRoundTrip) {
  FixedPhraseTable table(3);
  ASSERT_TRUE(table.Initialize());
  ASSERT_TRUE(table.AddPhrase("abc", 3, nullptr));
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(storage_utils::PersistModelWithNameHeader8BytesAligned(table, &persister));
  // The name's length, 16, and its 16 letters take 20 bytes, padded to 24. Count 1, size 3 and
  // "abc" padded to 8 add 16 more, so the phrase starts at 24 + 8 = 32. The explicit lengths keep
  // the zero bytes inside the literals.
  EXPECT_EQ(ChunkBytes(image), std::string("\x10\0\0\0FixedPhraseTable\0\0\0\0", 24) +
                                   std::string("\x01\0\0\0\x03\0\0\0abc\0\0\0\0\0", 16));
  size_t offset = 0;
  std::unique_ptr<PhraseTableInterface> loaded(
      storage_utils::CreateModelWithNameHeaderAligned<PhraseTableInterface, PhraseTableFactory>(
          image, 8, &offset));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(offset, image.GetSize());
  void* data = nullptr;
  ASSERT_TRUE(loaded->GetMutablePhrase(0, &data, nullptr));
  std::memcpy(data, "xyz", 3);
  // The loaded table copied itself before the write.
  EXPECT_EQ(ChunkBytes(image).substr(32, 3), "abc");
  EXPECT_TRUE(loaded->AddPhrase("def", 3, &offset));
  // Appending goes on at byte 3, right after "abc"; the padding on disk is not part of the used
  // bytes.
  EXPECT_EQ(offset, 3u);
}

TEST(FixedPhraseTableTest, LoadRefusesBadImages) {
  FixedPhraseTable table(4);
  ASSERT_TRUE(table.Initialize());
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first image promises 2 * 4 = 8 phrase bytes but has 7. The second has its phrase but ends
  // at 12 instead of 16. In the fourth, the product of the two largest 32-bit numbers must stay
  // large instead of wrapping to something that fits.
  const Case cases[] = {
      {"phrases cut short", std::string("\x02\0\0\0\x04\0\0\0abcdefg", 15)},
      {"padding missing", std::string("\x01\0\0\0\x04\0\0\0abcd", 12)},
      {"phrase size 0", std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"count x size past the chunk", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)},
      {"meta data cut", std::string("\x01\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.Load(ChunkOf(c.bytes)), 0u) << c.what;
    EXPECT_EQ(table.Size(), 0u) << c.what;
    EXPECT_TRUE(table.AddPhrase("abcd", 4, nullptr)) << c.what;  // still the 4-byte table
    // Empties the table again so that the next case can expect a size of 0.
    ASSERT_TRUE(table.Initialize());
  }
}

TEST(PhraseTableFactoryTest, ExactNameOnly) {
  std::unique_ptr<PhraseTableInterface> table(
      PhraseTableFactory::CreateByTypeName("FixedPhraseTable"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetClassName(), "FixedPhraseTable");
  // Wrong case, a trailing space and an empty name all have to give null.
  for (const char* name : {"fixedphrasetable", "FixedPhraseTable ", ""}) {
    EXPECT_EQ(PhraseTableFactory::CreateByTypeName(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
