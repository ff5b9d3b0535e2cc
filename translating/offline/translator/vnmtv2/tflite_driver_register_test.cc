/*
 * Exercises the process-wide driver registration in two ways: which thread count survives repeated
 * and concurrent calls, and whether the registered driver can run a graph. Registration lasts as
 * long as the process, so the first question is settled in a child process. Both tests load the
 * same add pipeline through LoadAdd, after registering the device type with their own
 * DeviceManager.
 */
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/driver/device_manager.h"

namespace {

using translating::offline::translator::vnmtv2::RegisteredTfliteDriverThreads;
using translating::offline::translator::vnmtv2::RegisterTfliteDriver;
using vantor::device::FlatBufferFile;
using namespace vantor::device::inference;

// A file that does not parse is returned as its own status, so the caller checks one result for
// both steps.
absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> LoadAdd(DeviceManager* manager) {
  auto file = FlatBufferFile<PipelineDef>::FromString(
      "VIPE", tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add")));
  if (!file.ok()) return file.status();
  return manager->LoadPipeline(*std::move(file), {DevicePlacement{}}, nullptr);
}

// Exits with the first failing step's number, so that the parent sees which.
void Require(bool ok, int step) {
  if (ok) return;
  std::fprintf(stderr, "step %d failed\n", step);
  std::exit(step);
}

class RegisterTfliteDriverDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// The first registration of the process wins: it runs in a process of its
// own, where nothing has registered yet.
TEST_F(RegisterTfliteDriverDeathTest, TheFirstThreadCountStays) {
  // The child offers 4 first, then 1 to 5 from five racing threads, then 2; 4 must survive them
  // all. The parent judges by exit status, and 0 is reached only after step 7. Log capture starts
  // before the graph loads, so that messages from loading are caught.
  EXPECT_EXIT(
      {
        Require(RegisteredTfliteDriverThreads() == 0, 1);
        Require(!DeviceDriverRegistry::Get()->HasDriver("tflite"), 2);
        RegisterTfliteDriver(4);
        std::vector<std::thread> racers;
        for (int i = 1; i < 6; ++i) racers.emplace_back([i] { RegisterTfliteDriver(i); });
        for (auto& t : racers) t.join();
        RegisterTfliteDriver(2);
        Require(RegisteredTfliteDriverThreads() == 4, 3);
        Require(DeviceDriverRegistry::Get()->HasDriver("tflite"), 4);

        absl::SetVLogLevel("tflite_executable", 1);
        LogCapture log;
        DeviceManager manager;
        Require(manager.RegisterDeviceType("tflite").ok(), 5);
        Require(LoadAdd(&manager).ok(), 6);
        bool logged = false;
        for (const std::string& message : log.Messages()) {
          logged |= message == "Using 4 inference kernel threads";
        }
        Require(logged, 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RegisterTfliteDriverTest, TheRegisteredDriverRunsAnAddGraph) {
  // Does nothing if the process already has the driver, so this test checks sums and not threads.
  RegisterTfliteDriver(1);
  DeviceManager manager;
  ASSERT_TRUE(manager.RegisterDeviceType("tflite").ok());
  auto set = LoadAdd(&manager);
  ASSERT_TRUE(set.ok()) << set.status();
  DeviceQueue* queue = *manager.ResolvePlacement(DevicePlacement{});
  Allocator* allocator = queue->driver()->allocator();
  auto buffer = [&](std::vector<float> values) {
    // 16 bytes are four floats, matching Shape({1, 4}) below; WriteData reads that many, so values
    // must hold four.
    auto made = *allocator->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, 16);
    EXPECT_TRUE(made->WriteData(0, values.data(), 16).ok());
    return made;
  };
  auto a = buffer({1, 2, 3, 4}), b = buffer({0.5, 0.25, -3, 6}), c = buffer({0, 0, 0, 0});
  const TensorAttr attr(DataType::kFloat32, Shape({1, 4}));
  BufferBinding inputs[] = {{a.get(), attr}, {b.get(), attr}};
  BufferBinding outputs[] = {{c.get(), attr}};
  DeviceQueue::DispatchRequest request;
  request.executable = (*set)->executables()[0].get();
  request.input_buffers = inputs;
  request.output_buffers = outputs;
  ASSERT_TRUE(queue->Dispatch(request).ok());
  float sums[4];
  ASSERT_TRUE(c->ReadData(0, sums, 16).ok());
  // The sums are 1 + 0.5, 2 + 0.25, 3 - 3 and 4 + 6, all exact in a float, so no tolerance is
  // needed.
  EXPECT_THAT(sums, ::testing::ElementsAre(1.5f, 2.25f, 0.0f, 10.0f));
}

}  // namespace
