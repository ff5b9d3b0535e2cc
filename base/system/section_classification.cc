/*
 * Gives ELF section names an importance from fixed lists, a suffix rule and one flag, and
 * separately keeps a process-wide table of address ranges tagged with an importance.
 * Classification never consults the table, and entries enter or leave it only through the swap
 * function. One mutex covers every access to the table, and callers receive copies, so their
 * results stay valid after the lock is released. Sorting and merging works on the caller's vector
 * alone and needs no lock.
 */
#include "base/system/section_classification.h"

#include <algorithm>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/flags/flag.h"
#include "absl/strings/match.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"

ABSL_FLAG(bool, lock_buildid, true, "Lock the build-identifier section in memory.");

namespace program_image_remapper {
namespace classification {
namespace {

constexpr absl::string_view kColdSections[] = {
    ".fini",
    ".init",
    ".iplt",
    ".dynstr",
    ".dynsym",
    ".interp",
    ".eh_frame",
    ".gnu.hash",
    ".rela.dyn",
    ".rela.plt",
    ".relr.dyn",
    ".fini_array",
    "malloc_hook",
    ".gnu.version",
    ".eh_frame_hdr",
    ".note.ABI-tag",
    ".text.startup",
    ".text.unknown",
    "__libc_atexit",
    ".gnu.version_r",
    ".text.unlikely",
    ".gcc_except_table",
    "__libc_IO_vtables",
    "__libc_thread_subfreeres",
    "__libc_thread_freeres_fn",
};

constexpr absl::string_view kHotSections[] = {".text", ".text.hot", "ostrand_malloc"};

struct TableEntry {
  Section section;
  MemoryImportance importance;
};

ABSL_CONST_INIT absl::Mutex table_mu(absl::kConstInit);

// Allocated on first use and never freed, so it stays usable during static destruction. The
// reference may be used only while table_mu is held.
std::vector<TableEntry>& Table() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_mu) {
  static auto* table = new std::vector<TableEntry>;
  return *table;
}

bool Contains(absl::Span<const absl::string_view> names, absl::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

MemoryImportance ClassifySection(absl::string_view section_name) {
  // The one rule that is not an exact match, and it runs before the lists: "_cold" alone qualifies
  // with its five characters, while "cold" falls through to kDefault.
  if (section_name.size() >= 5 && absl::EndsWith(section_name, "_cold")) {
    return MemoryImportance::kCold;
  }
  if (Contains(kColdSections, section_name)) return MemoryImportance::kCold;
  if (Contains(kHotSections, section_name)) return MemoryImportance::kHot;
  if (section_name == ".note.gnu.build-id") {
    return absl::GetFlag(FLAGS_lock_buildid) ? MemoryImportance::kLocked : MemoryImportance::kCold;
  }
  return MemoryImportance::kDefault;
}

std::vector<Section> GetSections(MemoryImportance importance) {
  absl::MutexLock lock(&table_mu);
  std::vector<Section> sections;
  for (const TableEntry& entry : Table()) {
    if (entry.importance == importance) sections.push_back(entry.section);
  }
  return sections;
}

std::vector<Section> SortAndCoalesce(std::vector<Section> sections) {
  std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Section> out;
  for (const Section& section : sections) {
    if (!out.empty()) {
      Section& last = out.back();
      // The later section's own max_gap decides. With last.end 0x2000 and a start of 0x2010, a
      // max_gap of 0x20 merges and 0x10 does not. The subtraction is unsigned, so an overlapping
      // start wraps to a huge distance and the ranges stay separate.
      const bool within_gap = section.max_gap != 0 ? section.start - last.end < section.max_gap
                                                   : section.start == last.end;
      if (within_gap) {
        last.end = section.end;
        continue;
      }
    }
    out.push_back({section.start, section.end, 0});
  }
  return out;
}

void SwapElementsForTesting(std::vector<Section>& sections, MemoryImportance importance) {
  absl::MutexLock lock(&table_mu);
  std::vector<TableEntry>& table = Table();
  // Moves the entries of this importance to the tail while both groups keep their relative order,
  // which is the order GetSections reports.
  auto first_of_kind = std::stable_partition(
      table.begin(), table.end(),
      [importance](const TableEntry& entry) { return entry.importance != importance; });
  std::vector<Section> former;
  for (auto it = first_of_kind; it != table.end(); ++it) former.push_back(it->section);
  table.erase(first_of_kind, table.end());
  for (const Section& section : sections) table.push_back({section, importance});
  // Must come last, since the loop above still reads the caller's new entries.
  sections = std::move(former);
}

void LockBuildIdForTesting(bool lock) { absl::SetFlag(&FLAGS_lock_buildid, lock); }

}  // namespace classification
}  // namespace program_image_remapper
