// Double arrays from outside (the precompiled character maps of SentencePiece
// models). Input: a field of array bytes, then '\n'-separated keys. The three
// look-ups agree with each other on any array, and on an array built from
// the keys themselves they find exactly those keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "darts.h"
#include "darts_test_builder.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using Darts::DoubleArray;

// The children that the wildcard enumeration yields under the node of
// key come in rising label order, and each is the node a traversal by its
// label reaches, with the same value.
void CheckChildrenAgree(const DoubleArray& da, const std::string& key, size_t node_pos) {
  const std::string pattern = key + '\xFF';
  DoubleArray::StateData state;
  state.wildcard = 0xFF;
  size_t node = node_pos, pos = 0;
  unsigned char label;
  int previous = -1;
  for (int value, n = 0;
       (value = da.traverseWithWildcard(state, pattern.data(), node, &label, pos,
                                        pattern.size())) != -2;
       ++n) {
    FUZZ_CHECK(n < 256 && label > previous) << "labels out of order";
    FUZZ_CHECK(pos == pattern.size());
    previous = label;
    const std::string child = key + static_cast<char>(label);
    size_t walk_node = node_pos, walk_pos = 0;
    const int walked = da.traverse(child.data(), walk_node, walk_pos, child.size());
    FUZZ_CHECK(walked == value && walk_node == node) << "child " << int{label};
  }
  FUZZ_CHECK(pos <= key.size());
}

// Exact match, prefix search and traversal of `key` agree.
void CheckLookupsAgree(const DoubleArray& da, const std::string& key, size_t node_pos) {
  const size_t len = key.size();
  const int exact = da.exactMatchSearch<int>(key.c_str(), len, node_pos);
  if (len == 0) return;  // length 0 means "up to the NUL" to every look-up
  std::vector<DoubleArray::result_pair_type> hits(len);
  const size_t n = da.commonPrefixSearch(key.c_str(), hits.data(), hits.size(), len, node_pos);
  FUZZ_CHECK(n <= len) << n << " prefixes of a " << len << "-byte key";
  for (size_t i = 0; i < n; ++i) {
    FUZZ_CHECK(hits[i].length >= 1 && hits[i].length <= len);
    FUZZ_CHECK(i == 0 || hits[i].length > hits[i - 1].length) << "prefixes out of order";
  }
  const bool whole = n > 0 && hits[n - 1].length == len;
  FUZZ_CHECK(whole == (exact != -1)) << "exact " << exact << ", prefixes " << n;
  if (whole) FUZZ_CHECK(hits[n - 1].value == exact);
  size_t pos = node_pos;
  size_t key_pos = 0;
  const int walked = da.traverse(key.c_str(), pos, key_pos, len);
  if (walked >= 0 || exact >= 0) FUZZ_CHECK(walked == exact) << walked << " vs " << exact;
  if (walked == -2) FUZZ_CHECK(key_pos < len);
  CheckChildrenAgree(da, key, node_pos);
}

}  // namespace

TOLVA_FUZZ_TARGET(darts_fuzzer) {
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t node_byte = in.Byte();
  const std::string array = in.Field();
  std::vector<std::string> keys;
  for (absl::string_view key : absl::StrSplit(in.Rest(), '\n')) {
    if (keys.size() == 32) break;
    keys.emplace_back(key.substr(0, 32));
  }

  // The array as given, read in place (no alignment promised).
  DoubleArray given;
  given.set_array(array.data(), array.size() / 4);
  for (const std::string& key : keys) {
    CheckLookupsAgree(given, key, 0);
    CheckLookupsAgree(given, key, node_byte * 97);
  }

  // Build then look up: every key is found with its value, and the prefixes
  // found are the keys that are prefixes.
  std::map<std::string, uint32_t> table;
  for (const std::string& key : keys) {
    if (!key.empty() && key.find('\0') == std::string::npos) {
      table.emplace(key, static_cast<uint32_t>(table.size()));
    }
  }
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(
      std::vector<std::pair<std::string, uint32_t>>(table.begin(), table.end()));
  DoubleArray built;
  built.set_array(units.data(), units.size());
  for (const std::string& key : keys) {
    CheckLookupsAgree(built, key, 0);
    if (key.empty()) continue;
    const auto it = table.find(key);
    const int want = it == table.end() ? -1 : static_cast<int>(it->second);
    FUZZ_CHECK(built.exactMatchSearch<int>(key.c_str(), key.size()) == want) << key;
    std::vector<DoubleArray::result_pair_type> hits(key.size());
    const size_t n = built.commonPrefixSearch(key.c_str(), hits.data(), hits.size(), key.size());
    size_t expected = 0;
    for (size_t len = 1; len <= key.size(); ++len) {
      const auto prefix = table.find(key.substr(0, len));
      if (prefix == table.end()) continue;
      FUZZ_CHECK(expected < n && hits[expected].length == len &&
                 hits[expected].value == static_cast<int>(prefix->second))
          << "prefix " << len << " of " << key;
      ++expected;
    }
    FUZZ_CHECK(n == expected);
  }
  return 0;
}
