#include "nlp/quend/translit/api/fst_search.h"

#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/equal.h>
#include <fst/isomorphic.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-distance.h>
#include <fst/shortest-path.h>
#include <fst/vector-fst.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/fst_testing.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;

// Reads a as x, then may go round a ring of n epsilon arcs of cost 1, final
// at the ring's end: one more path to the same text for every lap.
StdVectorFst EpsilonRing(int n) {
  std::vector<TestArc> arcs = {{0, 'a', 'x', 0, 1}};
  for (int s = 1; s < n; ++s) arcs.push_back({s, 0, 0, 1, s + 1});
  arcs.push_back({n, 0, 0, 1, 1});
  return Machine(n + 1, arcs);
}

TEST(FstSearch, HonestSearchesGiveOpenFstsAnswers) {
  // a:x or a:y, then b:z, or an epsilon detour of cost 1.
  const StdVectorFst f = Machine(4, {{0, 'a', 'x', 1, 1},
                                     {0, 'a', 'y', 2, 1},
                                     {1, 0, 0, 1, 2},
                                     {1, 'b', 'z', 0, 3},
                                     {2, 'b', 'z', 0, 3}});
  StdVectorFst sorted = f;
  fst::ArcSort(&sorted, fst::ILabelCompare<StdArc>());
  const StdVectorFst input = Machine(3, {{0, 'a', 'a', 0, 1}, {1, 'b', 'b', 0, 2}});
  FstSearchBudget budget;

  StdVectorFst composed;
  fst::Compose(input, sorted, &composed);
  const absl::StatusOr<StdVectorFst> bounded_composed = BoundedCompose(input, sorted, &budget);
  ASSERT_TRUE(bounded_composed.ok()) << bounded_composed.status();
  EXPECT_TRUE(fst::Equal(*bounded_composed, composed));

  StdVectorFst best;
  fst::ShortestPath(f, &best);
  const absl::StatusOr<StdVectorFst> bounded_best = BoundedShortestPath(f, &budget);
  ASSERT_TRUE(bounded_best.ok()) << bounded_best.status();
  EXPECT_TRUE(fst::Equal(*bounded_best, best));

  StdVectorFst four;
  fst::ShortestPath(f, &four, 4);
  const absl::StatusOr<ShortestPaths> bounded_four = BoundedShortestPaths(f, 4, 4, &budget);
  ASSERT_TRUE(bounded_four.ok()) << bounded_four.status();
  EXPECT_TRUE(bounded_four->complete);
  EXPECT_TRUE(fst::Equal(bounded_four->paths, four));

  StdVectorFst removed = f;
  fst::RmEpsilon(&removed);
  const absl::StatusOr<StdVectorFst> bounded_removed = BoundedRmEpsilon(f, &budget);
  ASSERT_TRUE(bounded_removed.ok()) << bounded_removed.status();
  EXPECT_TRUE(fst::Isomorphic(*bounded_removed, removed));

  const absl::StatusOr<StdArc::Weight> distance = BoundedShortestDistance(f, &budget);
  ASSERT_TRUE(distance.ok()) << distance.status();
  EXPECT_EQ(*distance, fst::ShortestDistance(f));
  EXPECT_FALSE(budget.spent());
}

// Each search on a transducer that would keep it going for long (or for
// ever), within a budget of a few steps per state and arc: it stops, that
// call fails, and the next call with a budget of its own is answered.
// Each state of a composition names the two states it joins: its arcs are
// an arc of each side that match, or one side's epsilon move while the
// other stays; where the filter is not at its start, the first side's own
// epsilon moves are barred.
TEST(FstSearch, ComposedPairsNameTheStatesEachStateJoins) {
  // The first side writes nothing for b; the second writes E on no input.
  const StdVectorFst a =
      Machine(4, {{0, 'a', 'x', 1, 1}, {1, 'b', 0, 2, 2}, {2, 'c', 'z', 0, 3}, {1, 'd', 'z', 5, 3}});
  StdVectorFst b = Machine(3, {{0, 'x', 'X', 0, 1}, {1, 0, 'E', 1, 2}, {2, 'z', 'Z', 0, 2}});
  fst::ArcSort(&b, fst::ILabelCompare<StdArc>());
  FstSearchBudget budget;
  std::vector<ComposedPair> pairs;
  const absl::StatusOr<StdVectorFst> composed = BoundedComposePairs(a, b, &budget, &pairs);
  ASSERT_TRUE(composed.ok()) << composed.status();
  ASSERT_EQ(pairs.size(), static_cast<size_t>(composed->NumStates()));
  // Trimmed, it is the composition.
  StdVectorFst trimmed = *composed;
  fst::Connect(&trimmed);
  const absl::StatusOr<StdVectorFst> plain = BoundedCompose(a, b, &budget);
  ASSERT_TRUE(plain.ok()) << plain.status();
  EXPECT_TRUE(fst::Equal(trimmed, *plain));
  const ComposedPair& start = pairs[composed->Start()];
  EXPECT_EQ(start.a, a.Start());
  EXPECT_EQ(start.b, b.Start());
  EXPECT_TRUE(start.filter_at_start);
  // An arc of `f` from `from` to `to` with the labels, when `ilabel` (or
  // `olabel`) is not -1, and the weight.
  auto has_arc = [](const StdVectorFst& f, int from, int to, int ilabel, int olabel, float w) {
    for (fst::ArcIterator<StdVectorFst> it(f, from); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      if (arc.nextstate == to && (ilabel < 0 || arc.ilabel == ilabel) &&
          (olabel < 0 || arc.olabel == olabel) && arc.weight.Value() == w) {
        return true;
      }
    }
    return false;
  };
  int barred = 0;
  for (int s = 0; s < composed->NumStates(); ++s) {
    const ComposedPair& from = pairs[s];
    if (!from.filter_at_start) {
      ++barred;
      EXPECT_GT(a.NumOutputEpsilons(from.a), 0u) << s;
    }
    for (fst::ArcIterator<StdVectorFst> it(*composed, s); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      const ComposedPair& to = pairs[arc.nextstate];
      const float w = arc.weight.Value();
      const bool a_alone = to.b == from.b && arc.olabel == 0 &&
                           has_arc(a, from.a, to.a, arc.ilabel, 0, w);
      const bool b_alone = to.a == from.a && arc.ilabel == 0 &&
                           has_arc(b, from.b, to.b, 0, arc.olabel, w);
      bool both = false;
      for (fst::ArcIterator<StdVectorFst> ia(a, from.a); !ia.Done(); ia.Next()) {
        const StdArc& x = ia.Value();
        both |= x.nextstate == to.a && x.ilabel == arc.ilabel && x.olabel != 0 &&
                has_arc(b, from.b, to.b, x.olabel, arc.olabel, w - x.weight.Value());
      }
      EXPECT_TRUE(a_alone || b_alone || both) << s << " -> " << arc.nextstate;
      EXPECT_FALSE(a_alone && !from.filter_at_start) << s << " -> " << arc.nextstate;
    }
  }
  // b's epsilon move while a could write nothing.
  EXPECT_GT(barred, 0);
}

TEST(FstSearch, EverySearchStopsWhereItsBudgetEnds) {
  // One state with 2,000 arcs a:a: composed with itself, 4 million arcs.
  std::vector<TestArc> many;
  for (int i = 0; i < 2000; ++i) many.push_back({0, 'a', 'a', static_cast<float>(i), 0});
  const StdVectorFst product = Machine(1, many);
  // A cycle of weight -1, which OpenFst's searches go round for ever.
  const StdVectorFst negative = Machine(2, {{0, 'a', 'a', 1, 1}, {1, 'b', 'b', -2, 0}});
  // 20,000 states, each reached by its own arc from the start and closing
  // over every state after it through epsilons: removal looks at 200
  // million arcs.
  std::vector<TestArc> closures;
  constexpr int kChain = 20000;
  for (int s = 1; s < kChain; ++s) {
    closures.push_back({0, 'a', 'a', 0, s});
    if (s + 1 < kChain) closures.push_back({s, 0, 0, 0, s + 1});
  }
  const StdVectorFst chain = Machine(kChain, closures);

  struct Row {
    std::string search;
    const StdVectorFst* machine;
    std::function<absl::Status(const StdVectorFst&, FstSearchBudget*)> run;
  };
  const std::vector<Row> rows = {
      {"composition", &product,
       [](const StdVectorFst& f, FstSearchBudget* b) { return BoundedCompose(f, f, b).status(); }},
      {"composition with its pairs", &product,
       [](const StdVectorFst& f, FstSearchBudget* b) {
         std::vector<ComposedPair> pairs;
         return BoundedComposePairs(f, f, b, &pairs).status();
       }},
      {"best path", &negative,
       [](const StdVectorFst& f, FstSearchBudget* b) {
         return BoundedShortestPath(f, b).status();
       }},
      {"shortest paths", &negative,
       [](const StdVectorFst& f, FstSearchBudget* b) {
         return BoundedShortestPaths(f, 300, 2, b).status();
       }},
      {"epsilon removal", &chain,
       [](const StdVectorFst& f, FstSearchBudget* b) { return BoundedRmEpsilon(f, b).status(); }},
      {"shortest distance", &negative,
       [](const StdVectorFst& f, FstSearchBudget* b) {
         return BoundedShortestDistance(f, b).status();
       }},
  };
  const StdVectorFst honest = Machine(2, {{0, 'a', 'a', 1, 1}});
  for (const Row& row : rows) {
    FstSearchBudget budget;
    const absl::Status status = row.run(*row.machine, &budget);
    EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted) << row.search << ": " << status;
    EXPECT_TRUE(budget.spent()) << row.search;
    FstSearchBudget next;
    EXPECT_TRUE(row.run(honest, &next).ok()) << row.search;
  }
}

// A composition takes a step for each arc it builds, and none for the
// states those arcs reach or its lookups that find an arc; a search that
// only reads what it built, once (the best path, the shortest distance of a
// lattice without cycles), takes none, though its work is counted.
TEST(FstSearch, PassesOverWhatASearchBuiltTakeNoSteps) {
  constexpr int kLength = 1000;
  std::vector<TestArc> letters;
  for (int i = 0; i < kLength; ++i) letters.push_back({i, 'a' + i % 3, 'a' + i % 3, 0, i + 1});
  const StdVectorFst text = Machine(kLength + 1, letters);
  // Each letter as itself, or b as x or as y through an epsilon move.
  StdVectorFst map = Machine(2, {{0, 'a', 'a', 0, 0},
                                 {0, 'b', 'x', 1, 0},
                                 {0, 'b', 'y', 2, 1},
                                 {1, 0, 0, 0, 0},
                                 {0, 'c', 'c', 0, 0}},
                             /*final=*/0);
  fst::ArcSort(&map, fst::ILabelCompare<StdArc>());
  FstSearchBudget composing;
  const absl::StatusOr<StdVectorFst> lattice = BoundedCompose(text, map, &composing);
  ASSERT_TRUE(lattice.ok()) << lattice.status();
  const auto arcs = static_cast<int64_t>(fst::CountArcs(*lattice));
  EXPECT_GE(composing.steps_taken(), arcs);
  EXPECT_LE(composing.steps_taken(), arcs + kLength / 3);  // the arcs the filter bars
  EXPECT_GT(composing.work(), composing.steps_taken());

  struct Row {
    std::string search;
    std::function<absl::Status(FstSearchBudget*)> run;
  };
  const std::vector<Row> rows = {
      {"best path", [&](FstSearchBudget* b) { return BoundedShortestPath(*lattice, b).status(); }},
      {"shortest distance",
       [&](FstSearchBudget* b) { return BoundedShortestDistance(*lattice, b).status(); }},
  };
  for (const Row& row : rows) {
    FstSearchBudget budget;
    const absl::Status status = row.run(&budget);
    EXPECT_TRUE(status.ok()) << row.search << ": " << status;
    EXPECT_EQ(budget.steps_taken(), 0) << row.search;
    EXPECT_GE(budget.work(), lattice->NumStates() + arcs) << row.search;
  }
  // The paths' tree is built, a step for each of its states.
  FstSearchBudget paths;
  const absl::StatusOr<ShortestPaths> two = BoundedShortestPaths(*lattice, 2, 2, &paths);
  ASSERT_TRUE(two.ok()) << two.status();
  EXPECT_GE(paths.steps_taken(), two->paths.NumStates() - 2);
  EXPECT_LE(paths.steps_taken(), 4 * (lattice->NumStates() + arcs));
  // And so is the lattice without epsilons: each state and arc it reads and
  // makes.
  FstSearchBudget removing;
  const absl::StatusOr<StdVectorFst> removed = BoundedRmEpsilon(*lattice, &removing);
  ASSERT_TRUE(removed.ok()) << removed.status();
  EXPECT_GE(removing.steps_taken(),
            removed->NumStates() + static_cast<int64_t>(fst::CountArcs(*removed)));
}

TEST(FstSearch, ShortestPathsCutShortAnswerWithTheBestFound) {
  // Every lap of a ring of 10,000 states is one more path of 10,000 arcs.
  const StdVectorFst ring = EpsilonRing(10000);
  FstSearchBudget budget;
  const absl::StatusOr<ShortestPaths> found = BoundedShortestPaths(ring, 300, 2, &budget);
  ASSERT_TRUE(found.ok()) << found.status();
  EXPECT_FALSE(found->complete);
  StdVectorFst best;
  fst::ShortestPath(ring, &best);
  ASSERT_GE(found->paths.NumArcs(found->paths.Start()), 1u);
  EXPECT_EQ(fst::ShortestDistance(found->paths), fst::ShortestDistance(best));
}

// Float sums that round let a state improve through a cycle of weight zero
// and leave the parents in a loop: the best path is read from the tree of
// the one-shortest-path search instead (in a child, where a backtrace that
// followed the loop would run out of memory), whichever search asks.
TEST(FstSearch, ABestPathWhoseParentsLoopIsReadFromTheTree) {
  const std::vector<std::pair<std::string, StdVectorFst>> machines = {
      {"0.3 before a +1/-1 cycle",
       Machine(3, {{0, 'a', 'x', 0.3f, 2}, {2, 0, 0, 1, 1}, {1, 0, 0, -1, 2}})},
      {"0.9 before a +-2^24 cycle",
       Machine(3, {{0, 'a', 'x', 0.9f, 2}, {2, 0, 0, 16777216.0f, 1}, {1, 0, 0, -16777216.0f, 2}})},
      {"1+2^-23 before a +-2^-24 cycle",
       Machine(3, {{0, 'a', 'x', 1 + 0x1p-23f, 2}, {2, 0, 0, 0x1p-24f, 1},
                   {1, 0, 0, -0x1p-24f, 2}})},
  };
  for (const auto& [name, f] : machines) {
    const ChildCost cost = CostInChild(
        [&f = f] {
          FstSearchBudget best_budget, paths_budget;
          const absl::StatusOr<StdVectorFst> best = BoundedShortestPath(f, &best_budget);
          const absl::StatusOr<ShortestPaths> paths = BoundedShortestPaths(f, 1, 1, &paths_budget);
          if (!best.ok() || !paths.ok()) return false;
          // One acyclic path that writes x.
          for (const StdVectorFst* path : {&*best, &paths->paths}) {
            if (path->Properties(fst::kAcyclic, true) == 0) return false;
            std::vector<int> written;
            for (StdArc::StateId s = path->Start(); path->NumArcs(s) == 1;) {
              fst::ArcIterator<StdVectorFst> it(*path, s);
              if (it.Value().olabel != 0) written.push_back(it.Value().olabel);
              s = it.Value().nextstate;
            }
            if (written != std::vector<int>{'x'}) return false;
          }
          return true;
        },
        /*megabytes=*/256, /*seconds=*/60);
    EXPECT_TRUE(cost.passed) << name << ": " << cost.megabytes << " MB, " << cost.seconds << " s";
  }
}

// A composition and a best path, then the end of the process: 0 when both
// were answered.
[[noreturn]] void SearchAndExit() {
  const StdVectorFst f =
      Machine(3, {{0, 'a', 'x', 1, 1}, {0, 'a', 'y', 2, 1}, {1, 'b', 'z', 0, 2}});
  const StdVectorFst input = Machine(3, {{0, 'a', 'a', 0, 1}, {1, 'b', 'b', 0, 2}});
  FstSearchBudget budget;
  const absl::StatusOr<StdVectorFst> composed = BoundedCompose(input, f, &budget);
  const bool answered = composed.ok() && BoundedShortestPath(*composed, &budget).ok();
  std::_Exit(answered ? 0 : 1);
}

// Each death test runs in a fresh copy of the program, loaded at addresses
// of its own.
class FstSearchLoggingTest : public tolva_testing::ThreadsafeDeathTest {};

// The VLOG of OpenFst's headers, inlined into the search code, reads
// FLAGS_v by name: that must be OpenFst's own level, the object its library
// reads, and not another of that name such as a logging flag of ours (whose
// first bytes, read as a level, change with where the program loads). At
// OpenFst's default a search writes nothing to standard error, in every
// start; at level 2 OpenFst's lines appear.
TEST_F(FstSearchLoggingTest, OpenFstLogsAtItsOwnLevelOnly) {
  EXPECT_EQ(static_cast<void*>(&FLAGS_v), dlsym(RTLD_DEFAULT, "FLAGS_v"));
  EXPECT_EQ(FLAGS_v, 0);
  for (int start = 0; start < 8; ++start) {
    EXPECT_EXIT(SearchAndExit(), ::testing::ExitedWithCode(0), ::testing::IsEmpty())
        << "start " << start;
  }
  EXPECT_EXIT(
      {
        FLAGS_v = 2;
        SearchAndExit();
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr("ComposeFstImpl"));
}

// No code of the tree but fst_search.cc runs OpenFst's searches (its tests
// may, on machines of their own).
TEST(FstSearch, NoOtherCodeCallsOpenFstsSearches) {
  const char* root = std::getenv("TOLVA_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::regex search(
      R"(\b(ShortestPath|ShortestDistance|RmEpsilon|RmEpsilonFst|Compose|ComposeFst|Determinize|DeterminizeFst|Disambiguate|Minimize|Prune|Intersect|Difference|Replace|ReplaceFst)\s*[<(])");
  std::vector<std::string> callers;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      if (name == ".git" || name.rfind("build", 0) == 0) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if ((extension != ".cc" && extension != ".h") || name == "fst_search.cc" ||
        name.find("_test.cc") != std::string::npos) {
      continue;
    }
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    if (source.find("<fst/") == std::string::npos) continue;
    if (std::regex_search(source, search)) callers.push_back(it->path().string());
  }
  EXPECT_TRUE(callers.empty()) << "OpenFst searches outside fst_search.cc: "
                               << ::testing::PrintToString(callers);
}

}  // namespace
}  // namespace api
}  // namespace translit
