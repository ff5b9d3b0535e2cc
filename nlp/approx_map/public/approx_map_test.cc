/*
 * Tests string maps end to end on streams built in memory with ApproxStreamWriter. WordMapStream
 * writes a small map whose fingerprints use the same hash and seed as the map's own look-ups, and
 * the tests open it whole, cut short or with a bad part. Guarded buffers hold the bytes where
 * reads past the end matter, and captured warnings show which loading step gave up. One test
 * builds an approximate table by hand, and the last one covers arguments that abort the process.
 */
#include "nlp/approx_map/public/approx_map.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "util/hash/string_hash.h"

namespace nlp {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Must be both the seed of the fingerprints and the seed written to the stream; otherwise GetValue
// would hash the words to fingerprints that no table holds.
constexpr uint64_t kMapSeed = 0x5EED5EED12345678;

uint64_t WordFingerprint(const std::string& word) {
  return TOLVAx_Hash64StringWithSeed(word.data(), word.size(), kMapSeed);
}

struct StringMapStream {
  std::string bytes;
  uint64_t seed_offset;  // where the seed starts
};

// A map of words to the values {-7, 100, 2^40} through an explicit value
// table and two test tables; each word sits in the table that its
// fingerprint's lowest bit picks.
StringMapStream WordMapStream(int pf, int value_table_type = 1) {
  ApproxParams params;
  params.set_implementation(ApproxParams::TestTable);
  ApproxStreamWriter w(pf);
  w.ContainerHeader(params.SerializeAsString());
  if (value_table_type == 1) {
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
  } else {
    // Writes just a type and two 64-bit numbers in place of an explicit table, so that a caller
    // can pass a type the loader refuses.
    w.Int32(value_table_type).Int64(3).Int64(0);
  }
  // The second number is an index into the value table, not the value: code 2 stands for 2^40. The
  // empty string is an ordinary key, and two words may share one code.
  const std::vector<std::pair<std::string, uint64_t>> words = {
      {"the", 0}, {"cat", 1}, {"sat", 2}, {"", 1}, {"über", 0}};
  TestTableRecord tables[2];
  for (TestTableRecord& t : tables) t.table_type = 4;
  for (const auto& [word, code] : words) {
    const uint64_t fp = WordFingerprint(word);
    tables[fp & 1].entries.push_back({fp, code});
  }
  w.TableSet({{0, tables[0]}, {1, tables[1]}});
  // Taken before the seed is written, so it is also the number of bytes that a load has consumed
  // when reading the seed fails.
  const uint64_t seed_offset = w.size();
  w.UInt64(kMapSeed).Filler(8);
  return {w.bytes(), seed_offset};
}

TEST(StringApproxMapTest, WordsGetTheirValues) {
  for (int pf : {1, 4, 8}) {
    SCOPED_TRACE(pf);
    const StringMapStream stream = WordMapStream(pf);
    GuardedBuffer guarded(stream.bytes);
    uint64_t loaded = 0;
    std::unique_ptr<StringApproxMap> map =
        StringApproxMap::GetApproxMap(guarded.data(), guarded.size(), &loaded, pf);
    ASSERT_NE(map, nullptr);
    // The whole stream is consumed, including whatever filler the factor calls for between the
    // items.
    EXPECT_EQ(loaded, stream.bytes.size());
    EXPECT_EQ(map->seed(), kMapSeed);
    EXPECT_EQ(map->num_tables(), 2u);
    EXPECT_EQ(map->num_values(), 3);
    EXPECT_EQ(map->params().implementation(), ApproxParams::TestTable);
    const std::map<std::string, long long> expected = {
        {"the", -7}, {"cat", 100}, {"sat", int64_t{1} << 40}, {"", 100}, {"über", -7}};
    for (const auto& [word, value] : expected) {
      long long got = 0;
      EXPECT_TRUE(map->GetValue(word, &got)) << word;
      EXPECT_EQ(got, value) << word;
    }
    // An arbitrary start value shows that the two refused keys leave the output alone; the second
    // differs from a stored word in case alone.
    long long got = 55;
    EXPECT_FALSE(map->GetValue("dog", &got));
    EXPECT_FALSE(map->GetValue("The", &got));
    EXPECT_EQ(got, 55);
    EXPECT_TRUE(map->Query(WordFingerprint("cat"), &got));
    EXPECT_EQ(got, 100);
  }
}

TEST(StringApproxMapTest, StreamEndingInsideTheSeed) {
  const StringMapStream stream = WordMapStream(8);
  // Leaves 5 of the seed's 8 bytes. The short read moves nothing, so the loaded count stays at the
  // seed's start instead of counting the 5 bytes.
  const std::string cut = stream.bytes.substr(0, stream.seed_offset + 5);
  GuardedBuffer guarded(cut);
  LogCapture log;
  uint64_t loaded = 0;
  EXPECT_EQ(StringApproxMap::GetApproxMap(guarded.data(), guarded.size(), &loaded, 8), nullptr);
  EXPECT_EQ(loaded, stream.seed_offset);
  // Warnings come from the inside out: the reader, then Load, then GetApproxMap.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Not enough bytes: available 5 < required 8", "Could not load seed.",
                          "Could not load ApproxMap data."));
}

TEST(StringApproxMapTest, MalformedStreamsGiveNoMap) {
  ApproxParams bad_params;
  bad_params.set_false_positive_rate(-1);
  ApproxStreamWriter bad_params_stream(1);
  bad_params_stream.ContainerHeader(bad_params.SerializeAsString());
  ApproxStreamWriter no_block(1);
  // The eight bytes of the container mark with nothing after them, so the container check passes
  // and the parameter block is the first thing found missing.
  no_block.Bytes("APPROX00");
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> last_warnings;
  };
  const std::vector<Case> cases = {
      {"not a container", "APPROX10 and more", {"File not recognized as ApproxContainer."}},
      {"no parameter block",
       no_block.bytes(),
       {"Unable to read string size", "Failed to load ApproxParams."}},
      {"invalid parameters",
       bad_params_stream.bytes(),
       {"Invalid error rate (must be non-negative).", "Invalid ApproxParams."}},
      {"value table type 3",
       WordMapStream(1, 3).bytes,
       {"ValueTable not initialized.", "Could not load ApproxMap data."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    uint64_t loaded = 0;
    EXPECT_EQ(StringApproxMap::GetApproxMap(c.bytes.data(), c.bytes.size(), &loaded, 1), nullptr);
    std::vector<std::string> warnings = log.Messages(absl::LogSeverity::kWarning);
    // Guards the next line: with fewer warnings than expected, the end of the erased range would
    // lie before the beginning.
    ASSERT_GE(warnings.size(), c.last_warnings.size());
    // Keeps just the tail, since deeper loaders may log more before the warnings that the case
    // names.
    warnings.erase(warnings.begin(), warnings.end() - c.last_warnings.size());
    EXPECT_EQ(warnings, c.last_warnings);
  }
}

TEST(StringApproxMapTest, EveryPrefixGivesNoMapAndStaysInsideItsBytes) {
  const StringMapStream stream = WordMapStream(8);
  for (size_t n = 0; n < stream.bytes.size(); ++n) {
    GuardedBuffer guarded(absl::string_view(stream.bytes).substr(0, n));
    // Starts at the largest value so that a load which forgot to set the count would fail the
    // comparison with n.
    uint64_t loaded = ~uint64_t{0};
    ASSERT_EQ(StringApproxMap::GetApproxMap(guarded.data(), n, &loaded, 8), nullptr) << n;
    ASSERT_LE(loaded, n);
  }
}

TEST(StringApproxMapTest, ApproximateTablesAnswerThroughTheMap) {
  // One one-hash Bloomier filter whose cells ignore the key: a key's code is
  // its fingerprint's low byte XOR the three cells (5, 8, 12). The cells are
  // chosen so that "cat" gets code 1.
  const uint64_t fp = WordFingerprint("cat");
  TestTableRecord t;
  t.table_type = 0;
  t.subtype = 3;
  t.false_positive_rate = 8;
  // Fits the implicit value table below, whose three values take the codes 0 to 2.
  t.max_code = 2;
  t.array.type = 2;
  t.array.addresses = 10 + 65535;
  t.array.width = 8;
  std::vector<uint64_t> cells(t.array.addresses, 0);
  cells[5] = 0x21;
  cells[8] = 0x43;
  // Solves the XOR for the last cell. The cells combine to (fp & 0xFF) ^ 1, so XOR with the low
  // byte of "cat" cancels that byte and leaves 1, whatever the hash is.
  cells[12] = ((fp & 0xFF) ^ 0x21 ^ 0x43 ^ 1);
  t.array.words = PackApproxElements(8, cells);
  t.hashes = {{0, uint64_t{5} << 32 | uint64_t{3} << 16 | 7, 10}};
  t.fingerprint = {1, 0, ~uint64_t{0}};
  t.fingerprint_mask = 0xFF;

  ApproxParams params;
  ApproxStreamWriter w(1);
  w.ContainerHeader(params.SerializeAsString())
      .ImplicitValueTable(3, 1000)
      .TableSet({{0, t}})
      .UInt64(kMapSeed);
  uint64_t loaded;
  std::unique_ptr<StringApproxMap> map =
      StringApproxMap::GetApproxMap(w.bytes().data(), w.size(), &loaded, 1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(loaded, w.size());
  long long value = 0;
  EXPECT_TRUE(map->GetValue("cat", &value));
  // Code 1 in an implicit table that starts at 1000 gives 1000 + 1.
  EXPECT_EQ(value, 1001);
  // A key whose combined byte is above max_code 2 is refused.
  const uint64_t fp_dog = WordFingerprint("dog");
  // The cells are the same for each key, so their combined byte, (fp & 0xFF) ^ 1, also applies to
  // "dog". Whether the result is accepted depends on the hash, hence a computed expectation.
  const uint64_t code_dog = (fp_dog & 0xFF) ^ (fp & 0xFF) ^ 1;
  EXPECT_EQ(map->GetValue("dog", &value), code_dog <= 2);
}

// Each call breaks one precondition, and the expected text is the failed condition itself. A null
// input aborts even with size 0, although MemReader alone accepts an empty null block. The
// two-argument call goes to the overload that takes a reader.
TEST(StringApproxMapDeathTest, CallerErrorsAreProgrammingErrors) {
  const StringMapStream stream = WordMapStream(1);
  uint64_t loaded;
  EXPECT_DEATH(StringApproxMap::GetApproxMap(stream.bytes.data(), stream.bytes.size(), &loaded, 0),
               "padding_factor > 0");
  EXPECT_DEATH(StringApproxMap::GetApproxMap(nullptr, 0, &loaded, 1), "input != nullptr");
  EXPECT_DEATH(StringApproxMap::GetApproxMap(stream.bytes.data(), stream.bytes.size(), nullptr, 1),
               "bytes_loaded != nullptr");
  EXPECT_DEATH(StringApproxMap::GetApproxMap(nullptr, 1), "reader != nullptr");
}

}  // namespace
}  // namespace nlp
