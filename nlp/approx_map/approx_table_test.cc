/*
 * Hand-built table records go through ApproxStreamWriter into bytes, and a MemReader over those
 * bytes feeds the loader under test. The record builders use hash multipliers of 0, so which cells
 * or bits a query touches does not depend on the key, and the expected codes can be worked out by
 * hand. Refusal tests pair a null or empty result with the warnings a LogCapture gathered, and so
 * need the capture in place before the call. A loaded table may point into the writer's bytes, so
 * the two are kept together while queries run.
 */
#include "nlp/approx_map/approx_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

// As the range p of a fingerprint hash {1, 0, p}, this makes the hash the key itself for every key
// but 2^64 - 1, which becomes 0.
constexpr uint64_t kWholeRange = ~uint64_t{0};

// `pf` must be the padding factor the writer was made with, or the filler will not line up. The
// reader dies on return, but the bytes of `w` must outlive the table. `loaded`, when given,
// receives the number of bytes consumed, whether or not the load succeeded.
std::unique_ptr<ApproxTable> LoadTableFrom(const ApproxStreamWriter& w, int pf,
                                           uint64_t* loaded = nullptr) {
  approx_map::MemReader reader(w.bytes().data(), w.size());
  std::unique_ptr<ApproxTable> table = ApproxTable::LoadApproxTable(&reader, pf);
  if (loaded != nullptr) *loaded = reader.GetNumLoadedBytes();
  return table;
}

// A table with the bytes it was loaded from: it may use them in place.
struct LoadedTable {
  // Declared before the table so that it is destroyed after it. Holding it by pointer also keeps
  // the writer at one address when a LoadedTable is moved, so pointers into its bytes stay good.
  std::unique_ptr<ApproxStreamWriter> writer;
  std::unique_ptr<ApproxTable> table;

  ApproxTable* get() const { return table.get(); }
  ApproxTable* operator->() const { return table.get(); }
  // Lets a LoadedTable stand directly in EXPECT_EQ and ASSERT_NE against nullptr; C++20 derives
  // the != from this ==.
  friend bool operator==(const LoadedTable& t, std::nullptr_t) { return t.table == nullptr; }
  // GoogleTest finds this by argument-dependent lookup and prints it in failure messages instead
  // of the raw bytes of the struct.
  friend void PrintTo(const LoadedTable& t, std::ostream* os) {
    *os << (t.table == nullptr ? "no table" : "a table");
  }
};

// One padding factor serves both writing and reading. A refused record gives a LoadedTable whose
// table is null, so callers check it before using ->.
LoadedTable LoadTableRecord(const TestTableRecord& record, int pf = 1) {
  LoadedTable loaded;
  loaded.writer = std::make_unique<ApproxStreamWriter>(pf);
  loaded.writer->Table(record);
  loaded.table = LoadTableFrom(*loaded.writer, pf);
  return loaded;
}

// Entries are written in the order given, repeated keys included. max_code keeps the record's
// default, since a TestTable takes its largest code from the entries and not from the header.
TestTableRecord TestTableWith(std::vector<std::pair<uint64_t, uint64_t>> entries) {
  TestTableRecord t;
  t.table_type = 4;
  t.entries = std::move(entries);
  return t;
}

// A Bloomier filter of 16 cells of 8 bits whose three hash functions ignore
// the key (cells 1, 5 and 9, holding 0x11 ^ 0x22 ^ 0x44 = 0x77) and whose
// fingerprint is the key itself.
TestTableRecord FixedCellBloomier(int subtype) {
  TestTableRecord t;
  t.table_type = 0;
  t.subtype = subtype;
  t.false_positive_rate = 8;
  t.max_code = 9;
  t.array.type = subtype == 1 ? 1 : 2;
  t.array.addresses = 16;
  t.array.width = 8;
  std::vector<uint64_t> cells(16, 0);
  cells[1] = 0x11;
  cells[5] = 0x22;
  cells[9] = 0x44;
  t.array.words = PackApproxElements(8, cells);
  // Each triple is multiplier, addend and range, so the first gives (0 * key + 1) mod 16 = 1.
  // Range 16 equals the cell count, the largest that still loads.
  t.hashes = {{0, 1, 16}, {0, 5, 16}, {0, 9, 16}};
  t.fingerprint = {1, 0, kWholeRange};
  // Matches the rate of 8 bits. A query yields (key ^ 0x77) & 0xFF, so key 0x77 ^ v asks for code
  // v, and the 10 values 0 to 9 out of 256 are accepted.
  t.fingerprint_mask = 0xFF;
  return t;
}

// A one-hash Bloomier filter: with a_ 0 its multiplication gives
// g = b_ = 5 << 32 | 3 << 16 | 7, so h = 5 mod p_ and the cells are 5,
// 5 + 3 and 5 + 7. p_ 10 needs 10 + 65,535 cells.
TestTableRecord OneHashBloomier(int subtype, uint64_t addresses = 10 + 65535) {
  TestTableRecord t;
  t.table_type = 0;
  t.subtype = subtype;
  t.false_positive_rate = 8;
  t.max_code = 200;
  t.array.type = 2;
  // The first cell is at most 9 and the spread at most 65,535, so the last reachable cell is
  // 65,544 and 65,545 cells are the least that load.
  t.array.addresses = addresses;
  t.array.width = 8;
  std::vector<uint64_t> cells(addresses, 0);
  cells[5] = 0x0F;
  cells[8] = 0xF0;
  cells[12] = 0x33;
  t.array.words = PackApproxElements(8, cells);
  t.hashes = {{0, uint64_t{5} << 32 | uint64_t{3} << 16 | 7, 10}};
  t.fingerprint = {1, 0, kWholeRange};
  t.fingerprint_mask = 0xFF;
  t.max_table_index_bits = 6;
  return t;
}

// A unary Bloom filter of 64 bits whose hash function j ignores the key and
// picks bit j; `set_bits` bits are set from bit 0.
TestTableRecord FixedBitUnaryBloom(int num_hashes, int set_bits, int misassignment_rate) {
  // The filter needs 2 + misassignment_rate * 4 hash functions to load: six for a rate of 1, two
  // for a rate of 0.
  TestTableRecord t;
  t.table_type = 2;
  t.false_positive_rate = 2;
  t.misassignment_rate = misassignment_rate;
  t.max_code = 4;
  t.array.type = 3;
  t.array.addresses = 64;
  t.array.width = 1;
  // `set_bits` must stay below 64, the width of the shifted word. For 4 the word is 0b1111, bits 0
  // to 3.
  t.array.words = {(uint64_t{1} << set_bits) - 1};
  for (int j = 0; j < num_hashes; ++j) t.hashes.push_back({0, uint64_t(j), 64});
  return t;
}

TEST(ApproxTableSetTest, TablesLoadIntoTheirStoredPositions) {
  ApproxStreamWriter w(8);
  // Stored in the order 1, 0, so a loader that ignored the index and appended would swap the two
  // tables and fail the queries below.
  w.TableSet({{1, TestTableWith({{10, 1}})}, {0, TestTableWith({{20, 2}})}});
  approx_map::MemReader reader(w.bytes().data(), w.size());
  uint32_t mask = 0;
  std::vector<std::unique_ptr<ApproxTable>> tables =
      ApproxBuilderUtilLoader::LoadTables(&reader, 8, &mask);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(mask, 1u);
  // Nothing may be left over: the loader has to consume the filler for padding factor 8 as well as
  // the tables.
  EXPECT_EQ(reader.GetNumAvailableBytes(), 0u);
  uint64_t code;
  EXPECT_TRUE(tables[1]->Query(10, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(tables[1]->Query(20, &code));
  EXPECT_TRUE(tables[0]->Query(20, &code));
  EXPECT_EQ(code, 2u);
}

TEST(ApproxTableSetTest, BadSetsAreRefused) {
  struct Case {
    std::string name;
    std::vector<std::pair<uint32_t, TestTableRecord>> tables;
    std::string message;
  };
  // Two tables may only use indexes 0 and 1, so the second case's index 2 is just past the set.
  const std::vector<Case> cases = {
      {"repeated index",
       {{0, TestTableWith({{1, 1}})}, {0, TestTableWith({{2, 2}})}},
       "Error with ApproxTable index."},
      {"index past the set",
       {{0, TestTableWith({})}, {2, TestTableWith({})}},
       "Error with ApproxTable index."},
      {"no tables", {}, "No ApproxTables in ApproxMap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxStreamWriter w(4);
    w.TableSet(c.tables);
    // A new capture for each case, made before loading, keeps one case's warnings from satisfying
    // the next.
    LogCapture log;
    approx_map::MemReader reader(w.bytes().data(), w.size());
    uint32_t mask;
    EXPECT_THAT(ApproxBuilderUtilLoader::LoadTables(&reader, 4, &mask), IsEmpty());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains(c.message));
  }
  // A count the bytes cannot hold is refused before the set is allocated.
  ApproxStreamWriter w(1);
  // The first word is the count, 4,294,967,295, and only four bytes follow it. ElementsAre below
  // also demands that this be the sole warning.
  w.UInt32(0xFFFFFFFF).UInt32(0);
  LogCapture log;
  approx_map::MemReader reader(w.bytes().data(), w.size());
  uint32_t mask;
  EXPECT_THAT(ApproxBuilderUtilLoader::LoadTables(&reader, 1, &mask), IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Too many ApproxTables for the bytes left: 4294967295"));
}

TEST(ApproxTableTest, UnknownKindsAreRefused) {
  struct Case {
    int type, subtype;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {3, 1, {"Unknown ApproxTable implementation: 3"}},
      {1, 1, {"Unknown ApproxTable implementation: 1"}},
      {0, 0, {"Unrecognized Subtype of BloomierFilter.", "Failed to initialize ApproxTable."}},
      {0, 5, {"Unrecognized Subtype of BloomierFilter.", "Failed to initialize ApproxTable."}},
  };
  for (const Case& c : cases) {
    ApproxStreamWriter w(1);
    // These 8 bytes are the whole record, so the kind has to be refused before any header is read.
    // Comparing the complete message list also fixes the order: the filter factory complains
    // first, then the loader.
    w.Int32(c.type).Int32(c.subtype);
    LogCapture log;
    EXPECT_EQ(LoadTableFrom(w, 1), nullptr);
    EXPECT_EQ(log.Messages(absl::LogSeverity::kWarning), c.messages);
  }
}

TEST(ApproxTableTest, RecordFillerWithPaddingFactor8) {
  TestTableRecord t = FixedCellBloomier(1);
  ApproxStreamWriter w(8);
  w.Table(t);
  // 8 for type and subtype; header 28 + 4; array 4 + 4, 28 + 4, 2 words,
  // 20 + 4; hash count 4 + 4; four hash records of 24; mask 8.
  const uint64_t expected = 8 + 32 + (8 + 32 + 16 + 24) + 8 + 4 * 24 + 8;
  ASSERT_EQ(w.size(), expected);
  uint64_t loaded;
  std::unique_ptr<ApproxTable> table = LoadTableFrom(w, 8, &loaded);
  ASSERT_NE(table, nullptr);
  // The size check above pins the writer's layout; this one pins how much of it the reader
  // consumes.
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(table->false_positive_rate(), 8);
  EXPECT_EQ(table->max_code(), 9u);
  EXPECT_EQ(table->hash_functions().size(), 3u);
}

TEST(BloomierFilterTest, RefusesCombinedValuesAboveMaxCode) {
  for (int subtype : {1, 2}) {
    SCOPED_TRACE(subtype);
    LoadedTable table = LoadTableRecord(FixedCellBloomier(subtype));
    ASSERT_NE(table, nullptr);
    uint64_t code = 0;
    // The key is 0x70, and 0x70 ^ 0x77 = 7. Code 9, tried next, is max_code itself and still
    // accepted.
    EXPECT_TRUE(table->Query(0x77 ^ 7, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(table->Query(0x77 ^ 9, &code));
    EXPECT_EQ(code, 9u);
    // Bits above the fingerprint mask do not count.
    EXPECT_TRUE(table->Query(0xABC00 | (0x77 ^ 3), &code));
    EXPECT_EQ(code, 3u);
    // 10 is the first value above max_code and 255 the largest the mask lets through.
    for (uint64_t value : {10, 200, 255}) {
      EXPECT_FALSE(table->Query(0x77 ^ value, &code));
      EXPECT_EQ(code, value);  // written anyway
    }
    // get() returns the base type, which has no BoundedQuery. The bound is inclusive: code 7
    // passes with bound 7 and is refused with 6.
    auto* bounded = static_cast<BoundedTable*>(table.get());
    EXPECT_TRUE(bounded->BoundedQuery(0x77 ^ 7, 7, &code));
    EXPECT_FALSE(bounded->BoundedQuery(0x77 ^ 7, 6, &code));
    EXPECT_EQ(code, 7u);
  }
}

TEST(BloomierFilterTest, CellsComeFromTheThreeUniversalHashes) {
  // Multipliers that spread keys: the cells of key 42 are computed here
  // with 128-bit arithmetic and given values that combine to code 6.
  TestTableRecord t = FixedCellBloomier(2);
  // The ranges differ but all fit in 16 cells. The fourth has range 0 and the table must still
  // load, so the range check may cover only the functions a query uses.
  t.hashes = {{0x9E3779B97F4A7C15, 12345, 16},
              {0xC2B2AE3D27D4EB4F, 999, 13},
              {0x165667B19E3779F9, 77, 11},
              {0, 0, 0}};  // a fourth function is never used
  const uint64_t key = 42;
  uint64_t index[3];
  for (int j = 0; j < 3; ++j) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(t.hashes[j].a) * key + t.hashes[j].b;
    // Cutting the product to 64 bits before the modulo is what unsigned 64-bit overflow does, so
    // the order matters: the hash is ((a * key + b) mod 2^64) mod p.
    index[j] = static_cast<uint64_t>(product) % t.hashes[j].p;
  }
  // With two equal indexes, a later assignment below would overwrite an earlier cell, and the
  // query would XOR that cell in twice and cancel it.
  ASSERT_NE(index[0], index[1]);
  ASSERT_NE(index[0], index[2]);
  ASSERT_NE(index[1], index[2]);
  std::vector<uint64_t> cells(16, 0);
  cells[index[0]] = 0x5A;
  cells[index[1]] = 0x0F;
  // Solves the XOR for the last cell: 0x2A ^ 0x5A ^ 0x0F ^ 6 = 0x79, so the query's 0x2A ^ 0x5A ^
  // 0x0F ^ 0x79 comes out as 6.
  cells[index[2]] = (42 ^ 0x5A ^ 0x0F ^ 6) & 0xFF;
  t.array.words = PackApproxElements(8, cells);
  LoadedTable table = LoadTableRecord(t);
  ASSERT_NE(table, nullptr);
  uint64_t code;
  EXPECT_TRUE(table->Query(key, &code));
  EXPECT_EQ(code, 6u);
}

TEST(BloomierFilterTest, OneHashKindsSpreadTheirCellsFromOneProduct) {
  // Cells 5, 8 and 12: 0x0F ^ 0xF0 ^ 0x33 = 0xCC.
  LoadedTable table = LoadTableRecord(OneHashBloomier(3));
  ASSERT_NE(table, nullptr);
  uint64_t code;
  EXPECT_TRUE(table->Query(0xCC ^ 100, &code));
  EXPECT_EQ(code, 100u);
  EXPECT_FALSE(table->Query(0xCC ^ 201, &code));
  EXPECT_EQ(code, 201u);

  // The high-bits kind takes the key above its 10 low bits as fingerprint;
  // its stored fingerprint hash is not used, even with a range of 0.
  TestTableRecord high = OneHashBloomier(4);
  high.fingerprint = {0, 0, 0};
  LoadedTable high_table = LoadTableRecord(high);
  ASSERT_NE(high_table, nullptr);
  EXPECT_EQ(
      static_cast<FastOneHashUseHighBitsBloomierFilter*>(high_table.get())->max_table_index_bits(),
      6);
  // The key shifted right by 10 is 0xCC ^ 17 = 0xDD, and 0xDD ^ 0xCC = 17. The low 10 bits are all
  // set to show that they do not reach the code.
  EXPECT_TRUE(high_table->Query(uint64_t{0xCC ^ 17} << 10 | 0x3FF, &code));
  EXPECT_EQ(code, 17u);
}

TEST(BloomierFilterTest, TablesWhoseQueriesWouldLeaveTheArrayAreRefused) {
  struct Case {
    std::string name;
    TestTableRecord table;
  };
  // Each case starts from a record that loads and spoils one thing, so a refusal can be put down
  // to that change alone.
  std::vector<Case> cases;
  cases.push_back({"two hash functions", FixedCellBloomier(1)});
  cases.back().table.hashes.pop_back();
  cases.push_back({"hash range 0", FixedCellBloomier(2)});
  cases.back().table.hashes[1].p = 0;
  cases.push_back({"hash range past the array", FixedCellBloomier(1)});
  // Range 17 admits cell 16, one past the last cell, 15. The fixed addend 9 would still pick cell
  // 9: the check is on the range, not on the cell a given key hits.
  cases.back().table.hashes[2].p = 17;
  cases.push_back({"fingerprint range 0", FixedCellBloomier(1)});
  cases.back().table.fingerprint.p = 0;
  cases.push_back({"one-hash without hash", OneHashBloomier(3)});
  cases.back().table.hashes.clear();
  cases.push_back({"one-hash range 0", OneHashBloomier(3)});
  cases.back().table.hashes[0].p = 0;
  // 65,544 cells end at index 65,543, while the hash can reach 9 + 65,535 = 65,544.
  cases.push_back({"one-hash array one cell short", OneHashBloomier(3, 10 + 65534)});
  cases.push_back({"high-bits array one cell short", OneHashBloomier(4, 10 + 65534)});
  cases.push_back({"one-hash fingerprint range 0", OneHashBloomier(3)});
  cases.back().table.fingerprint.p = 0;
  cases.push_back({"hash count past the bytes", FixedCellBloomier(1)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxStreamWriter w(1);
    w.Table(c.table);
    // A copy, because one case overwrites its count in place; the reader below works on the copy.
    std::string bytes = w.bytes();
    if (c.name == "hash count past the bytes") {
      // The count follows type, subtype, header and the array record, whose
      // words the writer aligned with 4 filler bytes for a reader in place.
      const size_t at = 8 + 28 + (4 + 28 + 4 + 16 + 20);
      const int32_t huge = 0x7FFFFFFF;
      bytes.replace(at, 4, reinterpret_cast<const char*>(&huge), 4);
    }
    LogCapture log;
    approx_map::MemReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(ApproxTable::LoadApproxTable(&reader, 1), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                Contains("Failed to load data into ApproxTable."));
  }
  // The smallest arrays that fit load.
  EXPECT_NE(LoadTableRecord(OneHashBloomier(3, 10 + 65535)), nullptr);
  TestTableRecord exact = FixedCellBloomier(1);
  exact.hashes[2].p = 16;
  EXPECT_NE(LoadTableRecord(exact), nullptr);
}

TEST(BloomierFilterTest, IncreaseFalsePositiveRateOnce) {
  TestTableRecord t = FixedCellBloomier(1);
  // The rate counts the mask's bits, so the two are raised together: 16 and 0xFFFF.
  t.false_positive_rate = 16;
  t.fingerprint_mask = 0xFFFF;
  LoadedTable table = LoadTableRecord(t);
  ASSERT_NE(table, nullptr);
  LogCapture log;
  // Dropping 2 of 16 bits leaves a 14-bit mask, 0x3FFF = 16383. The second call is refused
  // although bits remain, and must leave the mask as it is.
  EXPECT_TRUE(table->IncreaseFalsePositiveRate(2));
  EXPECT_EQ(static_cast<BloomierFilter*>(table.get())->fingerprint_mask(), 0x3FFFu);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("reduced fingerprint_mask_ = 16383"));
  EXPECT_FALSE(table->IncreaseFalsePositiveRate(2));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre(EndsWith(" more than once.")));
  EXPECT_EQ(static_cast<BloomierFilter*>(table.get())->fingerprint_mask(), 0x3FFFu);

  LoadedTable fresh = LoadTableRecord(t);
  // The capture still holds the earlier messages, and ElementsAre matches the whole list.
  log.Clear();
  EXPECT_FALSE(fresh->IncreaseFalsePositiveRate(17));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Can't have a negative false positive rate."));
  // The refused call for 17 bits did not use up the single increase. Dropping all 16 leaves mask
  // 0, with which every key gets code 0.
  EXPECT_TRUE(fresh->IncreaseFalsePositiveRate(16));
  EXPECT_EQ(static_cast<BloomierFilter*>(fresh.get())->fingerprint_mask(), 0u);

  LoadedTable test_table = LoadTableRecord(TestTableWith({}));
  // The base class implementation answers false even for 0 bits.
  EXPECT_FALSE(test_table->IncreaseFalsePositiveRate(0));
}

TEST(UnaryBloomFilterTest, CodeIsTheCountOfSetBitsBeyondTheRate) {
  // fpr 2, misassignment 1, max_code 4: six hash functions; bits 0 to 3 set.
  LoadedTable table = LoadTableRecord(FixedBitUnaryBloom(6, 4, 1));
  ASSERT_NE(table, nullptr);
  // A value no query here produces, so that a code left unwritten shows.
  uint64_t code = 99;
  EXPECT_TRUE(table->Query(12345, &code));
  EXPECT_EQ(code, 2u);
  // Bound 1 looks at no more than 2 + 1 hash functions.
  code = 99;
  // The count stops at three hits, giving code (3 - 2) / 1 = 1. The bound caps the answer here,
  // where a Bloomier filter refuses a key whose code exceeds it.
  EXPECT_TRUE(static_cast<BoundedTable*>(table.get())->BoundedQuery(12345, 1, &code));
  EXPECT_EQ(code, 1u);
  // A bound above max_code changes nothing: bit 4 is clear, so the count ends at four and the code
  // is 2.
  EXPECT_TRUE(static_cast<BoundedTable*>(table.get())->BoundedQuery(12345, 9, &code));
  EXPECT_EQ(code, 2u);

  // With a step of 0 the hits beyond the rate carry no code, so a key that reaches the rate gets
  // 0.
  LoadedTable no_step = LoadTableRecord(FixedBitUnaryBloom(6, 4, 0));
  ASSERT_NE(no_step, nullptr);
  EXPECT_TRUE(no_step->Query(1, &code));
  EXPECT_EQ(code, 0u);

  LoadedTable one_bit = LoadTableRecord(FixedBitUnaryBloom(6, 1, 1));
  ASSERT_NE(one_bit, nullptr);
  code = 99;
  // One hit is below the rate of 2, so the key is refused, and unlike a Bloomier filter this one
  // leaves the code output untouched.
  EXPECT_FALSE(one_bit->Query(1, &code));
  EXPECT_EQ(code, 99u);

  // All six bits: code 4.
  LoadedTable full = LoadTableRecord(FixedBitUnaryBloom(6, 6, 1));
  EXPECT_TRUE(full->Query(1, &code));
  EXPECT_EQ(code, 4u);
}

TEST(UnaryBloomFilterTest, TooFewHashFunctionsOrRangesPastTheBitsAreRefused) {
  LogCapture log;
  // Codes up to 4 need 2 + 1 * 4 = 6 functions, one more than given.
  EXPECT_EQ(LoadTableRecord(FixedBitUnaryBloom(5, 4, 1)), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              Contains("UnaryBloomFilter has 5 hash functions, too few for codes up to 4."));
  TestTableRecord past = FixedBitUnaryBloom(6, 4, 1);
  // The array has bits 0 to 63, and range 65 admits bit 64.
  past.hashes[5].p = 65;
  EXPECT_EQ(LoadTableRecord(past), nullptr);
  TestTableRecord zero = FixedBitUnaryBloom(6, 4, 1);
  zero.hashes[0].p = 0;
  EXPECT_EQ(LoadTableRecord(zero), nullptr);
  // Negative rates made codes above the bound of a bounded query.
  TestTableRecord negative_rate = FixedBitUnaryBloom(6, 4, 1);
  negative_rate.false_positive_rate = -0x11120000;
  EXPECT_EQ(LoadTableRecord(negative_rate), nullptr);
  TestTableRecord negative_step = FixedBitUnaryBloom(6, 4, 1);
  negative_step.misassignment_rate = -1;
  EXPECT_EQ(LoadTableRecord(negative_step), nullptr);

  // Built without Load, so it has no array; a query must report that and return false.
  UnaryBloomFilter unloaded;
  log.Clear();
  uint64_t code;
  EXPECT_FALSE(unloaded.Query(1, &code));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Bloom filter was not initialized."));
}

TEST(TestTableTest, LaterEntryOfARepeatedKeyWins) {
  LoadedTable table = LoadTableRecord(TestTableWith({{5, 1}, {6, 2}, {5, 3}}), 8);
  ASSERT_NE(table, nullptr);
  uint64_t code;
  EXPECT_TRUE(table->Query(5, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(table->Query(7, &code));
  // Key 6 has code 2, above the bound of 1: the answer is false, yet the code is written.
  EXPECT_FALSE(static_cast<BoundedTable*>(table.get())->BoundedQuery(6, 1, &code));
  EXPECT_EQ(code, 2u);
}

TEST(ApproxTableTest, EveryPrefixOfARecordFailsInsideItsBytes) {
  const std::vector<TestTableRecord> records = {FixedCellBloomier(1), OneHashBloomier(4, 65545),
                                                FixedBitUnaryBloom(6, 4, 1),
                                                TestTableWith({{1, 2}, {3, 4}})};
  for (const TestTableRecord& record : records) {
    ApproxStreamWriter w(8);
    w.Table(record);
    // The full length is left out, as it would load. Steps of 1 cover the headers; past 200 bytes
    // the step grows to 997, because the one-hash record alone carries 65,545 cells of one byte.
    for (size_t n = 0; n < w.size(); n += (n < 200 ? 1 : 997)) {
      // Gives the prefix a buffer of its own. Inside the writer's full bytes, a read past n would
      // find the rest of the record and go unnoticed.
      GuardedBuffer guarded(absl::string_view(w.bytes()).substr(0, n));
      approx_map::MemReader reader(guarded.data(), n);
      ASSERT_EQ(ApproxTable::LoadApproxTable(&reader, 8), nullptr) << n;
    }
  }
}

}  // namespace
}  // namespace nlp
