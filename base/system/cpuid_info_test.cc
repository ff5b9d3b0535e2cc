/*
 * Checks the processor record against the kernel's /proc/cpuinfo and the standard library's
 * processor count. The first test reads the first processor's entries into a map and compares
 * vendor, numbers, features and address widths with them, skipping itself where there is no vendor
 * entry. The second needs no such file: it compares the accessors and the text mostly with one
 * another.
 */
#include "base/system/cpuid_info.h"

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// The first processor's entries of /proc/cpuinfo, as the kernel read them
// from the same instruction.
std::map<std::string, std::string> ProcCpuinfo() {
  std::map<std::string, std::string> fields;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // A blank line ends the first processor's block. A file that does not open gives an empty map,
  // which makes the test skip.
  while (std::getline(in, line) && !line.empty()) {
    std::pair<std::string, std::string> kv = absl::StrSplit(line, ':');
    fields[std::string(absl::StripAsciiWhitespace(kv.first))] =
        std::string(absl::StripAsciiWhitespace(kv.second));
  }
  return fields;
}

int ToInt(const std::string& s) {
  int v = -2;
  EXPECT_TRUE(absl::SimpleAtoi(s, &v)) << s;
  return v;
}

TEST(CpuidInfoTest, AgreesWithTheKernelsView) {
  const std::map<std::string, std::string> proc = ProcCpuinfo();
  if (!proc.count("vendor_id")) GTEST_SKIP() << "not an x86 /proc/cpuinfo";
  EXPECT_EQ(CPUVendorIDString(), proc.at("vendor_id"));
  EXPECT_EQ(IsIntelCPU(), proc.at("vendor_id") == "GenuineIntel");
  EXPECT_EQ(IsAMDCPU(), proc.at("vendor_id") == "AuthenticAMD");
  EXPECT_FALSE(IsArmCPU());
  EXPECT_FALSE(IsIBMCPU());
  EXPECT_EQ(CPUFamilyNumber(), ToInt(proc.at("cpu family")));
  EXPECT_EQ(CPUModelNumber(), ToInt(proc.at("model")));
  EXPECT_EQ(GetCPUIDInfo()->stepping(), ToInt(proc.at("stepping")));
  // The brand text may differ under a hypervisor; it is never empty.
  EXPECT_FALSE(GetCPUIDInfo()->description().empty());

  // The kernel may hide a feature the processor reports (a hypervisor or a
  // boot option turning it off), never the other way round.
  const std::string flags = " " + proc.at("flags") + " ";
  // The spaces around the name and around the whole list make this a whole-word search: "avx2"
  // does not pass for "avx", and the first and last flags are still found.
  if (flags.find(" sse4_2 ") != std::string::npos) {
    EXPECT_TRUE(GetCPUIDInfo()->TestFeature(CPUIDInfo::kSSE42));
  }
  if (flags.find(" avx ") != std::string::npos) {
    EXPECT_TRUE(GetCPUIDInfo()->TestFeature(CPUIDInfo::kAVX));
  }
  EXPECT_TRUE(GetCPUIDInfo()->TestFeature(CPUIDInfo::kSSE2));  // every x86-64
  // Bit 64 lies past the feature word, and shifting a 64-bit value that far is undefined, so
  // TestFeature must refuse it by range.
  EXPECT_FALSE(GetCPUIDInfo()->TestFeature(64));

  // "address sizes : 48 bits physical, 48 bits virtual"
  if (proc.count("address sizes")) {
    std::vector<std::string> words = absl::StrSplit(proc.at("address sizes"), ' ');
    // Split at spaces, "48 bits physical, 48 bits virtual" has its numbers at words 0 and 3, so
    // four words are needed.
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(NumImplementedPhysicalBits(), ToInt(words[0]));
    EXPECT_EQ(NumImplementedVirtualBits(), ToInt(words[3]));
  }
}

TEST(CpuidInfoTest, TopologyAndText) {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  EXPECT_GE(NumContextsPerCPU(), 1);
  EXPECT_EQ(IsHyperthreadingOn(), NumContextsPerCPU() > 1);
  // hardware_concurrency() may return 0 when the count is unknown. Otherwise 8 processors with 2
  // contexts per core must give 4 cores.
  if (processors > 0) {
    EXPECT_EQ(NumCPUCores(), processors / NumContextsPerCPU());
  }
  EXPECT_GE(NumPhysicalPackages(), 1);
  if (L1CacheSize() != -1) {
    EXPECT_GT(L1CacheLineSize(), 0);
    EXPECT_EQ(L1CacheSize() % L1CacheLineSize(), 0);
  }

  const std::string text = CPUIDInfoString();
  const std::vector<std::string> lines = absl::StrSplit(text, '\n');
  // Four lines that each end in a newline split into five pieces, the last one empty.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], GetCPUIDInfo()->description());
  EXPECT_EQ(lines[1], "family: " + std::to_string(CPUFamilyNumber()) +
                          " model: " + std::to_string(CPUModelNumber()) +
                          " stepping: " +
                          std::to_string(GetCPUIDInfo()->stepping()));
  EXPECT_EQ(lines[2], "implemented physical bits: " +
                          std::to_string(NumImplementedPhysicalBits()));
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(GetCPUIDInfo(), GetCPUIDInfo());

  const std::optional<int> core = CPUCoreId();
  if (NumCPUCores() > 1) {
    ASSERT_TRUE(core.has_value());
    EXPECT_GE(*core, 0);
    EXPECT_LT(*core, processors);
  } else {
    EXPECT_FALSE(core.has_value());
  }
}

}  // namespace
}  // namespace base
