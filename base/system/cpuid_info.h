// What the processor says about itself: vendor, model, features, caches,
// address widths and topology, read once (cpuid on x86) and kept for the
// life of the process.
//
//   if (base::GetCPUIDInfo()->TestFeature(base::CPUIDInfo::kSSE42)) ...
//   LOG(INFO) << base::CPUIDInfoString();
//
// Values the machine does not report are -1 (sizes, family, model) or
// empty (vendor).
#ifndef BASE_CPUID_INFO_H_
#define BASE_CPUID_INFO_H_

#include <cstdint>
#include <optional>
#include <string>

namespace base {

class CPUIDInfo {
 public:
  // Bits of the feature word: cpuid leaf 1 ECX in bits 0-31, EDX in 32-63.
  enum Feature {
    kSSE3 = 0,
    kPCLMULQDQ = 1,
    kSSSE3 = 9,
    kSSE41 = 19,
    kSSE42 = 20,
    kPOPCNT = 23,
    kAVX = 28,
    kSSE = 32 + 25,
    kSSE2 = 32 + 26,
    kHTT = 32 + 28,
  };

  struct Cache {
    int size = -1;       // bytes
    int line_size = -1;  // bytes
    int assoc = -1;      // ways
  };

  bool TestFeature(int feature) const {
    return feature >= 0 && feature < 64 && ((features_ >> feature) & 1) != 0;
  }

  const std::string& description() const { return description_; }
  const std::string& vendor_id() const { return vendor_id_; }
  uint64_t features() const { return features_; }
  int family() const { return family_; }
  int model() const { return model_; }
  int stepping() const { return stepping_; }
  const Cache& l1() const { return l1_; }
  const Cache& l2() const { return l2_; }
  const Cache& l3() const { return l3_; }
  int physical_bits() const { return physical_bits_; }
  int virtual_bits() const { return virtual_bits_; }
  int contexts_per_core() const { return contexts_per_core_; }
  int num_cores() const { return num_cores_; }
  int num_packages() const { return num_packages_; }

 private:
  friend const CPUIDInfo* GetCPUIDInfo();
  CPUIDInfo() = default;
  static void Initialize();

  std::string description_;
  std::string vendor_id_;
  uint64_t features_ = 0;
  int family_ = -1;
  int model_ = -1;
  int stepping_ = -1;
  Cache l1_, l2_, l3_;
  int physical_bits_ = 0;
  int virtual_bits_ = 0;
  int contexts_per_core_ = 1;
  int num_cores_ = 1;
  int num_packages_ = 1;
};

// The record, built on first use.
const CPUIDInfo* GetCPUIDInfo();

bool IsIntelCPU();
bool IsAMDCPU();
bool IsIBMCPU();
bool IsArmCPU();
// More than one hardware context per core.
bool IsHyperthreadingOn();
int NumContextsPerCPU();
int NumCPUCores();
int NumPhysicalPackages();
int NumImplementedPhysicalBits();
int NumImplementedVirtualBits();
int L1CacheSize();
int L1CacheLineSize();
int L1CacheAssoc();
int L2CacheSize();
int L2CacheLineSize();
int L2CacheAssoc();
int L3CacheSize();
int L3CacheLineSize();
int L3CacheAssoc();
int CPUFamilyNumber();
int CPUModelNumber();
std::string CPUVendorIDString();

// The processor the calling thread runs on; ends the process where the
// platform cannot tell.
int CPULogicalId();
// No answer on a machine with at most one core; else CPULogicalId().
std::optional<int> CPUCoreId();
std::optional<int> SlowCPUCoreId();

// The description, then "family: F model: M stepping: S", then the
// implemented physical and virtual address bits, one line each.
std::string CPUIDInfoString();
// Vendor, family, model and stepping in one short token ("" when unknown).
std::string CompactCPUIDInfoString();

}  // namespace base

#endif  // BASE_CPUID_INFO_H_
