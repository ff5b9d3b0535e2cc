/*
 * Checks the statistics, their printed form, merging, timer recording and the generated message
 * types. Many tests compare whole printed lines or split them at tabs, so the field order and
 * number format of Print are fixed here too. Expected process stops run as death tests, in a child
 * process, which leaves the parent's census as it was for the checks that follow.
 */
#include "nlp/kestrin/nlp/census.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/base/timer.h"
#include "nlp/kestrin/nlp/census.pb.h"

namespace kestrin_nlp {
namespace {

using ::testing::SizeIs;

// Both arguments are nanoseconds, CPU first: 1'000'000'000 is recorded as one second.
kestrin_base::Timer::Cycle MakeCycle(int64_t cpu, int64_t wall) {
  kestrin_base::Timer::Cycle cycle;
  cycle.cpu = cpu;
  cycle.wall = wall;
  return cycle;
}

TEST(CensusTest, PrintsCountSumMeanStdAndExtremes) {
  Census census;
  census.Get<int32_t>("a").Add(2);
  census.Get<int32_t>("a").Add(4);
  // The sum of squares is 4 + 16 = 20, so the deviation is the root of 20/2 - 9 = 1.
  EXPECT_EQ(census.Print(), "a/num=2\ta/sum=6\ta/mean=3\ta/std=1\ta/min=2\ta/max=4");

  Census empty_tracker;
  // Get alone creates the tracker, so the name prints although nothing was observed, with the
  // extremes still at their starting ends.
  empty_tracker.Get<int32_t>("a");
  EXPECT_EQ(empty_tracker.Print(),
            "a/num=0\ta/sum=0\ta/mean=0\ta/std=0\ta/min=2147483647\ta/max=-2147483648");

  EXPECT_EQ(Census().Print(), "");
}

TEST(CensusTest, TrackerKeepsTheFiveStatistics) {
  Census census;
  // Map nodes do not move on insertion, so the reference can be held across later Get calls.
  Tracker<int32_t>& t = census.Get<int32_t>("t");
  t.Add(3);
  t.Add(-1);
  EXPECT_EQ(t.num, 2);
  EXPECT_EQ(t.sum, 2);
  // Squares lose the sign: 9 + 1 = 10.
  EXPECT_EQ(t.sum2, 10);
  EXPECT_EQ(t.min, -1);
  EXPECT_EQ(t.max, 3);
  // The reference stays the name's tracker.
  EXPECT_EQ(&census.Get<int32_t>("t"), &t);
}

// Integer trackers wrap like their type's unsigned arithmetic, without
// undefined behaviour.
TEST(CensusTest, IntegerTrackersWrap) {
  Census census;
  Tracker<int32_t>& t = census.Get<int32_t>("t");
  t.Add(std::numeric_limits<int32_t>::max());
  t.Add(std::numeric_limits<int32_t>::max());
  // Twice 2^31 - 1 is 2^32 - 2, which wraps to -2.
  EXPECT_EQ(t.sum, -2);
  // The square of 2^31 - 1 is 2^62 - 2^32 + 1, which leaves 1 in the low 32 bits; two of them make
  // 2.
  EXPECT_EQ(t.sum2, 2);
  Tracker<int64_t>& u = census.Get<int64_t>("u");
  u.Add(std::numeric_limits<int64_t>::min());
  u.Add(-1);
  // One below the smallest value wraps round to the largest.
  EXPECT_EQ(u.sum, std::numeric_limits<int64_t>::max());
}

// Reads a printed value back in the tracker's own type.
bool ParsePrinted(absl::string_view text, int32_t* v) { return absl::SimpleAtoi(text, v); }
bool ParsePrinted(absl::string_view text, int64_t* v) { return absl::SimpleAtoi(text, v); }
bool ParsePrinted(absl::string_view text, uint32_t* v) { return absl::SimpleAtoi(text, v); }
bool ParsePrinted(absl::string_view text, uint64_t* v) { return absl::SimpleAtoi(text, v); }
bool ParsePrinted(absl::string_view text, float* v) { return absl::SimpleAtof(text, v); }
bool ParsePrinted(absl::string_view text, double* v) { return absl::SimpleAtod(text, v); }

// The printed extremes of an untouched tracker read back as its type's
// finite limits.
template <typename T>
void ExpectPrintedExtremes(const char* type) {
  Census census;
  census.Get<T>("x");
  const std::vector<std::string> fields = absl::StrSplit(census.Print(), '\t');
  // One tracker prints six fields: num, sum, mean, std, min and max. The assertion ends this
  // function on another count, before fields 4 and 5 are indexed.
  ASSERT_THAT(fields, SizeIs(6)) << type;
  T min, max;
  // Parsing into T itself also catches a value printed outside T's range, since the conversion
  // would then fail.
  ASSERT_TRUE(ParsePrinted(fields[4].substr(std::strlen("x/min=")), &min)) << fields[4];
  ASSERT_TRUE(ParsePrinted(fields[5].substr(std::strlen("x/max=")), &max)) << fields[5];
  EXPECT_EQ(min, std::numeric_limits<T>::max()) << type;
  EXPECT_EQ(max, std::numeric_limits<T>::lowest()) << type;
}

TEST(CensusTest, UntouchedTrackersPrintTheirTypesLimits) {
  ExpectPrintedExtremes<int32_t>("int32");
  ExpectPrintedExtremes<int64_t>("int64");
  ExpectPrintedExtremes<uint32_t>("uint32");
  ExpectPrintedExtremes<uint64_t>("uint64");
  ExpectPrintedExtremes<float>("float");
  ExpectPrintedExtremes<double>("double");
  Census census;
  census.Get<uint64_t>("x");
  census.Get<float>("y");
  // This value is 2^64 - 1, which a detour through a signed type or a double would not print
  // exactly.
  EXPECT_THAT(census.Print(), ::testing::HasSubstr("x/min=18446744073709551615\t"));
  EXPECT_THAT(census.Print(), ::testing::HasSubstr("y/max=-3.4028235e+38"));
}

// Uppercase letters sort before lowercase ones in byte order, so "B" takes fields 0 to 5 and "b"
// fields 6 to 11, although "b" was created first.
TEST(CensusTest, ItemsPrintInByteOrder) {
  Census census;
  census.Get<double>("b").Add(1.5);
  census.Get<double>("b").Add(2.5);
  census.Get<float>("B").Add(0.1f);
  const std::vector<std::string> fields = absl::StrSplit(census.Print(), '\t');
  ASSERT_THAT(fields, SizeIs(12));
  EXPECT_EQ(fields[0], "B/num=1");
  // The float overload prints 0.1; widened to double first, the same value would show extra
  // digits.
  EXPECT_EQ(fields[4], "B/min=0.1");
  EXPECT_EQ(fields[6], "b/num=2");
  EXPECT_EQ(fields[8], "b/mean=2");
  // The squares 2.25 and 6.25 average 4.25; minus the squared mean 4 that leaves 0.25, whose root
  // is 0.5.
  EXPECT_EQ(fields[9], "b/std=0.5");
}

TEST(CensusTest, ANameKeepsItsFirstType) {
  Census census;
  census.Get<int32_t>("n");
  // The pattern needs both the compared expressions and the streamed name, so renaming the
  // variables in Get's check breaks it.
  EXPECT_DEATH(census.Get<float>("n"), "type == item->type.*n");
  census.Get<uint32_t>("u");
  // Equal width is not enough: signed and unsigned 32-bit trackers have different codes.
  EXPECT_DEATH(census.Get<int32_t>("u"), "type == item->type.*u");
}

TEST(CensusTest, SetKeepsOneCycleAndAddAccumulates) {
  Census census;
  Set("s", MakeCycle(1'000'000'000, 3'000'000'000), &census);
  // The second Set replaces the first, leaving 0.5 s of CPU, 2 s of wall time and 1.5 s idle.
  Set("s", MakeCycle(500'000'000, 2'000'000'000), &census);
  const Tracker<double>& wall = census.Get<double>("s/Wall");
  EXPECT_EQ(wall.num, 1.0);
  EXPECT_EQ(wall.sum, 2.0);
  EXPECT_EQ(wall.min, 2.0);
  EXPECT_EQ(census.Get<double>("s/Idle").sum, 1.5);
  EXPECT_EQ(census.Get<double>("s/CPU").sum, 0.5);

  Add("a", MakeCycle(1'000'000'000, 3'000'000'000), &census);
  Add("a", MakeCycle(500'000'000, 2'000'000'000), &census);
  const Tracker<double>& cpu = census.Get<double>("a/CPU");
  EXPECT_EQ(cpu.num, 2.0);
  EXPECT_EQ(cpu.sum, 1.5);
  // Seconds are squared, not nanoseconds: 1.0 + 0.25 = 1.25.
  EXPECT_EQ(cpu.sum2, 1.25);
  EXPECT_EQ(cpu.min, 0.5);
  EXPECT_EQ(cpu.max, 1.0);
}

// Two seconds of CPU in one second of wall time would give -1 idle, which is raised to 0. Both the
// replacing and the adding path are covered.
TEST(CensusTest, CPUBeyondWallRecordsNoIdleTime) {
  Census census;
  Set("s", MakeCycle(2'000'000'000, 1'000'000'000), &census);
  Add("a", MakeCycle(2'000'000'000, 1'000'000'000), &census);
  EXPECT_EQ(census.Get<double>("s/Idle").sum, 0.0);
  EXPECT_EQ(census.Get<double>("a/Idle").sum, 0.0);
  // The zero still counts as an observation and lifts the maximum from its start at the lowest
  // double.
  EXPECT_EQ(census.Get<double>("a/Idle").max, 0.0);
  // The CPU and wall values themselves are kept as they are.
  EXPECT_EQ(census.Get<double>("s/CPU").sum, 2.0);
}

// Cycle recording goes through the same typed Get as other callers, so an integer tracker under
// one of its derived names stops it.
TEST(CensusTest, CycleNamesMustBeDoubleTrackers) {
  Census census;
  census.Get<int32_t>("s/Wall");
  EXPECT_DEATH(Set("s", MakeCycle(1, 2), &census), "type == item->type");
}

TEST(CensusTest, MergeAddsCountsAndWidensExtremes) {
  Census source;
  source.Get<int32_t>("a").Add(5);
  source.Get<int32_t>("a").Add(7);
  source.Get<uint64_t>("untouched");

  Census target;
  target.Merge(source);
  // Equal lines also show that the untouched tracker was carried over with its starting extremes
  // intact.
  EXPECT_EQ(target.Print(), source.Print());

  target.Get<int32_t>("a").Add(1);
  target.Merge(source);
  const Tracker<int32_t>& a = target.Get<int32_t>("a");
  // The target saw 5 and 7 from the first merge, then 1, then 5 and 7 again: five values with sum
  // 12 + 1 + 12 = 25.
  EXPECT_EQ(a.num, 5);
  EXPECT_EQ(a.sum, 25);
  EXPECT_EQ(a.sum2, 1 + 2 * (25 + 49));
  EXPECT_EQ(a.min, 1);
  EXPECT_EQ(a.max, 7);

  const std::string before = target.Print();
  target.Merge(Census());
  EXPECT_EQ(target.Print(), before);

  // The float tracker "a" meets the int32 one in the target.
  Census clash;
  clash.Get<float>("a");
  EXPECT_DEATH(target.Merge(clash), "type == item->type");
}

TEST(CensusesTest, PrintsOneLinePerCensusWithoutAFinalNewline) {
  Censuses censuses;
  censuses.Get("y").Get<int32_t>("b").Add(1);
  censuses.Get("x").Get<int32_t>("a").Add(2);
  // Census "x" prints first although it was made second. The leading "xa" is census name "x"
  // directly followed by item name "a", with no separator between them.
  EXPECT_EQ(censuses.Print(),
            "xa/num=1\ta/sum=2\ta/mean=2\ta/std=0\ta/min=2\ta/max=2\n"
            "yb/num=1\tb/sum=1\tb/mean=1\tb/std=0\tb/min=1\tb/max=1");
  EXPECT_EQ(Censuses().Print(), "");
}

// "x" exists on both sides and adds up; "y" is created by the merge.
TEST(CensusesTest, MergeMergesCensusesByName) {
  Censuses a;
  a.Get("x").Get<int32_t>("n").Add(1);
  Censuses b;
  b.Get("x").Get<int32_t>("n").Add(2);
  b.Get("y").Get<int32_t>("n").Add(3);
  a.Merge(b);
  EXPECT_EQ(a.Get("x").Get<int32_t>("n").num, 2);
  EXPECT_EQ(a.Get("y").Get<int32_t>("n").sum, 3);
}

TEST(CensusTest, MessagesAreNotWrittenOrReadOnThisPlatform) {
  CensusPB pb;
  // A leftover item shows that serializing an empty census clears the message.
  pb.add_item()->set_name("stale");
  Census().Serialize(&pb);
  EXPECT_EQ(pb.item_size(), 0);

  Census census;
  census.Get<double>("d");
  EXPECT_DEATH(census.Serialize(&pb), "NOT SUPPORTED ON MOBILE PLATFORMS");
  EXPECT_DEATH(census.Deserialize(CensusPB()), "NOT IMPLEMENTED FOR MOBILE PLATFORMS");

  Censuses censuses;
  // The census exists but holds no items, so serializing reaches its end and keeps the name.
  censuses.Get("empty");
  CensusesPB all;
  censuses.Serialize(&all);
  ASSERT_EQ(all.survey_size(), 1);
  EXPECT_EQ(all.survey(0).name(), "empty");
  EXPECT_EQ(all.survey(0).census().item_size(), 0);

  // An empty message is accepted, and it drops the census held so far.
  censuses.Deserialize(CensusesPB());
  EXPECT_TRUE(censuses.censuses().empty());
  // `all` holds one survey, which is enough to stop even though its census has no items.
  EXPECT_DEATH(censuses.Deserialize(all), "NOT IMPLEMENTED FOR MOBILE PLATFORMS");
}

// Both 0 and 8 fall outside the enum. The last check ties the C++ trait to the message's code.
TEST(CensusMessagesTest, TypeCodes) {
  EXPECT_FALSE(CensusPB_Type_IsValid(0));
  EXPECT_FALSE(CensusPB_Type_IsValid(8));
  EXPECT_TRUE(CensusPB_Type_IsValid(7));
  EXPECT_EQ(CensusPB_Type_Name(CensusPB::UINT64), "UINT64");
  CensusPB_Type type;
  ASSERT_TRUE(CensusPB_Type_Parse("FLOAT", &type));
  EXPECT_EQ(type, CensusPB::FLOAT);
  EXPECT_EQ(CensusType<float>::value, CensusPB::FLOAT);
}

TEST(CensusMessagesTest, UnitHoldsOneNumber) {
  CensusPB_Unit unit;
  unit.set_float_value(1.0f);
  const std::string bytes = unit.SerializeAsString();
  // Field 5, fixed 32-bit, then the float's little-endian bytes.
  EXPECT_EQ(bytes, std::string("\x2d\x00\x00\x80\x3f", 5));
  EXPECT_EQ(unit.type_case(), CensusPB_Unit::kFloatValue);
  // The value fields share a oneof, so setting one drops the other.
  unit.set_uint64_value(9);
  EXPECT_EQ(unit.type_case(), CensusPB_Unit::kUint64Value);
  EXPECT_FALSE(unit.has_float_value());
  unit.clear_type();
  EXPECT_EQ(unit.ByteSizeLong(), 0u);
  EXPECT_EQ(CensusPB().SerializeAsString(), "");
}

}  // namespace
}  // namespace kestrin_nlp
