/*
 * Builds serialized maps in memory, opens them through the public loader, and checks what queries
 * answer and which warnings a refused load leaves. Good streams come from a spec of n-grams that
 * the stream writer serializes; malformed ones are written field by field after a valid header.
 * Both reach the loader through one helper that keeps the stored constraint, so the spec decides
 * which map class is tested. Checks on reports start a log capture before the load, because the
 * loader answers only a null map and the reason is found in the log.
 */
#include "nlp/approx_map/structured_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/translator_data/lm_segment_writer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr uint32_t a = 10, b = 11, c = 12, d = 13;

// Tables read in place point into `bytes`, which must outlive the map.
std::unique_ptr<StructuredMap> Open(const std::string& bytes, int pf) {
  // The reader is local and ends with this call, so a map may keep pointers into the bytes but not
  // to the reader. The constraint argument 0 has no effect here because the override is false.
  approx_map::MemReader reader(bytes.data(), bytes.size());
  return StructuredMap::GetStructuredMap(&reader, pf, 0, false);
}

// The padding factor given here has to be the one later given to Open, since writer and loader
// must agree on where padded data starts.
std::string MapBytes(const StructuredMapSpec& spec, int pf = 8) {
  ApproxStreamWriter w(pf);
  WriteStructuredMap(spec, &w);
  return w.bytes();
}

// Direction 0 is forward and 1 reverse; constraint 0 gives a plain map, 1 an affix map and 2 a
// bounded one. Other fields keep their defaults, so a test that depends on them sets them
// afterwards.
StructuredMapSpec Spec(int direction, int constraint, std::vector<LmNGram> ngrams) {
  StructuredMapSpec spec;
  spec.direction = direction;
  spec.constraint = constraint;
  spec.ngrams = std::move(ngrams);
  return spec;
}

// The expected numbers pin the hash itself: stored tables are probed with it, so a changed
// constant or shift would make existing maps miss their keys. One token hashes alike in both
// directions, as it is at position 0 either way. Reverse {7, 5} visits 5 and then 7, so it must
// equal forward {5, 7}, and its first partial hash is that of {5} alone.
TEST(IterHashFuncTest, IncrementalKeyHash) {
  const uint32_t five[] = {5};
  EXPECT_EQ(IterHashFunc<ForwardIter<unsigned int>>(0).Hash(five, 1), 0xCE36928C8C272085ull);
  EXPECT_EQ(IterHashFunc<ReverseIter<unsigned int>>(0).Hash(five, 1), 0xCE36928C8C272085ull);
  const uint32_t seven_five[] = {7, 5};
  uint64_t hashes[2];
  IterHashFunc<ReverseIter<unsigned int>>(0).Hash(seven_five, 2, hashes);
  EXPECT_EQ(hashes[0], 0xCE36928C8C272085ull);
  EXPECT_EQ(hashes[1], 0xB23482E252B1C716ull);
  const uint32_t five_seven[] = {5, 7};
  EXPECT_EQ(IterHashFunc<ForwardIter<unsigned int>>(0).Hash(five_seven, 2),
            0xB23482E252B1C716ull);
  // The seed moves every position.
  EXPECT_NE(IterHashFunc<ForwardIter<unsigned int>>(1).Hash(five, 1), 0xCE36928C8C272085ull);
}

TEST(StructuredMapTest, PrefixMapWalksUpToTheFirstMissingLevel) {
  std::unique_ptr<StructuredMap> map =
      Open(MapBytes(Spec(0, 1, {{{a}, 100}, {{a, b}, 200}, {{a, b, c}, 300}})), 8);
  ASSERT_NE(map, nullptr);
  uint64_t value = 0;
  int length = -1;
  // The walk finds {a}, then {a, b}, and misses {a, b, d}, so the answer is the value of level 2.
  const uint32_t abd[] = {a, b, d};
  EXPECT_TRUE(map->GetLongestExtension(abd, 3, 0, &value, &length));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(value, 200u);
  // {d} is not stored, so the walk ends at level 1 although {a} is. Unlike an out-of-range call,
  // this miss does write the length, as 0.
  const uint32_t da[] = {d, a};
  EXPECT_FALSE(map->GetLongestExtension(da, 2, 0, &value, &length));
  EXPECT_EQ(length, 0);
  const uint32_t abc[] = {a, b, c};
  EXPECT_TRUE(map->GetValue(abc, 3, &value));
  EXPECT_EQ(value, 300u);
  // A start of 2 promises that {a} and {a, b} are stored, which leaves only the full key to look
  // up.
  EXPECT_TRUE(map->GetExtension(abc, 3, 2, &value));
  EXPECT_EQ(value, 300u);
  // Nothing probed: the code is still all ones and does not decode.
  EXPECT_FALSE(map->GetExtension(abc, 3, 3, &value));
  // Out-of-range lengths leave the length untouched.
  length = 7;
  EXPECT_FALSE(map->GetLongestAffix(abc, 0, &value, &length));
  // 33 is one more than kMaxQueryLength, and the array holds only three tokens, so the query has
  // to refuse n before it reads any ids.
  EXPECT_FALSE(map->GetLongestAffix(abc, 33, &value, &length));
  EXPECT_EQ(length, 7);
}

TEST(StructuredMapTest, PlainAndAffixMapsDifferWhenShorterAffixesAreMissing) {
  const std::vector<LmNGram> only_abc = {{{a, b, c}, 300}};
  std::unique_ptr<StructuredMap> plain = Open(MapBytes(Spec(0, 0, only_abc)), 8);
  // Loading does not check that shorter affixes are present, so this map opens although its only
  // key lacks {a} and {a, b}. The gap shows up only in queries.
  std::unique_ptr<StructuredMap> prefix = Open(MapBytes(Spec(0, 1, only_abc)), 8);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(prefix, nullptr);
  const uint32_t abc[] = {a, b, c};
  uint64_t value = 0;
  int length = 0;
  EXPECT_TRUE(plain->GetLongestAffix(abc, 3, &value, &length));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(value, 300u);
  // The walk misses {a} at level 1 and never reaches the stored {a, b, c}, which the plain map
  // finds by probing length 3 on its own.
  EXPECT_FALSE(prefix->GetLongestAffix(abc, 3, &value, &length));
  EXPECT_EQ(length, 0);
}

TEST(StructuredMapTest, PlainGetAllAffixesFillsOnlyStoredLengths) {
  std::unique_ptr<StructuredMap> map =
      Open(MapBytes(Spec(0, 0, {{{a}, 100}, {{a, b, c}, 300}}), 1), 1);
  ASSERT_NE(map, nullptr);
  const struct {
    std::vector<uint32_t> ids;
    int length;
    std::vector<uint64_t> values;
  } kCases[] = {
      {{a, b, c}, 3, {100, 7, 300, 7}},
      {{a, b, d}, 1, {100, 7, 7, 7}},
      {{a, b, c, d}, 3, {100, 7, 300, 7}},  // only lengths 1 to 3 are probed
  };
  for (const auto& t : kCases) {
    // The 7 marks slots the query must leave alone. For {a, b, c} slot 1 keeps it because {a, b}
    // is not stored, and slot 3 because it lies past the key; the length is still 3, the longest
    // stored affix and not the number of hits.
    std::vector<uint64_t> values(4, 7);
    int length = -1;
    EXPECT_TRUE(map->GetAllAffixes(t.ids.data(), static_cast<int>(t.ids.size()), values.data(),
                                   &length));
    EXPECT_EQ(length, t.length);
    EXPECT_EQ(values, t.values);
  }
}

// Affixes grow from the last token backwards. {d, b, c} finds {c} and {b, c} and then misses,
// giving length 2; {c, b} fails at once because {b} alone is not stored, even though {c} is.
TEST(StructuredMapTest, SuffixMapBacksOffToTheLongestStoredSuffix) {
  std::unique_ptr<StructuredMap> map =
      Open(MapBytes(Spec(1, 1, {{{c}, 1}, {{b, c}, 2}, {{a, b, c}, 3}, {{d}, 4}})), 8);
  ASSERT_NE(map, nullptr);
  const struct {
    std::vector<uint32_t> ids;
    bool found;
    int length;
    uint64_t value;
  } kCases[] = {
      {{a, b, c}, true, 3, 3}, {{d, b, c}, true, 2, 2}, {{b, d}, true, 1, 4},
      {{c, b}, false, 0, 0},   {{d, d, c}, true, 1, 1},
  };
  for (const auto& t : kCases) {
    uint64_t value = 0;
    int length = -1;
    EXPECT_EQ(map->GetLongestExtension(t.ids.data(), static_cast<int>(t.ids.size()), 0, &value,
                                       &length),
              t.found);
    EXPECT_EQ(length, t.length);
    if (t.found) EXPECT_EQ(value, t.value);
  }
}

TEST(StructuredMapTest, BloomierFiltersOfEverySubtypeAnswerStoredKeys) {
  std::vector<LmNGram> ngrams;
  for (uint32_t w = 1; w <= 300; ++w) {
    // Single tokens get values 0 to 6 and pairs 10 to 14, so an answer taken from the wrong key
    // length cannot pass for the right one.
    ngrams.push_back({{w}, w % 7});
    ngrams.push_back({{w + 1, w}, 10 + w % 5});  // its suffix {w} is stored
  }
  for (int subtype = 1; subtype <= 4; ++subtype) {
    for (int pf : {1, 8}) {
      StructuredMapSpec spec = Spec(1, 1, ngrams);
      spec.max_key_len = 2;
      spec.table_type = 0;
      spec.bloomier_subtype = subtype;
      // With two tables per set, the low bits of the key hash choose the table, so a stored key is
      // found only if writer and map choose alike.
      spec.tables_per_set = 2;
      // Subtypes 2 and 4 share one value table, while 1 and 3 have one per length.
      spec.shared_value_table = subtype % 2 == 0;
      // The filters' arrays point into the bytes.
      const std::string bytes = MapBytes(spec, pf);
      std::unique_ptr<StructuredMap> map = Open(bytes, pf);
      ASSERT_NE(map, nullptr) << subtype;
      for (const LmNGram& g : ngrams) {
        // No key has the value 99, so a query that reports success without writing a value is
        // caught.
        uint64_t value = 99;
        ASSERT_TRUE(map->GetValue(g.ids.data(), static_cast<int>(g.ids.size()), &value))
            << subtype << " " << pf << " " << g.ids[0] << " " << g.ids.size();
        EXPECT_EQ(value, g.value);
      }
    }
  }
}

TEST(StructuredMapTest, OneSharedValueTableServesEveryLength) {
  StructuredMapSpec spec = Spec(0, 1, {{{a}, 5}, {{a, b}, 6}, {{a, b, c}, 7}});
  // The limit is one above the longest key, so length 4 has no keys and must still point to the
  // shared value table.
  spec.max_key_len = 4;
  std::unique_ptr<StructuredMap> map = Open(MapBytes(spec), 8);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->num_value_tables(), 1);
  for (int length = 2; length <= 4; ++length) {
    EXPECT_EQ(map->value_table(length), map->value_table(1)) << length;
  }
}

TEST(StructuredMapTest, BoundedMapRefusesCodesThatIncrease) {
  // Value codes are ranks of the shared table: a -> 5 (code 1), a b -> 9
  // (code 2) rises, c -> 9 (code 2), c d -> 1 (code 0) falls.
  std::unique_ptr<StructuredMap> map =
      Open(MapBytes(Spec(0, 2, {{{a}, 5}, {{a, b}, 9}, {{c}, 9}, {{c, d}, 1}})), 8);
  ASSERT_NE(map, nullptr);
  uint64_t value = 0;
  int length = 0;
  const uint32_t ab[] = {a, b};
  const uint32_t cd[] = {c, d};
  // The code 1 of {a} bounds the next level, and {a, b} has code 2, so the full key is refused
  // although it was written. The longest affix therefore stays at {a}, with value 5.
  EXPECT_FALSE(map->GetValue(ab, 2, &value));
  EXPECT_TRUE(map->GetLongestAffix(ab, 2, &value, &length));
  EXPECT_EQ(length, 1);
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(map->GetValue(cd, 2, &value));
  EXPECT_EQ(value, 1u);
  uint64_t values[2] = {0, 0};
  EXPECT_TRUE(map->GetAllAffixes(cd, 2, values, &length));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(values[0], 9u);
  EXPECT_EQ(values[1], 1u);
}

// Every code a table can answer must have a value: a table holding one
// past its value table fails the load, whatever the table's kind and
// whether the lengths share one value table; the same entry within it loads.
TEST(StructuredMapTest, CodesPastTheValueTableFailTheLoad) {
  struct Kind {
    int table_type;
    int bloomier_subtype;
  };
  const Kind kinds[] = {{4, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
  for (const Kind& kind : kinds) {
    for (bool shared : {true, false}) {
      SCOPED_TRACE(testing::Message() << kind.table_type << "/" << kind.bloomier_subtype
                                      << (shared ? " shared" : " per length"));
      StructuredMapSpec spec = Spec(1, 1, {{{a}, 5}, {{b, a}, 6}, {{c}, 7}});
      spec.max_key_len = 2;
      spec.table_type = kind.table_type;
      spec.bloomier_subtype = kind.bloomier_subtype;
      spec.shared_value_table = shared;
      // Three values shared, or one of length 2: code 3 is past either.
      spec.ngrams[1].code = 3;
      // A fresh capture in each round keeps a warning from an earlier kind from satisfying this
      // one's check.
      LogCapture log;
      EXPECT_EQ(Open(MapBytes(spec), 8), nullptr);
      EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                  Contains(HasSubstr("of key length 2 answers code 3, past the")));
      // Dropping the forced code leaves the rest of the spec as it was, so the load that now
      // succeeds shows that the code alone caused the refusal.
      spec.ngrams[1].code.reset();
      // The bytes need a name here because the map is queried below and a Bloomier filter's arrays
      // point into them.
      const std::string bytes = MapBytes(spec);
      std::unique_ptr<StructuredMap> map = Open(bytes, 8);
      ASSERT_NE(map, nullptr);
      const uint32_t ba[] = {b, a};
      uint64_t value = 0;
      EXPECT_TRUE(map->GetValue(ba, 2, &value));
      EXPECT_EQ(value, 6u);
    }
  }
}

// A body written by hand after a valid header of max_key_len 3.
std::string HandBody(const std::function<void(ApproxStreamWriter&)>& body, int pf = 8) {
  StructuredParams params;
  params.set_max_key_len(3);
  params.set_constraint(StructuredParams::Affix);
  // The header carries one parameter entry for each of the three key lengths, so a failing load is
  // due to the body.
  for (int i = 0; i < 3; ++i) params.add_approx_params();
  ApproxStreamWriter w(pf);
  w.ContainerHeader(params.SerializeAsString());
  body(w);
  return w.bytes();
}

TestTableRecord OneEntryTable() {
  TestTableRecord t;
  t.entries = {{1, 0}};
  return t;
}

// A body holds the number of table sets, the number of value tables, and then for each set its
// index, value table and tables, with the seed last. The number of value tables must be 1 or match
// the sets, and may not exceed the key lengths: 4 and 4 agree with each other but pass the limit
// of 3.
TEST(StructuredMapTest, BadBodiesFailTheLoad) {
  const struct {
    const char* name;
    std::function<void(ApproxStreamWriter&)> body;
    const char* report;
  } kCases[] = {
      {"three value tables for two sets",
       [](ApproxStreamWriter& w) { w.Int32(2).Int32(3).Filler(8); },
       "Wrong number of ValueTables: 3"},
      {"more value tables than key lengths",
       [](ApproxStreamWriter& w) { w.Int32(4).Int32(4).Filler(8); },
       "num_value_tables_ <= max_key_len_"},
      {"no value table", [](ApproxStreamWriter& w) { w.Int32(1).Int32(0).Filler(8); },
       "num_value_tables_ >= 1"},
      {"set index past the key lengths",
       [](ApproxStreamWriter& w) {
         // Set indexes count from 0, so with three key lengths 2 is the last valid one and 3 is
         // just past it.
         w.Int32(1).Int32(1).Filler(8).Int32(3).Filler(4).ExplicitValueTable({1});
       },
       "Bad or repeated set_index: 3"},
      {"negative set index",
       [](ApproxStreamWriter& w) {
         w.Int32(1).Int32(1).Filler(8).Int32(-1).Filler(4).ExplicitValueTable({1});
       },
       "Bad or repeated set_index: -1"},
      {"repeated set index",
       [](ApproxStreamWriter& w) {
         w.Int32(2).Int32(1).Filler(8).Int32(0).Filler(4).ExplicitValueTable({1});
         // Set 0 is complete at this point, so the second 0 is refused as a repeat and not for a
         // damaged first set.
         w.TableSet({{0, OneEntryTable()}}).Int32(0).Filler(4);
       },
       "Bad or repeated set_index: 0"},
      {"no seed",
       [](ApproxStreamWriter& w) {
         w.Int32(1).Int32(1).Filler(8).Int32(0).Filler(4).ExplicitValueTable({1});
         w.TableSet({{0, OneEntryTable()}});
       },
       "Failed to read seed."},
  };
  for (const auto& t : kCases) {
    LogCapture log;
    EXPECT_EQ(Open(HandBody(t.body), 8), nullptr) << t.name;
    std::vector<std::string> reports = log.Messages(absl::LogSeverity::kWarning);
    // Faults are reported at different severities, so both lists are joined and a case need not
    // say which one applies.
    for (const std::string& e : log.Messages(absl::LogSeverity::kError)) reports.push_back(e);
    EXPECT_THAT(reports, Contains(HasSubstr(t.report))) << t.name;
    EXPECT_THAT(reports, Contains("Failed to load data into StructuredMap.")) << t.name;
  }
}

TEST(StructuredMapTest, IncreaseFalsePosRateNeedsOneEntryPerLength) {
  // Restores the flag when the test ends; otherwise later loads in this process would also try to
  // raise their error rate.
  absl::FlagSaver saver;
  // Two entries are too few because the count is compared with the map's maximum key length, 3
  // here, and not with the single length that has keys.
  absl::SetFlag(&FLAGS_increase_false_pos_rate, "2,1");
  LogCapture log;
  EXPECT_EQ(Open(MapBytes(Spec(0, 1, {{{a}, 1}})), 8), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              Contains("Wrong num. of entries for increase_false_pos_rate 2 v.s. 3"));

  // Test tables refuse the increase.
  absl::SetFlag(&FLAGS_increase_false_pos_rate, "1,0,0");
  EXPECT_EQ(Open(MapBytes(Spec(0, 1, {{{a}, 1}})), 8), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              Contains("Couldn't increase error rate for len. 1"));

  // Bloomier filters take it; lengths without a set are skipped.
  StructuredMapSpec bloomier = Spec(0, 1, {{{a}, 1}, {{b}, 2}});
  bloomier.table_type = 0;
  EXPECT_NE(Open(MapBytes(bloomier), 8), nullptr);
}

TEST(StructuredMapTest, UnknownDirectionsAndConstraintsMakeNoMap) {
  const struct {
    int direction, constraint;
    // Each case has one unknown value and keeps the other at a valid 0, so the report can only
    // come from the field under test.
    const char* report;
  } kCases[] = {{2, 0, "Unrecognized direction."}, {0, 3, "Unrecognized constraint type."}};
  for (const auto& t : kCases) {
    StructuredParams params;
    params.set_max_key_len(1);
    params.set_direction(t.direction);
    params.set_constraint(t.constraint);
    LogCapture log;
    EXPECT_EQ(StructuredMap::SelectStructuredMapFromParam(params), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains(t.report));
  }
}

TEST(StructuredMapTest, EveryTruncationFailsInsideItsBytes) {
  StructuredMapSpec spec = Spec(1, 1, {{{a}, 1}, {{a, b}, 2}});
  spec.table_type = 0;
  const std::string bytes = MapBytes(spec, 8);
  LogCapture log;
  // The whole stream must load first, or the failures below would prove nothing about the cuts.
  ASSERT_NE(Open(bytes, 8), nullptr);
  for (size_t n = 0; n < bytes.size(); ++n) {
    // Each cut gets its own string of exactly n bytes, so a read past the end leaves the buffer,
    // where a memory checker can see it, and does not land in the rest of the full stream.
    std::string prefix = bytes.substr(0, n);
    approx_map::MemReader reader(prefix.data(), prefix.size());
    // The override passes 1, the constraint already stored, so it takes the override path without
    // asking for another map class.
    EXPECT_EQ(StructuredMap::GetStructuredMap(&reader, 8, 1, true), nullptr) << n;
  }
}

}  // namespace
}  // namespace nlp
