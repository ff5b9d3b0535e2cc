/*
 * Exercises chunk windows, copy on write and resizing, then the file mappings that chunks can own.
 * Several tests compare addresses as well as bytes, since an unchanged address shows that no copy
 * was made and a changed one that storage became private. The mapping tests create files in a
 * scratch directory, map them through FileMMapFactory and check the status, the mapped bytes and
 * what a write does to the file. The descriptor tests share a fixture that opens one patterned
 * file, so they can tell which part of it was mapped.
 */
#include "i18n/input/engine/lib/memory_chunk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "i18n/input/engine/lib/mmap.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;



std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryChunkTest, SubChunkRanges) {
  const MemoryChunk chunk = ChunkOf("abcdef");
  EXPECT_EQ(chunk.GetSubChunk(0, 0).GetConstBasePointer(), nullptr);
  EXPECT_EQ(ChunkBytes(chunk.GetSubChunk(5, 1)), "f");
  EXPECT_EQ(chunk.GetSubChunk(6, 1).GetSize(), 0u);
  // RangeFits compares the offset with 6 - 2 = 4 and so never forms the sum that would wrap to 1.
  EXPECT_EQ(chunk.GetSubChunk(SIZE_MAX, 2).GetSize(), 0u);  // offset + size wraps
  EXPECT_EQ(MemoryChunk().GetSubChunk(0, 1).GetSize(), 0u);
  MemoryChunk out;
  EXPECT_FALSE(chunk.GetSubChunk(6, 1, &out));
  EXPECT_FALSE(chunk.GetSubChunk(0, 1, nullptr));
  ASSERT_TRUE(chunk.GetSubChunk(1, 2, &out));
  EXPECT_EQ(ChunkBytes(out), "bc");
  // Re-pointed in place, and onto another parent.
  ASSERT_TRUE(chunk.GetSubChunk(3, 3, &out));
  EXPECT_EQ(ChunkBytes(out), "def");
  const MemoryChunk other = ChunkOf("xyz");
  ASSERT_TRUE(other.GetSubChunk(0, 2, &out));
  EXPECT_EQ(ChunkBytes(out), "xy");
  // A chunk can take a window of itself.
  MemoryChunk self = ChunkOf("12345");
  // The window takes a reference on the old storage before the handle lets go of it, so the bytes
  // survive.
  ASSERT_TRUE(self.GetSubChunk(1, 3, &self));
  EXPECT_EQ(ChunkBytes(self), "234");
}

TEST(MemoryChunkTest, CopyOnWrite) {
  MemoryChunk first = ChunkOf("hello");
  MemoryChunk copy = first;
  EXPECT_EQ(copy.GetConstBasePointer(), first.GetConstBasePointer());
  // Two handles share the storage, so this write clones it for one of them.
  copy.GetBasePointer()[0] = 'j';
  EXPECT_EQ(ChunkBytes(first), "hello");
  EXPECT_EQ(ChunkBytes(copy), "jello");
  EXPECT_NE(copy.GetConstBasePointer(), first.GetConstBasePointer());

  // A window written through leaves its parent; the parent written through
  // leaves the window.
  MemoryChunk parent = ChunkOf("abcdef");
  MemoryChunk window = parent.GetSubChunk(2, 2);
  // The window has a single handle, so no clone is made; its Impl copies the 2 bytes because it
  // has a parent.
  window.GetBasePointer()[0] = 'X';
  EXPECT_EQ(ChunkBytes(parent), "abcdef");
  EXPECT_EQ(ChunkBytes(window), "Xd");
  MemoryChunk window2 = parent.GetSubChunk(0, 3);
  // The second window holds a reference on the parent's storage, so the parent moves to a clone.
  parent.GetBasePointer()[0] = 'Z';
  EXPECT_EQ(ChunkBytes(window2), "abc");
  EXPECT_EQ(ChunkBytes(parent), "Zbcdef");
  // The parent's storage outlives the parent chunk while a window holds it.
  MemoryChunk orphan;
  {
    MemoryChunk gone = ChunkOf("orphan");
    orphan = gone.GetSubChunk(1, 3);
  }
  EXPECT_EQ(ChunkBytes(orphan), "rph");
}

TEST(MemoryChunkTest, Resize) {
  MemoryChunk chunk = ChunkOf("ab");
  const uint8_t* before = chunk.GetConstBasePointer();
  EXPECT_TRUE(chunk.Resize(2));
  EXPECT_EQ(chunk.GetConstBasePointer(), before);
  ASSERT_TRUE(chunk.Resize(5));
  EXPECT_EQ(ChunkBytes(chunk), std::string("ab\0\0\0", 5));
  EXPECT_TRUE(chunk.Resize(0));
  EXPECT_EQ(chunk.GetSize(), 0u);
  EXPECT_EQ(chunk.GetConstBasePointer(), nullptr);

  MemoryChunk grown;
  // A request for 5 allocates 8 bytes, which is why 7 fits later without a move.
  ASSERT_TRUE(grown.ResizeAlignedByPower2(5));
  const uint8_t* eight = grown.GetConstBasePointer();
  grown.GetBasePointer()[4] = 9;
  ASSERT_TRUE(grown.ResizeAlignedByPower2(7));
  EXPECT_EQ(grown.GetConstBasePointer(), eight);  // still the 8-byte allocation
  EXPECT_EQ(ChunkBytes(grown), std::string("\0\0\0\0\x09\0\0", 7));
  // Shrink then grow inside one allocation: the regrown bytes are zero.
  ASSERT_TRUE(grown.ResizeAlignedByPower2(5));
  ASSERT_TRUE(grown.ResizeAlignedByPower2(6));
  EXPECT_EQ(grown.GetConstBasePointer()[5], 0);

  // Resizing a shared chunk gives it its own storage.
  MemoryChunk shared = ChunkOf("xy");
  MemoryChunk other = shared;
  // The clone is made at 2 bytes and then grown to 3 with a zero.
  ASSERT_TRUE(other.Resize(3));
  EXPECT_EQ(ChunkBytes(shared), "xy");
  EXPECT_EQ(ChunkBytes(other), std::string("xy\0", 3));
  other.SetZeroMemory();
  EXPECT_EQ(ChunkBytes(other), std::string(3, '\0'));
}

TEST(MemoryChunkTest, PointerWrapperIsCopiedBeforeWrites) {
  const char text[] = "fixed";
  // The chunk reads the array directly at first; the write below replaces the mapping with heap
  // bytes.
  MemoryChunk chunk(new PointerWrapperMMap(text, 5));
  EXPECT_EQ(chunk.GetConstBasePointer(), reinterpret_cast<const uint8_t*>(text));
  chunk.GetBasePointer()[0] = 'm';
  EXPECT_STREQ(text, "fixed");
  EXPECT_EQ(ChunkBytes(chunk), "mixed");
  // A mapping without data gives a chunk without data.
  EXPECT_EQ(MemoryChunk(new PointerWrapperMMap(text, 0)).GetSize(), 0u);
  EXPECT_EQ(MemoryChunk(nullptr).GetSize(), 0u);
}

TEST(FileMMapTest, ReadOnlyMappingIsCopiedBeforeWrites) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("model.bin", "model bytes");
  FileMMapFactory::Status status;
  MemoryChunk chunk(FileMMapFactory::Create(path, MMap::kReadOnly, false, 0, &status));
  EXPECT_EQ(status, FileMMapFactory::kMapped);
  EXPECT_EQ(ChunkBytes(chunk), "model bytes");
  // A read-only mapping fails the in-place test in Impl::GetBasePointer, so the write lands in a
  // heap copy and not in the file.
  chunk.GetBasePointer()[0] = 'M';
  EXPECT_EQ(ChunkBytes(chunk), "Model bytes");
  EXPECT_EQ(ReadFile(path), "model bytes");
}

TEST(FileMMapTest, ReadWriteMappingWritesTheFile) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("model.bin", "abc");
  MemoryChunk chunk(FileMMapFactory::Create(path, MMap::kReadWrite, false, 0, nullptr));
  ASSERT_EQ(chunk.GetSize(), 3u);
  const uint8_t* mapped = chunk.GetConstBasePointer();
  // A sole handle on a writable mapping gets the mapped address itself, so the next write reaches
  // the file.
  EXPECT_EQ(chunk.GetBasePointer(), mapped);
  chunk.GetBasePointer()[1] = 'X';
  // Dropping the last reference releases the mapping before the file is read again.
  chunk.Free();
  EXPECT_EQ(ReadFile(path), "aXc");
}

// The steps depend on their order: the first calls must leave missing.bin absent, or the create
// below would report kMapped instead of kCreated.
TEST(FileMMapTest, FactoryStatuses) {
  tolva_testing::ScratchDir dir;
  FileMMapFactory::Status status;
  const std::string missing = dir.Path("missing.bin");
  EXPECT_EQ(FileMMapFactory::Create("", MMap::kReadOnly, false, 0, &status), nullptr);
  EXPECT_EQ(status, FileMMapFactory::kEmptyPath);
  EXPECT_EQ(FileMMapFactory::Create(missing, MMap::kReadOnly, false, 0, &status), nullptr);
  EXPECT_EQ(status, FileMMapFactory::kMissing);
  // Size 0 is refused before the file is opened, so nothing is created.
  EXPECT_EQ(FileMMapFactory::Create(missing, MMap::kReadOnly, true, 0, &status), nullptr);
  EXPECT_EQ(status, FileMMapFactory::kCreateSizeZero);
  std::unique_ptr<FileMMap> created(
      FileMMapFactory::Create(missing, MMap::kReadWrite, true, 4096, &status));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(status, FileMMapFactory::kCreated);
  EXPECT_EQ(ReadFile(missing), std::string(4096, '\0'));
  const std::string empty = dir.Write("empty.bin", "");
  // The file exists but has no bytes, and a mapping of length 0 is not possible.
  EXPECT_EQ(FileMMapFactory::Create(empty, MMap::kReadOnly, false, 0, &status), nullptr);
  EXPECT_EQ(status, FileMMapFactory::kSizeFailed);
  // open cannot create a file in a directory that does not exist.
  EXPECT_EQ(FileMMapFactory::Create(dir.Path("no/such/dir.bin"), MMap::kReadOnly, true, 8,
                                    &status),
            nullptr);
  EXPECT_EQ(status, FileMMapFactory::kCreateFailed);
}

class DescriptorMapTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(10000, '\0');
    // 251 does not divide the page size, so a mapping that starts at a wrong page shows: byte 4096
    // is 80 and byte 5000 is 231.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    contents_ = bytes;
    fd_ = open(dir_.Write("data.bin", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  // Mapping by descriptor leaves fd_ open, so the fixture closes it.
  void TearDown() override { close(fd_); }

  tolva_testing::ScratchDir dir_;
  std::string contents_;
  int fd_ = -1;
};

TEST_F(DescriptorMapTest, MapsFromThePageBoundary) {
  FileMMapFactory::Status status;
  std::unique_ptr<FileMMapByFileDescriptor> map(
      FileMMapFactory::CreateByFileDescriptor(fd_, 5000, 100, MMap::kReadOnly, &status));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(status, FileMMapFactory::kMapped);
  // With 4096-byte pages, 5000 lies 904 bytes into its page, so the mapping is 1004 bytes long and
  // starts at file offset 4096.
  const size_t in_page = 5000 % PageSize();
  EXPECT_EQ(map->GetBasePointer(), map->mapped_address() + in_page);
  EXPECT_EQ(map->mapped_length(), in_page + 100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map->GetBasePointer()), 100),
            contents_.substr(5000, 100));
}

TEST_F(DescriptorMapTest, RefusesRangesOutsideTheFile) {
  struct Case {
    int64_t offset;
    int64_t length;
    FileMMapFactory::Status status;
  };
  // The file has 10000 bytes, so 9990 leaves 10 and a length of 11 is one too many.
  for (const Case& c : {Case{-1, 10, FileMMapFactory::kNegativeOffset},
                        Case{0, -1, FileMMapFactory::kNegativeLength},
                        Case{9990, 11, FileMMapFactory::kMapFailed},  // would raise SIGBUS
                        Case{20000, 1, FileMMapFactory::kMapFailed},
                        Case{0, INT64_MAX, FileMMapFactory::kMapFailed}}) {
    // Starts at a value no case expects, so a status left unset is noticed.
    FileMMapFactory::Status status = FileMMapFactory::kMapped;
    EXPECT_EQ(FileMMapFactory::CreateByFileDescriptor(fd_, c.offset, c.length, MMap::kReadOnly,
                                                      &status),
              nullptr)
        << c.offset << "+" << c.length;
    EXPECT_EQ(status, c.status) << c.offset << "+" << c.length;
  }
  std::unique_ptr<FileMMapByFileDescriptor> tail(
      FileMMapFactory::CreateByFileDescriptor(fd_, 9990, 10, MMap::kReadOnly, nullptr));
  ASSERT_NE(tail, nullptr);
  // Byte 9999 is 9999 % 251 = 210, which is negative in a signed char, hence the cast.
  EXPECT_EQ(tail->GetBasePointer()[9], static_cast<uint8_t>(contents_[9999]));
}

}  // namespace
}  // namespace i18n_input::engine
