// Test helpers over token expanders: every expansion an expander gives a
// value, and the check that refused bodies change nothing.
//
//   std::vector<tolva_testing::Expansion> out =
//       tolva_testing::ExpandValue(expander, TokenValue("", 12));
//   tolva_testing::ExpectRefusedBodies<DirectMappingTokenExpander>(good_body, {
//       {"cut", good_body.substr(0, 6), "Failed to load the meta data table."}});
#ifndef TESTING_TOKEN_EXPANDER_CHECKS_H_
#define TESTING_TOKEN_EXPANDER_CHECKS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/storage.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace tolva_testing {

// One expansion as the iterator wrote it over a copy of the expanded value.
struct Expansion {
  uint64_t id;
  int language;
  std::string string;
  bool prefix_matched;
  float score;

  bool operator==(const Expansion& o) const {
    return id == o.id && language == o.language && string == o.string &&
           prefix_matched == o.prefix_matched && score == o.score;
  }
  friend std::ostream& operator<<(std::ostream& os, const Expansion& e) {
    return os << "{" << e.id << ", " << e.language << ", \"" << e.string << "\", "
              << e.prefix_matched << ", " << e.score << "}";
  }
};

// Every expansion of `value` by a new iterator of the expander; `handled`
// gets what Reset answered.
std::vector<Expansion> ExpandValue(const i18n_input::engine::hmm::TokenExpanderInterface& expander,
                                   const i18n_input::engine::hmm::TokenValue& value,
                                   bool* handled = nullptr);

struct RefusedBody {
  std::string name;
  std::string bytes;
  // Part of the refusal's message.
  std::string message;
};

// Loads `loaded`, then each body: each must fail with an internal error
// naming its message and leave the expander persisting `loaded` unchanged.
template <typename T>
void ExpectRefusedBodies(const std::string& loaded, const std::vector<RefusedBody>& bodies) {
  for (const RefusedBody& body : bodies) {
    T expander;
    ASSERT_TRUE(expander.LoadFromMemoryChunk(ChunkOf(loaded), "").ok()) << body.name;
    const std::string before = PersistedBytes(expander);
    absl::StatusOr<uint64_t> consumed = expander.LoadFromMemoryChunk(ChunkOf(body.bytes), "");
    ASSERT_FALSE(consumed.ok()) << body.name;
    EXPECT_EQ(consumed.status().code(), absl::StatusCode::kInternal) << body.name;
    EXPECT_THAT(std::string(consumed.status().message()),
                testing::StartsWith("[" + expander.GetClassName() + "] "))
        << body.name;
    EXPECT_THAT(consumed.status().message(), testing::HasSubstr(body.message)) << body.name;
    EXPECT_EQ(PersistedBytes(expander), before) << body.name;
  }
}

}  // namespace tolva_testing

#endif  // TESTING_TOKEN_EXPANDER_CHECKS_H_
