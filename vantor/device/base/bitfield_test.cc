#include "vantor/device/base/bitfield.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace {

// Combined groups first, as the memory-type names are listed.
constexpr BitfieldName kNames[] = {
    {6, "kHostLocal"}, {48, "kDeviceLocal"}, {1, "kTransient"},     {2, "kHostVisible"},
    {4, "kHostCoherent"}, {8, "kHostCached"}, {16, "kDeviceVisible"},
};

TEST(FormatBitfieldValueTest, NamesGroupsInListOrderThenLeftoverHex) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, ""},
      {6, "kHostLocal"},
      {2, "kHostVisible"},
      {22, "kHostLocal|kDeviceVisible"},
      {50, "kDeviceLocal|kHostVisible"},
      {64, "40h"},
      {0x2a0 | 2, "kHostVisible|2a0h"},
      {32, "20h"},  // the device-local bit alone has no name
      {15, "kHostLocal|kTransient|kHostCached"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatBitfieldValue(c.value, kNames), c.text) << c.value;
  }
}

}  // namespace
}  // namespace device
}  // namespace vantor
