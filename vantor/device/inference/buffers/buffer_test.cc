/*
 * Checks the host-side behaviour of Buffer through its public interface: text forms, range and
 * permission checks, fills, copies, subspans, mappings and JSON output. Three helpers carry the
 * tests: Counting makes a buffer whose bytes equal their own index, View cuts a subspan from it,
 * and Contents reads back what an operation left behind. With index-valued bytes a wrong offset
 * shows up directly as a wrong number. Many cases compare the complete status, so the wording and
 * the numbers in the messages are part of what is fixed here.
 */
#include "vantor/device/inference/buffers/buffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::EndsWith;
using ::testing::MatchesRegex;

// A host buffer of `size` bytes holding 0, 1, 2, ...
std::shared_ptr<Buffer> Counting(size_t size, BufferUsage usage = BufferUsage::kAll) {
  // Byte i holds i modulo 256, since the counter wraps in a uint8_t. The data goes in through
  // WriteData, so `usage` has to include kTransfer.
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), 0);
  std::shared_ptr<Buffer> buffer = Buffer::Allocate(MemoryType::kHostLocal, usage, size);
  EXPECT_TRUE(buffer->WriteData(0, bytes.data(), size).ok());
  return buffer;
}

// Reads through the buffer's own offset and length, so a view yields just its part of the
// allocation. A failed read is recorded with EXPECT, because ASSERT cannot be used in a function
// that returns a value.
std::vector<uint8_t> Contents(Buffer* buffer) {
  std::vector<uint8_t> bytes(buffer->byte_length());
  EXPECT_TRUE(buffer->ReadData(0, bytes.data(), bytes.size()).ok());
  return bytes;
}

// Takes the buffer by value and moves that reference into Subspan, so the caller's pointer stays
// usable. A failure is recorded and gives back null, which the calling test must not dereference.
std::shared_ptr<Buffer> View(std::shared_ptr<Buffer> buffer, uint64_t offset, uint64_t length) {
  absl::StatusOr<std::shared_ptr<Buffer>> view = Buffer::Subspan(std::move(buffer), offset, length);
  EXPECT_TRUE(view.ok()) << view.status();
  return view.value_or(nullptr);
}

// Names covering several bits are taken before single ones: 22 is 6 + 16, so it prints kHostLocal
// for the 6 and kDeviceVisible for the 16, and usage 15 is kAll (14) plus kConstant (1). A partial
// match does not earn the combined name: usage 6 lacks a bit of kAll and is spelled out.
TEST(BitfieldTextTest, NamesOfMemoryTypesAccessAndUsage) {
  EXPECT_EQ(MemoryTypeString(MemoryType(6)), "kHostLocal");
  EXPECT_EQ(MemoryTypeString(MemoryType(22)), "kHostLocal|kDeviceVisible");
  // A bit without a name is printed in hexadecimal with an h suffix: 64 is 40h.
  EXPECT_EQ(MemoryTypeString(MemoryType(64)), "40h");
  EXPECT_EQ(MemoryTypeString(MemoryType(50)), "kDeviceLocal|kHostVisible");
  EXPECT_EQ(MemoryTypeString(MemoryType(0)), "");
  EXPECT_EQ(MemoryAccessString(MemoryAccess(7)), "kAll");
  EXPECT_EQ(MemoryAccessString(MemoryAccess(5)), "kRead|kDiscard");
  EXPECT_EQ(BufferUsageString(BufferUsage(15)), "kAll|kConstant");
  EXPECT_EQ(BufferUsageString(BufferUsage(6)), "kTransfer|kMapping");
}

// The reported end is the last byte touched, offset + length - 1: offset 8 with length 9 ends at
// 16, one past the last valid index 15. An empty range may start at 16, the very end, but a
// non-empty one at 17 is refused for its offset alone. In the wrapping case 8 + (2^64 - 4) - 1
// comes out as 3, which looks in range, so comparing the end by itself would let it through.
TEST(BufferTest, RangesOfReadsAndWrites) {
  const struct {
    uint64_t offset, length;
    absl::Status status;
  } cases[] = {
      {16, 0, absl::OkStatus()},
      {0, 16, absl::OkStatus()},
      {17, 1,
       absl::OutOfRangeError("Attempted to access an address off the end of the valid buffer "
                             "range (offset=17, length=1, buffer byte_length=16)")},
      {8, 9,
       absl::OutOfRangeError("Attempted to access an address outside of the valid buffer range "
                             "(offset=8, adjusted_length=9, end=16, buffer byte_length=16)")},
      // offset + length wraps around to 4.
      {8, ~uint64_t{0} - 3,
       absl::OutOfRangeError("Attempted to access an address outside of the valid buffer range "
                             "(offset=8, adjusted_length=18446744073709551612, end=3, buffer "
                             "byte_length=16)")},
      {0, kWholeBuffer,
       absl::InvalidArgumentError(
           "kWholeBuffer may only be used with buffer ranges, not external pointer ranges")},
  };
  // One buffer serves all cases because the contents survive them: the full-range case reads the
  // 16 bytes into `out` and then writes those same bytes back.
  std::shared_ptr<Buffer> buffer = Counting(16);
  std::vector<uint8_t> out(16, 0xee);
  for (const auto& c : cases) {
    // Reads and writes must give identical statuses for the same range. The read comes first so
    // that the accepted full-range write stores buffer contents and not the 0xee filler.
    EXPECT_EQ(buffer->ReadData(c.offset, out.data(), c.length), c.status) << c.offset;
    EXPECT_EQ(buffer->WriteData(c.offset, out.data(), c.length), c.status) << c.offset;
  }
}

// Each call breaks a different rule: the write would end at byte 16, the fill starts at 2 with a 4
// byte value, and the copy takes [0, 8) onto [4, 12). Validation has to finish before the first
// byte is stored, or the comparison with the snapshot fails.
TEST(BufferTest, FailingOperationsLeaveTheBytes) {
  std::shared_ptr<Buffer> buffer = Counting(16);
  const std::vector<uint8_t> before = Contents(buffer.get());
  // Just the first byte is 0xff and the rest are zero. Both differ from the counting values at 8
  // and beyond, so even a partial write would be noticed.
  const uint8_t junk[16] = {0xff};
  EXPECT_FALSE(buffer->WriteData(8, junk, 9).ok());
  EXPECT_FALSE(buffer->Fill(2, 8, ScalarValue(DataType::kInt32, {}, 7)).ok());
  EXPECT_FALSE(buffer->CopyData(4, buffer.get(), 0, 8).ok());
  EXPECT_EQ(Contents(buffer.get()), before);
}

// Repeating a zero value gives zero bytes at any offset, yet a misaligned range is refused for
// zero just as for other values. Both offset and length must be multiples of the value size:
// offset 2 fails for an int32, while length 6 is fine for an int16 and takes three copies. Unlike
// the reads and writes through pointers, a fill accepts kWholeBuffer.
TEST(BufferTest, FillChecksAlignmentBeforeTheZeroShortcut) {
  const struct {
    uint64_t offset, length;
    ScalarValue value;
    const char* error;     // "" for success
    const char* contents;  // hex bytes after the fill, from 00 01 02 ... 0f
  } cases[] = {
      {0, kWholeBuffer, ScalarValue(DataType::kUint8, {}, 0xab), "",
       "abababababababababababababababab"},
      {4, 8, ScalarValue(DataType::kInt32, {}, 0), "", "000102030000000000000000" "0c0d0e0f"},
      {2, 8, ScalarValue(DataType::kInt32, {}, 0),
       "Attempting to fill a range with 4 byte values that is not aligned (offset=2, length=8)",
       ""},
      {0, 6, ScalarValue(DataType::kInt16, {}, 0x1234), "", "341234123412060708090a0b0c0d0e0f"},
      // -0.0 is zero: stored as +0.0.
      {12, 4, ScalarValue(DataType::kFloat32, {}, -0.0f), "", "000102030405060708090a0b00000000"},
      {16, 0, ScalarValue(DataType::kInt32, {}, 5), "", "000102030405060708090a0b0c0d0e0f"},
  };
  for (const auto& c : cases) {
    // Every case starts from fresh counting bytes, since the expected text includes the bytes
    // outside the filled range.
    std::shared_ptr<Buffer> buffer = Counting(16);
    absl::Status status = buffer->Fill(c.offset, c.length, c.value);
    if (*c.error != '\0') {
      EXPECT_EQ(status, absl::InvalidArgumentError(c.error));
      // A refused fill has no expected contents, so the comparison below is skipped.
      continue;
    }
    ASSERT_TRUE(status.ok()) << status;
    std::string hex;
    // Padding to two digits keeps one byte to two characters; without it 04 would print as 4 and
    // shift the rest of the string. The int16 0x1234 appears as 3412 because the low byte is
    // stored first.
    for (uint8_t b : Contents(buffer.get())) absl::StrAppend(&hex, absl::Hex(b, absl::kZeroPad2));
    EXPECT_EQ(hex, c.contents) << c.offset << " " << c.value.DebugString();
  }
}

// The view starts at byte 2 of the allocation. Its offset 0 is therefore absolute offset 2,
// misaligned for 4 byte values, while its offset 2 is absolute offset 4 and passes. The message
// reports the absolute offset, not the one the caller gave.
TEST(BufferTest, FillAlignmentCountsFromTheAllocation) {
  std::shared_ptr<Buffer> view = View(Counting(16), 2, 8);
  EXPECT_EQ(view->Fill(0, 4, ScalarValue(DataType::kInt32, {}, 1)),
            absl::InvalidArgumentError("Attempting to fill a range with 4 byte values that is "
                                       "not aligned (offset=2, length=4)"));
  EXPECT_TRUE(view->Fill(2, 4, ScalarValue(DataType::kInt32, {}, 1)).ok());
}

// Ranges that merely touch, [0, 8) and [8, 16), may be copied within one allocation; ranges
// sharing a byte are refused.
TEST(BufferTest, CopyWithinOneAllocation) {
  std::shared_ptr<Buffer> buffer = Counting(16);
  ASSERT_TRUE(buffer->CopyData(8, buffer.get(), 0, 8).ok());
  EXPECT_EQ(Contents(buffer.get()),
            std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}));

  const absl::Status overlap =
      absl::InvalidArgumentError("Source and target ranges overlap within the same buffer");
  // Source [0, 8) and target [4, 12) share bytes 4 to 7.
  EXPECT_EQ(buffer->CopyData(4, buffer.get(), 0, 8), overlap);
  // Two views whose absolute ranges overlap.
  std::shared_ptr<Buffer> low = View(buffer, 0, 8);
  std::shared_ptr<Buffer> high = View(buffer, 4, 8);
  // Both offsets passed are 0, but in the allocation they mean [4, 12) and [0, 8). The check has
  // to use absolute ranges, and has to recognise two different view objects as the same memory.
  EXPECT_EQ(high->CopyData(0, low.get(), 0, 8), overlap);
  EXPECT_TRUE(high->CopyData(4, low.get(), 0, 4).ok());  // [8, 12) from [0, 4)
}

TEST(BufferTest, WholeBufferCopyTakesTheShorterRange) {
  std::shared_ptr<Buffer> source = Counting(10);
  std::shared_ptr<Buffer> target = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 6);
  // The source has 10 bytes left and the target 6, so 6 are copied.
  ASSERT_TRUE(target->CopyData(0, source.get(), 0, kWholeBuffer).ok());
  EXPECT_EQ(Contents(target.get()), std::vector<uint8_t>({0, 1, 2, 3, 4, 5}));
  // From offset 8 the source has 2 bytes left and from offset 2 the target has 4, so 8 and 9 land
  // at indices 2 and 3 and the tail 4, 5 stays.
  ASSERT_TRUE(target->CopyData(2, source.get(), 8, kWholeBuffer).ok());
  EXPECT_EQ(Contents(target.get()), std::vector<uint8_t>({0, 1, 8, 9, 4, 5}));
}

// Each buffer fails a different gate: read_only lacks write access, mapping_only lacks the
// kTransfer usage, and device has a memory type that is not host visible. The messages name what
// the buffer allows and what the operation needs.
TEST(BufferTest, ChecksMemoryTypeAccessAndUsage) {
  // The wrapped buffers point at this array without copying it. It is declared before them and so
  // outlives them.
  uint8_t memory[8] = {};
  uint8_t out[8];
  std::shared_ptr<Buffer> read_only =
      Buffer::Wrap(MemoryType::kHostLocal, BufferUsage::kAll, memory, sizeof(memory));
  // The pointer is ordinary host memory, but the declared memory type decides: reading is refused
  // although the bytes could be reached.
  std::shared_ptr<Buffer> device =
      Buffer::WrapMutable(MemoryType::kDeviceLocal, MemoryAccess::kAll, BufferUsage::kAll, memory,
                          sizeof(memory));
  std::shared_ptr<Buffer> mapping_only =
      Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kMapping, 8);

  EXPECT_EQ(read_only->WriteData(0, out, 1),
            absl::PermissionDeniedError("The buffer does not support the requested access type; "
                                        "buffer allows kRead, operation requires kWrite"));
  // kDiscard modifies another access and means nothing alone, so the request itself is invalid.
  // That gives InvalidArgument, where a well-formed request the buffer forbids gives
  // PermissionDenied.
  EXPECT_EQ(read_only->ValidateAccess(MemoryAccess::kDiscard),
            absl::InvalidArgumentError("Memory access must specify one or more of kRead or kWrite"));
  EXPECT_EQ(mapping_only->ReadData(0, out, 1),
            absl::PermissionDeniedError("Requested usage was not specified when the buffer was "
                                        "allocated; buffer allows kMapping, operation requires "
                                        "kTransfer"));
  EXPECT_EQ(device->ReadData(0, out, 1),
            absl::PermissionDeniedError("Buffer memory type is not compatible with the requested "
                                        "operation; buffer has kDeviceLocal, operation requires "
                                        "kHostVisible"));
  // CopyData checks the target's access before the source's.
  EXPECT_EQ(read_only->CopyData(0, mapping_only.get(), 0, 1).code(),
            absl::StatusCode::kPermissionDenied);
  // kHostLocal memory is coherent, so a request to invalidate it is reported as an error and not
  // silently accepted.
  EXPECT_EQ(mapping_only->InvalidateMappedMemory(0, 8),
            absl::PermissionDeniedError(
                "Buffer memory type is coherent and invalidation is not required"));
  // Flushing asks for kHostCached besides kHostVisible, and kHostLocal does not include it.
  EXPECT_EQ(mapping_only->FlushMappedMemory(0, 8),
            absl::PermissionDeniedError("Buffer memory type is not compatible with the requested "
                                        "operation; buffer has kHostLocal, operation requires "
                                        "kHostVisible|kHostCached"));
}

// A subspan of a subspan refers straight to the root allocation: the offsets add up, 4 + 2 = 6,
// and `inner` covers bytes 6 to 9.
TEST(BufferTest, SubspansAreMadeOverTheAllocation) {
  std::shared_ptr<Buffer> buffer = Counting(16);
  // A subspan of the full range is the same object, not a new view around it.
  EXPECT_EQ(View(buffer, 0, kWholeBuffer), buffer);

  std::shared_ptr<Buffer> view = View(buffer, 4, 8);
  std::shared_ptr<Buffer> inner = View(view, 2, 4);
  EXPECT_EQ(inner->allocated_buffer(), buffer.get());
  EXPECT_EQ(inner->byte_offset(), 6u);
  EXPECT_EQ(inner->byte_length(), 4u);
  // The text gives the size of the allocation, then the first and last byte of the view, both
  // inclusive.
  EXPECT_THAT(inner->DebugStringShort(), EndsWith("[16](6-9)"));
  EXPECT_EQ(Contents(inner.get()), std::vector<uint8_t>({6, 7, 8, 9}));
  // The limit is the view's own 8 bytes. Absolute offset 4 + 9 = 13 would still lie inside the 16
  // byte allocation, yet it is out of range.
  EXPECT_EQ(Buffer::Subspan(view, 9, 1).status().code(), absl::StatusCode::kOutOfRange);

  // The view keeps the allocation alive.
  std::weak_ptr<Buffer> weak = buffer;
  // After both resets `inner` holds the remaining strong reference. The weak pointer observes the
  // allocation without adding one of its own.
  buffer.reset();
  view.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(Contents(inner.get()), std::vector<uint8_t>({6, 7, 8, 9}));
}

TEST(BufferTest, DebugStrings) {
  std::shared_ptr<Buffer> buffer = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 16);
  // A full kHostLocal type shortens to h, and kAll to the letters of its three usages. The number
  // in the name varies, hence the pattern.
  EXPECT_THAT(buffer->DebugString(), MatchesRegex("host_buffer_[0-9]+\\[16\\]\\.h\\.tmd"));
  std::shared_ptr<Buffer> big = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 64);
  EXPECT_THAT(View(big, 8, 16)->DebugString(), EndsWith("[64].h.tmd(8-23)"));
  // Left uninitialised, because the test formats the wrapper and does not read the bytes.
  uint8_t memory[4];
  // The value 1 | 2 | 8 | 16 lacks bit 4, which kHostLocal (6) needs, so the single-letter forms
  // are used in place of h. Wrapped memory has a plain number for a name.
  EXPECT_THAT(Buffer::WrapMutable(MemoryType(1 | 2 | 8 | 16), MemoryAccess::kAll,
                                  BufferUsage::kConstant | BufferUsage::kDispatch, memory, 4)
                  ->DebugString(),
              MatchesRegex("[0-9]+\\[4\\]\\.ZvcV\\.cd"));
}

// The results are 0 for disjoint, 1 for partly shared and 2 for identical ranges. Containment
// counts as partial: the whole of `a` is [0, 16) and the whole of `a_view` is [4, 16), which gives
// 1. An empty range overlaps nothing, and equal offsets in separate allocations do not overlap.
TEST(BufferTest, TestOverlap) {
  std::shared_ptr<Buffer> a = Counting(16);
  std::shared_ptr<Buffer> b = Counting(16);
  std::shared_ptr<Buffer> a_view = View(a, 4, 12);
  const struct {
    Buffer* x;
    uint64_t x_offset, x_length;
    Buffer* y;
    uint64_t y_offset, y_length;
    int overlap;
  } cases[] = {
      {a.get(), 0, 4, a.get(), 4, 4, 0},
      {a.get(), 0, 8, a.get(), 0, 8, 2},
      {a.get(), 0, 8, a.get(), 4, 8, 1},
      {a.get(), 0, 8, b.get(), 0, 8, 0},
      {a.get(), 0, 0, a.get(), 0, 8, 0},
      {a.get(), 4, 4, a_view.get(), 0, 4, 2},  // relative offsets of each buffer
      {a.get(), 0, kWholeBuffer, a_view.get(), 0, kWholeBuffer, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Buffer::TestOverlap(c.x, c.x_offset, c.x_length, c.y, c.y_offset, c.y_length),
              c.overlap)
        << c.x_offset << "+" << c.x_length << " " << c.y_offset << "+" << c.y_length;
  }
}

// A mapping exposes a pointer just for the access it was made with; the accessor for the other
// kind returns null. Sizes count elements while offsets count bytes.
TEST(BufferTest, MappingsHandOutOnlyTheMappedAccess) {
  std::shared_ptr<Buffer> buffer = Counting(16);
  // Without a length the mapping runs to the end: 16 - 4 = 12 bytes.
  absl::StatusOr<MappedMemory<uint8_t>> read = buffer->MapMemory<uint8_t>(MemoryAccess::kRead, 4);
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(read->size(), 12u);
  EXPECT_EQ(read->byte_offset(), 4u);
  ASSERT_NE(read->data(), nullptr);
  EXPECT_EQ(read->data()[0], 4);
  EXPECT_EQ(read->mutable_data(), nullptr);

  // 8 bytes seen as uint32_t make 2 elements. This mapping shares bytes 4 to 7 with `read`, which
  // is still alive.
  absl::StatusOr<MappedMemory<uint32_t>> words =
      buffer->MapMemory<uint32_t>(MemoryAccess::kWrite, 0, 8);
  ASSERT_TRUE(words.ok());
  EXPECT_EQ(words->size(), 2u);
  EXPECT_EQ(words->data(), nullptr);
  // Element 1 covers bytes 4 to 7, so byte 4 changes from 4 to 0, which the last read of the
  // contents confirms.
  words->mutable_data()[1] = 0;
  MappedMemory<uint32_t> moved = std::move(*words);
  // The moved-from mapping has let go of its buffer, so `moved` alone now stands for the mapped
  // range.
  EXPECT_EQ(words->buffer(), nullptr);
  moved.reset();
  EXPECT_EQ(moved.size(), 0u);
  EXPECT_EQ(Contents(buffer.get())[4], 0);

  // kTransfer permits reads and writes through pointers but not mapping, which needs kMapping.
  std::shared_ptr<Buffer> no_mapping =
      Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kTransfer, 4);
  EXPECT_EQ(no_mapping->MapMemory<uint8_t>(MemoryAccess::kRead).status().code(),
            absl::StatusCode::kPermissionDenied);
}

// The bytes are written out for a buffer with kConstant usage and left out otherwise. They appear
// as decimal numbers, so 250 is not emitted as a character.
TEST(BufferTest, SerializeDebugJson) {
  const uint8_t bytes[3] = {1, 2, 250};
  // The request is kConstant | kMapping, 1 + 4, but the JSON shows usage 7: AllocateCopy adds
  // kTransfer (2).
  std::shared_ptr<Buffer> constant = Buffer::AllocateCopy(
      BufferUsage::kConstant | BufferUsage::kMapping, MemoryAccess::kRead, bytes, 3);
  std::shared_ptr<Buffer> plain = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 3);
  const auto address = [](Buffer* b) {
    return absl::StrCat(absl::Hex(reinterpret_cast<uintptr_t>(b)));
  };

  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  constant->SerializeDebugJson(&out);
  EXPECT_EQ(json, absl::StrCat("{\"allocatedBuffer\": \"", address(constant.get()),
                               "\", \"debugName\": \"", constant->debug_name(),
                               "\", \"memoryType\": 6, \"usage\": 7, \"allocationSize\": 3, "
                               "\"byteOffset\": 0, \"byteLength\": 3, \"value\": [1,2,250]}"));
  // The stream appends directly to `json`, so emptying the string is enough to use the same stream
  // again.
  json.clear();
  plain->SerializeDebugJson(&out);
  EXPECT_EQ(json, absl::StrCat("{\"allocatedBuffer\": \"", address(plain.get()),
                               "\", \"debugName\": \"", plain->debug_name(),
                               "\", \"memoryType\": 6, \"usage\": 14, \"allocationSize\": 3, "
                               "\"byteOffset\": 0, \"byteLength\": 3}"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
