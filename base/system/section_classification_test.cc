/*
 * Exercises name classification, range merging and the range table through the public functions.
 * The table and the flag belong to the whole process, so each test that changes one has to put it
 * back: the flag through a saver, the table by swapping its entries out again.
 */
#include "base/system/section_classification.h"

#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace program_image_remapper {
namespace classification {
namespace {

TEST(SectionClassificationTest, ClassifiesByExactName) {
  // ".TEXT" and ".text." show that case counts and that a listed name does not match as a prefix;
  // "cold" lacks the underscore the suffix rule needs.
  struct Case {
    const char* name;
    MemoryImportance importance;
  } cases[] = {
      {"_cold", MemoryImportance::kCold},
      {"foo_cold", MemoryImportance::kCold},
      {"cold", MemoryImportance::kDefault},
      {".text.unlikely", MemoryImportance::kCold},
      {"__libc_thread_freeres_fn", MemoryImportance::kCold},
      {".eh_frame_hdr", MemoryImportance::kCold},
      {".text", MemoryImportance::kHot},
      {".text.hot", MemoryImportance::kHot},
      {"ostrand_malloc", MemoryImportance::kHot},
      {".TEXT", MemoryImportance::kDefault},
      {".text.", MemoryImportance::kDefault},
      {".data", MemoryImportance::kDefault},
      {"", MemoryImportance::kDefault},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySection(c.name), c.importance) << c.name;
}

TEST(SectionClassificationTest, BuildIdFollowsTheFlag) {
  // Restores lock_buildid when the test ends. The first expectation relies on the flag still
  // having its default, true.
  absl::FlagSaver saver;
  EXPECT_EQ(ClassifySection(".note.gnu.build-id"), MemoryImportance::kLocked);
  LockBuildIdForTesting(false);
  EXPECT_FALSE(absl::GetFlag(FLAGS_lock_buildid));
  EXPECT_EQ(ClassifySection(".note.gnu.build-id"), MemoryImportance::kCold);
}

TEST(SectionClassificationTest, SortAndCoalesceMergesContinuingRanges) {
  using Sections = std::vector<Section>;
  // The two cases with a start of 0x2800 leave a gap of 0x800: a max_gap of 0x1000 merges it, one
  // of 0x800 does not, as the comparison is strict. In the case after them the first range's 0x10
  // has no effect, because the second range's 0 decides.
  struct Case {
    Sections in;
    Sections out;
  } cases[] = {
      {{}, {}},
      {{{0x2000, 0x3000, 0}, {0x1000, 0x2000, 0}}, {{0x1000, 0x3000, 0}}},
      {{{0x1000, 0x2000, 0}, {0x2800, 0x3000, 0x1000}}, {{0x1000, 0x3000, 0}}},
      {{{0x1000, 0x2000, 0}, {0x2800, 0x3000, 0x800}}, {{0x1000, 0x2000, 0}, {0x2800, 0x3000, 0}}},
      // A gap of zero merges only what starts exactly at the end.
      {{{0x1000, 0x2000, 0x10}, {0x2001, 0x2100, 0}}, {{0x1000, 0x2000, 0}, {0x2001, 0x2100, 0}}},
      // Sorted by start, then by end.
      {{{0x5000, 0x6000, 0}, {0x1000, 0x1800, 0}, {0x1000, 0x1400, 0}},
       {{0x1000, 0x1400, 0}, {0x1000, 0x1800, 0}, {0x5000, 0x6000, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortAndCoalesce(c.in), c.out);
}

TEST(SectionClassificationTest, SwappingFillsAndEmptiesTheTable) {
  EXPECT_THAT(GetSections(MemoryImportance::kLocked), testing::IsEmpty());
  std::vector<Section> hot = {{0x1000, 0x2000, 0}};
  // In descending address order, so the check below shows that GetSections keeps table order and
  // does not sort.
  std::vector<Section> locked = {{0x5000, 0x6000, 0}, {0x3000, 0x4000, 0}};
  SwapElementsForTesting(hot, MemoryImportance::kHot);
  SwapElementsForTesting(locked, MemoryImportance::kLocked);
  EXPECT_THAT(hot, testing::IsEmpty());
  EXPECT_THAT(GetSections(MemoryImportance::kLocked),
              testing::ElementsAre(Section{0x5000, 0x6000, 0}, Section{0x3000, 0x4000, 0}));
  EXPECT_THAT(GetSections(MemoryImportance::kHot),
              testing::ElementsAre(Section{0x1000, 0x2000, 0}));

  std::vector<Section> none;
  // Swapping in an empty list removes the two locked entries and hands them back.
  SwapElementsForTesting(none, MemoryImportance::kLocked);
  EXPECT_EQ(none.size(), 2u);
  EXPECT_THAT(GetSections(MemoryImportance::kLocked), testing::IsEmpty());
  // The swap above left `hot` empty, so this takes out the last entry and leaves the table as the
  // test found it.
  SwapElementsForTesting(hot, MemoryImportance::kHot);
  EXPECT_EQ(hot.size(), 1u);
}

}  // namespace
}  // namespace classification
}  // namespace program_image_remapper
