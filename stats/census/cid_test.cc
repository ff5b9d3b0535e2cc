/*
 * Tests the identifier record through its public interface: joining, offset parsing, cutting at
 * the length limit, copying and ownership. DebugString is compared whole in two tests, so a change
 * to its layout shows up here.
 */
#include "stats/census/cid.h"

#include <string>

#include "gtest/gtest.h"

namespace stats_census {
namespace {

// Offsets follow from the part lengths: 2 + 1 = 3 for the second part, then 3 + 0 + 1 = 4 for the
// third.
TEST(CIDTest, BuildJoinsThePartsAndFindOffsetsAgrees) {
  CID cid;
  cid.Build("ab", "", "xyz");
  EXPECT_EQ(cid.data(), "ab++xyz");
  EXPECT_EQ(cid.DebugString(),
            "CID: \n isolation_offset = 3\n service_offset = 4\n total_length = 7\n"
            " we_own_data = true\n data = ab++xyz");
  EXPECT_FALSE(cid.Empty());
  cid.FindOffsets();
  EXPECT_EQ(cid.isolation_offset(), 3);
  EXPECT_EQ(cid.service_offset(), 4);

  // A second Build on the same record must replace the earlier bytes, not add to them.
  cid.Build("", "", "");
  EXPECT_EQ(cid.data(), "++");
  EXPECT_TRUE(cid.Empty());
}

TEST(CIDTest, NewRecordIsEmptyAndOwnsNothing) {
  const CID cid;
  EXPECT_TRUE(cid.Empty());
  EXPECT_EQ(cid.DebugString(),
            "CID: \n isolation_offset = 0\n service_offset = 0\n total_length = 0\n"
            " we_own_data = false\n data = ");
}

TEST(CIDTest, FindOffsetsOfACopy) {
  CID source;
  source.Build("a", "b", "c");
  CID cid;
  cid.CopyFrom(source);
  cid.FindOffsets();
  EXPECT_EQ(cid.isolation_offset(), 2);
  EXPECT_EQ(cid.service_offset(), 4);
}

// The first three cases each make a different part too long. The last, 32765 + 0 + 0 plus two
// separators, is exactly 32767 and must pass through uncut.
TEST(CIDTest, LongPartsAreCutToTheLargestLength) {
  struct Case {
    size_t a, b, c;
    int isolation, service;
  };
  for (const Case& t : {Case{40000, 1, 1, 32766, 32767}, Case{1, 40000, 1, 2, 32767},
                        Case{1, 1, 40000, 2, 4}, Case{32765, 0, 0, 32766, 32767}}) {
    CID cid;
    cid.Build(std::string(t.a, 'a'), std::string(t.b, 'b'), std::string(t.c, 'c'));
    EXPECT_EQ(cid.total_length(), 32767) << t.a << " " << t.b << " " << t.c;
    EXPECT_EQ(cid.isolation_offset(), t.isolation) << t.a;
    EXPECT_EQ(cid.service_offset(), t.service) << t.a;
    // Both separators are kept where the offsets say.
    EXPECT_EQ(cid.data()[t.isolation - 1], '+');
    EXPECT_EQ(cid.data()[t.service - 1], '+');
  }
}

TEST(CIDTest, CopyFromGrowsReusesAndEmpties) {
  CID small, large, empty, cid;
  small.Build("a", "", "");
  large.Build("first", "second", "third");
  // The order matters: "a++" allocates 3 bytes, the 18-byte identifier forces a larger buffer, and
  // the next copy fits into that one.
  cid.CopyFrom(small);
  EXPECT_EQ(cid.data(), "a++");
  EXPECT_TRUE(cid.owns_data());
  cid.CopyFrom(large);
  EXPECT_EQ(cid.data(), "first+second+third");
  EXPECT_EQ(cid.isolation_offset(), 6);
  EXPECT_EQ(cid.service_offset(), 13);
  cid.CopyFrom(small);
  EXPECT_EQ(cid.data(), "a++");
  // Copying a record onto itself must leave it unchanged.
  cid.CopyFrom(cid);
  EXPECT_EQ(cid.data(), "a++");
  // An empty source frees the buffer, so ownership ends too.
  cid.CopyFrom(empty);
  EXPECT_EQ(cid.total_length(), 0);
  EXPECT_EQ(cid.isolation_offset(), 0);
  EXPECT_FALSE(cid.owns_data());
  EXPECT_TRUE(cid.Empty());
}

}  // namespace
}  // namespace stats_census
