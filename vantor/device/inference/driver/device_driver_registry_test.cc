/*
 * Exercises the registry with factories that build host test drivers. Most cases use a local
 * registry, so registrations in one do not show up in another; the last looks at the process-wide
 * one. Together they cover duplicate names, the empty name, the default name and factories that
 * call back into the registry.
 */
#include "vantor/device/inference/driver/device_driver_registry.h"

#include <memory>

#include "absl/status/status.h"
#include "base/init/ostrand_initializer.h"
#include "gtest/gtest.h"
#include "testing/inference/host_test_driver.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The lambda holds the bare pointer, so `name` must outlive the factory; the string literals
// passed below do.
DeviceDriverRegistry::Factory MakeFactory(const char* name) {
  return [name]() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
    return std::make_unique<tolva_testing::HostTestDriver>(name);
  };
}

TEST(DeviceDriverRegistryTest, RegistersEachNameOnce) {
  DeviceDriverRegistry registry;
  ASSERT_TRUE(registry.Register("tflite", MakeFactory("tflite")).ok());
  absl::Status again = registry.Register("tflite", MakeFactory("tflite"));
  EXPECT_EQ(again.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(again.message(), "Driver already registered: tflite");
  EXPECT_TRUE(registry.HasDriver("tflite"));
  EXPECT_TRUE(registry.HasDriver(""));
  EXPECT_FALSE(registry.HasDriver("foo"));

  absl::StatusOr<std::unique_ptr<DeviceDriver>> driver = registry.Create("tflite");
  ASSERT_TRUE(driver.ok()) << driver.status();
  EXPECT_EQ((*driver)->name(), "tflite");
  // The answer is certain because a single factory is registered; with more, any of them could be
  // taken.
  EXPECT_EQ((*registry.Create(""))->name(), "tflite");
  driver = registry.Create("foo");
  EXPECT_EQ(driver.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(driver.status().message(), "Driver factory not registered: foo");
}

TEST(DeviceDriverRegistryTest, EmptyRegistryHasNoDefault) {
  DeviceDriverRegistry registry;
  EXPECT_FALSE(registry.HasDriver(""));
  absl::StatusOr<std::unique_ptr<DeviceDriver>> driver = registry.Create("");
  EXPECT_EQ(driver.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(driver.status().message(), "No drivers registered");
  DeviceDriverRegistry named("cpu");
  ASSERT_TRUE(named.Register("cpu", MakeFactory("cpu")).ok());
  // The second factory gives the check its point: Create() has to go by the default name, as
  // taking any entry could yield "gpu".
  ASSERT_TRUE(named.Register("gpu", MakeFactory("gpu")).ok());
  EXPECT_EQ((*named.Create())->name(), "cpu");
}

TEST(DeviceDriverRegistryTest, FactoriesMayCallTheRegistry) {
  DeviceDriverRegistry registry;
  ASSERT_TRUE(registry
                  .Register("outer",
                            [&registry]() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
                              // Would deadlock if the factory ran under the lock.
                              if (!registry.HasDriver("outer")) return absl::InternalError("");
                              // "inner" is looked up when this factory runs, not when it is
                              // registered, so it can be added to the registry afterwards.
                              return registry.Create("inner");
                            })
                  .ok());
  ASSERT_TRUE(registry.Register("inner", MakeFactory("inner")).ok());
  // The name comes from the driver built by the nested call.
  EXPECT_EQ((*registry.Create("outer"))->name(), "inner");
}

TEST(DeviceDriverRegistryTest, ModuleInitialiserMakesTheProcessRegistry) {
  REQUIRE_MODULE_INITIALIZED(vantor_device_inference);
  DeviceDriverRegistry* registry = DeviceDriverRegistry::Get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(DeviceDriverRegistry::Get(), registry);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
