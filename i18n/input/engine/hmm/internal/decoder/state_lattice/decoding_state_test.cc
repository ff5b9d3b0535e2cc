/*
 * Checks how a decoding state forwards to its decoder, how states are ranked and how one is
 * printed. A table-driven provider stands in for a real decoder, so the answers depend only on the
 * entry id and on the types a test enters beforehand.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"

#include <map>
#include <string>

#include "gtest/gtest.h"

namespace i18n_input::engine::hmm {
namespace {

// Answers for states by entry id: the word "w<id>", fingerprint id + 1, and a
// candidate type from a table.
class TableStateInfoProvider : public StateInfoProviderInterface {
 public:
  bool GetWord(const DecodingState* state, std::string* word) const override {
    *word = "w" + std::to_string(state->entry_id);
    return true;
  }
  bool GetWordFingerprint(const DecodingState* state, uint16_t* fingerprint) const override {
    *fingerprint = static_cast<uint16_t>(state->entry_id + 1);
    return true;
  }
  int GetPrimaryDataSource(const DecodingState*) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    // Looks up without inserting, as the method is const; ids not in the table count as plain
    // STATE.
    auto it = types.find(state->entry_id);
    return it == types.end() ? proto::CandidateStatus::STATE : it->second;
  }
  std::map<uint64_t, proto::CandidateStatus_Type> types;
};

// The provider is stored as a bare pointer and must outlive the state; null makes a state without
// a decoder.
DecodingState MakeState(const StateInfoProviderInterface* decoder, uint64_t id, float path_score,
                        int16_t start = 0, int16_t end = 1) {
  DecodingState s;
  s.decoder = decoder;
  s.entry_id = id;
  s.path_score = path_score;
  s.start_vertex = start;
  s.end_vertex = end;
  return s;
}

TEST(DecodingStateTest, ForwardsToItsDecoderAndAnswersFalseWithoutOne) {
  TableStateInfoProvider provider;
  provider.types[3] = proto::CandidateStatus::AUTO_COMPLETION;
  DecodingState s = MakeState(&provider, 3, 0);
  std::string word;
  uint16_t fingerprint = 0;
  ASSERT_TRUE(s.GetWord(&word));
  EXPECT_EQ(word, "w3");
  ASSERT_TRUE(s.GetWordFingerprint(&fingerprint));
  EXPECT_EQ(fingerprint, 4);
  EXPECT_TRUE(s.IsAutoCompletion());
  EXPECT_FALSE(MakeState(&provider, 4, 0).IsAutoCompletion());

  // Same id as the auto-completion above, so the false answers come from the missing decoder and
  // not from the table.
  DecodingState orphan = MakeState(nullptr, 3, 0);
  EXPECT_FALSE(orphan.GetWord(&word));
  EXPECT_FALSE(orphan.GetWordFingerprint(&fingerprint));
  EXPECT_FALSE(orphan.IsAutoCompletion());
}

TEST(DecodingStateTest, ConfidentTokenPathsRankFirstThenHigherPathScore) {
  TableStateInfoProvider provider;
  provider.types[7] = proto::CandidateStatus::CONFIDENT_TOKEN_PATH;
  const DecodingState confident = MakeState(&provider, 7, -50);
  const DecodingState better = MakeState(&provider, 1, -1);
  const DecodingState worse = MakeState(&provider, 2, -2);
  DecodingStateScoreComparator before;
  EXPECT_TRUE(before(confident, better));
  EXPECT_FALSE(before(better, confident));
  EXPECT_TRUE(before(better, worse));
  EXPECT_FALSE(before(worse, better));
  // A state never ranks before itself, which sorting relies on.
  EXPECT_FALSE(before(better, better));

  // The state lattice keeps the best states of a vertex under this order.
  StateLattice lattice;
  // Room for two of the three states. The worst goes in first, so it has to be pushed out when the
  // third arrives.
  lattice.set_max_in_edge_num(2);
  lattice.AddEdge(worse);
  lattice.AddEdge(confident);
  lattice.AddEdge(better);
  ASSERT_EQ(lattice.in_edge_size(1), 2u);
  // Counting by id leaves the order of the in-edges open.
  std::map<uint64_t, int> kept;
  for (size_t i = 0; i < lattice.in_edge_size(1); ++i) ++kept[lattice.in_edge_at(1, i).entry_id];
  EXPECT_EQ(kept, (std::map<uint64_t, int>{{1, 1}, {7, 1}}));
}

TEST(DecodingStateTest, DebugStringNamesIdsRangeAndScores) {
  DecodingState s = MakeState(nullptr, 12, -3.5f, 2, 5);
  s.payload_id = 345;
  s.channel_score = -1.25f;
  s.word_score = -2.5f;
  const std::string text = s.DebugString();
  // The search starts after the pointer, whose text varies between runs. The first score is -1.25
  // + -2.5 = -3.75, and "345" is padded to six places.
  EXPECT_NE(text.find(") sid:12 nid:   345 range:[  2-5  ] s: -3.7500 gs: -1.2500 "
                      "ws: -2.5000 ns:  -3.5000"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace i18n_input::engine::hmm
