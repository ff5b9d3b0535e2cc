/*
 * Pins the exact text DebugString writes by comparing whole strings, so a changed separator, line
 * break or number format fails here.
 */
#include "vantor/device/mt/embedded/decoded_sequence.h"

#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

TEST(DecodedSequenceTest, DebugString) {
  DecodedSequence sequence;
  sequence.score = 0.5f;
  sequence.ids = {3, 1};
  sequence.atten_probs = {{0.25f, 0.75f}, {1.0f, 0.0f}};
  EXPECT_EQ(sequence.DebugString(),
            "Segment score=0.5: [3, 1]\nAttention probabilities:\n3: [0.25, 0.75]\n1: [1, 0]\n");
}

// More than six digits go in and six come out, rounded: -1.23456789 prints as -1.23457 and
// 0.1234567 as 0.123457.
TEST(DecodedSequenceTest, DebugStringUsesSixSignificantDigits) {
  DecodedSequence sequence;
  sequence.score = -1.23456789f;
  sequence.ids = {7};
  sequence.atten_probs = {{0.1234567f}};
  EXPECT_EQ(sequence.DebugString(),
            "Segment score=-1.23457: [7]\nAttention probabilities:\n7: [0.123457]\n");
}

// The per-id lines stop at the shorter vector, which gives one line in both cases, while the
// header still lists all ids: 4 and 5 in the first case.
TEST(DecodedSequenceTest, DebugStringStaysInsideUnevenVectors) {
  DecodedSequence more_ids;
  more_ids.ids = {4, 5};
  more_ids.atten_probs = {{1}};
  EXPECT_EQ(more_ids.DebugString(),
            "Segment score=0: [4, 5]\nAttention probabilities:\n4: [1]\n");

  DecodedSequence more_rows;
  more_rows.ids = {4};
  more_rows.atten_probs = {{1}, {0.5}};
  EXPECT_EQ(more_rows.DebugString(),
            "Segment score=0: [4]\nAttention probabilities:\n4: [1]\n");
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
