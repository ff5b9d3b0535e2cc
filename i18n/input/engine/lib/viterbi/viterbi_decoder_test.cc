/*
 * Checks the Viterbi search through the public decoder, through its implementation where the nodes
 * kept in a table matter, and directly on node tables and n-grams. The fake delegate gives a state
 * its own score, so the expected score of a path is the plain sum of its states' scores, and it
 * records calls so that reuse of scores can be counted. Tests of the search add states vertex by
 * vertex, finish the last vertex and then read paths. That order matters, because adding a state
 * closes the vertex it starts from.
 */
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

#include <stdint.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::lib::viterbi {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct TestState {
  std::string name;
  float score = 0;
  // Read by IsFinalState; a node of such a state can end a path but is not extended.
  bool final = false;
  uint64_t history = 0;  // what scoring gives in history mode
};

// Scores a state by its own score, whatever its context.
class OwnScoreDelegate : public ViterbiDecoderDelegate<TestState> {
 public:
  explicit OwnScoreDelegate(int order, bool history = false) : order_(order), history_(history) {}

  // Counts calls, which is how tests tell a fresh score from a reused one. The history pointer may
  // be null, but a context must be passed.
  float GetHmmScore(const NGram<TestState>& ngram, uint64_t* history, uint64_t* context) override {
    ++scored;
    query_histories.push_back(ngram.history);
    if (history != nullptr) *history = ngram.node->state->history;
    // Marks the context as having gone through scoring, so it differs from what PrepareContext
    // wrote.
    ++*context;
    return ngram.node->state->score;
  }
  int GetBeamWidth(int) override { return beam; }
  bool PrecheckNGram(const NGram<TestState>& ngram) override {
    return refused.count(ngram.node->state) == 0;
  }
  // No test state carries 99 as its history, so a 99 among the recorded queries means the n-gram
  // began at the sentence start.
  uint64_t SentenceStartHistory() override { return 99; }
  bool IsHistorySupported() override { return history_; }
  int GetNgramOrder() override { return order_; }
  bool IsFinalState(const TestState* state) override { return state->final; }
  void ResetFrom(int vertex) override { resets.push_back(vertex); }
  void PrepareContext(const TestState* state, uint64_t* context) override {
    *context = 100 + state->name.size();
  }

  // Well above the handful of nodes a vertex gets in these tests, so nbest and the prune margin
  // decide what is dropped.
  int beam = 10;
  // Runs on until a test sets it to 0, which is done after the source vertices are filled so that
  // only the later extensions count.
  int scored = 0;
  // Matched by address, not by name, and looked up when a state is added, so fill it before that.
  std::set<const TestState*> refused;
  std::vector<int> resets;
  std::vector<uint64_t> query_histories;

 private:
  int order_;
  bool history_;
};

// "a c (-1.5)": the states' names and the score.
std::vector<std::string> Describe(const std::vector<Path<TestState>>& paths) {
  std::vector<std::string> out;
  for (const Path<TestState>& p : paths) {
    std::string s;
    for (const TestState* st : p.states) s += (s.empty() ? "" : " ") + st->name;
    // %g rounds to six significant digits, so the float sum of -1 and -0.1 prints as -1.1 without
    // its rounding error.
    out.push_back(absl::StrFormat("%s (%g)", s, p.score));
    EXPECT_EQ(p.flag, 0);
  }
  return out;
}

class ViterbiDecoderTest : public ::testing::Test {
 protected:
  // A margin of 0 turns margin pruning off. Calling this again within a test starts over with
  // empty tables. The delegate is passed by pointer and must outlive the decoding that uses it.
  void Init(uint32_t nbest, OwnScoreDelegate* delegate, float margin = 0, bool keep = false) {
    ViterbiDecoderOptions options;
    options.nbest = nbest;
    options.prune_margin = margin;
    options.keep_nbest_on_prune = keep;
    decoder_.Initialize(options, delegate);
  }
  struct Added {
    int start, end;
    const TestState* state;
  };
  // Adds in list order, so list the states ending at a vertex before the first one that starts
  // there.
  void Feed(std::initializer_list<Added> added) {
    for (const Added& a : added) decoder_.AddState(a.start, a.end, a.state);
  }
  // The vector starts with one blank path; if GetBestPaths appended instead of replacing, every
  // expectation would see an extra entry.
  std::vector<std::string> Paths(int vertex) {
    std::vector<Path<TestState>> paths = {Path<TestState>()};  // replaced
    decoder_.GetBestPaths(vertex, &paths);
    return Describe(paths);
  }

  TestState a_{"a", -1}, b_{"b", -2}, c_{"c", -0.5f}, f_{"f", -0.1f, true};
  ViterbiDecoder<TestState> decoder_;
};

// Four paths reach vertex 2: a f (-1.1), a c (-1.5), b f (-2.1) and b c (-2.5). With nbest 2 the
// first two remain, one ending in a final state and one in a regular state.
TEST_F(ViterbiDecoderTest, BestPathsMergeRegularAndFinalStates) {
  OwnScoreDelegate delegate(2);
  Init(2, &delegate);
  Feed({{0, 1, &a_}, {0, 1, &b_}, {1, 2, &c_}, {1, 2, &f_}});
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(2), ElementsAre("a f (-1.1)", "a c (-1.5)"));
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)", "b (-2)"));
  // Neither the start vertex nor a vertex that was never filled has a path ending there; both give
  // an empty list, not a failure.
  EXPECT_THAT(Paths(0), IsEmpty());
  EXPECT_THAT(Paths(3), IsEmpty());
  EXPECT_TRUE(decoder_.HasBestPathEndAt(2));
  EXPECT_FALSE(decoder_.HasBestPathEndAt(0));

  // Drops vertex 2 but keeps vertex 1, and passes the vertex on to the delegate.
  decoder_.ResetFrom(2);
  EXPECT_THAT(delegate.resets, ElementsAre(2));
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)", "b (-2)"));
  EXPECT_THAT(Paths(2), IsEmpty());
  EXPECT_FALSE(decoder_.HasBestPathEndAt(2));
  // Vertex 2 decodes again from the kept vertex 1.
  decoder_.AddState(1, 2, &c_);
  // f_ is not added again, so b c (-2.5) now makes the best two.
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(2), ElementsAre("a c (-1.5)", "b c (-2.5)"));
}

TEST_F(ViterbiDecoderTest, AppendBestPathsKeepsWhatIsThere) {
  OwnScoreDelegate delegate(2);
  Init(1, &delegate);
  decoder_.AddState(0, 1, &a_);
  decoder_.FinishAddState(1);
  std::vector<Path<TestState>> paths(1);
  decoder_.AppendBestPaths(1, &paths);
  // Fatal on mismatch, because the lines below index both entries.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_THAT(paths[0].states, IsEmpty());
  EXPECT_THAT(Describe({paths[1]}), ElementsAre("a (-1)"));
}

// A range needs 0 <= start < end; the three bad calls are an equal, a reversed and a negative one.
TEST_F(ViterbiDecoderTest, InvalidVertexRangesAreLoggedAndIgnored) {
  OwnScoreDelegate delegate(2);
  Init(2, &delegate);
  decoder_.AddState(0, 1, &a_);
  LogCapture log;
  decoder_.AddState(3, 3, &c_);
  decoder_.AddState(2, 1, &c_);
  decoder_.AddState(-1, 1, &c_);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid vertex range: 3, 3", "Invalid vertex range: 2, 1",
                          "Invalid vertex range: -1, 1"));
  // Finishing a vertex that received nothing is allowed and leaves it without a path.
  decoder_.FinishAddState(3);
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)"));
  EXPECT_FALSE(decoder_.HasBestPathEndAt(3));
  // Only a_ was scored, so the bad ranges were turned away before reaching the delegate.
  EXPECT_EQ(delegate.scored, 1);
}

// With nbest 0 the calls remain valid but do nothing: no scoring and no paths.
TEST_F(ViterbiDecoderTest, NbestZeroBuildsNoDecoder) {
  OwnScoreDelegate delegate(2);
  Init(0, &delegate);
  decoder_.AddState(0, 1, &a_);
  decoder_.FinishAddState(1);
  EXPECT_THAT(Paths(1), IsEmpty());
  EXPECT_FALSE(decoder_.HasBestPathEndAt(1));
  EXPECT_EQ(delegate.scored, 0);
}

TEST_F(ViterbiDecoderTest, FinalStatesEndTheirPaths) {
  OwnScoreDelegate delegate(2);
  Init(2, &delegate);
  decoder_.AddState(0, 1, &f_);
  decoder_.AddState(1, 2, &c_);  // nothing to extend: f's nodes are final
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(1), ElementsAre("f (-0.1)"));
  EXPECT_FALSE(decoder_.HasBestPathEndAt(2));
}

// A refusal affects just that n-gram; other states ending at the same vertex are kept.
TEST_F(ViterbiDecoderTest, ARefusedNGramMakesNoNode) {
  OwnScoreDelegate delegate(2);
  Init(2, &delegate);
  delegate.refused.insert(&b_);
  decoder_.AddState(0, 1, &a_);
  decoder_.AddState(0, 1, &b_);
  decoder_.FinishAddState(1);
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)"));
}

// b_ (-2) would fit within nbest 2 beside a_, so it is missing because the table was closed, not
// because of its rank.
TEST_F(ViterbiDecoderTest, StatesAddedToAClosedTableAreDropped) {
  OwnScoreDelegate delegate(2);
  Init(2, &delegate);
  decoder_.AddState(0, 1, &a_);
  decoder_.AddState(1, 2, &c_);  // closes vertex 1
  decoder_.AddState(0, 1, &b_);
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)"));
}

// Recombination, seen in the nodes a table keeps: vertex 1 holds a and b,
// and one state c is added from it.
struct RecombinationCase {
  int order;
  uint32_t nbest;
  // Nodes in the regular table of vertex 2 after it is finished.
  size_t kept_at_2;
  // Scoring calls made for extending a and b by the one new state.
  int scored;
};

class RecombinationTest : public ::testing::TestWithParam<RecombinationCase> {};

TEST_P(RecombinationTest, GroupsAndScoreReuseFollowTheOrder) {
  const RecombinationCase& c = GetParam();
  OwnScoreDelegate delegate(c.order);
  ViterbiDecoderOptions options;
  options.nbest = c.nbest;
  ViterbiDecoderImpl<TestState> impl(options, &delegate);
  TestState a{"a", -1}, b{"b", -2}, x{"x", -0.5f};
  impl.AddState(0, 1, &a);
  impl.AddState(0, 1, &b);
  // Discards the two calls made for a and b themselves.
  delegate.scored = 0;
  impl.AddState(1, 2, &x);
  impl.FinishAddState(2);
  EXPECT_EQ(impl.regular_table(2).top_nodes().size(), c.kept_at_2);
  EXPECT_EQ(delegate.scored, c.scored);
}

// Nbest applies within a group. Bigram with nbest 1 keeps only a x (-1.5) over b x (-2.5), since
// both look alike to the next state. Trigram with nbest 1 keeps both, because the next score may
// depend on a or b.
INSTANTIATE_TEST_SUITE_P(Orders, RecombinationTest,
                         ::testing::Values(
                             // Unigram: one score serves every source node; one group.
                             RecombinationCase{1, 1, 1, 2},  // nbest 1 scores anew every time
                             RecombinationCase{1, 2, 2, 1},
                             // Bigram: one group per call, so nbest bounds what survives.
                             RecombinationCase{2, 1, 1, 2}, RecombinationCase{2, 2, 2, 2},
                             // Trigram: a new group for each source state.
                             RecombinationCase{3, 1, 2, 2}, RecombinationCase{3, 2, 2, 2}));

// Sharing a score does not merge the paths: the same -1 is added to a x (-2) and to b x (-3),
// giving -3 and -4.
TEST(ViterbiDecoderImplTest, BigramContextsThatAgreeShareAScore) {
  // Vertex 2 holds "a x" and "b x": both extensions by y are the bigram
  // (x, y), scored once.
  OwnScoreDelegate delegate(2);
  ViterbiDecoderOptions options;
  options.nbest = 2;
  ViterbiDecoderImpl<TestState> impl(options, &delegate);
  TestState a{"a", -1}, b{"b", -2}, x{"x", -1}, y{"y", -1};
  impl.AddState(0, 1, &a);
  impl.AddState(0, 1, &b);
  impl.AddState(1, 2, &x);
  delegate.scored = 0;
  impl.AddState(2, 3, &y);
  EXPECT_EQ(delegate.scored, 1);
  impl.FinishAddState(3);
  std::vector<Path<TestState>> paths;
  impl.AppendBestPaths(3, &paths);
  EXPECT_THAT(Describe(paths), ElementsAre("a x y (-3)", "b x y (-4)"));
}

// Order 1 with nbest 2 keeps two nodes for xy from a single scoring call. The two-letter name
// tells its contexts from those of a and b, which start at 101.
TEST(ViterbiDecoderImplTest, ContextsArePreparedPerCallAndKeptPerNode) {
  OwnScoreDelegate delegate(1);
  ViterbiDecoderOptions options;
  options.nbest = 2;
  ViterbiDecoderImpl<TestState> impl(options, &delegate);
  TestState a{"a", -1}, b{"b", -2}, xy{"xy", -1};
  impl.AddState(0, 1, &a);
  impl.AddState(0, 1, &b);
  impl.AddState(1, 2, &xy);
  impl.FinishAddState(2);
  // PrepareContext gives 102; the scored node's copy was raised to 103, the
  // node that reused the score keeps the fresh copy.
  std::vector<uint64_t> contexts;
  for (const Node<TestState>& n : impl.regular_table(2).top_nodes()) {
    contexts.push_back(n.context);
  }
  EXPECT_THAT(contexts, ::testing::UnorderedElementsAre(102u, 103u));
}

// Margin 1 removes the path through b: at vertex 1 the bound is -1 - 1 = -2 against its -2.5, and
// at vertex 2 it would be -2.5 against -3. Keeping the nbest overrides that, and a margin of 0 or
// less prunes nothing.
TEST_F(ViterbiDecoderTest, PruneMarginDropsNodesFarBelowTheBest) {
  struct Case {
    float margin;
    bool keep;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{{1, false, {"a c (-1.5)"}},
                                         {1, true, {"a c (-1.5)", "b c (-3)"}},
                                         {0, false, {"a c (-1.5)", "b c (-3)"}},
                                         {-1, false, {"a c (-1.5)", "b c (-3)"}}}) {
    TestState b{"b", -2.5f};  // more than 1 below a
    OwnScoreDelegate delegate(2);
    Init(2, &delegate, c.margin, c.keep);
    Feed({{0, 1, &a_}, {0, 1, &b}, {1, 2, &c_}});
    decoder_.FinishAddState(2);
    // The streamed margin and keep flag tell which row failed.
    EXPECT_EQ(Paths(2), c.want) << c.margin << " " << c.keep;
  }
}

TEST_F(ViterbiDecoderTest, FinalTablesWithoutARegularBoundArePrunedByTheirOwnBest) {
  // Vertex 2 has only final nodes (-5.5 and -6): its empty regular table
  // gives no bound, so the final table is pruned by its own best alone
  // (a stand-in "largest score" of about 0 would remove both).
  TestState f1{"f1", -4.5f, true}, f2{"f2", -5, true};
  OwnScoreDelegate delegate(2);
  Init(2, &delegate, /*margin=*/1);
  // The final table's own bound is -5.5 - 1 = -6.5, so -6 stays.
  Feed({{0, 1, &a_}, {1, 2, &f1}, {1, 2, &f2}});
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(2), ElementsAre("a f1 (-5.5)", "a f2 (-6)"));

  // Vertex 2's regular table closed before (it served as a start vertex):
  // again no bound from it.
  TestState x{"x", -1};
  Init(2, &delegate, /*margin=*/1);
  // a f2 (-6) also clears the bound of -6.5 but ranks third, and nbest is 2. Only c_ leads on to
  // x, as the other two are final.
  Feed({{0, 1, &a_}, {1, 2, &c_}, {1, 2, &f1}, {1, 2, &f2}, {2, 3, &x}});
  decoder_.FinishAddState(3);
  // A stand-in bound of about 0 would remove both final nodes.
  EXPECT_THAT(Paths(2), ElementsAre("a c (-1.5)", "a f1 (-5.5)"));
  EXPECT_THAT(Paths(3), ElementsAre("a c x (-2.5)"));
}

TEST_F(ViterbiDecoderTest, AFinalTableTakesTheHigherOfTheTwoBounds) {
  // Regular best -1.5 at vertex 2 bounds at -2.5; the final table's own
  // bound is -2.1 - 1 = -3.1; so -2.6 goes, -2.1 stays.
  TestState f1{"f1", -1.1f, true}, f2{"f2", -1.6f, true};
  OwnScoreDelegate delegate(2);
  // Nbest 3 has room for all three paths, so the missing one was removed by the margin.
  Init(3, &delegate, /*margin=*/1);
  Feed({{0, 1, &a_}, {1, 2, &c_}, {1, 2, &f1}, {1, 2, &f2}});
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(2), ElementsAre("a c (-1.5)", "a f1 (-2.1)"));
}

// In history mode sources are compared by history instead of by state: a and b differ, and a plain
// bigram would score x twice, but their equal histories make one call enough.
TEST_F(ViterbiDecoderTest, HistoryModeReusesScoresOfEqualHistories) {
  OwnScoreDelegate delegate(2, /*history=*/true);
  Init(2, &delegate);
  TestState a{"a", -1, false, 7}, b{"b", -2, false, 7}, x{"x", -1, false, 8};
  decoder_.AddState(0, 1, &a);
  decoder_.AddState(0, 1, &b);
  EXPECT_THAT(delegate.query_histories, ElementsAre(99u, 99u));
  // Only the counter restarts; query_histories keeps its first two entries.
  delegate.scored = 0;
  decoder_.AddState(1, 2, &x);
  EXPECT_EQ(delegate.scored, 1);  // a and b both carry history 7
  // The query carries the history of the source node (7), not the 8 that scoring x produces.
  EXPECT_THAT(delegate.query_histories, ElementsAre(99u, 99u, 7u));
  decoder_.FinishAddState(2);
  EXPECT_THAT(Paths(2), ElementsAre("a x (-2)", "b x (-3)"));
}

// A pushed node waits in the current group and counts as a top node only once the table is sorted,
// which also empties the group.
TEST(NodeTableTest, DebugStringListsTopNodesAndGroup) {
  NodeTable<TestState> table;
  table.Initialize(2, 2);
  TestState s{"s", -1};
  Node<TestState> n;
  n.state = &s;
  n.score = -1;
  table.PushToGroup(n);
  EXPECT_THAT(
      table.DebugString(),
      StartsWith("Is sorted by joint states: 0\nTopn nodes size: 0\nNBest group size: 1\n  "));
  table.SortByJointStateIfNotEmpty(NodeJointStateCompare<TestState, false>{1});
  EXPECT_THAT(table.DebugString(),
              StartsWith("Is sorted by joint states: 1\nTopn nodes size: 1\n  "));
  EXPECT_THAT(*table.GetLargestNodeScore(), FloatEq(-1));
  // An empty table reports no largest score at all rather than a placeholder number, so a caller
  // must check before deriving a bound from it.
  table.reset();
  EXPECT_FALSE(table.GetLargestNodeScore().has_value());
  EXPECT_FALSE(table.sorted());
}

TEST(NGramTest, GetNStatesFillsFromTheBack) {
  TestState a{"a"}, b{"b"}, c{"c"};
  // start gets no state and no predecessor: it stands for the beginning of the path and is not
  // counted as part of an n-gram.
  Node<TestState> start, na, nb, nc;
  na.state = &a;
  na.prev = &start;
  nb.state = &b;
  nb.prev = &na;
  nc.state = &c;
  nc.prev = &nb;
  std::vector<const TestState*> states;
  EXPECT_EQ((NGram<TestState>{2, &nc, 0}.GetNStates(&states)), 2);
  EXPECT_THAT(states, ElementsAre(&b, &c));
  // Asking for more states than the path has pads the front with nulls, and the return value
  // counts just the real ones: 3 of 5. The vector is refilled on each call.
  EXPECT_EQ((NGram<TestState>{5, &nc, 0}.GetNStates(&states)), 3);
  EXPECT_THAT(states, ElementsAre(nullptr, nullptr, &a, &b, &c));
  std::vector<const Node<TestState>*> nodes;
  // The count passed here (3) sets the length, not the n-gram's own 5; with two real nodes, one
  // null goes in front.
  EXPECT_EQ((NGram<TestState>{5, &nb, 0}.GetNNodes(3, &nodes)), 2);
  EXPECT_THAT(nodes, ElementsAre(nullptr, &na, &nb));
}

}  // namespace
}  // namespace i18n_input::engine::lib::viterbi
