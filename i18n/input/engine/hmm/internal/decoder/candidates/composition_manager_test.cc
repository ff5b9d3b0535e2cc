#include "i18n/input/engine/hmm/internal/decoder/candidates/composition_manager.h"

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/candidates/decoder_lattices_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list_testing.h"
#include "gtest/gtest.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

// Counts the rebuilds and keeps the segment ranges of the last one.
class RecordingCompositionDelegate : public CompositionManagerDelegate {
 public:
  void OnCompositionUpdated(const CompositionManager& manager) override {
    ++calls;
    ranges.clear();
    for (const Segment& s : manager.segments()) ranges.push_back(s.range());
  }
  int calls = 0;
  std::vector<Range> ranges;
};

// Input "k a n"; tokens "ka" (0-2, id 11), a second "ka" (0-2, id 13) and
// "n" (2-3, id 12). States in lattice order: KA and KA2 over 0-2, N over
// 2-3, KAN over 0-3 (after N, so that N is the better state at 3).
class CompositionManagerTest : public ::testing::Test {
 protected:
  enum Id : uint64_t { kKa = 1, kKa2, kN, kKan };

  void AddInput() {
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "k", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "a", 1, 2));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "n", 2, 3));
  }

  void AddTokensAndStates() {
    AddToken("ka", 11, 0, 2, {0, 0});
    AddToken("ka", 13, 0, 2, {0, 0});
    AddToken("n", 12, 2, 3, {0});
    AddState(kKa, 0, 2, {0});
    AddState(kKa2, 0, 2, {1});
    AddState(kN, 2, 3, {0});
    AddState(kKan, 0, 3, {0, 0});
  }

  void AddToken(const std::string& text, uint64_t id, int16_t start, int16_t end,
                const std::vector<int>& input_path) {
    lattices_.AddToken(text, id, start, end, input_path);
  }

  void AddState(uint64_t id, int16_t start, int16_t end, const std::vector<int>& token_path) {
    DecodingState state;
    state.entry_id = id;
    state.decoder = &words_;
    state.start_vertex = start;
    state.end_vertex = end;
    state.path_reference = state_paths_.Save(end, token_path);
    state_lattice_.AddEdge(state);
  }

  const DecodingState& S(Id id) const { return FindStateByEntryId(state_lattice_, id); }

  CompositionManager MakeManager(const ViterbiDecoder* viterbi) {
    return CompositionManager(&input_lattice_, &state_lattice_, viterbi, &state_selections_,
                              &segment_builder_, &delegate_);
  }

  std::vector<const DecodingState*> States(const CompositionManager& m) const {
    std::vector<const DecodingState*> states;
    for (const Segment& s : m.segments()) states.push_back(s.decoding_state());
    return states;
  }

  WordTableStateInfoProvider words_{{{kKa, "KA"}, {kKa2, "KA2"}, {kN, "N"}, {kKan, "KAN"}}};
  DecoderLatticesForTest lattices_{4};
  InputLattice& input_lattice_ = lattices_.input_lattice;
  StateLattice& state_lattice_ = lattices_.state_lattice;
  BucketPathFactory<DecodingState, TokenLattice>& state_paths_ = lattices_.state_paths;
  StateSelectionManager& state_selections_ = lattices_.state_selections;
  SegmentBuilder& segment_builder_ = lattices_.segment_builder;
  RecordingCompositionDelegate delegate_;
};

TEST_F(CompositionManagerTest, WithoutStatesTheWholeInputIsOneUnconvertibleSegment) {
  CompositionManager manager = MakeManager(nullptr);
  EXPECT_EQ(manager.GetRange(), Range(0, 0));

  // No input at all: nothing to cover.
  EXPECT_TRUE(manager.UpdateComposition());
  EXPECT_TRUE(manager.segments().empty());
  EXPECT_EQ(manager.GetRange(), Range(0, 0));

  AddInput();
  delegate_.calls = 0;
  EXPECT_TRUE(manager.UpdateComposition());
  ASSERT_EQ(manager.segments().size(), 1u);
  const Segment& tail = manager.segments().front();
  EXPECT_EQ(tail.range(), Range(0, 3));
  EXPECT_FALSE(tail.convertible());
  EXPECT_EQ(tail.decoding_state(), nullptr);
  EXPECT_EQ(manager.GetRange(), Range(0, 3));
  // Once emptied, once rebuilt.
  EXPECT_EQ(delegate_.calls, 2);
  EXPECT_EQ(delegate_.ranges, std::vector<Range>{Range(0, 3)});

  manager.Reset();
  EXPECT_EQ(manager.GetRange(), Range(0, 0));
  EXPECT_TRUE(delegate_.ranges.empty());
}

TEST_F(CompositionManagerTest, BestChainFollowsLatticeOrderAndSelection) {
  AddInput();
  AddTokensAndStates();
  CompositionManager manager = MakeManager(nullptr);

  // The first state kept at 3 is N, reached through KA, the first at 2.
  manager.UpdateComposition();
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa), &S(kN)}));
  EXPECT_EQ(manager.GetRange(), Range(0, 3));

  // A selection of KA2 puts it first and the search goes on from its end.
  int next = 0;
  ASSERT_TRUE(state_selections_.Select(S(kKa2), &next));
  manager.UpdateComposition();
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa2), &S(kN)}));
  EXPECT_TRUE(manager.segments().front().converted());

  // The Viterbi path wins over the selection.
  FixedPathsViterbiDecoder viterbi;
  viterbi.AddPath(3, {-1.0f, 0, {&S(kKan)}});
  CompositionManager with_viterbi = MakeManager(&viterbi);
  with_viterbi.UpdateComposition();
  EXPECT_EQ(States(with_viterbi), std::vector<const DecodingState*>{&S(kKan)});

  // An empty best path leaves the work to the lattice search.
  FixedPathsViterbiDecoder empty_path;
  empty_path.AddPath(3, {-1.0f, 0, {}});
  CompositionManager with_empty_path = MakeManager(&empty_path);
  with_empty_path.UpdateComposition();
  EXPECT_EQ(States(with_empty_path), (std::vector<const DecodingState*>{&S(kKa2), &S(kN)}));
}

TEST_F(CompositionManagerTest, TailCoversWhatNoChainOfStatesReaches) {
  AddInput();
  AddToken("ka", 11, 0, 2, {0, 0});
  AddToken("n", 12, 2, 3, {0});
  // Only N: the last state vertex cannot be reached from 0.
  AddState(kN, 2, 3, {0});
  CompositionManager manager = MakeManager(nullptr);
  manager.UpdateComposition();
  EXPECT_EQ(delegate_.ranges, std::vector<Range>{Range(0, 3)});

  // With KA too the chain reaches 3 (states come by increasing end).
  state_lattice_.ResetFrom(0);
  AddState(kKa, 0, 2, {0});
  AddState(kN, 2, 3, {0});
  manager.UpdateComposition();
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa), &S(kN)}));

  // A state lattice that ends before the input leaves a tail after the chain.
  state_lattice_.ResetFrom(3);
  manager.UpdateComposition();
  EXPECT_EQ(delegate_.ranges, (std::vector<Range>{Range(0, 2), Range(2, 3)}));
  EXPECT_EQ(manager.segments()[0].decoding_state(), &S(kKa));
  EXPECT_FALSE(manager.segments()[1].convertible());
}

TEST_F(CompositionManagerTest, CandidateRebuildsOnlyWhenTheCompositionDisagrees) {
  AddInput();
  AddTokensAndStates();
  CompositionManager manager = MakeManager(nullptr);
  manager.UpdateComposition();  // KA, N

  // N already starts a segment at its start.
  delegate_.calls = 0;
  const Candidate n(S(kN));
  EXPECT_TRUE(manager.UpdateCompositionWithCandidate(&n));
  EXPECT_EQ(delegate_.calls, 0);

  // KA2 at 0 disagrees: the chain goes through it and on to the end.
  const Candidate ka2(S(kKa2));
  EXPECT_TRUE(manager.UpdateCompositionWithCandidate(&ka2));
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa2), &S(kN)}));
  EXPECT_EQ(delegate_.calls, 2);

  // A path candidate KA + N agrees only once each of its states matches.
  ScoredStatePathVector paths;
  Candidate sentence(&paths);
  ASSERT_TRUE(sentence.AddViterbiStatePath({&S(kKa), &S(kN)}, -2.0f, false));
  manager.UpdateCompositionWithCandidate(&sentence);
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa), &S(kN)}));
  delegate_.calls = 0;
  manager.UpdateCompositionWithCandidate(&sentence);
  EXPECT_EQ(delegate_.calls, 0);

  // Without a selection a candidate over the whole input is all there is.
  const Candidate kan(S(kKan));
  manager.UpdateCompositionWithCandidate(&kan);
  EXPECT_EQ(States(manager), std::vector<const DecodingState*>{&S(kKan)});

  // A candidate that starts where the selection ends fits after it.
  int next = 0;
  ASSERT_TRUE(state_selections_.Select(S(kKa2), &next));
  manager.UpdateCompositionWithCandidate(&n);
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa2), &S(kN)}));
  // One that crosses the selection does not: the selection stays and the
  // search goes on after it.
  delegate_.calls = 0;
  manager.UpdateCompositionWithCandidate(&kan);
  EXPECT_EQ(States(manager), (std::vector<const DecodingState*>{&S(kKa2), &S(kN)}));
  EXPECT_EQ(delegate_.calls, 2);

  // A single state, without a tail.
  manager.UpdateCompositionWithState(S(kKa));
  EXPECT_EQ(States(manager), std::vector<const DecodingState*>{&S(kKa)});
  EXPECT_EQ(manager.GetRange(), Range(0, 2));
}

TEST_F(CompositionManagerTest, FirstTokenProviderKeepsTheLaterTokenAtOneEnd) {
  AddInput();
  AddTokensAndStates();
  CompositionFirstTokenScoreProvider provider;
  FixedPathsViterbiDecoder viterbi;
  // Two segments whose tokens both end at 2: "ka" 11, then "ka" 13.
  viterbi.AddPath(3, {-1.0f, 0, {&S(kKa), &S(kKa2)}});
  CompositionManager manager(&input_lattice_, &state_lattice_, &viterbi, &state_selections_,
                             &segment_builder_, &provider);
  manager.UpdateComposition();
  ASSERT_EQ(manager.segments().size(), 3u);  // and the tail 2-3

  TokenValue prefix(TokenValue("ka", 13));
  prefix.set_prefix_matched(true);
  const struct {
    TokenValue value;
    int16_t start;
    int16_t end;
    float score;
  } cases[] = {
      {TokenValue("ka", 13), 0, 2, 1000.0f},
      {TokenValue("other text", 13), 0, 2, 1000.0f},  // texts are not compared
      {TokenValue("ka", 11), 0, 2, 0.0f},             // replaced by the later token
      {TokenValue("ka", 13, 5), 0, 2, 0.0f},          // another language
      {prefix, 0, 2, 0.0f},
      {TokenValue("ka", 13), 1, 2, 0.0f},  // another start
      {TokenValue("n", 12), 2, 3, 0.0f},   // the tail's token has no value id
  };
  for (const auto& c : cases) {
    const TokenEdge edge(c.value, c.value, true, -1, -1, 0, c.start, c.end);
    EXPECT_EQ(provider.GetStrategyScore(edge), c.score)
        << c.value.string() << " " << c.value.token_id() << " " << c.start;
  }

  // Emptying the composition empties the provider.
  manager.Reset();
  const TokenEdge edge(TokenValue("ka", 13), TokenValue("ka", 13), true, -1, -1, 0, 0, 2);
  EXPECT_EQ(provider.GetStrategyScore(edge), 0.0f);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
