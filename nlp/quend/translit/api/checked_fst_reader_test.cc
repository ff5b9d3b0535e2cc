#include "nlp/quend/translit/api/checked_fst_reader.h"

#include <fst/vector-fst.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/fst_decoder.h"
#include "nlp/quend/translit/api/piece_language_model.h"
#include "testing/fixtures/scratch_dir.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using ::testing::HasSubstr;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string Bytes(const StdVectorFst& f) {
  std::ostringstream out;
  f.Write(out, fst::FstWriteOptions("test"));
  return out.str();
}

// States 0..n-1, start 0, the arcs and final state n-1 (weight 0): each arc
// is {from, input, output, weight, to}.
struct Arc {
  int from, input, output;
  float weight;
  int to;
};
StdVectorFst Machine(int n, const std::vector<Arc>& arcs) {
  StdVectorFst f;
  for (int s = 0; s < n; ++s) f.AddState();
  f.SetStart(0);
  for (const Arc& a : arcs) f.AddArc(a.from, StdArc(a.input, a.output, a.weight, a.to));
  f.SetFinal(n - 1, 0);
  return f;
}

// Reads 'a' as 'b', then ε:ε around a cycle 1 -> 2 -> 1 of the given weights.
StdVectorFst WithCycle(float there, float back) {
  return Machine(3, {{0, 'a', 'b', 1, 1}, {1, 0, 0, there, 2}, {2, 0, 0, back, 1}});
}

StdVectorFst Edited(StdVectorFst f, const std::function<void(StdVectorFst*)>& edit) {
  edit(&f);
  return f;
}

struct Case {
  std::string name;
  std::string bytes;
  std::string problem;  // part of the refusal
};

std::vector<Case> HostileFiles() {
  const std::string good = Bytes(Machine(1, {{0, 'a', 'b', 1, 0}}));
  return {
      {"negative cycle", Bytes(WithCycle(0.5f, -1)), "cycle whose weights add up below zero"},
      {"negative self-loop", Bytes(Machine(1, {{0, 0, 'x', -0.25f, 0}})), "below zero"},
      {"false acyclic claim",
       Bytes(Edited(Machine(1, {{0, 'a', 'a', 1, 0}}),
                    [](StdVectorFst* f) {
                      f->SetProperties(fst::kAcyclic | fst::kInitialAcyclic,
                                       fst::kAcyclic | fst::kCyclic | fst::kInitialAcyclic |
                                           fst::kInitialCyclic);
                    })),
       "claims it is acyclic"},
      {"false sorted claim",
       Bytes(Edited(Machine(1, {{0, 'b', 'b', 1, 0}, {0, 'a', 'a', 1, 0}}),
                    [](StdVectorFst* f) {
                      f->SetProperties(fst::kILabelSorted,
                                       fst::kILabelSorted | fst::kNotILabelSorted);
                    })),
       "claims it is input label sorted"},
      {"arc to a missing state", Bytes(Machine(2, {{0, 'a', 'b', 1, 5}})),
       "leads to state 5, which the FST does not have"},
      {"arc to a negative state", Bytes(Machine(2, {{0, 'a', 'b', 1, -3}})), "leads to state -3"},
      {"start out of range", Bytes(Edited(Machine(2, {}), [](StdVectorFst* f) { f->SetStart(7); })),
       "start state 7 is not one of its 2 states"},
      {"start negative", Bytes(Edited(Machine(2, {}), [](StdVectorFst* f) { f->SetStart(-5); })),
       "start state -5"},
      {"NaN arc weight", Bytes(Machine(1, {{0, 'a', 'b', kNaN, 0}})), "has the weight nan"},
      {"infinite arc weight", Bytes(Machine(1, {{0, 'a', 'b', kInf, 0}})), "has the weight inf"},
      {"minus infinite arc weight", Bytes(Machine(1, {{0, 'a', 'b', -kInf, 0}})), "weight -inf"},
      {"NaN final weight",
       Bytes(Edited(Machine(1, {}), [](StdVectorFst* f) { f->SetFinal(0, kNaN); })),
       "final weight of state 0 is nan"},
      {"negative label", Bytes(Machine(1, {{0, -7, 'b', 1, 0}})), "negative label"},
      {"truncated", good.substr(0, good.size() - 5), "do not fit in the file"},
      {"not an FST", "hello, world", "not an FST file"},
  };
}

TEST(CheckedFstReader, RefusesHostileTransducersWithTheirReason) {
  for (const Case& c : HostileFiles()) {
    std::istringstream in(c.bytes);
    std::string problem;
    EXPECT_EQ(ReadCheckedFst(in, c.name, &problem), nullptr) << c.name;
    EXPECT_THAT(problem, HasSubstr(c.problem)) << c.name;
  }
}

TEST(CheckedFstReader, AcceptsHonestTransducers) {
  const std::vector<std::pair<std::string, StdVectorFst>> honest = {
      {"mapping", Machine(1, {{0, 'a', 'b', 1, 0}})},
      {"cycle of weight zero", WithCycle(-1, 1)},
      {"negative arcs off cycles", Machine(2, {{0, 'a', 'b', -3, 1}, {1, 'c', 'd', 1, 1}})},
      {"not final (infinite final weight)",
       Edited(Machine(2, {{0, 'a', 'b', 1, 1}}), [](StdVectorFst* f) { f->SetFinal(0, kInf); })},
      {"no states", StdVectorFst()},
  };
  for (const auto& [name, f] : honest) {
    std::istringstream in(Bytes(f));
    std::string problem;
    EXPECT_NE(ReadCheckedFst(in, name, &problem), nullptr) << name;
    EXPECT_EQ(problem, "") << name;
  }
  // A negative cycle passes only when the caller asks for it.
  FstReadChecks checks;
  checks.refuse_negative_cycles = false;
  EXPECT_EQ(CheckFst(WithCycle(0.5f, -1), checks), "");
}

TEST(CheckedFstReader, NegativeCycleSearchIsBounded) {
  // A long cycle: each pass of the search follows it once more, and the
  // search gives up before it could go round it as often as it has states.
  const int n = 20000;
  std::vector<Arc> arcs;
  for (int s = 0; s + 1 < n; ++s) arcs.push_back({s, 0, 0, -1, s + 1});
  arcs.push_back({n - 1, 0, 0, 0, 0});
  const std::string problem = CheckFst(Machine(n, arcs));
  EXPECT_THAT(problem, HasSubstr("cannot be shown to lie on no negative cycle"));
}

// Every reader of transducer files in the tree reads through ReadCheckedFst:
// each refuses each hostile file with its reason.
TEST(CheckedFstReader, EveryReaderRefusesHostileFiles) {
  tolva_testing::ScratchDir dir;
  struct Reader {
    std::string name;
    bool follows_negative_cycles;  // searches only what it checked acyclic
    std::function<std::string(const std::string& bytes)> refusal;  // "" when read
  };
  const std::vector<Reader> readers = {
      {"FstDecoder from a stream", false,
       [](const std::string& bytes) {
         std::istringstream in(bytes);
         FstDecoder decoder;
         return std::string(decoder.Load(in, /*inverted=*/true).message());
       }},
      {"FstDecoder from files", false,
       [&dir](const std::string& bytes) {
         const std::string path = (dir.path() / "model.fst").string();
         std::ofstream(path, std::ios::binary) << bytes;
         FstDecoder decoder;
         return std::string(decoder.Load(std::vector<std::string>{path}, false).message());
       }},
      {"PieceLanguageModel", true,
       [](const std::string& bytes) {
         std::string problem;
         return PieceLanguageModel::Read(bytes, "lm.fst", &problem) ? "" : problem;
       }},
  };
  for (const Reader& reader : readers) {
    for (const Case& c : HostileFiles()) {
      if (reader.follows_negative_cycles && absl::StrContains(c.problem, "below zero")) continue;
      EXPECT_THAT(reader.refusal(c.bytes), HasSubstr(c.problem)) << reader.name << ": " << c.name;
    }
    EXPECT_EQ(reader.refusal(Bytes(Machine(1, {{0, 'a', 'b', 1, 0}}))), "") << reader.name;
  }
}

TEST(CheckedFstReader, AnHonestModelStillTransliterates) {
  // Reads 'a' as 'b' and may then go round a cycle of weight zero.
  FstDecoder decoder;
  std::istringstream in(Bytes(Machine(2, {{0, 'a', 'b', 1, 0}, {0, 0, 0, -1, 1}, {1, 0, 0, 1, 0}})));
  ASSERT_TRUE(decoder.Load(in, /*inverted=*/false).ok());
  EXPECT_EQ(decoder.Transduce("aa"), "bb");
  EXPECT_EQ(decoder.TransduceTopK("a", 2).front().first, "b");
}

}  // namespace
}  // namespace api
}  // namespace translit
