/*
 * Checks the map variables through their public calls: the text they print, what Decode reads
 * back, how multi-part keys are joined and matched, and what the count and sum maps hold. Values
 * are set on local variables and then compared as printed text, through Printed, or as a sorted
 * std::map copy. Misuse that must end the process is covered by death tests.
 */
#include "stats/io/exported_map.h"

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

std::string Printed(ExportedMap* map) {
  IOBuffer out(1024, 0, 1024);
  map->PrintMe(&out);
  return out.ToString();
}

TEST(ExportedMapTest, PrintsSortedEntries) {
  // The header and its trailing space are printed even when there are no entries.
  ExportedMap empty("map_empty", "");
  EXPECT_EQ(Printed(&empty), "map:class ");

  ExportedMap methods("map_methods", "method");
  methods.set("put", 2);
  methods.Increment("get", 1);
  EXPECT_EQ(Printed(&methods), "map:method get:1 put:2 ");
  EXPECT_EQ(methods.get("absent"), 0);
  // The get above returned 0 without adding the key, so reading an absent key leaves the map
  // unchanged.
  EXPECT_FALSE(methods.HasKey("absent"));

  std::string key_name;
  // Decode must also accept the printed form inside double quotes.
  const auto decoded = ExportedMap::Decode("\"" + Printed(&methods) + "\"", &key_name);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(key_name, "method");
  EXPECT_THAT(*decoded, ElementsAre(Pair("get", 1), Pair("put", 2)));

  ExportedMap spaced("map_spaced", "key name");
  spaced.set("a b", 1);
  EXPECT_EQ(Printed(&spaced), "map:key_name a_b:1 ");
}

TEST(ExportedMapTest, Formats) {
  ExportedMap values("map_formats", "k");
  values.set("a", 1.23456);
  values.SetPrecision(3);
  EXPECT_EQ(Printed(&values), "map:k a:1.23 ");
  values.set("a", 3.7);
  values.SetIntegerFormat();
  EXPECT_EQ(Printed(&values), "map:k a:4 ");
  // 0 is clamped to 1, and 3.7 at one significant digit prints as 4, the same text that integer
  // format gave.
  values.SetPrecision(0);
  EXPECT_EQ(values.precision(), 1);
  EXPECT_EQ(Printed(&values), "map:k a:4 ");  // integer format is off again
  values.SetPrecision(500);
  EXPECT_EQ(values.precision(), 99);
}

TEST(ExportedMapTest, Decode) {
  struct Case {
    const char* text;
    bool ok;
  };
  // A header alone is a valid empty map. A key without a colon or with a non-numeric value rejects
  // the whole text, and a line feed separates entries as a space does.
  for (const Case& c : {Case{"map:k", true}, Case{"map:k a", false}, Case{"map:k a:x", false},
                        Case{"map", false}, Case{"", false}, Case{"list:k a:1", false},
                        Case{"map:k a:1\nb:2", true}}) {
    EXPECT_EQ(ExportedMap::Decode(c.text, nullptr) != nullptr, c.ok) << c.text;
  }
  // The last colon splits key from value, so the key is "a:b"; of two equal keys the later value,
  // 4, wins.
  const auto entries = ExportedMap::Decode("map:k a:b:3 a:b:4", nullptr);
  ASSERT_NE(entries, nullptr);
  EXPECT_THAT(*entries, ElementsAre(Pair("a:b", 4)));
}

TEST(ExportedMapTest, MultiKey) {
  ExportedMap codes("map_codes", std::vector<std::string>{"method", "code"}, nullptr, nullptr);
  EXPECT_EQ(codes.key_name(), "method.code");
  codes.set({"GET", "200"}, 1);
  codes.set({"PUT", "200"}, 1);
  codes.set({"GET", "404"}, 1);
  codes.set({"a.b", "x"}, 1);
  EXPECT_EQ(codes.get({"GET", "404"}), 1);
  // Removes GET.200 and PUT.200. The dot inside "a.b" is stored escaped, so that key still counts
  // as two elements.
  codes.EraseMatchingKeys({nullptr, "200"});
  std::map<std::string, double> left;
  codes.GetAsMap(&left);
  EXPECT_THAT(left, ElementsAre(Pair("GET.404", 1), Pair("a\\.b.x", 1)));
  // The pattern holds the plain element, without the backslash of the stored key.
  codes.EraseMatchingKeys({"a.b", nullptr});
  EXPECT_EQ(codes.Size(), 1u);

  EXPECT_DEATH(codes.get({"GET"}), "Expected 2 but got 1");
  EXPECT_DEATH(ExportedMap("map_bad", std::vector<std::string>{"a.b", "c"}, nullptr, nullptr),
               "illegal characters");
  EXPECT_DEATH(ExportedMap("map_none", std::vector<std::string>{}, nullptr, nullptr),
               "Empty key vector");
}

TEST(ExportedMapTest, KeyHelpers) {
  std::string out;
  EXPECT_FALSE(ExportedMap::JoinAndEscape({"GET", "200"}, "_", &out));
  EXPECT_EQ(out, "GET.200");
  EXPECT_TRUE(ExportedMap::JoinAndEscape({"a b"}, "_", &out));
  EXPECT_EQ(out, "a_b");
  EXPECT_TRUE(ExportedMap::JoinAndEscape({"a.b"}, " ", &out));  // the escape brings a space
  EXPECT_EQ(out, "a_b");
  EXPECT_EQ(ExportedMap::MapVariableName("rpc", "method", "get"), "rpc{method=get}");
  EXPECT_EQ(ExportedMap::MapVariableName("rpc{method=get}", "code", "200"),
            "rpc{method=get,code=200}");
  EXPECT_DEATH(ExportedMap::MapVariableName("", "k", "v"), "Cannot add k=vto an empty");
}

TEST(ExportedAvgMapTest, CountsAndSums) {
  ExportedAvgMap latency("latency", "op", nullptr);
  latency.Increment("a", 3);
  latency.Increment("a", 5);
  std::map<std::string, double> count;
  std::map<std::string, double> sum;
  latency.GetTotalCountMap(&count);
  latency.GetOverallSumMap(&sum);
  // Increments of 3 and 5 give count 2 and sum 8, from which a reader gets the average 4.
  EXPECT_THAT(count, ElementsAre(Pair("a", 2)));
  EXPECT_THAT(sum, ElementsAre(Pair("a", 8)));
  latency.Clear();
  // GetAsMap replaces what count held; otherwise the earlier entry for "a" would remain.
  latency.GetTotalCountMap(&count);
  EXPECT_TRUE(count.empty());
}

}  // namespace
