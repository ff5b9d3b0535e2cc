#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"

#include <stdint.h>

#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input::engine::hmm {
namespace {

using proto::CandidateStatus;
using StatePath = Candidate::StatePath;

// Kinds and primary data sources by entry id (STATE and -1 otherwise).
class CandidateTestDecoder : public StateInfoProviderInterface {
public:
  // Both word lookups report failure, so nothing in these tests can depend on a state's text.
  bool GetWord(const DecodingState *, std::string *) const override {
    return false;
  }
  bool GetWordFingerprint(const DecodingState *, uint16_t *) const override {
    return false;
  }
  int GetPrimaryDataSource(const DecodingState *state) const override {
    auto it = sources.find(state->entry_id);
    return it == sources.end() ? -1 : it->second;
  }
  CandidateType GetCandidateType(const DecodingState *state) const override {
    auto it = types.find(state->entry_id);
    return it == types.end() ? CandidateStatus::STATE : it->second;
  }

  // Fill this before adding paths: the kind of a path candidate is worked out from the kinds of
  // the last states as paths are merged.
  std::map<uint64_t, CandidateType> types;
  std::map<uint64_t, int> sources;
};

// Designated initializers must name fields in declaration order, so reordering these fields breaks
// the tests' State calls.
struct CandidateTestStateSpec {
  uint64_t id;
  int16_t start;
  int16_t end;
  uint16_t flags = 0;
  float path_score = 0;
  float score_offset = 0;
  uint32_t mask = 0;
};

// Owns the decoder and the states for the length of one test, since candidates and states refer to
// them by pointer.
class CandidateTest : public ::testing::Test {
protected:
  // States stay in place while candidates point at them.
  const DecodingState &State(const CandidateTestStateSpec &spec) {
    DecodingState &s = states_.emplace_back();
    s.entry_id = spec.id;
    s.decoder = &decoder_;
    s.start_vertex = spec.start;
    s.end_vertex = spec.end;
    s.flags = spec.flags;
    s.path_score = spec.path_score;
    s.score_offset = spec.score_offset;
    s.data_source_mask = spec.mask;
    return s;
  }

  CandidateTestDecoder decoder_;
  // Appending to a deque leaves references to its elements valid; a vector could reallocate and
  // leave earlier candidates with dangling pointers.
  std::deque<DecodingState> states_;
};

// The starting values are the identities of later merges: the lowest float loses to any real
// score, and the largest int gives way to any path length. A default candidate, one with an empty
// vector and one with a null vector must all agree.
TEST_F(CandidateTest, DefaultAndEmptyPathCandidatesHaveNoScoreYet) {
  ScoredStatePathVector empty;
  const Candidate made[] = {Candidate(), Candidate(&empty), Candidate(nullptr)};
  for (const Candidate &c : made) {
    EXPECT_EQ(c.type(), CandidateStatus::VITERBI);
    EXPECT_EQ(c.ranking_score(), -3.4028235e38f);
    EXPECT_EQ(c.ranking_score(), std::numeric_limits<float>::lowest());
    EXPECT_EQ(c.min_path_length(), 2147483647);
    EXPECT_EQ(c.data_source_mask(), 0u);
    EXPECT_EQ(c.channel_score_offset(), 0);
    EXPECT_EQ(c.GetDecodingState(), nullptr);
    EXPECT_EQ(c.GetStartVertexIndex(), 0);
    EXPECT_EQ(c.GetEndVertexIndex(), 0);
    EXPECT_EQ(c.GetFingerprint(), 0);
    EXPECT_EQ(c.GetPrimaryDataSource(), -1);
    EXPECT_TRUE(c.IsOOVCandidate());
    EXPECT_FALSE(c.corrected() || c.in_vocabulary() || c.emoji() ||
                 c.emoji_annotatable() || c.full_match_single_token());
    EXPECT_TRUE(c.annotation().empty());
  }
  // The empty vector is still kept, so paths can be added to it later.
  EXPECT_EQ(made[1].GetStatePaths(), &empty);
}

// The ranking score is path score plus offset, -5 + 1.5 = -3.5. The fingerprint drops the upper
// half of the id, and the remaining 0x80000001 is negative as a signed number.
TEST_F(CandidateTest, StateCandidateTakesScoreMaskAndFlagsOfItsState) {
  const DecodingState &s =
      State({.id = 0xabcdef0180000001ull,
             .start = 1,
             .end = 4,
             .flags = kStateCorrected | kStateFullWord | kStateEntryProperty2 |
                      kStateEntryProperty1,
             .path_score = -5,
             .score_offset = 1.5f,
             .mask = 6});
  const Candidate c(s);
  EXPECT_EQ(c.type(), CandidateStatus::STATE);
  EXPECT_EQ(c.GetDecodingState(), &s);
  EXPECT_EQ(c.GetStatePaths(), nullptr);
  EXPECT_FLOAT_EQ(c.ranking_score(), -3.5f);
  EXPECT_EQ(c.min_path_length(), 1);
  EXPECT_EQ(c.data_source_mask(), 6u);
  EXPECT_TRUE(c.corrected());
  EXPECT_TRUE(c.in_vocabulary());
  EXPECT_TRUE(c.emoji());
  EXPECT_TRUE(c.emoji_annotatable());
  EXPECT_FALSE(c.full_match_single_token());
  EXPECT_FALSE(c.IsOOVCandidate());
  EXPECT_EQ(c.GetStartVertexIndex(), 1);
  EXPECT_EQ(c.GetEndVertexIndex(), 4);
  EXPECT_EQ(c.GetFingerprint(), static_cast<int32_t>(0x80000001u)); // negative

  // Without kStateFullWord the state is not in the vocabulary and counts as OOV. The kind passed
  // in is kept as given.
  const Candidate plain(State({.id = 2, .start = 0, .end = 1}),
                        CandidateStatus::UNKNOWN_STATE_CANDIDATE);
  EXPECT_EQ(plain.type(), CandidateStatus::UNKNOWN_STATE_CANDIDATE);
  EXPECT_FALSE(plain.corrected() || plain.in_vocabulary() || plain.emoji());
  EXPECT_TRUE(plain.IsOOVCandidate());
}

TEST_F(CandidateTest, PriorityAndActualEnd) {
  ScoredStatePathVector confident_paths, auto_paths;
  decoder_.types[9] = CandidateStatus::AUTO_COMPLETION;
  const DecodingState &initial =
      State({.id = 8, .start = 0, .end = 5, .flags = kStateHasInitialToken});
  Candidate confident_path(&confident_paths);
  confident_path.AddViterbiStatePath({&initial}, 0,
                                     /*from_confident_search=*/true);
  Candidate auto_path(&auto_paths);
  auto_path.AddDecodingState(State({.id = 9, .start = 0, .end = 5}));
  ScoredStatePathVector initial_paths;
  Candidate viterbi_initial(&initial_paths);
  viterbi_initial.AddDecodingState(initial);

  // A confident kind contributes 0x1000, and 0x100 is added when the candidate is neither
  // corrected nor holding an initial token. A plain state thus gets 0x100 and a corrected one 0.
  // Both auto-completion kinds get 0, and they alone have their end moved, from 5 to 6, when the
  // extended end is asked for.
  const struct {
    const char *name;
    Candidate candidate;
    int priority;
    int actual_end; // extended
  } cases[] = {
      {"confident",
       Candidate(State({.id = 1, .start = 2, .end = 5}),
                 CandidateStatus::CONFIDENT_TOKEN_PATH),
       0x1100, 5},
      {"confident corrected",
       Candidate(
           State({.id = 2, .start = 2, .end = 5, .flags = kStateCorrected}),
           CandidateStatus::CONFIDENT_TOKEN_PATH),
       0x1000, 5},
      {"confident initial",
       Candidate(initial, CandidateStatus::CONFIDENT_TOKEN_PATH), 0x1000, 5},
      {"auto-completion",
       Candidate(State({.id = 3, .start = 2, .end = 5}),
                 CandidateStatus::AUTO_COMPLETION),
       0, 6},
      {"state", Candidate(State({.id = 4, .start = 2, .end = 5})), 0x100, 5},
      {"state corrected",
       Candidate(
           State({.id = 5, .start = 2, .end = 5, .flags = kStateCorrected})),
       0, 5},
      // A confident-search path never counts its initial tokens.
      {"confident path", confident_path, 0x1100, 5},
      {"auto-completion path", auto_path, 0, 6},
      {"path with initial", viterbi_initial, 0, 5},
  };
  // This check and the next pick rows by position, so a row inserted before them in the table
  // shifts what they test.
  EXPECT_EQ(cases[6].candidate.type(),
            CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE);
  EXPECT_EQ(cases[7].candidate.type(),
            CandidateStatus::VITERBI_AUTO_COMPLETION);
  for (const auto &c : cases) {
    EXPECT_EQ(c.candidate.GetPriority(), c.priority) << c.name;
    EXPECT_EQ(c.candidate.GetActualEndVertexIndex(true), c.actual_end)
        << c.name;
    EXPECT_EQ(c.candidate.GetActualEndVertexIndex(false), 5) << c.name;
  }
}

// The offset is the mean over the states of the first path, (1 + 3) / 2 = 2, which gives -7 + 2 =
// -5. The offset of 100 in the second path must not show up.
TEST_F(CandidateTest, PathCandidateFromPathsAveragesTheFirstPathsOffsets) {
  decoder_.types[3] = CandidateStatus::AUTO_COMPLETION;
  const DecodingState &a = State({.id = 1,
                                  .start = 0,
                                  .end = 2,
                                  .flags = kStateCorrected,
                                  .score_offset = 1,
                                  .mask = 2});
  const DecodingState &b =
      State({.id = 2, .start = 2, .end = 4, .score_offset = 3, .mask = 4});
  const DecodingState &word =
      State({.id = 3,
             .start = 0,
             .end = 4,
             .flags = kStateFullWord | kStateCorrected | kStateEntryProperty1,
             .score_offset = 100,
             .mask = 8});
  ScoredStatePathVector paths;
  // The vector keeps the best score of its paths, so adding -9 after -7 leaves -7.
  paths.AddStatePath({&a, &b}, -7);
  paths.AddStatePath({&word}, -9); // does not lower the vector's score
  EXPECT_EQ(paths.score, -7);
  const Candidate c(&paths);
  EXPECT_FLOAT_EQ(c.ranking_score(), -7 + 2); // mean of 1 and 3
  EXPECT_EQ(c.min_path_length(), 1);
  EXPECT_EQ(c.data_source_mask(), 8u); // only one-state paths count
  EXPECT_TRUE(c.in_vocabulary());
  // One corrected state is enough to make its path corrected. The first path has a and the second
  // has the word, so every path qualifies.
  EXPECT_TRUE(c.corrected());
  EXPECT_TRUE(c.emoji_annotatable());
  EXPECT_EQ(c.type(),
            CandidateStatus::VITERBI); // a, b does not end in auto-completion
  EXPECT_EQ(c.GetStartVertexIndex(), 0);
  EXPECT_EQ(c.GetEndVertexIndex(), 4);
  // The value is the id of a, the first state of the first path.
  EXPECT_EQ(c.GetFingerprint(), 1);
  EXPECT_EQ(c.GetDecodingState(), nullptr);
  // Only the last state decides, and an empty path gives false.
  EXPECT_TRUE(Candidate::IsEndWithAutoCompletionState({&a, &word}));
  EXPECT_FALSE(Candidate::IsEndWithAutoCompletionState({&word, &a}));
  EXPECT_FALSE(Candidate::IsEndWithAutoCompletionState({}));
}

// Follows one candidate through three merges. Score and shortest length only improve, while the
// kind and the corrected flag are worked out again and can be lost.
TEST_F(CandidateTest, MergedPathsNeverLowerTheScoreAndRecomputeTheKind) {
  decoder_.types[3] = CandidateStatus::AUTO_COMPLETION;
  const DecodingState &a =
      State({.id = 1, .start = 0, .end = 2, .score_offset = 2, .mask = 2});
  const DecodingState &b =
      State({.id = 2, .start = 2, .end = 4, .flags = kStateCorrected});
  const DecodingState &completion = State({.id = 3,
                                           .start = 0,
                                           .end = 4,
                                           .flags = kStateFullWord,
                                           .path_score = -1,
                                           .mask = 16});
  ScoredStatePathVector paths;
  Candidate c(&paths);

  ASSERT_TRUE(
      c.AddViterbiStatePath({&a, &b}, -10, /*from_confident_search=*/false));
  // The mean offset of a and b is (2 + 0) / 2 = 1, so the score is -10 + 1 = -9.
  EXPECT_FLOAT_EQ(c.ranking_score(), -9);
  EXPECT_EQ(c.min_path_length(), 2);
  EXPECT_EQ(c.type(), CandidateStatus::VITERBI);
  EXPECT_TRUE(c.corrected());
  EXPECT_FALSE(c.in_vocabulary());
  EXPECT_EQ(c.data_source_mask(), 0u);
  EXPECT_TRUE(c.IsOOVCandidate());

  // A worse path lowers nothing; one from the confident search sets kind 9.
  ASSERT_TRUE(
      c.AddViterbiStatePath({&a, &b}, -20, /*from_confident_search=*/true));
  // The second path comes to -20 + 1 = -19, which is below the -9 already held.
  EXPECT_FLOAT_EQ(c.ranking_score(), -9);
  EXPECT_EQ(c.type(), CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE);

  // The next merge recomputes the kind; the corrected flag needs every path.
  ASSERT_TRUE(c.AddDecodingState(completion));
  // Only the newest of the three paths ends in an auto-completion, so the kind is VITERBI and not
  // VITERBI_AUTO_COMPLETION.
  EXPECT_EQ(c.type(), CandidateStatus::VITERBI);
  EXPECT_FALSE(c.corrected());
  // The state brings its own path score of -1, which beats -9. As a one-state path it also
  // supplies the vocabulary flag and the source mask, which the longer paths did not.
  EXPECT_FLOAT_EQ(c.ranking_score(), -1);
  EXPECT_EQ(c.min_path_length(), 1);
  EXPECT_TRUE(c.in_vocabulary());
  EXPECT_FALSE(c.IsOOVCandidate());
  EXPECT_EQ(c.data_source_mask(), 16u);
  // Paths are not deduplicated: the same two states were added twice and count twice.
  EXPECT_EQ(paths.paths.size(), 3u);

  // A confident path ending in an auto-completion keeps the recomputed kind.
  ScoredStatePathVector auto_paths;
  Candidate completions(&auto_paths);
  ASSERT_TRUE(completions.AddViterbiStatePath({&completion}, -3,
                                              /*from_confident_search=*/true));
  EXPECT_EQ(completions.type(), CandidateStatus::VITERBI_AUTO_COMPLETION);

  // State candidates and candidates without a vector take no paths.
  Candidate state_candidate(a);
  EXPECT_FALSE(state_candidate.AddDecodingState(b));
  EXPECT_EQ(state_candidate.min_path_length(), 1);
  Candidate vectorless;
  EXPECT_FALSE(vectorless.AddDecodingState(b));
  // A refused path leaves the candidate untouched, so the score is still the starting value.
  EXPECT_EQ(vectorless.ranking_score(), std::numeric_limits<float>::lowest());
}

// Entries 1 and 2 share source 3 and entry 3 has source 5. The flag argument decides whether paths
// of several states are tolerated: with false one such path makes the answer false, with true it
// is passed over.
TEST_F(CandidateTest, SingleSourceAndPrimaryDataSource) {
  decoder_.sources = {{1, 3}, {2, 3}, {3, 5}};
  const DecodingState &one =
      State({.id = 1, .start = 0, .end = 1, .flags = kStateSingleDataSource});
  const DecodingState &same =
      State({.id = 2, .start = 0, .end = 1, .flags = kStateSingleDataSource});
  const DecodingState &other =
      State({.id = 3,
             .start = 0,
             .end = 1,
             .flags = kStateSingleDataSource | kStateUserScorePresent});
  const DecodingState &mixed = State({.id = 4, .start = 0, .end = 1});
  // The primary source comes from the first one-state path: 3 for the two-source row, 5 where a
  // longer path comes first, and -1 when there is no one-state path. The mixed state lacks
  // kStateSingleDataSource, so it fails in both modes. With no paths nothing contradicts a single
  // source, so both modes give true.
  const struct {
    const char *name;
    std::vector<StatePath> paths;
    bool single_strict;
    bool single_multi;
    int primary;
    bool user;
  } cases[] = {
      {"three-state path", {{&one, &same, &one}}, false, true, -1, false},
      {"one source", {{&one}, {&same}}, true, true, 3, false},
      {"two sources", {{&one}, {&other}}, false, false, 3, true},
      {"mixed source", {{&mixed}}, false, false, -1, false},
      {"long path then one", {{&one, &same}, {&other}}, false, true, 5, true},
      {"no paths", {}, true, true, -1, false},
  };
  for (const auto &c : cases) {
    // Each row gets a fresh vector, filled before the candidate is built because the constructor
    // reads the paths.
    ScoredStatePathVector paths;
    for (const StatePath &path : c.paths)
      paths.AddStatePath(path, 0);
    EXPECT_EQ(paths.IsFromSingleSource(false), c.single_strict) << c.name;
    EXPECT_EQ(paths.IsFromSingleSource(true), c.single_multi) << c.name;
    const Candidate candidate(&paths);
    EXPECT_EQ(candidate.IsFromSingleDataSource(false), c.single_strict)
        << c.name;
    EXPECT_EQ(candidate.GetPrimaryDataSource(), c.primary) << c.name;
    EXPECT_EQ(candidate.IsFromUserDictionary(), c.user) << c.name;
  }
  EXPECT_TRUE(Candidate(one).IsFromSingleDataSource(false));
  // The argument only excuses path length; a state without the single-source flag still fails.
  EXPECT_FALSE(Candidate(mixed).IsFromSingleDataSource(true));
  EXPECT_EQ(Candidate(other).GetPrimaryDataSource(), 5);
  EXPECT_TRUE(Candidate(other).IsFromUserDictionary());
  EXPECT_FALSE(Candidate(one).IsFromUserDictionary());
}

// For a VITERBI candidate an initial token counts in any path and at any position: here it is the
// second state of the second path. A state candidate reports its own flag even when its kind is
// AUTO_COMPLETION.
TEST_F(CandidateTest, InitialTokensCountForViterbiAndStateKindsOnly) {
  // This makes the path candidate below VITERBI_AUTO_COMPLETION, a kind that reports no initial
  // token although its state carries the flag.
  decoder_.types[2] = CandidateStatus::AUTO_COMPLETION;
  const DecodingState &initial =
      State({.id = 1, .start = 1, .end = 2, .flags = kStateHasInitialToken});
  const DecodingState &completion =
      State({.id = 2, .start = 0, .end = 1, .flags = kStateHasInitialToken});
  const DecodingState &plain = State({.id = 3, .start = 0, .end = 1});
  ScoredStatePathVector viterbi_paths, auto_paths;
  Candidate viterbi(&viterbi_paths);
  viterbi.AddViterbiStatePath({&plain}, 0, false);
  EXPECT_FALSE(viterbi.ContainsInitialToken());
  viterbi.AddViterbiStatePath({&plain, &initial}, 0,
                              false); // a later path counts too
  EXPECT_TRUE(viterbi.ContainsInitialToken());
  Candidate completions(&auto_paths);
  completions.AddDecodingState(completion);
  EXPECT_FALSE(completions.ContainsInitialToken());
  EXPECT_TRUE(Candidate(initial, CandidateStatus::AUTO_COMPLETION)
                  .ContainsInitialToken());
  EXPECT_FALSE(Candidate(plain).ContainsInitialToken());
}

} // namespace
} // namespace i18n_input::engine::hmm
