/*
 * Tests the compact trie with fixed cases for nested, empty, repeated and removed keys and for its
 * tail words, and by comparison with a std::map. The larger tests apply the same changes to trie
 * and map, then hand both to ExpectSameAs, which checks exact look-up, longest match and iteration
 * order. Its expected longest match comes from a linear scan of the map, so it shares no logic
 * with the trie.
 */
#include "util/qtl/compacttrie.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace qtl {
namespace {

using ::testing::ElementsAreArray;

// The longest key of `keys` that is a prefix of text, found by brute force.
const std::pair<const std::string, int>* LongestOf(const std::map<std::string, int>& keys,
                                                   const std::string& text) {
  const std::pair<const std::string, int>* best = nullptr;
  for (const auto& entry : keys) {
    // A key longer than text cannot match, because compare then sees unequal lengths. The null
    // test lets the empty key win when nothing longer matches.
    if (text.compare(0, entry.first.size(), entry.first) == 0 &&
        (best == nullptr || entry.first.size() > best->first.size())) {
      best = &entry;
    }
  }
  return best;
}

std::vector<std::pair<std::string, int>> Walk(const CompactTrie<int>& trie) {
  std::vector<std::pair<std::string, int>> out;
  for (CompactTrie<int>::TraverseIterator it(trie); !it.Done(); it.Next()) {
    out.emplace_back(it.Key(), *it.Value());
  }
  return out;
}

// Everything the trie answers agrees with the map it should hold.
void ExpectSameAs(const CompactTrie<int>& trie, const std::map<std::string, int>& model,
                  const std::vector<std::string>& probes) {
  for (const std::string& probe : probes) {
    const int* value = trie.GetValue(probe);
    auto it = model.find(probe);
    if (it == model.end()) {
      EXPECT_EQ(value, nullptr) << probe;
    } else {
      // ASSERT leaves this helper before the null pointer is dereferenced; the calling test goes
      // on.
      ASSERT_NE(value, nullptr) << probe;
      EXPECT_EQ(*value, it->second) << probe;
    }
    // A length no probe could give: a miss must leave it untouched.
    size_t length = 12345;
    const int* longest = trie.LongestMatch(probe, &length);
    const auto* want = LongestOf(model, probe);
    if (want == nullptr) {
      EXPECT_EQ(longest, nullptr) << probe;
      EXPECT_EQ(length, 12345u);
    } else {
      ASSERT_NE(longest, nullptr) << probe;
      EXPECT_EQ(*longest, want->second) << probe;
      EXPECT_EQ(length, want->first.size()) << probe;
    }
  }
  // std::map orders strings by unsigned bytes, so the walk must put byte 0xff after the letters.
  EXPECT_THAT(Walk(trie), ElementsAreArray(model.begin(), model.end()));
}

TEST(CompactTrieTest, NestedPrefixesAndLongestMatch) {
  CompactTrie<int> trie;
  trie.AddKeyValue("/a/", 1);
  trie.AddKeyValue("/a/b/", 2);  // turns the leaf of /a/ into a chain
  EXPECT_EQ(*trie.GetValue("/a/"), 1);
  EXPECT_EQ(*trie.GetValue("/a/b/"), 2);
  EXPECT_EQ(trie.GetValue("/a"), nullptr);
  EXPECT_EQ(trie.GetValue("/a/b"), nullptr);

  const struct {
    const char* text;
    int value;  // 0: none
    size_t length;
  } kCases[] = {
      {"/a/b/c/", 2, 5}, {"/a/x/", 1, 3}, {"/a/b/", 2, 5}, {"/a/b", 1, 3},
      {"/a/", 1, 3},     {"/a", 0, 0},    {"", 0, 0},      {"/b/", 0, 0},
  };
  // Take /a/b: without its last slash it misses /a/b/ and falls back to /a/, value 1 and length 3.
  for (const auto& c : kCases) {
    size_t length = 99;
    const int* value = trie.LongestMatch(c.text, &length);
    if (c.value == 0) {
      EXPECT_EQ(value, nullptr) << c.text;
      EXPECT_EQ(length, 99u) << c.text;
    } else {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_EQ(*value, c.value) << c.text;
      EXPECT_EQ(length, c.length) << c.text;
    }
  }
}

TEST(CompactTrieTest, EmptyKeyIsAnOrdinaryKey) {
  CompactTrie<int> trie;
  EXPECT_EQ(trie.GetValue(""), nullptr);
  trie.AddKeyValue("x", 5);
  trie.AddKeyValue("", 7);
  ASSERT_NE(trie.GetValue(""), nullptr);
  EXPECT_EQ(*trie.GetValue(""), 7);
  size_t length = 99;
  // The empty key is the one stored prefix of y, so this is a hit of length 0; the pointer, not
  // the length, tells it from a miss.
  EXPECT_EQ(*trie.LongestMatch("y", &length), 7);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(*trie.LongestMatch("xy", &length), 5);
  EXPECT_EQ(length, 1u);
  EXPECT_THAT(Walk(trie), ElementsAreArray(std::vector<std::pair<std::string, int>>{
                              {"", 7}, {"x", 5}}));
  trie.Remove("");
  EXPECT_EQ(trie.GetValue(""), nullptr);
  EXPECT_EQ(*trie.GetValue("x"), 5);
  EXPECT_EQ(trie.LongestMatch("y", &length), nullptr);
}

TEST(CompactTrieTest, ReinsertKeepsTailAndReplacesValue) {
  CompactTrie<int> trie;
  for (const char* key : {"", "k", "key", "keyboard-longer-than-seven"}) {
    const int first = trie.AddKeyValue(key, 1);
    EXPECT_EQ(trie.AddKeyValue(key, 2), first) << key;
    EXPECT_EQ(*trie.GetValue(key), 2) << key;
  }
}

TEST(CompactTrieTest, RemoveKeepsSiblingsAndReusesTails) {
  CompactTrie<int> trie;
  trie.AddKeyValue("/memfile/", 1);
  trie.AddKeyValue("/mem/", 2);
  trie.AddKeyValue("/memfile/deep/", 3);
  const size_t tails = trie.num_tails();

  trie.Remove("/memfile/");
  trie.Remove("/absent/");    // nothing changes
  trie.Remove("/memfile/d");  // a prefix of a key is no key
  EXPECT_EQ(trie.GetValue("/memfile/"), nullptr);
  EXPECT_EQ(*trie.GetValue("/mem/"), 2);
  EXPECT_EQ(*trie.GetValue("/memfile/deep/"), 3);
  // One free tail after three Remove calls: the two that named no stored key must release nothing.
  EXPECT_EQ(trie.num_free_tails(), 1);

  trie.AddKeyValue("/other/", 4);  // takes the freed tail
  EXPECT_EQ(trie.num_free_tails(), 0);
  EXPECT_EQ(trie.num_tails(), tails);
  EXPECT_EQ(*trie.GetValue("/other/"), 4);
}

TEST(CompactTrieTest, KeyOrIndexEncodings) {
  // Up to seven bytes sit in the word itself; longer keys go to a block that starts with a varint
  // length, seven bits a byte, so 127 takes one byte and 128 two.
  const struct {
    size_t length;
    int varint_bytes;  // 0: inline
  } kCases[] = {{0, 0}, {7, 0}, {8, 1}, {127, 1}, {128, 2}, {300, 2}};
  for (const auto& c : kCases) {
    std::string key(c.length, 'q');
    // Starts with a zero byte and repeats no value within 256 positions, so a key cut at a zero or
    // shifted would show.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i * 7);
    compacttrie_internal::KeyOrIndex word;
    word.SetKey(key);
    EXPECT_EQ(word.key(), key) << c.length;
    EXPECT_EQ(word.is_inline(), c.varint_bytes == 0) << c.length;
    if (c.varint_bytes > 0) {
      // For a key that is not inline the word is the block's address; the top bit of its first
      // byte says another length byte follows.
      const auto* block = reinterpret_cast<const unsigned char*>(word.word());
      EXPECT_EQ((block[0] & 0x80) != 0, c.varint_bytes == 2) << c.length;
    }
    compacttrie_internal::KeyOrIndex moved(std::move(word));
    EXPECT_EQ(moved.key(), key);
    moved.SetFree(-1);
    EXPECT_TRUE(moved.is_free());
    EXPECT_EQ(moved.next_free(), -1);
    moved.SetFree(12345);
    EXPECT_EQ(moved.next_free(), 12345);
  }
}

// Random insertions and removals over keys that share prefixes, hold every
// byte value and outgrow the inline tail, checked against std::map.
TEST(CompactTrieTest, AgreesWithMapUnderChurn) {
  std::mt19937 rng(91);
  // The explicit 5 is needed: read as a C string, the literal would end at the zero byte, after
  // three characters.
  const std::string alphabet("ab/\x00\xff", 5);
  std::vector<std::string> pool;
  for (int i = 0; i < 600; ++i) {
    std::string key;
    // Twelve of the 600 keys may reach 140 bytes, the others at most 9, so short keys can repeat
    // in the pool.
    const int length = std::uniform_int_distribution<int>(0, i % 50 == 0 ? 140 : 9)(rng);
    for (int k = 0; k < length; ++k) {
      key.push_back(alphabet[std::uniform_int_distribution<int>(0, 4)(rng)]);
    }
    pool.push_back(key);
  }
  CompactTrie<int> trie;
  std::map<std::string, int> model;
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
      trie.Remove(key);
      model.erase(key);
    } else {
      // The step number is a new value at each insertion, so a stale one left by an overwrite
      // would show.
      trie.AddKeyValue(key, step);
      model[key] = step;
    }
    if (step % 500 == 499) ExpectSameAs(trie, model, pool);
  }
  // Keys already gone, or twice in the pool, are removed again here, which must do nothing.
  for (const std::string& key : pool) {
    trie.Remove(key);
    model.erase(key);
  }
  ExpectSameAs(trie, model, pool);
  EXPECT_TRUE(CompactTrie<int>::TraverseIterator(trie).Done());
}

TEST(CompactTrieTest, GrowsPastInitialCells) {
  CompactTrie<int> trie;
  std::map<std::string, int> model;
  std::vector<std::string> keys;
  for (int i = 0; i < 1500; ++i) {
    // 7919 and 1501 share no factor, so the 1500 numbers differ and come out scattered: 0, 414,
    // 828, 1242, 155.
    keys.push_back("/p" + std::to_string(i * 7919 % 1501) + "/");
    trie.AddKeyValue(keys.back(), i);
    model[keys.back()] = i;
  }
  EXPECT_GT(trie.num_cells(), 512u);
  ExpectSameAs(trie, model, keys);
}

TEST(CompactTrieDeathTest, FinishedIteratorHasNoKey) {
  CompactTrie<int> trie;
  CompactTrie<int>::TraverseIterator it(trie);
  ASSERT_TRUE(it.Done());
  // The pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(it.Key(), "!Done\\(\\)");
}

}  // namespace
}  // namespace qtl
