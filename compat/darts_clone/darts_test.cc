#include "darts.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compat/darts_clone/darts_test_builder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

using ResultPair = Darts::DoubleArray::result_pair_type;

// Every key of `keys` that is a prefix of `text`, shortest first.
std::vector<std::pair<int, size_t>> DartsOraclePrefixes(
    const std::map<std::string, uint32_t>& keys, const std::string& text) {
  std::vector<std::pair<int, size_t>> out;
  for (size_t len = 1; len <= text.size(); ++len) {
    auto it = keys.find(text.substr(0, len));
    if (it != keys.end()) out.emplace_back(static_cast<int>(it->second), len);
  }
  return out;
}

TEST(DartsCloneTest, FindsKeysAndPrefixes) {
  const std::vector<std::pair<std::string, uint32_t>> keys = {
      {"a", 1},   {"ab", 2},           {"abc", 3}, {"b", 4},
      {"bcd", 5}, {"\xE2\x96\x81", 6}, {"x", 0},   {"\xFF\xFE", 0x7FFFFFFF}};
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(keys);
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  EXPECT_EQ(da.size(), units.size());
  EXPECT_EQ(da.total_size(), units.size() * 4);

  for (const auto& [key, value] : keys) {
    EXPECT_EQ(da.exactMatchSearch<int>(key.data(), key.size()),
              static_cast<int>(value))
        << key;
    // Length 0 reads up to the NUL, as darts-clone does.
    EXPECT_EQ(da.exactMatchSearch<int>(key.c_str()), static_cast<int>(value));
    ResultPair pair;
    da.exactMatchSearch(key.data(), pair, key.size());
    EXPECT_EQ(pair.value, static_cast<int>(value));
    EXPECT_EQ(pair.length, key.size());
  }
  for (const char* absent : {"abcd", "c", "bc", "\xE2\x96", "y"}) {
    EXPECT_EQ(da.exactMatchSearch<int>(absent, std::strlen(absent)), -1)
        << absent;
  }

  ResultPair hits[2];
  const std::string text = "abcd";
  EXPECT_EQ(da.commonPrefixSearch(text.data(), hits, 2, text.size()), 3u);
  EXPECT_EQ(hits[0].value, 1);
  EXPECT_EQ(hits[0].length, 1u);
  EXPECT_EQ(hits[1].value, 2);
  EXPECT_EQ(hits[1].length, 2u);
  int values[4];
  EXPECT_EQ(da.commonPrefixSearch("bcde", values, 4), 2u);
  EXPECT_EQ(values[0], 4);
  EXPECT_EQ(values[1], 5);

  // Step by step: -1 on a prefix, the value on a key, -2 off the trie with
  // node_pos left on the last node reached.
  size_t node = 0, pos = 0;
  EXPECT_EQ(da.traverse("bcd", node, pos, 2), -1);
  EXPECT_EQ(pos, 2u);
  const size_t after_bc = node;
  EXPECT_EQ(da.traverse("bcd", node, pos, 3), 5);
  node = after_bc;
  pos = 2;
  EXPECT_EQ(da.traverse("bcx", node, pos, 3), -2);
  EXPECT_EQ(node, after_bc);
  EXPECT_EQ(pos, 2u);
}

TEST(DartsCloneTest, AgreesWithAMapOnRandomKeys) {
  std::mt19937 rng(7);
  std::map<std::string, uint32_t> keys;
  auto random_text = [&rng](size_t max_len) {
    std::string s(1 + rng() % max_len, ' ');
    for (char& c : s) c = static_cast<char>(1 + rng() % 6);  // few labels: deep
    return s;
  };
  while (keys.size() < 400) keys.emplace(random_text(8), rng() % 100000);
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(
      std::vector<std::pair<std::string, uint32_t>>(keys.begin(), keys.end()));
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  ResultPair hits[16];
  for (int i = 0; i < 2000; ++i) {
    const std::string text = random_text(10);
    const auto want = DartsOraclePrefixes(keys, text);
    const size_t n = da.commonPrefixSearch(text.data(), hits, 16, text.size());
    ASSERT_EQ(n, want.size()) << i;
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(hits[k].value, want[k].first);
      EXPECT_EQ(hits[k].length, want[k].second);
    }
    auto it = keys.find(text);
    EXPECT_EQ(da.exactMatchSearch<int>(text.data(), text.size()),
              it == keys.end() ? -1 : static_cast<int>(it->second));
  }
}

TEST(DartsCloneTest, NulBytesInQueriesNeverStepIntoTheRoot) {
  // Built so, the node of "ab" got base 0 and "ab\0" led back to the root,
  // where "ab" matched again: a prefix of length 5 that is no key.
  const std::map<std::string, uint32_t> keys = {{"ab", 1}, {"bab", 2}};
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(
      std::vector<std::pair<std::string, uint32_t>>(keys.begin(), keys.end()));
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  for (const auto& [key, value] : keys) {
    for (size_t cut = 0; cut <= key.size(); ++cut) {
      const std::string text = key.substr(0, cut) + std::string(1, '\0') + key;
      ResultPair hits[16];
      const size_t n = da.commonPrefixSearch(text.data(), hits, 16, text.size());
      const auto want = DartsOraclePrefixes(keys, text);
      ASSERT_EQ(n, want.size()) << key << " cut at " << cut;
      EXPECT_EQ(da.exactMatchSearch<int>(text.data(), text.size()), -1);
    }
  }
}

TEST(DartsCloneTest, OffsetsWithTheExtensionBit) {
  // Bit 9 shifts the 22-bit offset by 8 more.
  EXPECT_EQ(Darts::Details::DoubleArrayUnit((5u << 10) | (1u << 9)).offset(),
            5u << 8);
  EXPECT_EQ(Darts::Details::DoubleArrayUnit(5u << 10).offset(), 5u);
  EXPECT_EQ(Darts::Details::DoubleArrayUnit(0x80000061u).label(), 0x80000061u);
  EXPECT_EQ(Darts::Details::DoubleArrayUnit(0x80000061u).value(), 0x61u);
}

TEST(DartsCloneTest, DamagedArraysStayInsideTheirUnits) {
  // Truncated and scrambled arrays, placed at the end of readable memory:
  // any read past the last unit faults.
  const std::vector<std::pair<std::string, uint32_t>> keys = {
      {"alpha", 1}, {"alphabet", 2}, {"beta", 3}, {"gamma", 4}};
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(keys);
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint32_t> bad(units.begin(),
                              units.begin() + rng() % (units.size() + 1));
    for (int k = 0; k < 3 && !bad.empty(); ++k) bad[rng() % bad.size()] = rng();
    GuardedBuffer buf(absl::string_view(
        reinterpret_cast<const char*>(bad.data()), bad.size() * 4));
    Darts::DoubleArray da;
    da.set_array(buf.data(), bad.size());
    ResultPair hits[4];
    for (const auto& [key, value] : keys) {
      da.commonPrefixSearch(key.data(), hits, 4, key.size());
      da.exactMatchSearch<int>(key.data(), key.size());
      size_t node = rng() % (bad.size() + 2), pos = 0;
      da.traverse(key.data(), node, pos, key.size());
      const std::string pattern = key.substr(0, 2) + "?";
      Darts::DoubleArray::StateData state;
      state.wildcard = '?';
      node = rng() % (bad.size() + 2);
      pos = 0;
      unsigned char label;
      for (int n = 0; n < 300 && da.traverseWithWildcard(state, pattern.data(), node, &label,
                                                         pos, pattern.size()) != -2;
           ++n) {
        EXPECT_LT(node, bad.size());
      }
    }
  }
  // No units at all: nothing matches.
  Darts::DoubleArray empty;
  empty.set_array(nullptr, 10);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.exactMatchSearch<int>("a", 1), -1);
  ResultPair hit;
  EXPECT_EQ(empty.commonPrefixSearch("a", &hit, 1, 1), 0u);
}

using StateData = Darts::DoubleArray::StateData;

size_t NodeOf(const Darts::DoubleArray& da, const std::string& key) {
  size_t node = 0, pos = 0;
  EXPECT_NE(da.traverse(key.data(), node, pos, key.size()), -2) << key;
  return node;
}

StateData WildcardState(int lowest, int highest) {
  StateData state;
  state.wildcard = '?';
  state.lowest_label = lowest;
  state.highest_label = highest;
  return state;
}

TEST(DartsCloneWildcardTest, EnumeratesChildrenInLabelOrderThenRestores) {
  // The node of "ab" has the children c (a key) and x (only a prefix).
  const std::vector<uint32_t> units =
      BuildDoubleArrayForTest({{"abc", 7}, {"abxy", 3}, {"b", 1}});
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  StateData state = WildcardState(0, 255);
  size_t node = 0, pos = 0;
  unsigned char label = 0;
  EXPECT_EQ(da.traverseWithWildcard(state, "ab?", node, &label, pos, 3), 7);
  EXPECT_EQ(label, 'c');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(node, NodeOf(da, "abc"));
  EXPECT_EQ(da.traverseWithWildcard(state, "ab?", node, &label, pos, 3), -1);
  EXPECT_EQ(label, 'x');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(node, NodeOf(da, "abx"));
  EXPECT_EQ(da.traverseWithWildcard(state, "ab?", node, &label, pos, 3), -2);
  EXPECT_EQ(node, NodeOf(da, "ab"));
  EXPECT_EQ(pos, 2u);
  // The enumeration stays finished.
  EXPECT_EQ(da.traverseNextKey(state, node, pos, &label), -2);
}

TEST(DartsCloneWildcardTest, LabelRangesAndMissingPrefixes) {
  const std::vector<uint32_t> units =
      BuildDoubleArrayForTest({{"abc", 7}, {"abxy", 3}, {"ab", 2}});
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  struct Case {
    std::string pattern;
    int lowest, highest;
    std::string want_labels;
    std::string stop_at;  // where node and position rest after the last call
  };
  const Case cases[] = {
      {"ab?", 'd', 'z', "x", "ab"},
      {"ab?", 'a', 'b', "", "ab"},
      {"ab?", -5, 1000, "cx", "ab"},  // a range wider than bytes: each once
      {"?", 0, 255, "a", ""},
      {"aq?", 0, 255, "", "a"},       // the prefix breaks off after "a"
      {"abxy?", 0, 255, "", "abxy"},  // a leaf's end-of-key child is no label
  };
  for (const Case& c : cases) {
    StateData state = WildcardState(c.lowest, c.highest);
    size_t node = 0, pos = 0;
    unsigned char label;
    std::string labels;
    while (da.traverseWithWildcard(state, c.pattern.data(), node, &label, pos,
                                   c.pattern.size()) != -2) {
      labels += static_cast<char>(label);
    }
    EXPECT_EQ(labels, c.want_labels) << c.pattern;
    EXPECT_EQ(node, NodeOf(da, c.stop_at)) << c.pattern;
    EXPECT_EQ(pos, c.stop_at.size()) << c.pattern;
  }
}

TEST(DartsCloneWildcardTest, AgreesWithAMapOnRandomKeys) {
  std::mt19937 rng(5);
  std::map<std::string, uint32_t> keys;
  while (keys.size() < 300) {
    std::string key(1 + rng() % 6, ' ');
    for (char& c : key) c = static_cast<char>('a' + rng() % 5);
    keys.emplace(key, rng() % 1000);
  }
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(
      std::vector<std::pair<std::string, uint32_t>>(keys.begin(), keys.end()));
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  for (const auto& [key, value] : keys) {
    for (size_t cut = 0; cut < key.size(); ++cut) {
      const std::string prefix = key.substr(0, cut);
      // The oracle: next bytes of the keys under prefix, with their values.
      std::map<unsigned char, int> want;
      for (auto it = keys.lower_bound(prefix);
           it != keys.end() && it->first.compare(0, cut, prefix) == 0; ++it) {
        if (it->first.size() == cut) continue;
        const unsigned char next = it->first[cut];
        auto child = keys.find(prefix + static_cast<char>(next));
        want[next] = child == keys.end() ? -1 : static_cast<int>(child->second);
      }
      std::map<unsigned char, int> got;
      StateData state = WildcardState(0, 255);
      const std::string pattern = prefix + "?";
      size_t node = 0, pos = 0;
      unsigned char label;
      for (int v; (v = da.traverseWithWildcard(state, pattern.data(), node, &label, pos,
                                               pattern.size())) != -2;) {
        EXPECT_TRUE(got.empty() || label > got.rbegin()->first) << "label order";
        got[label] = v;
      }
      ASSERT_EQ(got, want) << prefix;
    }
  }
}

TEST(DartsCloneWildcardDeathTest, MisuseIsFatal) {
  const std::vector<uint32_t> units = BuildDoubleArrayForTest({{"ab", 1}});
  Darts::DoubleArray da;
  da.set_array(units.data(), units.size());
  size_t node = 0, pos = 0;
  unsigned char label;
  StateData state = WildcardState(0, 255);
  EXPECT_DEATH(da.traverseWithWildcard(state, "a?", node, &label, pos, 0),
               "Must specify length for traverseWithWildcard.");
  EXPECT_DEATH(da.traverseWithWildcard(state, "a?b", node, &label, pos, 3),
               "The last character should be wildcard");
  EXPECT_DEATH(da.traverseNextKey(state, node, pos, &label),
               "The value of state_data.traverse_status should be kMatchedWildcard.");
  state.traverse_status = 7;
  EXPECT_DEATH(da.traverseWithWildcard(state, "a?", node, &label, pos, 2),
               "The traverse status is not supported:7");
}

}  // namespace
