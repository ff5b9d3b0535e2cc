/*
 * Checks the suffix trimming on its own, then the cached name against a direct gethostname() call
 * put through the same trimming.
 */
#include "base/system/hostname.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(HostnameTest, TrimsOnlyTheExactProductionSuffix) {
  struct Case {
    std::string in, out;
  };
  const std::string suffix(hostname_internal::kProdDomainSuffix);
  // "box.rack" plus the suffix stays whole because the comparison starts at the first dot, where
  // ".rack" stands.
  for (const Case& c : std::vector<Case>{
           {"box" + suffix, "box"},
           {"box.rack" + suffix, "box.rack" + suffix},
           {"box" + suffix + ".x", "box" + suffix + ".x"},
           {"box.example.com", "box.example.com"},
           {"box", "box"},
           {suffix, ""}}) {
    std::string name = c.in;
    hostname_internal::TrimProdHostname(&name);
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(HostnameTest, AsksTheMachineOnce) {
  char buffer[1024] = {};
  ASSERT_EQ(gethostname(buffer, sizeof(buffer) - 1), 0);
  std::string expected = buffer;
  hostname_internal::TrimProdHostname(&expected);
  EXPECT_EQ(base::Hostname(), expected);
  EXPECT_EQ(std::string(::Hostname()), expected);
  // Equal pointers show that both functions share one cached string.
  EXPECT_EQ(base::Hostname().data(), ::Hostname());
}

}  // namespace
}  // namespace base
