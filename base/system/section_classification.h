// How important it is to keep each section of the program image in memory,
// and the table of address ranges by importance that page locking reads.
// Nothing on this platform fills the table, so its look-ups come back empty.
//
//   using namespace program_image_remapper::classification;
//   ClassifySection(".text")                              // kHot
//   SortAndCoalesce(GetSections(MemoryImportance::kLocked))
#ifndef TOLVA_BASE_SYSTEM_SECTION_CLASSIFICATION_H_
#define TOLVA_BASE_SYSTEM_SECTION_CLASSIFICATION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Whether the build-identifier section counts as to be locked (true).
ABSL_DECLARE_FLAG(bool, lock_buildid);

namespace program_image_remapper {
namespace classification {

enum class MemoryImportance : int {
  kCold = 1,     // needed only around start-up, for linking or unwinding, or rarely run
  kDefault = 2,  // anything not named
  kHot = 3,      // hot program text
  kLocked = 4,   // to be locked in memory
};

struct Section {
  uintptr_t start;
  uintptr_t end;  // exclusive
  // A later range merges when it starts less than max_gap after this one
  // ends; 0: only when it starts exactly at the end.
  size_t max_gap;

  friend bool operator==(const Section& a, const Section& b) {
    return a.start == b.start && a.end == b.end && a.max_gap == b.max_gap;
  }
};

// By ELF section name; exact comparisons.
MemoryImportance ClassifySection(absl::string_view section_name);

// The table's sections of one importance, in table order.
std::vector<Section> GetSections(MemoryImportance importance);

// Sorted by start, then end, with each section that continues the previous
// range merged into it; merged ranges have max_gap 0.
std::vector<Section> SortAndCoalesce(std::vector<Section> sections);

// Exchanges the table's sections of `importance` with `sections`.
void SwapElementsForTesting(std::vector<Section>& sections, MemoryImportance importance);
// Sets the flag lock_buildid.
void LockBuildIdForTesting(bool lock);

}  // namespace classification
}  // namespace program_image_remapper

#endif  // TOLVA_BASE_SYSTEM_SECTION_CLASSIFICATION_H_
