/*
 * Checks both kinds of value table by loading byte records made with ApproxStreamWriter, and by
 * building tables from maps and comparing what they save with such records. LoadValueTableFrom
 * takes a record through the public loader. The tests then probe codes and values at the ends of
 * the table and just past them, or capture the log and compare its messages in order. Lookups that
 * must fail are followed by checks that the output variable kept its old content.
 */
#include "nlp/approx_map/value_table.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Loads one table from the writer's bytes. The reader is local, so the returned table has to hold
// its own copies of the values. pf should match the factor given to the writer, or the filler
// won't line up. The byte count is stored even when the load fails.
template <typename T>
std::unique_ptr<ValueTable<T>> LoadValueTableFrom(const ApproxStreamWriter& w, int pf,
                                                  uint64_t* loaded = nullptr) {
  approx_map::MemReader reader(w.bytes().data(), w.size());
  std::unique_ptr<ValueTable<T>> table = ValueTable<T>::LoadValueTable(&reader, pf);
  if (loaded != nullptr) *loaded = reader.GetNumLoadedBytes();
  return table;
}

TEST(ValueTableTest, ExplicitValuesMustIncrease) {
  ApproxStreamWriter w(1);
  w.ExplicitValueTable({3, 7, 7});
  LogCapture log;
  EXPECT_EQ(LoadValueTableFrom<long long>(w, 1), nullptr);
  // The table reports the cause first, then LoadValueTable adds its general message, so one bad
  // record gives two warnings.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Values should be increasing.", "Failed to load data in ValueTable."));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("Loading 3 values into ValueTable."));
}

TEST(ValueTableTest, ExplicitDecodesCodesBelowItsCount) {
  ApproxStreamWriter w(8);
  // The extra byte after the record lets the loaded count show that reading stops at the end of
  // the filler.
  w.ExplicitValueTable({3, 7, 9}).Bytes("x");
  uint64_t loaded;
  std::unique_ptr<ValueTable<long long>> table = LoadValueTableFrom<long long>(w, 8, &loaded);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(loaded, 40u);  // 12 + 24 bytes and 4 filler bytes
  EXPECT_EQ(table->GetType(), 1);
  EXPECT_EQ(table->memory_size_in_bytes(), 24u);
  EXPECT_EQ(table->num_values(), 3);
  long long value = -1;
  EXPECT_TRUE(table->CodeToValue(2, &value));
  EXPECT_EQ(value, 9);
  EXPECT_FALSE(table->CodeToValue(3, &value));
  // The largest possible code must fail the bounds test too, and not be taken for a negative
  // index.
  EXPECT_FALSE(table->CodeToValue(~uint64_t{0}, &value));
  EXPECT_EQ(value, 9);
  uint64_t code = 99;
  EXPECT_TRUE(table->ValueToCode(7, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(table->ValueToCode(8, &code));
  EXPECT_EQ(code, 1u);
}

TEST(ValueTableTest, ImplicitIsARange) {
  ApproxStreamWriter w(8);
  // Count 5 from smallest value 10: codes 0 to 4 stand for 10 to 14.
  w.ImplicitValueTable(5, 10);
  uint64_t loaded;
  std::unique_ptr<ValueTable<long long>> table = LoadValueTableFrom<long long>(w, 8, &loaded);
  ASSERT_NE(table, nullptr);
  // The record takes 12 + 8 = 20 bytes, and 4 filler bytes bring it to a multiple of 8.
  EXPECT_EQ(loaded, 24u);
  EXPECT_EQ(table->GetType(), 2);
  EXPECT_EQ(table->memory_size_in_bytes(), 16u);
  EXPECT_EQ(table->num_values(), 5);
  long long value = 0;
  EXPECT_TRUE(table->CodeToValue(4, &value));
  EXPECT_EQ(value, 14);
  EXPECT_FALSE(table->CodeToValue(5, &value));
  uint64_t code = 99;
  EXPECT_TRUE(table->ValueToCode(10, &code));
  EXPECT_EQ(code, 0u);
  // 15 and 9 lie one step outside the two ends of the range.
  EXPECT_FALSE(table->ValueToCode(15, &code));
  EXPECT_FALSE(table->ValueToCode(9, &code));
  EXPECT_EQ(code, 0u);

  // pf 4: 20 bytes need no filler.
  ApproxStreamWriter w4(4);
  w4.ImplicitValueTable(5, 10);
  EXPECT_EQ(w4.size(), 20u);
  ASSERT_NE(LoadValueTableFrom<long long>(w4, 4, &loaded), nullptr);
  EXPECT_EQ(loaded, 20u);
}

TEST(ValueTableTest, UnknownTypeIsAFailedLoad) {
  ApproxStreamWriter w(1);
  // Count 1 and smallest value 5 would make a good implicit record, so the type code 3 alone
  // causes the refusal.
  w.Int32(3).Int64(1).Int64(5);
  LogCapture log;
  EXPECT_EQ(LoadValueTableFrom<long long>(w, 1), nullptr);
  EXPECT_EQ(LoadValueTableFrom<unsigned long long>(w, 1), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unrecognized ValueTable implementation in file: 3",
                          "Unrecognized ValueTable implementation in file: 3"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Failed to initialize ValueTable.", "Failed to initialize ValueTable."));
}

TEST(ValueTableTest, SignedAndUnsignedOrders) {
  // -5, -1: increasing as signed; as unsigned 0xFF..FB then 0xFF..FF, too.
  ApproxStreamWriter up(1);
  up.ExplicitValueTable({-5, -1});
  std::unique_ptr<ValueTable<long long>> s = LoadValueTableFrom<long long>(up, 1);
  ASSERT_NE(s, nullptr);
  long long sv;
  ASSERT_TRUE(s->CodeToValue(0, &sv));
  EXPECT_EQ(sv, -5);
  // The same bytes are read again as the unsigned type, whose order is the one that now has to
  // hold.
  std::unique_ptr<ValueTable<unsigned long long>> u = LoadValueTableFrom<unsigned long long>(up, 1);
  ASSERT_NE(u, nullptr);
  unsigned long long uv;
  ASSERT_TRUE(u->CodeToValue(1, &uv));
  // The bits of -1 are all ones, which is the largest unsigned value.
  EXPECT_EQ(uv, ~0ull);

  ApproxStreamWriter down(1);
  down.ExplicitValueTable({-1, -5});
  EXPECT_EQ(LoadValueTableFrom<long long>(down, 1), nullptr);
  EXPECT_EQ(LoadValueTableFrom<unsigned long long>(down, 1), nullptr);

  // -1 then 5 increases only as signed.
  ApproxStreamWriter mixed(1);
  // As unsigned, -1 becomes 2^64 - 1, so the 5 after it is a step down.
  mixed.ExplicitValueTable({-1, 5});
  EXPECT_NE(LoadValueTableFrom<long long>(mixed, 1), nullptr);
  EXPECT_EQ(LoadValueTableFrom<unsigned long long>(mixed, 1), nullptr);
}

TEST(ValueTableTest, MalformedRecordsAreRefused) {
  // A record that must not load, with the exact warnings it causes, innermost first. The bytes are
  // added through cases.back() after the case is stored.
  struct Case {
    std::string name;
    ApproxStreamWriter writer;
    std::vector<std::string> warnings;
  };
  std::vector<Case> cases;
  cases.push_back({"no type",
                   ApproxStreamWriter(1),
                   {"Not enough bytes: available 2 < required 4",
                    "Failed to read value_table_type.", "Failed to initialize ValueTable."}});
  cases.back().writer.Bytes("ab");
  cases.push_back({"explicit count 0",
                   ApproxStreamWriter(1),
                   {"Wrong number of values.", "Failed to load data in ValueTable."}});
  cases.back().writer.ExplicitValueTable({});
  cases.push_back({"explicit count -4",
                   ApproxStreamWriter(1),
                   {"Wrong number of values.", "Failed to load data in ValueTable."}});
  // Written field by field, giving a negative count with no values after it.
  cases.back().writer.Int32(1).Int64(-4);
  cases.push_back({"explicit short",
                   ApproxStreamWriter(1),
                   {"Not enough bytes: available 4 < required 8", "Failed to read value.",
                    "Failed to load data in ValueTable."}});
  // The count promises 2^60 values, but the stream holds one whole value and four bytes of the
  // next. The load must end at that second read without first making room for the promised count.
  cases.back().writer.Int32(1).Int64(int64_t{1} << 60).Int64(1).Int32(0);
  cases.push_back(
      {"explicit filler missing", ApproxStreamWriter(8), {"Failed to load data in ValueTable."}});
  // These 20 bytes need 4 more at factor 8. A missing filler brings no message of its own, so the
  // general warning stands alone.
  cases.back().writer.Int32(1).Int64(1).Int64(1);
  cases.push_back({"implicit count 0",
                   ApproxStreamWriter(1),
                   {"No values stored.", "Failed to load data in ValueTable."}});
  cases.back().writer.ImplicitValueTable(0, 1);
  cases.push_back({"implicit no min",
                   ApproxStreamWriter(1),
                   {"Not enough bytes: available 0 < required 8", "Failed to read min value.",
                    "Failed to load data in ValueTable."}});
  // The stream ends right after the count, so no bytes are left for the smallest value.
  cases.back().writer.Int32(2).Int64(3);
  cases.push_back({"implicit no count",
                   ApproxStreamWriter(1),
                   {"Not enough bytes: available 1 < required 8",
                    "Failed to read number of values.", "Failed to load data in ValueTable."}});
  cases.back().writer.Int32(2).Bytes("z");
  // The largest value would pass the end of the type.
  cases.push_back({"implicit overflow",
                   ApproxStreamWriter(1),
                   {"Range of 2 values from 9223372036854775807 does not fit the value type.",
                    "Failed to load data in ValueTable."}});
  // Starting at the largest signed value, code 0 would fit but code 1 would not.
  cases.back().writer.ImplicitValueTable(2, std::numeric_limits<int64_t>::max());
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps the warnings of earlier cases out of the comparison.
    LogCapture log;
    // The filler case must be read with the factor 8 that its writer was given; the others use 1,
    // at which no filler is due.
    EXPECT_EQ(LoadValueTableFrom<long long>(c.writer, c.name == "explicit filler missing" ? 8 : 1),
              nullptr);
    EXPECT_EQ(log.Messages(absl::LogSeverity::kWarning), c.warnings);
  }
  // For the unsigned type the same range fits.
  ApproxStreamWriter w(1);
  w.ImplicitValueTable(2, std::numeric_limits<int64_t>::max());
  std::unique_ptr<ValueTable<unsigned long long>> u = LoadValueTableFrom<unsigned long long>(w, 1);
  ASSERT_NE(u, nullptr);
  unsigned long long uv;
  ASSERT_TRUE(u->CodeToValue(1, &uv));
  // 2^63 - 1 plus code 1 is 2^63, which the unsigned type can hold.
  EXPECT_EQ(uv, 1ull << 63);
}

TEST(ValueTableTest, EncodeValuesAndSave) {
  // The counts play no part: key 9 has count 0 and still receives a code.
  const std::map<long long, long long> counts = {{-3, 10}, {4, 1}, {9, 0}};
  ExplicitValueTable<long long> explicit_table;
  ASSERT_TRUE(explicit_table.EncodeValues(counts));
  uint64_t code;
  ASSERT_TRUE(explicit_table.ValueToCode(9, &code));
  EXPECT_EQ(code, 2u);
  std::string saved;
  ASSERT_TRUE(explicit_table.Save(&saved));
  ApproxStreamWriter expected(1);
  expected.ExplicitValueTable({-3, 4, 9});
  // A writer with factor 1 adds no filler, so its bytes can be compared directly with those from
  // Save.
  EXPECT_EQ(saved, expected.bytes());

  ImplicitValueTable<long long> implicit_table;
  ASSERT_TRUE(implicit_table.EncodeValues(counts));
  // 0 isn't a key, but it lies between -3 and 9 and so has a code: 0 - (-3) = 3.
  ASSERT_TRUE(implicit_table.ValueToCode(0, &code));
  EXPECT_EQ(code, 3u);
  long long value;
  // The 13 values from -3 to 9 make 12 the last code, and 13 the first one refused.
  ASSERT_TRUE(implicit_table.CodeToValue(12, &value));
  EXPECT_EQ(value, 9);
  EXPECT_FALSE(implicit_table.CodeToValue(13, &value));
  saved.clear();
  ASSERT_TRUE(implicit_table.Save(&saved));
  ApproxStreamWriter expected_implicit(1);
  // An implicit record holds the count and then the smallest value, here 13 and -3.
  expected_implicit.ImplicitValueTable(13, -3);
  EXPECT_EQ(saved, expected_implicit.bytes());

  LogCapture log;
  EXPECT_FALSE(implicit_table.Save(nullptr));
  ImplicitValueTable<long long> empty;
  EXPECT_FALSE(empty.Save(&saved));
  // A refused build leaves the count at 0, so the next call on the same table doesn't trip the
  // fatal check for a second build.
  EXPECT_FALSE(empty.EncodeValues({}));
  // The full signed range has 2^64 values, which wraps to 0 in 64 bits and therefore gives the
  // same warning as an empty map.
  EXPECT_FALSE(empty.EncodeValues(
      {{std::numeric_limits<long long>::min(), 0}, {std::numeric_limits<long long>::max(), 0}}));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("String uninitialized.", "No values stored.", "No values to encode.",
                          "No values to encode."));
}

TEST(ValueTableTest, EncodeValuesOnALoadedExplicitTableChangesNothing) {
  ApproxStreamWriter w(1);
  w.ExplicitValueTable({3, 7, 9});
  std::unique_ptr<ValueTable<unsigned long long>> table =
      LoadValueTableFrom<unsigned long long>(w, 1);
  ASSERT_NE(table, nullptr);
  LogCapture log;
  // Loading fills the list just as building does, so the guard against a second build applies here
  // as well.
  EXPECT_FALSE(table->EncodeValues({{1, 1}}));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre("Already encoded values."));
  std::string saved;
  ASSERT_TRUE(table->Save(&saved));
  // Saving returns the bytes that were loaded, which shows that the refused call changed neither
  // the count nor the values.
  EXPECT_EQ(saved, w.bytes());
}

}  // namespace
}  // namespace nlp
