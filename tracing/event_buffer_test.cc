/*
 * Checks how recorded events land in a buffer's chain of chunks: chunk sizing, the step to a
 * second chunk, freezing the prefix, and a reader that walks the chain while another thread
 * appends. Events go in through typed events, so the tests see the slots as the writer reserved
 * and published them. The last tests cover string ids and the per-thread buffer pointer.
 */
#include "tracing/event_buffer.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tracing/event_definition.h"

namespace pelto {
namespace {

TEST(EventBufferTest, ChunkSizesFollowTheByteSize) {
  EXPECT_EQ(EventBuffer(100).slots_per_chunk(), 256u);
  EXPECT_EQ(EventBuffer(1024).slots_per_chunk(), 256u);
  EXPECT_EQ(EventBuffer(16384).slots_per_chunk(), 4096u);
  EXPECT_EQ(EventBuffer(100).head()->capacity, 256u);
}

// Each event takes 3 slots, so 85 of them fill 255 of the 256. The 86th would need 255 + 3 = 258
// and goes whole into a new chunk.
TEST(EventBufferTest, EightySixthThreeSlotEventOpensTheSecondChunk) {
  EventBuffer buffer(100);
  static const EventIf<int32_t> event(EventDefinition::NextWireId(), 1, 0, "test.op:node");
  for (int i = 0; i < 85; ++i) event.InvokeSpecific(&buffer, i);
  EventBuffer::Chunk* first = buffer.head();
  EXPECT_EQ(buffer.tail(), first);
  EXPECT_EQ(first->committed.load(), 255u);
  EXPECT_EQ(first->next.load(), nullptr);

  event.InvokeSpecific(&buffer, 85);
  EventBuffer::Chunk* second = first->next.load();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(buffer.tail(), second);
  EXPECT_EQ(first->committed.load(), 255u);
  EXPECT_EQ(first->data[255], 0u);  // the slot no event fitted in stays empty
  EXPECT_EQ(second->committed.load(), 3u);
  EXPECT_EQ(second->data[0], event.definition().wire_id);
  EXPECT_EQ(second->data[2], 85u);
  // The 85th event is the last of the first chunk.
  EXPECT_EQ(first->data[252], event.definition().wire_id);
  EXPECT_EQ(first->data[254], 84u);
}

TEST(EventBufferTest, FreezePrefixMovesTheTailIntoThePrefix) {
  EventBuffer buffer(1024);
  StandardEvents::FrameStart(&buffer, 9);
  buffer.FreezePrefixSlots();
  ASSERT_EQ(buffer.prefix_slots().size(), 3u);
  EXPECT_EQ(buffer.prefix_slots()[2], 9u);
  EXPECT_EQ(buffer.tail()->used, 0u);
  EXPECT_EQ(buffer.tail()->committed.load(), 0u);
  StandardEvents::FrameEnd(&buffer, 10);
  // Freezing set `used` back to 0, so this event starts at slot 0 again and its number is in slot
  // 2.
  EXPECT_EQ(buffer.tail()->data[2], 10u);
}

TEST(EventBufferTest, ReadersSeeOnlyPublishedWholeEvents) {
  EventBuffer buffer(1024);
  static const EventIf<int32_t> event(EventDefinition::NextWireId(), 1, 0, "test.count:i");
  constexpr int kEvents = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kEvents; ++i) event.InvokeSpecific(&buffer, i);
    done.store(true, std::memory_order_release);
  });
  // Walk the chain as a saver would while the writer goes on: every
  // published event is whole and in order.
  int expected = 0;
  EventBuffer::Chunk* chunk = buffer.head();
  uint64_t read = 0;
  while (true) {
    // Must be read before `committed` and `next`: once it is true, the acquire load makes all of
    // the writer's publications visible to the loads below, so the exit check cannot miss late
    // events.
    const bool finished = done.load(std::memory_order_acquire);
    const uint64_t committed = chunk->committed.load(std::memory_order_acquire);
    for (; read + 3 <= committed; read += 3) {
      ASSERT_EQ(chunk->data[read], event.definition().wire_id);
      ASSERT_EQ(chunk->data[read + 2], static_cast<uint32_t>(expected++));
    }
    EventBuffer::Chunk* next = chunk->next.load(std::memory_order_acquire);
    // The writer publishes a chunk for the last time before linking the next one. A non-null
    // `next` therefore makes the final count visible, while the `committed` loaded earlier may be
    // stale; moving on by that value could skip events.
    if (next != nullptr && chunk->committed.load(std::memory_order_acquire) == read) {
      chunk = next;
      read = 0;
      continue;
    }
    if (finished && next == nullptr && read == chunk->committed.load()) break;
  }
  writer.join();
  EXPECT_EQ(expected, kEvents);
}

TEST(StringTableTest, IdsInInsertionOrder) {
  StringTable table;
  EXPECT_EQ(table.GetStringId(""), 0xFFFFFFFFu);
  EXPECT_EQ(table.GetStringId("a"), 0u);
  EXPECT_EQ(table.GetStringId("b"), 1u);
  EXPECT_EQ(table.GetStringId("a"), 0u);
  EXPECT_EQ(table.strings(), (std::vector<std::string>{"a", "b"}));
  table.Clear();
  EXPECT_EQ(table.GetStringId("b"), 0u);
}

TEST(PlatformTest, ThreadLocalBufferIsPerThread) {
  EventBuffer buffer(1024);
  PlatformSetThreadLocalEventBuffer(&buffer);
  EXPECT_EQ(PlatformGetThreadLocalEventBuffer(), &buffer);
  std::thread([] { EXPECT_EQ(PlatformGetThreadLocalEventBuffer(), nullptr); }).join();
  // The pointer must not outlive `buffer`, which is local to this test while the thread goes on to
  // run others.
  PlatformSetThreadLocalEventBuffer(nullptr);
  EXPECT_EQ(PlatformGetThreadLocalEventBuffer(), nullptr);
  std::string other;
  std::thread([&] { other = PlatformGetThreadName(); }).join();
  EXPECT_NE(PlatformGetThreadName(), other);
  EXPECT_EQ(PlatformGetThreadName().find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace pelto
