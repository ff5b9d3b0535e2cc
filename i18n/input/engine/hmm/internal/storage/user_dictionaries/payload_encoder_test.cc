/*
 * Checks both payload layouts against exact bytes and against the fields read back from them. The
 * table-driven test writes each case, compares the stored bytes and then decodes those same bytes,
 * so a mistake made alike in writing and reading still shows. The second test covers payloads too
 * short to decode and outputs that the caller leaves out.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;

struct Fields {
  int count;
  bool modified;
  bool direct;
  bool target_key;
  uint16_t day;
  int type;
};

// `written` and `read` differ where a layout clamps the count or has no bits for a field.
struct CodecCase {
  const char* name;
  bool v21;
  Fields written;
  std::string bytes;
  Fields read;
};

TEST(PayloadEncoderTest, WritesTheWordAndDayAndReadsThemBack) {
  // The word is stored low byte first. In the first case modified is bit 31, type 1 sets bit 28
  // and the target key is bit 27, so with count 5 the word is 0x98000005, stored as 05 00 00 98
  // and followed by day 0x1234 as 34 12.
  const CodecCase cases[] = {
      {"v21 flags", true, {5, true, false, true, 0x1234, 1},
       std::string("\x05\x00\x00\x98\x34\x12", 6), {5, true, false, true, 0x1234, 1}},
      {"v21 clamps the count", true, {0x7FFFFFF + 9, false, true, false, 1, 2},
       std::string("\xFF\xFF\xFF\x67\x01\x00", 6), {0x7FFFFFF, false, true, false, 1, 2}},
      {"v21 negative count is the maximum", true, {-1, false, false, false, 0, 0},
       std::string("\xFF\xFF\xFF\x07\x00\x00", 6), {0x7FFFFFF, false, false, false, 0, 0}},
      {"v10 keeps 30 count bits and drops type and target key", false,
       {0x20000001, false, true, true, 7, 2}, std::string("\x01\x00\x00\x60\x07\x00", 6),
       {0x20000001, false, true, false, 7, 0}},
      {"v10 indirect entries read as type 2", false, {3, true, false, false, 0, 0},
       std::string("\x03\x00\x00\x80\x00\x00", 6), {3, true, false, false, 0, 2}},
      {"v10 clamps", false, {0x7FFFFFFF, false, false, false, 0, 0},
       std::string("\xFF\xFF\xFF\x3F\x00\x00", 6), {0x3FFFFFFF, false, false, false, 0, 2}},
  };
  const PayloadEncoderV21 v21;
  const PayloadEncoderV10 v10;
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PayloadEncoderInterface& encoder =
        c.v21 ? static_cast<const PayloadEncoderInterface&>(v21) : v10;
    // Starts out at 21 bytes, so the byte comparison fails unless writing shrinks the chunk to 6.
    MemoryChunk payload = ChunkOf("longer than six bytes");
    const Fields& w = c.written;
    ASSERT_TRUE(encoder.WriteToPayload(w.count, w.modified, w.direct, w.target_key, w.day, w.type,
                                       &payload));
    EXPECT_EQ(ChunkBytes(payload), c.bytes);
    Fields r{};
    ASSERT_TRUE(encoder.FromPayload(payload, &r.count, &r.modified, &r.direct, &r.target_key,
                                    &r.day, &r.type));
    EXPECT_EQ(r.count, c.read.count);
    EXPECT_EQ(r.modified, c.read.modified);
    EXPECT_EQ(r.direct, c.read.direct);
    EXPECT_EQ(r.target_key, c.read.target_key);
    EXPECT_EQ(r.day, c.read.day);
    EXPECT_EQ(r.type, c.read.type);
  }
}

TEST(PayloadEncoderTest, ShortPayloadsFailAndOnlyRequestedOutputsAreFilled) {
  const PayloadEncoderV21 encoder;
  int count = -7;
  uint16_t day = 9;
  // Four bytes hold the whole word, here 0x80000002, but no day.
  const MemoryChunk four = ChunkOf(std::string("\x02\x00\x00\x80", 4));
  EXPECT_FALSE(encoder.FromPayload(ChunkOf("abc"), &count, nullptr, nullptr, nullptr, nullptr,
                                   nullptr));
  EXPECT_FALSE(encoder.FromPayload(MemoryChunk(), &count, nullptr, nullptr, nullptr, nullptr,
                                   nullptr));
  EXPECT_FALSE(encoder.FromPayload(four, &count, nullptr, nullptr, nullptr, &day, nullptr));
  // The call that asked for the day failed as a whole: even the count, whose bytes were there,
  // keeps its old value.
  EXPECT_EQ(count, -7);
  EXPECT_EQ(day, 9);
  bool modified = false;
  ASSERT_TRUE(encoder.FromPayload(four, &count, &modified, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(modified);
  EXPECT_FALSE(encoder.WriteToPayload(1, false, false, false, 0, 0, nullptr));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
