/*
 * Checks where Batch places ids, padding and lengths in both layouts, and what it does with input
 * that is too long, empty, malformed or surplus. Expected arrays are written out whole, so a
 * misplaced entry shows up as well as a missing one. The text tests reach the same storage through
 * AddSequencesFromText, and the last two cover bounds refused with a status by Create and fatally
 * by the constructor.
 */
#include "vantor/device/mt/embedded/batch.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BatchTest, TimeMajorReversedLayout) {
  Batch batch(4, 2, /*reverse=*/true, /*time_major=*/true);
  ASSERT_TRUE(batch.AddSequence({"a", "b", "c"}, {5, 6, 7}));

  // Reversal before the last id turns {5,6,7} into {6,5,7}. With two slots, slot 0 owns the even
  // indexes 0, 2 and 4, and the odd ones belong to the free slot 1.
  EXPECT_THAT(batch.ids(), ElementsAre(6, 0, 5, 0, 7, 0, 0, 0));
  EXPECT_THAT(batch.paddings(), ElementsAre(0, 1, 0, 1, 0, 1, 1, 1));
  EXPECT_THAT(batch.sequence_lengths(), ElementsAre(3, 0));
  EXPECT_EQ(batch.max_length(), 3);
  EXPECT_EQ(batch.num_sequences(), 1);
  // The tokens keep their original order although the ids are reversed.
  EXPECT_THAT(batch.tokens()[0], ElementsAre("a", "b", "c"));
  EXPECT_THAT(batch.tokens()[1], IsEmpty());
}

TEST(BatchTest, SlotMajorLayoutInOrder) {
  Batch batch(3, 2, /*reverse=*/false, /*time_major=*/false);
  ASSERT_TRUE(batch.AddSequence({"a", "b"}, {5, 6}));
  ASSERT_TRUE(batch.AddSequence({"c", "d", "e"}, {7, 8, 9}));

  // Slot 1 starts at index 3 * 1; the 0 at index 2 is padding after the shorter first sequence.
  EXPECT_THAT(batch.ids(), ElementsAre(5, 6, 0, 7, 8, 9));
  EXPECT_THAT(batch.paddings(), ElementsAre(0, 0, 1, 0, 0, 0));
  EXPECT_THAT(batch.sequence_lengths(), ElementsAre(2, 3));
  EXPECT_EQ(batch.max_length(), 3);
}

TEST(BatchTest, TruncationKeepsTheLastIdBeforeReversal) {
  struct Case {
    bool reverse;
    std::vector<int> stored;
  };
  // Cutting comes before reversing. In the other order, the reversed case would keep 5, 4 and 3 in
  // front of the 9.
  for (const Case& c : {Case{false, {1, 2, 3, 9}}, Case{true, {3, 2, 1, 9}}}) {
    SCOPED_TRACE(c.reverse);
    Batch batch(4, 1, c.reverse, /*time_major=*/false);
    // One token against six ids: the two counts need not match.
    ASSERT_TRUE(batch.AddSequence({"t"}, {1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(batch.ids(), c.stored);
    // The recorded length is that of the truncated sequence, not 6.
    EXPECT_THAT(batch.sequence_lengths(), ElementsAre(4));
  }
  // With room for one id only the end token stays.
  Batch single(1, 1, true, true);
  ASSERT_TRUE(single.AddSequence({"t"}, {1, 2, 3}));
  EXPECT_THAT(single.ids(), ElementsAre(3));
}

TEST(BatchTest, RefusedSequencesLeaveTheBatchUnchanged) {
  Batch batch(4, 2, true, true);
  ASSERT_TRUE(batch.AddSequence({"a"}, {1, 2}));
  ASSERT_TRUE(batch.AddSequence({"b"}, {3}));
  // A full copy taken beforehand serves as the expected state.
  const Batch before = batch;

  EXPECT_FALSE(batch.AddSequence({"c"}, {4}));  // third on two slots

  // A batch with a free slot is needed here; on the full one, the empty vectors would be refused
  // for lack of room and prove nothing.
  Batch roomy(4, 2, true, true);
  ASSERT_TRUE(roomy.AddSequence({"a"}, {1, 2}));
  const Batch roomy_before = roomy;
  EXPECT_FALSE(roomy.AddSequence({}, {4}));
  EXPECT_FALSE(roomy.AddSequence({"c"}, {}));

  for (const auto& [after, expected] :
       {std::pair<const Batch*, const Batch*>{&batch, &before}, {&roomy, &roomy_before}}) {
    EXPECT_EQ(after->num_sequences(), expected->num_sequences());
    EXPECT_EQ(after->ids(), expected->ids());
    EXPECT_EQ(after->paddings(), expected->paddings());
    EXPECT_EQ(after->sequence_lengths(), expected->sequence_lengths());
    EXPECT_EQ(after->tokens(), expected->tokens());
    EXPECT_EQ(after->max_length(), expected->max_length());
  }
}

TEST(BatchTest, AddSequencesFromText) {
  Batch batch(4, 3, false, false);
  // The blank line and the trailing newline are skipped and use up no slot.
  EXPECT_TRUE(batch.AddSequencesFromText("a b\t1 2\n\nc\t3\n"));
  EXPECT_EQ(batch.num_sequences(), 2);
  EXPECT_THAT(batch.tokens()[0], ElementsAre("a", "b"));
  EXPECT_THAT(batch.tokens()[1], ElementsAre("c"));
  // With sequence bound 4, the second sequence starts at index 4 and the unused third slot stays
  // 0.
  EXPECT_THAT(batch.ids(), ElementsAre(1, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0));

  Batch empty(4, 1, false, false);
  // Text without any non-empty line succeeds and adds nothing.
  EXPECT_TRUE(empty.AddSequencesFromText(""));
  EXPECT_TRUE(empty.AddSequencesFromText("\n\n"));
  EXPECT_EQ(empty.num_sequences(), 0);
}

TEST(BatchTest, AddSequencesFromTextStopsAtTheFirstBadLine) {
  for (const char* bad : {
           "c 3",           // no tab
           "c\t3\t4",       // two tabs
           "c\tx",          // id that is no integer
           "c\t3.5",        // nor this
           "c\t99999999999",  // out of int32 range
           "\t3",           // no tokens
           "c\t",           // no ids
       }) {
    SCOPED_TRACE(bad);
    Batch batch(4, 3, false, false);
    // The bad line sits between two good ones, to show both that earlier work stays and that
    // parsing stops.
    EXPECT_FALSE(batch.AddSequencesFromText(absl::StrCat("a\t1\n", bad, "\nd\t4\n")));
    // The line before stays; the one after is never reached.
    EXPECT_EQ(batch.num_sequences(), 1);
    EXPECT_THAT(batch.tokens()[0], ElementsAre("a"));
  }
  Batch full(4, 1, false, false);
  // Both lines are well formed; the second fails because the only slot is taken.
  EXPECT_FALSE(full.AddSequencesFromText("a\t1\nb\t2\n"));
  EXPECT_EQ(full.num_sequences(), 1);
}

TEST(BatchTest, CreateRefusesBoundsAModelFileCannotMean) {
  struct Case {
    int sequence_length_ub;
    int batch_size_ub;
  };
  // In the last row each bound is fine alone, but the product 2^32 exceeds what an int can index.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{-3, 2}, Case{2, -1},
                        Case{1 << 16, 1 << 16}}) {
    SCOPED_TRACE(absl::StrCat(c.sequence_length_ub, " x ", c.batch_size_ub));
    absl::StatusOr<Batch> batch = Batch::Create(c.sequence_length_ub, c.batch_size_ub, true, true);
    EXPECT_EQ(batch.status().code(), absl::StatusCode::kInvalidArgument);
  }
  absl::StatusOr<Batch> batch = Batch::Create(64, 8, true, true);
  ASSERT_TRUE(batch.ok()) << batch.status();
  // Storage is allocated for the full bounds at once, before a sequence is added.
  EXPECT_EQ(batch->ids().size(), 64 * 8);
  EXPECT_EQ(batch->sequence_length_ub(), 64);
  EXPECT_EQ(batch->batch_size_ub(), 8);
  EXPECT_TRUE(batch->reverse());
  EXPECT_TRUE(batch->time_major());
}

TEST(BatchDeathTest, ConstructorChecksItsBounds) {
  // Each bound is set to 0 in turn, with the other valid, so both halves of the check are reached.
  EXPECT_DEATH(Batch(0, 2, false, false), "Invalid batch bounds");
  EXPECT_DEATH(Batch(2, 0, false, false), "Invalid batch bounds");
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
