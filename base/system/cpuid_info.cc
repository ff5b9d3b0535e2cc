/*
 * Identifies the processor once per process and answers queries from that record. The first
 * GetCPUIDInfo() runs Initialize() through the call-once; on x86 this reads the CPUID leaves,
 * elsewhere only a generic description is set. Core and package counts are then derived from the
 * number of online processors. The accessors below read the finished record, except for the
 * compile-time answers and the current processor, which is asked of the scheduler on each call.
 */
#include "base/system/cpuid_info.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>

#include <atomic>

#include "base/sync/call_once.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define TOLVA_CPUID_X86 1
#endif

namespace base {
namespace {

// Stays null until Initialize() has filled the whole record; read it through GetCPUIDInfo(), which
// waits for that.
CPUIDInfo* cpuid = nullptr;

int OnlineProcessors() {
  // sysconf gives -1 on failure, which becomes one processor.
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

#ifdef TOLVA_CPUID_X86

// The field order matters: the brand string is copied straight out of this struct, 16 bytes at a
// time.
struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Regs Cpuid(uint32_t leaf, uint32_t subleaf = 0) {
  Regs r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// Deterministic cache parameters (Intel leaf 4, AMD leaf 0x8000001D): the
// data or unified cache of each level.
void ReadCaches(uint32_t leaf, CPUIDInfo::Cache* l1, CPUIDInfo::Cache* l2,
                CPUIDInfo::Cache* l3) {
  // Type 0 ends the list; the bound of 16 stops the loop if a processor never reports it.
  for (uint32_t i = 0; i < 16; ++i) {
    const Regs r = Cpuid(leaf, i);
    const uint32_t type = r.eax & 0x1F;
    if (type == 0) break;
    if (type == 2) continue;  // instruction cache
    const int level = (r.eax >> 5) & 7;
    CPUIDInfo::Cache c;
    // Each field is stored minus one. With ebx 0x01C0003F and ecx 63 this gives 8 ways, 1
    // partition, 64-byte lines and 64 sets, so 8 * 1 * 64 * 64 = 32768 bytes.
    c.assoc = static_cast<int>((r.ebx >> 22) + 1);
    const int partitions = static_cast<int>(((r.ebx >> 12) & 0x3FF) + 1);
    c.line_size = static_cast<int>((r.ebx & 0xFFF) + 1);
    const int sets = static_cast<int>(r.ecx + 1);
    c.size = c.assoc * partitions * c.line_size * sets;
    if (level == 1) *l1 = c;
    if (level == 2) *l2 = c;
    if (level == 3) *l3 = c;
  }
}

// AMD's older cache leaves, for machines (and hypervisors) that leave
// 0x8000001D empty.
int AmdAssociativity(uint32_t code) {
  static constexpr int kWays[16] = {0,  1,  2,  3,  4,  6,   8,  -1,
                                    16, -1, 32, 48, 64, 96, 128, -1};
  // Callers pass a shifted register with higher bits still set, so the mask also keeps the index
  // inside the table. Code 6 means 8 ways; -1 marks codes without a way count here.
  return kWays[code & 0xF];
}

void ReadAmdLegacyCaches(uint32_t max_ext, CPUIDInfo::Cache* l1,
                         CPUIDInfo::Cache* l2, CPUIDInfo::Cache* l3) {
  // Only levels whose size is still -1 are filled, so figures from ReadCaches() take precedence.
  if (max_ext >= 0x80000005 && l1->size == -1) {
    const uint32_t ecx = Cpuid(0x80000005).ecx;
    // The size is in KB: ecx 0x20080140 gives 32 KB, 8 ways and 64-byte lines.
    l1->size = static_cast<int>(ecx >> 24) * 1024;
    l1->assoc = static_cast<int>((ecx >> 16) & 0xFF);
    l1->line_size = static_cast<int>(ecx & 0xFF);
  }
  if (max_ext >= 0x80000006) {
    const Regs r = Cpuid(0x80000006);
    if (l2->size == -1 && (r.ecx >> 16) != 0) {
      // Also in KB, but with the ways encoded: ecx 0x02006140 gives 512 KB, code 6 and so 8 ways,
      // and 64-byte lines.
      l2->size = static_cast<int>(r.ecx >> 16) * 1024;
      l2->assoc = AmdAssociativity(r.ecx >> 12);
      l2->line_size = static_cast<int>(r.ecx & 0xFF);
    }
    if (l3->size == -1 && (r.edx >> 18) != 0) {
      // Counted in units of 512 KB, so a field of 64 means 32 MB.
      l3->size = static_cast<int>(r.edx >> 18) * 512 * 1024;
      l3->assoc = AmdAssociativity(r.edx >> 12);
      l3->line_size = static_cast<int>(r.edx & 0xFF);
    }
  }
}

void ReadX86(CPUIDInfo::Cache* l1, CPUIDInfo::Cache* l2, CPUIDInfo::Cache* l3,
             std::string* vendor, std::string* description, uint64_t* features,
             int* family, int* model, int* stepping, int* physical_bits,
             int* virtual_bits, int* contexts_per_core, int* per_package) {
  const Regs v = Cpuid(0);
  const uint32_t max_leaf = v.eax;
  // Twelve characters and a terminating zero. The text is spread over ebx, edx, ecx in that order,
  // not in register order.
  char id[13] = {};
  std::memcpy(id, &v.ebx, 4);
  std::memcpy(id + 4, &v.edx, 4);
  std::memcpy(id + 8, &v.ecx, 4);
  *vendor = id;
  const bool intel = *vendor == "GenuineIntel";
  const bool amd = *vendor == "AuthenticAMD" || *vendor == "HygonGenuine";

  if (max_leaf >= 1) {
    // The feature word keeps edx in its upper 32 bits and ecx in its lower 32.
    const Regs r = Cpuid(1);
    *features = (uint64_t{r.edx} << 32) | r.ecx;
    *stepping = static_cast<int>(r.eax & 0xF);
    int m = static_cast<int>((r.eax >> 4) & 0xF);
    int f = static_cast<int>((r.eax >> 8) & 0xF);
    if (f == 0xF) f += static_cast<int>((r.eax >> 20) & 0xFF);
    // The extended model counts only for these families, and f may already include its extension,
    // hence >=. For eax 0x906EA, family 6 gives model 0xE + 0x90 = 158; for 0x870F10, family 0xF +
    // 8 = 23 gives model 1 + 0x70 = 113.
    if (f == 0x6 || f >= 0xF) m += static_cast<int>((r.eax >> 16) & 0xF) << 4;
    *family = f;
    *model = m;
    *per_package = static_cast<int>((r.ebx >> 16) & 0xFF);
  }

  // Extended leaves have their own maximum, separate from max_leaf, and each one needs checking
  // against it before use.
  const uint32_t max_ext = Cpuid(0x80000000).eax;
  if (max_ext >= 0x80000004) {
    // Three leaves of 16 bytes each, plus a terminating zero.
    char brand[49] = {};
    for (uint32_t i = 0; i < 3; ++i) {
      const Regs r = Cpuid(0x80000002 + i);
      std::memcpy(brand + 16 * i, &r, 16);
    }
    *description = std::string(absl::StripAsciiWhitespace(brand));
  }
  // Covers both a missing brand leaf and one that holds only blanks.
  if (description->empty()) *description = *vendor;
  if (max_ext >= 0x80000008) {
    const Regs r = Cpuid(0x80000008);
    *physical_bits = static_cast<int>(r.eax & 0xFF);
    *virtual_bits = static_cast<int>((r.eax >> 8) & 0xFF);
  }

  if (intel && max_leaf >= 4) ReadCaches(4, l1, l2, l3);
  if (amd && max_ext >= 0x8000001D) ReadCaches(0x8000001D, l1, l2, l3);
  // Must follow ReadCaches(), since it fills only the levels left unset.
  if (amd) ReadAmdLegacyCaches(max_ext, l1, l2, l3);

  // Hardware threads per core.
  if (intel && max_leaf >= 0xB) {
    const Regs r = Cpuid(0xB, 0);
    // Level type 1 is the hardware-thread level and type 2 below is the core level. If a level is
    // absent or reports zero, the earlier value stays, which for the package is the count from
    // leaf 1.
    if (((r.ecx >> 8) & 0xFF) == 1 && (r.ebx & 0xFFFF) != 0) {
      *contexts_per_core = static_cast<int>(r.ebx & 0xFFFF);
    }
    const Regs pkg = Cpuid(0xB, 1);
    if (((pkg.ecx >> 8) & 0xFF) == 2 && (pkg.ebx & 0xFFFF) != 0) {
      *per_package = static_cast<int>(pkg.ebx & 0xFFFF);
    }
  } else if (amd && max_ext >= 0x8000001E) {
    *contexts_per_core = static_cast<int>(((Cpuid(0x8000001E).ebx >> 8) & 0xFF) + 1);
  }
}

#endif  // TOLVA_CPUID_X86

}  // namespace

void CPUIDInfo::Initialize() {
  // A second run would replace a record that callers already hold pointers to, so it ends the
  // process.
  CHECK(cpuid == nullptr) << "Initialize" << " ran more than once";
  auto* info = new CPUIDInfo;
  int per_package = 0;
#ifdef TOLVA_CPUID_X86
  ReadX86(&info->l1_, &info->l2_, &info->l3_, &info->vendor_id_,
          &info->description_, &info->features_, &info->family_,
          &info->model_, &info->stepping_, &info->physical_bits_,
          &info->virtual_bits_, &info->contexts_per_core_, &per_package);
#else
  info->description_ = "Non-x86 Processor";
#endif
  // Must come before the division below, which needs at least 1.
  if (info->contexts_per_core_ < 1) info->contexts_per_core_ = 1;
  const int processors = OnlineProcessors();
  // With 16 processors online, 2 threads per core and 16 per package, this gives 8 cores and 1
  // package. The clamps keep both counts at 1 or more when few processors are online.
  info->num_cores_ = processors / info->contexts_per_core_;
  if (info->num_cores_ < 1) info->num_cores_ = 1;
  info->num_packages_ = per_package > 0 ? processors / per_package : 1;
  if (info->num_packages_ < 1) info->num_packages_ = 1;
  // Published last, when every field is final; the record is never freed.
  cpuid = info;
}

static std::atomic<uint32_t> cpuid_once{0};

const CPUIDInfo* GetCPUIDInfo() {
  base::CallOnce(&cpuid_once, &CPUIDInfo::Initialize);
  return cpuid;
}

bool IsIntelCPU() { return GetCPUIDInfo()->vendor_id() == "GenuineIntel"; }
bool IsAMDCPU() { return GetCPUIDInfo()->vendor_id() == "AuthenticAMD"; }
bool IsIBMCPU() { return false; }
// Decided by the target the code is compiled for, without reading the record.
bool IsArmCPU() {
#if defined(__aarch64__) || defined(__arm__)
  return true;
#else
  return false;
#endif
}
bool IsHyperthreadingOn() { return GetCPUIDInfo()->contexts_per_core() > 1; }
int NumContextsPerCPU() { return GetCPUIDInfo()->contexts_per_core(); }
int NumCPUCores() { return GetCPUIDInfo()->num_cores(); }
int NumPhysicalPackages() { return GetCPUIDInfo()->num_packages(); }
int NumImplementedPhysicalBits() { return GetCPUIDInfo()->physical_bits(); }
int NumImplementedVirtualBits() { return GetCPUIDInfo()->virtual_bits(); }
int L1CacheSize() { return GetCPUIDInfo()->l1().size; }
int L1CacheLineSize() { return GetCPUIDInfo()->l1().line_size; }
int L1CacheAssoc() { return GetCPUIDInfo()->l1().assoc; }
int L2CacheSize() { return GetCPUIDInfo()->l2().size; }
int L2CacheLineSize() { return GetCPUIDInfo()->l2().line_size; }
int L2CacheAssoc() { return GetCPUIDInfo()->l2().assoc; }
int L3CacheSize() { return GetCPUIDInfo()->l3().size; }
int L3CacheLineSize() { return GetCPUIDInfo()->l3().line_size; }
int L3CacheAssoc() { return GetCPUIDInfo()->l3().assoc; }
int CPUFamilyNumber() { return GetCPUIDInfo()->family(); }
int CPUModelNumber() { return GetCPUIDInfo()->model(); }
std::string CPUVendorIDString() { return GetCPUIDInfo()->vendor_id(); }

int CPULogicalId() {
  // A snapshot: the thread may move to another processor as soon as this returns.
  const int cpu = sched_getcpu();
  if (cpu < 0) LOG(FATAL) << "CPULogicalId not supported on this platform";
  return cpu;
}

std::optional<int> CPUCoreId() {
  // A single core yields no value even when it runs several hardware threads.
  if (NumCPUCores() <= 1) return std::nullopt;
  return CPULogicalId();
}

std::optional<int> SlowCPUCoreId() { return CPUCoreId(); }

std::string CPUIDInfoString() {
  const CPUIDInfo* info = GetCPUIDInfo();
  return absl::StrCat(info->description(), "\n", "family: ", info->family(),
                      " model: ", info->model(),
                      " stepping: ", info->stepping(), "\n",
                      "implemented physical bits: ", info->physical_bits(),
                      "\n", "implemented virtual bits: ",
                      info->virtual_bits(), "\n");
}

std::string CompactCPUIDInfoString() {
  const CPUIDInfo* info = GetCPUIDInfo();
  // An empty vendor gives an empty string instead of bare numbers; otherwise the result looks like
  // "GenuineIntel-6-158-10".
  if (info->vendor_id().empty()) return "";
  return absl::StrCat(info->vendor_id(), "-", info->family(), "-",
                      info->model(), "-", info->stepping());
}

}  // namespace base
