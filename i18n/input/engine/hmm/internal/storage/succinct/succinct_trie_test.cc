/*
 * Holds SuccinctTrie to libmarisa's answers: a fixture builds a marisa trie, serialises it and
 * maps the bytes, and both sides then get the same queries. The parameterised test makes that
 * comparison over generated keys for several build options. The smaller tests use a few
 * hand-picked keys whose outcomes can be read off directly, for empty input, resumed walks, the
 * wildcard, node ids at the limits and a refused image. An agent carries the search position
 * between calls, so whether a test reuses, resets or restores one decides what is exercised.
 */
#include "i18n/input/engine/hmm/internal/storage/succinct/succinct_trie.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"

namespace i18n_input::engine::succinct {
namespace {

// A trie built by libmarisa, its image in 8-byte aligned memory and our
// trie mapped over that image.
class TrieFixture {
 public:
  // Keys may repeat; libmarisa stores each distinct key once, so counts are compared with
  // oracle().num_keys(), not with keys.size().
  TrieFixture(const std::vector<std::string>& keys, int flags) {
    marisa::Keyset keyset;
    for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
    oracle_.build(keyset, flags);
    std::ostringstream out;
    marisa::write(out, oracle_);
    const std::string image = out.str();
    // Whole 64-bit words give the alignment, and the extra one rounds the size up: a 20-byte image
    // gets 20 / 8 + 1 = 3 words, or 24 bytes.
    words_.resize(image.size() / 8 + 1);
    std::memcpy(words_.data(), image.data(), image.size());
    image_size_ = image.size();
    // Map is given the size of the image, not of the padded buffer, so its result can be compared
    // with image_size_; it is 0 for a refused image.
    mapped_size_ = trie_.Map(reinterpret_cast<const uint8_t*>(words_.data()), image.size());
  }
  const marisa::Trie& oracle() const { return oracle_; }
  const SuccinctTrie& trie() const { return trie_; }
  SuccinctTrie& mutable_trie() { return trie_; }
  size_t image_size() const { return image_size_; }
  size_t mapped_size() const { return mapped_size_; }

 private:
  marisa::Trie oracle_;
  // trie_ reads this memory in place, so it must not be resized while trie_ is in use. Declared
  // before trie_, it is destroyed after it.
  std::vector<uint64_t> words_;
  size_t image_size_ = 0;
  size_t mapped_size_ = 0;
  SuccinctTrie trie_;
};

// The fixed seed repeats the same keys on each run. A key is 1 to 10 letters from a to h plus an
// ending chosen by i % 3, so none is empty and none contains q or z, which the look-ups for misses
// rely on.
std::vector<std::string> WordKeys(int count) {
  std::vector<std::string> keys;
  std::mt19937 rng(7);
  for (int i = 0; i < count; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(rng() % 10);
    for (int j = 0; j < length; ++j) key += static_cast<char>('a' + rng() % 8);
    // Shared endings make multi-byte labels and nested tries.
    keys.push_back(key + (i % 3 == 0 ? "ingness" : i % 3 == 1 ? "ation" : ""));
  }
  return keys;
}

// Keys of 1 to 14 bytes, with zero forced for about a quarter of the bytes. Embedded zeros mean
// that lengths must be carried along throughout, since a C string would end at the first one.
std::vector<std::string> BinaryKeys(int count) {
  std::vector<std::string> keys;
  std::mt19937 rng(11);
  for (int i = 0; i < count; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(rng() % 14);
    for (int j = 0; j < length; ++j) key += static_cast<char>(rng() % 4 == 0 ? 0 : rng() % 256);
    keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> Predictions(const SuccinctTrie& trie, const std::string& query,
                                     std::vector<size_t>* ids) {
  std::vector<std::string> keys;
  Agent agent;
  agent.set_query(query);
  // One agent serves the whole loop because it holds the place in the enumeration; setting the
  // query again would start it over.
  while (trie.predictive_search(agent)) {
    // The copy is needed, as key() is a view of the agent's own buffer, which is reused between
    // calls.
    keys.emplace_back(agent.key());
    ids->push_back(agent.key_id());
  }
  return keys;
}

std::vector<std::string> OraclePredictions(const marisa::Trie& trie, const std::string& query,
                                           std::vector<size_t>* ids) {
  std::vector<std::string> keys;
  marisa::Agent agent;
  agent.set_query(query.data(), query.size());
  while (trie.predictive_search(agent)) {
    keys.emplace_back(agent.key().ptr(), agent.key().length());
    ids->push_back(agent.key().id());
  }
  return keys;
}

// The node-id reverse look-up gives `text` as the whole key and its last
// edge as the edge label.
bool by_node_trie_reverse(const SuccinctTrie& trie, Agent& agent, const std::string& text) {
  if (!trie.reverse_lookup_by_node_id(agent) || agent.key() != text) return false;
  // Changing the type resets the search status but keeps the query id, so the next call asks about
  // the same node.
  agent.set_reverse_lookup_type(Agent::kEdge);
  // The size test must come before compare, whose start position would otherwise wrap below zero.
  // For text "abc" and edge "bc" the comparison starts at 3 - 2 = 1. Only the root, with empty
  // text, may have an empty edge.
  const bool edge = trie.reverse_lookup_by_node_id(agent) &&
                    text.size() >= agent.key().size() &&
                    text.compare(text.size() - agent.key().size(), std::string::npos,
                                 agent.key()) == 0 &&
                    (text.empty() || !agent.key().empty());
  // The caller goes on using this agent, so it gets the whole-key mode back.
  agent.set_reverse_lookup_type(Agent::kWholeKey);
  return edge;
}

struct OptionCase {
  const char* name;
  int flags;
  bool binary;
};

class SuccinctTrieOracleTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SuccinctTrieOracleTest, AgreesWithLibmarisa) {
  const std::vector<std::string> keys = GetParam().binary ? BinaryKeys(3000) : WordKeys(3000);
  const TrieFixture f(keys, GetParam().flags);
  ASSERT_EQ(f.mapped_size(), f.image_size());
  ASSERT_EQ(f.trie().num_keys(), f.oracle().num_keys());

  for (const std::string& key : keys) {
    marisa::Agent expected;
    expected.set_query(key.data(), key.size());
    ASSERT_TRUE(f.oracle().lookup(expected));
    Agent agent;
    agent.set_query(key);
    ASSERT_TRUE(f.trie().lookup(agent)) << key;
    EXPECT_EQ(agent.key_id(), expected.key().id()) << key;
    // Texts that are no key, often a prefix of one.
    for (const std::string& other : {key.substr(0, key.size() / 2), key + "q"}) {
      // For word keys the text ending in q is a sure miss, but half a key may itself be a key, and
      // a one-byte key halves to the empty string. The expected answer therefore comes from
      // libmarisa.
      marisa::Agent oracle_agent;
      oracle_agent.set_query(other.data(), other.size());
      Agent miss;
      miss.set_query(other);
      EXPECT_EQ(f.trie().lookup(miss), f.oracle().lookup(oracle_agent)) << other;
    }
  }
  for (size_t id = 0; id < f.oracle().num_keys(); ++id) {
    marisa::Agent expected;
    expected.set_query(id);
    f.oracle().reverse_lookup(expected);
    Agent agent;
    agent.set_query(id);
    ASSERT_TRUE(f.trie().reverse_lookup(agent));
    EXPECT_EQ(agent.key(), std::string(expected.key().ptr(), expected.key().length()));
  }
  // Ids run from 0 to num_keys() - 1, so this is the first one out of range.
  Agent beyond;
  beyond.set_query(f.oracle().num_keys());
  EXPECT_FALSE(f.trie().reverse_lookup(beyond));

  // Every node below the root, by its children: its edges joined give its
  // key text, and the node-id queries agree.
  std::vector<std::pair<size_t, std::string>> nodes = {{0, ""}};
  size_t keys_seen = 0;
  // A depth-first walk with an explicit stack; each entry pairs a node with the text spelled on
  // the way to it from the root.
  while (!nodes.empty()) {
    const auto [node, text] = nodes.back();
    nodes.pop_back();
    Agent by_node;
    by_node.set_query(node);
    ASSERT_TRUE(by_node_trie_reverse(f.trie(), by_node, text));
    if (f.trie().lookup_key_id_by_node_id(by_node)) {
      ++keys_seen;
      marisa::Agent expected;
      expected.set_query(by_node.key_id());
      f.oracle().reverse_lookup(expected);
      ASSERT_EQ(text, std::string(expected.key().ptr(), expected.key().length()));
    }
    Agent children;
    children.set_query(node);
    while (f.trie().traverse_by_node_id(children)) {
      // The child's node id and label are read before the next call moves the agent on to its
      // sibling.
      nodes.emplace_back(SuccinctTrie::node_id(children), text + std::string(children.key()));
    }
  }
  EXPECT_EQ(keys_seen, f.oracle().num_keys());

  // Incremental look-ups in two pieces, the second from the saved position.
  for (size_t i = 0; i < keys.size(); i += 7) {
    const std::string& key = keys[i];
    Agent agent;
    // The first piece is half the key, rounded down: 2 bytes of a 5-byte key, none of a one-byte
    // key. It may be a key itself, so either 0 or 1 is right below.
    agent.set_query(std::string_view(key).substr(0, key.size() / 2));
    ASSERT_NE(f.trie().incremental_lookup(agent), 2) << key;
    Agent::StateData state;
    agent.store_state(&state);
    // The order matters: set_query marks the agent as fresh, so restoring first would lose the
    // saved position.
    agent.set_query(key);
    agent.restore_state(state);
    ASSERT_EQ(f.trie().incremental_lookup(agent), 0) << key;
    marisa::Agent expected;
    expected.set_query(key.data(), key.size());
    ASSERT_TRUE(f.oracle().lookup(expected));
    EXPECT_EQ(agent.key_id(), expected.key().id());
  }

  std::vector<std::string> queries = {"", "a", "ab", "zzz"};
  for (size_t i = 0; i < keys.size(); i += 97) {
    // The prefix has at least one byte and never exceeds the key: 1 byte of 1, 4 of 10.
    queries.push_back(keys[i].substr(0, 1 + keys[i].size() / 3));
    queries.push_back(keys[i]);
  }
  for (const std::string& query : queries) {
    std::vector<size_t> ids;
    std::vector<size_t> expected_ids;
    // Comparing whole vectors checks the order of the results as well as their content.
    EXPECT_EQ(Predictions(f.trie(), query, &ids), OraclePredictions(f.oracle(), query, &expected_ids))
        << query;
    EXPECT_EQ(ids, expected_ids) << query;
  }
}

// The small numbers combined with the flags set how many tries libmarisa nests, and 0 takes its
// defaults. The case names become part of the test names, so they must stay alphanumeric and
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Options, SuccinctTrieOracleTest,
    ::testing::Values(OptionCase{"Default", 0, false},
                      OptionCase{"LabelOrder", MARISA_LABEL_ORDER, false},
                      OptionCase{"TextTail", MARISA_TEXT_TAIL, false},
                      OptionCase{"BinaryTail", MARISA_BINARY_TAIL, false},
                      OptionCase{"WeightOrder", MARISA_WEIGHT_ORDER, false},
                      OptionCase{"OneTrie", 1 | MARISA_TEXT_TAIL, false},
                      OptionCase{"SeveralTries", 5 | MARISA_HUGE_CACHE, false},
                      OptionCase{"TinyCache", MARISA_TINY_CACHE | MARISA_BINARY_TAIL, false},
                      OptionCase{"BinaryKeys", 0, true},
                      OptionCase{"BinaryKeysLabelOrder", 2 | MARISA_LABEL_ORDER, true}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(SuccinctTrieTest, EmptyKeyAndNoKeys) {
  const TrieFixture with_empty({"", "a"}, 0);
  Agent agent;
  agent.set_query("");
  ASSERT_TRUE(with_empty.trie().lookup(agent));
  agent.set_query(agent.key_id());
  ASSERT_TRUE(with_empty.trie().reverse_lookup(agent));
  EXPECT_EQ(agent.key(), "");

  const TrieFixture none({}, 0);
  ASSERT_EQ(none.mapped_size(), none.image_size());
  EXPECT_EQ(none.trie().num_keys(), 0u);
  agent.set_query("a");
  EXPECT_FALSE(none.trie().lookup(agent));
  // The empty query is a prefix of any key, so an empty trie is the one case where it finds
  // nothing.
  agent.set_query("");
  EXPECT_FALSE(none.trie().predictive_search(agent));
}

TEST(SuccinctTrieTest, IncrementalLookUpGoesOnFromWhereItStopped) {
  const TrieFixture none({}, 0);
  Agent agent;
  agent.set_query("a");
  EXPECT_EQ(none.trie().incremental_lookup(agent), 2);

  const TrieFixture f({"abc", "abd"}, 0);
  // The agent keeps only a view of the query, so the text lives in a named string that outlasts
  // both calls.
  const std::string query = "abc";
  agent.set_query(std::string_view(query).substr(0, 2));
  EXPECT_EQ(f.trie().incremental_lookup(agent), 1);
  // Unlike set_query, this leaves the position after "ab", so only the "c" remains to be matched.
  agent.extend_query(query);
  ASSERT_EQ(f.trie().incremental_lookup(agent), 0);
  EXPECT_EQ(agent.key(), "abc");
  marisa::Agent expected;
  expected.set_query("abc");
  ASSERT_TRUE(f.oracle().lookup(expected));
  EXPECT_EQ(agent.key_id(), expected.key().id());
  agent.set_query("abx");
  EXPECT_EQ(f.trie().incremental_lookup(agent), 2);
}

TEST(SuccinctTrieTest, WildcardReportsEachChildOnce) {
  const TrieFixture f({"ab", "ac", "axyz"}, MARISA_LABEL_ORDER);
  const std::string query = "a?";
  Agent agent;
  agent.set_query(query);
  // The other fields keep their defaults, so the walk starts at the root with nothing pending and
  // only the wildcard set.
  agent.restore_state({.wildcard = '?'});
  std::vector<int> results;
  std::vector<std::string> keys;
  // Three calls report the children b, c and x, in that order because of the label-order flag:
  // "ab" and "ac" are keys, while x only begins "axyz". The two further calls check that the end
  // is reported repeatedly.
  for (int i = 0; i < 5; ++i) {
    const int result = f.trie().incremental_lookup_with_wildcard(agent);
    results.push_back(result);
    if (result != 0) continue;
    // The key echoes the query with its wildcard, so the real text has to be fetched through the
    // key id.
    EXPECT_EQ(agent.key(), "a?");
    Agent reverse;
    reverse.set_query(agent.key_id());
    ASSERT_TRUE(f.trie().reverse_lookup(reverse));
    keys.emplace_back(reverse.key());
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 2, 2}));
  EXPECT_EQ(keys, (std::vector<std::string>{"ab", "ac"}));

  // The multi-byte child stays pending with the wildcard on its first
  // byte: a longer query goes on inside its label.
  Agent longer;
  longer.set_query(query);
  longer.restore_state({.wildcard = '?'});
  for (int i = 0; i < 3; ++i) f.trie().incremental_lookup_with_wildcard(longer);
  Agent::StateData state;
  longer.store_state(&state);
  // The question mark stands where x was matched, and the saved state carries the wildcard along
  // with the position, leaving "yz" to be matched in the label.
  const std::string full = "a?yz";
  longer.set_query(full);
  longer.restore_state(state);
  ASSERT_EQ(f.trie().incremental_lookup(longer), 0);
  Agent reverse;
  reverse.set_query(longer.key_id());
  ASSERT_TRUE(f.trie().reverse_lookup(reverse));
  EXPECT_EQ(reverse.key(), "axyz");
}

TEST(SuccinctTrieTest, NodeIdQueriesAtTheEdges) {
  const TrieFixture f({"ab", "ac"}, MARISA_LABEL_ORDER);
  Agent agent;
  agent.set_query(size_t{0});
  agent.set_reverse_lookup_type(Agent::kEdge);
  ASSERT_TRUE(f.trie().reverse_lookup_by_node_id(agent));
  EXPECT_EQ(agent.key(), "");

  // A leaf has no children, now or on a further call.
  Agent leaf;
  leaf.set_query("ab");
  ASSERT_EQ(f.trie().incremental_lookup(leaf), 0);
  // The look-up left the node of "ab" in the agent's position; it now becomes the query id.
  leaf.set_query(SuccinctTrie::node_id(leaf));
  EXPECT_FALSE(f.trie().traverse_by_node_id(leaf));
  EXPECT_FALSE(f.trie().traverse_by_node_id(leaf));

  // A restored position whose pending node has a one-byte label walks as
  // if nothing were pending.
  Agent restored;
  restored.set_query("ac");
  restored.restore_state({.pending_link_node = SuccinctTrie::node_id(leaf)});
  ASSERT_EQ(f.trie().incremental_lookup(restored), 0);
  agent.set_query(restored.key_id());
  ASSERT_TRUE(f.trie().reverse_lookup(agent));
  EXPECT_EQ(agent.key(), "ac");

  Agent beyond;
  beyond.set_query(f.trie().num_nodes());
  EXPECT_FALSE(f.trie().reverse_lookup_by_node_id(beyond));
  EXPECT_FALSE(f.trie().lookup_key_id_by_node_id(beyond));
  EXPECT_FALSE(f.trie().traverse_by_node_id(beyond));
}

TEST(SuccinctTrieTest, RefusesADamagedImageAndKeepsItsOwn) {
  TrieFixture f({"abc", "abd"}, 0);
  std::ostringstream out;
  marisa::write(out, f.oracle());
  std::string image = out.str();
  image[0] = 'X';
  // The damaged copy has its own buffer, so the bytes the fixture's trie is mapped over stay
  // intact.
  std::vector<uint64_t> words(image.size() / 8 + 1);
  std::memcpy(words.data(), image.data(), image.size());
  SuccinctTrie& trie = f.mutable_trie();
  EXPECT_EQ(trie.Map(reinterpret_cast<const uint8_t*>(words.data()), image.size()), 0u);
  Agent agent;
  // A key found after the refusal shows that the earlier mapping is still in force.
  agent.set_query("abd");
  EXPECT_TRUE(trie.lookup(agent));
}

}  // namespace
}  // namespace i18n_input::engine::succinct
