/*
 * Checks how the runtime names, reuses and counts its buffers, without saving anything. ZoneOf
 * links a buffer to its registered zone through the frozen prefix, and the tests compare names and
 * buffer counts. The runtime is one per process, so the fixture resets it after each test.
 */
#include "tracing/runtime.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "tracing/event_definition.h"

namespace pelto {
namespace {

// The zone id recorded in a buffer's prefix, and its definition.
ZoneRegistry::ZoneDefinition ZoneOf(EventBuffer* buffer) {
  // The prefix is one set-zone event of three slots: the wire id comes first and the zone id last.
  EXPECT_EQ(buffer->prefix_slots().size(), 3u);
  EXPECT_EQ(buffer->prefix_slots()[0], StandardEvents::GetSetZoneEvent().definition().wire_id);
  const uint32_t id = buffer->prefix_slots()[2];
  for (const auto& zone : ZoneRegistry::GetInstance().GetZones(0)) {
    // The event carries 16 bits of the zone id, so the registry's id is masked before comparing.
    if ((zone.id & 0xFFFF) == id) return zone;
  }
  ADD_FAILURE() << "no zone " << id;
  return {};
}

class RuntimeTest : public ::testing::Test {
 protected:
  void TearDown() override { runtime_->ResetForTesting(); }
  Runtime* runtime_ = Runtime::GetInstance();
};

TEST_F(RuntimeTest, TaskBuffersComeBackLastInFirstOut) {
  EventBuffer* first = runtime_->PopTaskEventBuffer("decode");
  ZoneRegistry::ZoneDefinition zone = ZoneOf(first);
  EXPECT_EQ(zone.name, "decode:0");
  EXPECT_EQ(zone.type, "TASK");
  EXPECT_EQ(zone.location, "");
  EventBuffer* second = runtime_->PopTaskEventBuffer("decode");
  EXPECT_EQ(ZoneOf(second).name, "decode:1");

  // Taken after both buffers exist: the equal count below shows that reuse registers no zone.
  const size_t zones = ZoneRegistry::GetInstance().GetZones(0).size();
  runtime_->PushTaskEventBuffer("decode", first);
  runtime_->PushTaskEventBuffer("decode", second);
  runtime_->PushTaskEventBuffer("decode", nullptr);
  EXPECT_EQ(runtime_->PopTaskEventBuffer("decode"), second);
  EXPECT_EQ(runtime_->PopTaskEventBuffer("decode"), first);
  EXPECT_EQ(ZoneRegistry::GetInstance().GetZones(0).size(), zones);
  EXPECT_EQ(runtime_->buffers().size(), 2u);
}

TEST_F(RuntimeTest, EnablingARecordingThreadMakesNoBuffer) {
  // Runs on a thread of its own, which starts without a buffer and leaves the test thread's
  // binding alone.
  std::thread([this] {
    runtime_->EnableCurrentThread("enabled", "THREAD", "");
    EventBuffer* buffer = PlatformGetThreadLocalEventBuffer();
    ASSERT_NE(buffer, nullptr);
    runtime_->EnableCurrentThread("again", "THREAD", "");
    EXPECT_EQ(PlatformGetThreadLocalEventBuffer(), buffer);
    EXPECT_EQ(runtime_->buffers().size(), 1u);
    runtime_->DisableCurrentThread();
    EXPECT_EQ(PlatformGetThreadLocalEventBuffer(), nullptr);
    EXPECT_EQ(runtime_->buffers().size(), 1u);
  }).join();
}

class RuntimeDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// Thread numbers count registrations of the whole process: checked in a
// process of its own.
TEST_F(RuntimeDeathTest, ExternalThreadsAreNumberedFromZero) {
  // Failures reported inside the child do not reach the parent, so the result travels as the exit
  // code: 0 only when both names match.
  EXPECT_EXIT(
      {
        Runtime* runtime = Runtime::GetInstance();
        std::string first = ZoneOf(runtime->RegisterExternalThread("worker", "THREAD", "")).name;
        std::string second = ZoneOf(runtime->RegisterExternalThread("worker", "THREAD", "")).name;
        std::exit(first == "0:worker" && second == "1:worker" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelto
