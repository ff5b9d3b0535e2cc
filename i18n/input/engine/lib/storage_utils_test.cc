#include "i18n/input/engine/lib/storage_utils.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;



// A model that is `size` bytes of its letter.
class Letters {
 public:
  explicit Letters(size_t size = 0, char letter = 'a') : size_(size), letter_(letter) {}
  // Takes the first byte as the letter and consumes the run of equal bytes, so "qqq" followed by
  // zero padding loads as 3. A model must therefore be followed by a different byte, or the run
  // would continue into it.
  size_t Load(const MemoryChunk& chunk) {
    if (chunk.GetSize() < 1) return 0;
    letter_ = static_cast<char>(chunk.GetConstBasePointer()[0]);
    size_t n = 0;
    while (n < chunk.GetSize() && chunk.GetConstBasePointer()[n] == letter_) ++n;
    size_ = n;
    return n;
  }
  bool Persist(StoragePersisterInterface* persister) const {
    const std::string bytes(size_, letter_);
    return persister->Append(bytes.data(), bytes.size());
  }
  size_t GetSerializedSizeInBytes() const { return size_; }
  std::string GetClassName() const { return "Letters"; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  char letter_;
};

// Returns null for a name it does not know, which the loading helpers report as a failure.
struct LettersFactory {
  static Letters* CreateByTypeName(const std::string& name) {
    return name == "Letters" ? new Letters : nullptr;
  }
};

// Fails every Append after the first `allowed`.
class FailingPersister : public StoragePersisterInterface {
 public:
  explicit FailingPersister(int allowed) : allowed_(allowed) {}
  // The count is compared before it is decremented: with 1 allowed, the first call succeeds and
  // the second sees 0 and fails.
  bool Append(const void*, size_t) override { return allowed_-- > 0; }
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  int allowed_;
};

TEST(BufferUtilsTest, StringsAndTypeNames) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(buffer_utils::PersistStringAligned("FixedPhraseTable", 8, &persister));
  // The 4-byte length 0x10 and 16 letters make 20 bytes, and 4 zeros round them up to 24. The
  // explicit length keeps the embedded zeros in the expected string.
  EXPECT_EQ(ChunkBytes(out), std::string("\x10\0\0\0FixedPhraseTable\0\0\0\0", 24));

  struct Case {
    std::string name;
    size_t bytes;
  };
  // With the 4-byte header, "abcd" fills 8 bytes exactly, "abcde" needs 9 and is padded to 16, and
  // the empty name is a padded header of 8.
  for (const Case& c : {Case{"abcd", 8}, Case{"abcde", 16}, Case{"", 8}}) {
    MemoryChunk image;
    MemoryChunkStoragePersister p(&image);
    ASSERT_TRUE(buffer_utils::PersistStringAligned(c.name, 8, &p));
    EXPECT_EQ(image.GetSize(), c.bytes) << c.name;
    size_t offset = 0;
    std::string name;
    ASSERT_TRUE(buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
        image.GetConstBasePointer(), image.GetSize(), 8, &offset, &name));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(offset, c.bytes);
    // The padding is part of a type-name header.
    offset = 0;
    name.clear();
    EXPECT_FALSE(buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
        image.GetConstBasePointer(), image.GetSize() - 1, 8, &offset, &name));
    EXPECT_EQ(offset, 0u);
  }
}

TEST(BufferUtilsTest, RefusedTypeNames) {
  // The header says 0x81 = 129 bytes. With 3 bytes of padding that makes the 132 that follow, so
  // the name is not refused for being cut short.
  std::string too_long("\x81\0\0\0", 4);
  too_long += std::string(132, 'a');
  size_t offset = 0;
  std::string name;
  EXPECT_FALSE(buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
      too_long.data(), too_long.size(), 8, &offset, &name));
  // The length 4 matches the bytes that follow and no padding is due, which leaves the two
  // non-ASCII bytes as the reason for refusal.
  const std::string accented("\x04\0\0\0" "ab\xC3\xA9", 8);
  name = "kept?";
  EXPECT_FALSE(buffer_utils::ReadTypeNameFromPtrWithLengthHeaderAligned(
      accented.data(), accented.size(), 8, &offset, &name));
  // Unlike the offset, the output name is not preserved on failure: the earlier text is gone.
  EXPECT_EQ(name, "");
  EXPECT_EQ(offset, 0u);
  // A plain string reader accepts a header without its padding.
  const std::string plain("\x03\0\0\0" "abc", 7);
  name.clear();
  ASSERT_TRUE(buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(plain.data(), plain.size(),
                                                                     8, &offset, &name));
  EXPECT_EQ(name, "abc");
  // The offset counts the padding although the data ends at 7, so it can land past the end of the
  // input.
  EXPECT_EQ(offset, 8u);
  // An offset past the end reads nothing.
  offset = 100;
  uint32_t value;
  EXPECT_FALSE(buffer_utils::ReadFromPtr(plain.data(), plain.size(), 1, &offset, &value));
  EXPECT_EQ(offset, 100u);
}

TEST(BufferUtilsTest, LengthPrefixedBlocks) {
  // The images take 16, 8 and 16 bytes: 3 bytes are padded to 8, while 0 and 8 need no padding.
  for (size_t n : {3u, 0u, 8u}) {
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    ASSERT_TRUE(buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(
        ChunkOf(std::string(n, 'x')), 8, &persister));
    EXPECT_EQ(image.GetSize(), 8 + n + buffer_utils::Padding(n, 8));
    size_t offset = 0;
    // Starts with content to show that the block is replaced, even by an empty one.
    MemoryChunk block = ChunkOf("stale");
    ASSERT_TRUE(buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(image, 8, &offset, &block));
    EXPECT_EQ(ChunkBytes(block), std::string(n, 'x'));
    EXPECT_EQ(offset, image.GetSize());
  }
  // A length above what follows: the offset has moved past the header.
  const MemoryChunk short_block = ChunkOf(std::string("\x10\0\0\0\0\0\0\0abc", 11));
  size_t offset = 0;
  MemoryChunk block;
  EXPECT_FALSE(buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(short_block, 8, &offset,
                                                                      &block));
  // A caller that wants to retry must restore the offset itself, in contrast to the type-name
  // reader, which leaves it alone.
  EXPECT_EQ(offset, 8u);
  // The length is 2^64 - 1. Adding the 8 header bytes to it would wrap around to 7, so a bounds
  // check written as a plain sum would accept it.
  const MemoryChunk huge = ChunkOf(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  offset = 0;
  EXPECT_FALSE(buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(huge, 8, &offset, &block));
}

TEST(BufferUtilsTest, PersistStopsAtTheFirstFailedAppend) {
  FailingPersister fails_second(1);
  EXPECT_FALSE(buffer_utils::PersistStringAligned("abc", 8, &fails_second));
  // The 3 data bytes use up the one allowed append, and the append of 5 padding bytes fails.
  FailingPersister fails_padding(1);
  EXPECT_FALSE(buffer_utils::PersistAligned("abc", 3, 8, &fails_padding));
  // Eight bytes are already aligned, so no padding is appended and one successful call is enough.
  FailingPersister aligned(1);
  EXPECT_TRUE(buffer_utils::PersistAligned("abcdefgh", 8, 8, &aligned));
}

TEST(CodingUtilsTest, Base128) {
  struct Case {
    std::string bytes;
    bool ok;
    std::vector<uint32_t> values;
  };
  // Each byte carries 7 bits, lowest group first, and its high bit says that more follow: 96 01 is
  // 22 + 1 * 128 = 150. A fifth byte may add only 4 bits to a 32-bit value, so 0F is the largest
  // accepted there and 10 overflows.
  const Case cases[] = {
      {std::string("\x96\x01", 2), true, {150}},
      {std::string("\xFF\xFF\xFF\xFF\x0F", 5), true, {4294967295u}},
      {std::string("\xFF\xFF\xFF\xFF\x10", 5), false, {}},
      {std::string("\x05\x96", 2), false, {5}},  // cut short after a whole value
      {std::string("\x80\x80\x80\x80\x80\x01", 6), false, {}},
      {"", true, {}},
      {std::string("\x00\x7F\x80\x01", 4), true, {0, 127, 128}},
  };
  for (const Case& c : cases) {
    // The 99 must disappear in every case, failed ones included: decoding replaces the old
    // contents.
    std::vector<uint32_t> values = {99};
    EXPECT_EQ(coding_utils::DecodeUint32sFromString(c.bytes, &values), c.ok);
    EXPECT_EQ(values, c.values);
  }
  // Position 2 is the end of the two-byte input, and the negative position tried next is refused
  // as well.
  int position = 2;
  uint32_t value = 0;
  EXPECT_FALSE(coding_utils::DecodeUint32FromString("\x01\x02", &position, &value));
  position = -1;
  EXPECT_FALSE(coding_utils::DecodeUint32FromString("\x01\x02", &position, &value));
  position = 1;
  ASSERT_TRUE(coding_utils::DecodeUint32FromString("\x01\x02", &position, &value));
  EXPECT_EQ(value, 2u);
  // The position moves past the byte just decoded.
  EXPECT_EQ(position, 2);
}

TEST(PersisterTest, MemoryTargetStartsEmpty) {
  MemoryChunk target = ChunkOf("old data");
  MemoryChunkStoragePersister persister(&target);
  EXPECT_EQ(target.GetSize(), 0u);
  ASSERT_TRUE(persister.Append("new", 3));
  // A null pointer is acceptable only when there is nothing to copy.
  EXPECT_TRUE(persister.Append(nullptr, 0));
  EXPECT_FALSE(persister.Append(nullptr, 1));
  EXPECT_EQ(ChunkBytes(target), "new");
  EXPECT_TRUE(persister.Close());
  // The first Close detached the target, so the second has nothing to close and later bytes are
  // refused.
  EXPECT_FALSE(persister.Close());
  EXPECT_FALSE(persister.Append("x", 1));
}

TEST(PersisterTest, FileTarget) {
  tolva_testing::ScratchDir dir;
  // The old contents are longer than the 6 bytes written below, so any leftover would show up in
  // the comparison.
  const std::string path = dir.Write("out.bin", "previous contents");
  FileStoragePersister persister;
  EXPECT_FALSE(persister.Append("x", 1));
  EXPECT_FALSE(persister.Flush());
  ASSERT_TRUE(persister.Initialize(path));
  ASSERT_TRUE(persister.Append("ab", 2));
  // Uses the integer overload, which writes the value as it lies in memory; the bytes expected
  // below are those of a little-endian machine.
  ASSERT_TRUE(persister.Append(uint32_t{0x01020304}));
  EXPECT_TRUE(persister.Close());
  EXPECT_FALSE(persister.Close());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            std::string("ab\x04\x03\x02\x01", 6));
  // Opening for writing creates a file but not its missing parent directories.
  EXPECT_FALSE(persister.Initialize(dir.Path("missing/dir/out.bin")));
}

TEST(StorageUtilsTest, ModelsAndTheirPadding) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(storage_utils::PersistModelWithNameHeader8BytesAligned(Letters(3, 'q'), &persister));
  ASSERT_TRUE(storage_utils::PersistModelAligned(Letters(9, 'z'), 8, &persister));
  // The name header takes 4 + 7 bytes and 5 of padding, the first model 3 + 5, and the second 9 +
  // 7. The models thus start at 16 and 24, and the image ends at 40.
  EXPECT_EQ(ChunkBytes(image), std::string("\x07\0\0\0Letters", 11) + std::string(5, '\0') +
                                   "qqq" + std::string(5, '\0') + std::string(9, 'z') +
                                   std::string(7, '\0'));

  size_t offset = 0;
  std::unique_ptr<Letters> named(
      storage_utils::CreateModelWithNameHeaderAligned<Letters, LettersFactory>(image, 8, &offset));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->size(), 3u);
  EXPECT_EQ(offset, 24u);
  Letters last;
  // The return value is the model's own 9 bytes, while the offset advances by the padded 16.
  EXPECT_EQ(storage_utils::LoadModelFromMemoryChunkAligned(image, 8, &offset, &last), 9u);
  EXPECT_EQ(offset, image.GetSize());

  // The last model's padding must be present.
  offset = 24;
  // All 9 letters are still there, but only 15 of the 16 padded bytes remain after offset 24.
  const MemoryChunk cut = image.GetSubChunk(0, image.GetSize() - 1);
  EXPECT_EQ(storage_utils::LoadModelFromMemoryChunkAligned(cut, 8, &offset, &last), 0u);
  EXPECT_EQ(offset, 24u);
  offset = image.GetSize() + 1;
  EXPECT_EQ(storage_utils::LoadModelFromMemoryChunkAligned(image, 8, &offset, &last), 0u);

  // An unknown class name creates nothing and leaves the offset.
  const MemoryChunk unknown = ChunkOf(std::string("\x07\0\0\0Unknown", 11) + std::string(5, '\0') + "qqq" +
                                      std::string(5, '\0'));
  // The name itself is read successfully before the factory refuses it, so this checks that the
  // offset is not moved past the header alone.
  offset = 0;
  EXPECT_EQ((storage_utils::CreateModelWithNameHeaderAligned<Letters, LettersFactory>(
                unknown, 8, &offset)),
            nullptr);
  EXPECT_EQ(offset, 0u);
}

TEST(StorageUtilsTest, FileChunks) {
  tolva_testing::ScratchDir dir;
  // Holds content beforehand to show that a failed mapping does not clear the output chunk.
  MemoryChunk chunk = ChunkOf("untouched");
  EXPECT_FALSE(storage_utils::CreateMemoryChunkFromReadonlyFileMMap(dir.Path("none"), &chunk));
  EXPECT_EQ(ChunkBytes(chunk), "untouched");
  ASSERT_TRUE(storage_utils::CreateMemoryChunkFromReadonlyFileMMap(dir.Write("m", "bytes"),
                                                                   &chunk));
  EXPECT_EQ(ChunkBytes(chunk), "bytes");
  // The forms that return a chunk signal failure by a size of 0, for a missing file as for an
  // invalid descriptor.
  EXPECT_EQ(storage_utils::CreateMemoryChunkFromFileNameByMMap(dir.Path("none")).GetSize(), 0u);
  EXPECT_EQ(storage_utils::CreateMemoryChunkFromFileFdByMMap(-1, 0, 4).GetSize(), 0u);
}

}  // namespace
}  // namespace i18n_input::engine
