#include "nlp/quend/translit/api/checked_fst_reader.h"

#include <fst/const-fst.h>
#include <fst/vector-fst.h>

#include <chrono>
#include <cstdint>
#include <cstring>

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
#include "nlp/quend/translit/api/fst_testing.h"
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

// Reads 'a' as 'b', then ε:ε around a cycle 1 -> 2 -> 1 of the given weights.
StdVectorFst WithCycle(float there, float back) {
  return Machine(3, {{0, 'a', 'b', 1, 1}, {1, 0, 0, there, 2}, {2, 0, 0, back, 1}});
}

StdVectorFst Edited(StdVectorFst f, const std::function<void(StdVectorFst*)>& edit) {
  edit(&f);
  return f;
}

// Reads 'a' as 'b'; then a pair of arcs of +-`big` (weight zero together)
// between states 1 and 2, and beside it a cycle 3 -> 4 -> 3 of the weights
// `there` and `back`. Distances near -big leave no room for the small cycle's
// fractions in a double.
StdVectorFst BesidePair(float big, float there, float back) {
  return Machine(5, {{0, 'a', 'b', 0, 1}, {1, 0, 0, big, 2}, {2, 0, 0, -big, 1},
                     {1, 0, 0, 0, 3}, {3, 0, 0, there, 4}, {4, 0, 0, back, 3}, {4, 0, 0, 0, 1}});
}

// A ring of n states whose arcs weigh `each` (-1 unless given) but for one of
// weight `closing`: the search needs about n rounds to carry the falling
// distances round it.
StdVectorFst Ring(int n, float closing, float each = -1) {
  std::vector<TestArc> arcs;
  for (int s = 0; s + 1 < n; ++s) arcs.push_back({s, 0, 0, each, s + 1});
  arcs.push_back({n - 1, 0, 0, closing, 0});
  return Machine(n, arcs);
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
      {"arc weight beyond 2^24", Bytes(Machine(1, {{0, 'a', 'b', -16777218.0f, 0}})),
       "weight -16777218.000000, beyond the 2^24"},
      {"final weight beyond 2^24",
       Bytes(Edited(Machine(1, {}), [](StdVectorFst* f) { f->SetFinal(0, 3e7f); })),
       "final weight of state 0 is 30000000.000000, beyond the 2^24"},
      // Each was accepted while the cycle check summed in doubles; the first
      // transliteration then never ended.
      {"-0.5 cycle beside a +-2^60 pair",
       Bytes(BesidePair(1152921504606846976.0f, 0.25f, -0.75f)), "beyond the 2^24"},
      {"-0.002 cycle beside a +-2^45 pair", Bytes(BesidePair(35184372088832.0f, 0.25f, -0.252f)),
       "beyond the 2^24"},
      // Each was accepted while the cycle check rounded weights below 2^-64
      // to zero; every search then went round the cycle.
      {"-1e-30 cycle", Bytes(WithCycle(0, -1e-30f)), "weight -1e-30, nonzero but below the 2^-40"},
      {"-1e-20 cycle", Bytes(WithCycle(0, -1e-20f)), "weight -1e-20, nonzero"},
      {"-2^-65 cycle", Bytes(WithCycle(0, -0x1p-65f)), "weight -2.71051e-20, nonzero"},
      {"ring of 1,000 arcs of -1e-22", Bytes(Ring(1000, -1e-22f, -1e-22f)), "weight -1e-22, nonzero"},
      {"zero cycle of the smallest weights", Bytes(BesidePair(0x1p-149f, 0x1p-149f, -0x1p-149f)),
       "weight 1.4013e-45, nonzero"},
      {"final weight 2^-41",
       Bytes(Edited(Machine(1, {}), [](StdVectorFst* f) { f->SetFinal(0, 0x1p-41f); })),
       "final weight of state 0 is 4.54747e-13, nonzero"},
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

TEST(CheckedFstReader, JudgesEachCycleByItsOwnArcs) {
  const std::string kNegative = "cycle whose weights add up below zero";
  struct Judged {
    std::string name;
    StdVectorFst machine;
    bool negative;
  };
  const std::vector<Judged> cases = {
      // Distances of a million beside it must not widen what counts as zero.
      {"-0.5 cycle beside a +-1e6 cycle",
       Machine(4, {{0, 0, 0, -1e6f, 1}, {1, 0, 0, 1e6f, 0}, {2, 0, 0, 0.25f, 3},
                   {3, 0, 0, -0.75f, 2}, {1, 'a', 'a', 0, 2}}),
       true},
      {"-0.5 cycle through a +-1e6 pair",
       Machine(3, {{0, 0, 0, -1e6f, 1}, {1, 0, 0, 1e6f, 2}, {2, 0, 0, -0.5f, 0}}), true},
      {"long negative ring", Ring(20000, 0), true},
      {"ring of 9,000 states whose arcs add up to +1", Ring(9000, 9000), false},
      {"ring of 9,000 states whose arcs add up to 0", Ring(9000, 8999), false},
      {"zero cycle of rounded thirds",
       Machine(3, {{0, 0, 0, 0.3f, 1}, {1, 0, 0, 0.3f, 2}, {2, 0, 0, -0.6f, 0}}), false},
      {"zero cycle of a million and its negation",
       Machine(2, {{0, 0, 0, -1e6f, 1}, {1, 0, 0, 1e6f, 0}}), false},
      // Near -2^24 a double's step is 2^-28: the cycle's fall rounds away.
      {"-2^-40 cycle beside a +-2^24 pair", BesidePair(16777216.0f, 0x1p-30f, -0x1.004p-30f), true},
      {"zero cycle beside a +-2^24 pair", BesidePair(16777216.0f, 0x1p-30f, -0x1p-30f), false},
      // Valid, though float sums round on it (the decoder answers it).
      {"+-2^-24 cycle reached at 1+2^-23",
       Machine(3, {{0, 'x', 'a', 1 + 0x1p-23f, 2}, {2, 0, 0, 0x1p-24f, 1},
                   {1, 0, 0, -0x1p-24f, 2}}),
       false},
      {"-+2^-24 cycle reached at 1+2^-23",
       Machine(3, {{0, 'x', 'a', 1 + 0x1p-23f, 2}, {2, 0, 0, -0x1p-24f, 1},
                   {1, 0, 0, 0x1p-24f, 2}}),
       false},
  };
  for (const Judged& c : cases) {
    const std::string problem = CheckFst(c.machine);
    if (c.negative) {
      EXPECT_THAT(problem, HasSubstr(kNegative)) << c.name;
    } else {
      EXPECT_EQ(problem, "") << c.name;
    }
  }
}

// A hub (state 0) in a pair of arcs of +-2^24, and a chain of arcs of 2^-30
// from it whose every state returns to the hub at the weight it came by:
// a valid file of 200,000 states and 400,000 arcs (8.8 MB) whose cycles all
// weigh zero. Summed in doubles, every return looked like a fall.
std::string HubOfZeroCycles(int states) {
  constexpr float kStep = 0x1p-30f;
  std::vector<TestArc> arcs = {{0, 0, 0, 16777216.0f, 1}, {1, 0, 0, -16777216.0f, 0}};
  for (int s = 2; s < states; ++s) {
    arcs.push_back({s == 2 ? 0 : s - 1, 0, 0, kStep, s});
    arcs.push_back({s, 0, 0, -static_cast<float>(s - 1) * kStep, 0});
  }
  return Bytes(Machine(states, arcs));
}

// The cycle search is paid for by its budget: the hub takes about two steps
// per state and arc (the search with a branch for rounded falls took two
// minutes here, four times as long for twice the states), and a budget too
// small for it refuses the file rather than running on.
TEST(CheckedFstReader, ALargeValidFileIsCheckedInAboutLinearSteps) {
  const std::string bytes = HubOfZeroCycles(200000);
  struct Case {
    int64_t steps_per_element;
    bool accepted;
  } cases[] = {{64, true}, {4, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps_per_element);
    std::istringstream in(bytes);
    std::string problem;
    FstReadChecks checks;
    checks.cycle_check_steps_per_element = c.steps_per_element;
    const auto start = std::chrono::steady_clock::now();
    const bool read = ReadCheckedFst(in, "hub", &problem, checks) != nullptr;
    RecordProperty("seconds_at_" + std::to_string(c.steps_per_element),
                   std::to_string(std::chrono::duration<double>(
                                      std::chrono::steady_clock::now() - start)
                                      .count()));
    EXPECT_EQ(read, c.accepted) << problem;
    if (!c.accepted) EXPECT_THAT(problem, HasSubstr("ran out of its steps"));
  }
}

// A "const" transducer's bytes with the state records edited: `edit` gets
// the records (final weight, first arc, arc count, input and output epsilon
// counts) as words.
std::string ConstBytes(const StdVectorFst& f,
                       const std::function<void(std::vector<uint32_t>*)>& edit) {
  std::ostringstream out;
  fst::StdConstFst(f).Write(out, fst::FstWriteOptions("test"));
  std::string bytes = out.str();
  const size_t states = f.NumStates();
  size_t arcs = 0;
  for (size_t s = 0; s < states; ++s) arcs += f.NumArcs(s);
  const size_t at = bytes.size() - arcs * 16 - states * 20;
  std::vector<uint32_t> words(states * 5);
  std::memcpy(words.data(), bytes.data() + at, words.size() * 4);
  edit(&words);
  std::memcpy(bytes.data() + at, words.data(), words.size() * 4);
  return bytes;
}

TEST(CheckedFstReader, ConstTransducersShareOutTheirArcsInOrder) {
  // Three states of 2, 1 and 1 arcs.
  const StdVectorFst f = Machine(3, {{0, 'a', 'b', 1, 1}, {0, 'c', 'd', 1, 2}, {1, 'e', 'f', 1, 2},
                                     {2, 'g', 'h', 1, 0}});
  enum Word { kPos = 1, kArcs = 2, kInputEpsilons = 3, kOutputEpsilons = 4 };
  struct Damage {
    std::string name;
    int state;
    Word word;
    uint32_t value;
    std::string problem;
  };
  const std::vector<Damage> damages = {
      {"first arc past the arcs", 2, kPos, 157, "start at 157"},
      {"first arc far past the arcs", 0, kPos, 0xffffffffu, "start at 4294967295"},
      {"ranges overlap", 1, kPos, 1, "start at 1, not where the previous state's end (2)"},
      {"ranges out of order", 1, kPos, 3, "start at 3"},
      {"count past the arcs", 2, kArcs, 2, "reach past the FST's 4 arcs"},
      {"count far past the arcs", 0, kArcs, 0xfffffff0u, "reach past"},
      {"counts short of the total", 2, kArcs, 0, "hold 3 arcs, not the header's 4"},
      {"more input epsilons than arcs", 1, kInputEpsilons, 2, "more epsilon arcs than arcs"},
      {"more output epsilons than arcs", 0, kOutputEpsilons, 9, "more epsilon arcs than arcs"},
  };
  for (const Damage& d : damages) {
    std::istringstream in(ConstBytes(f, [&d](std::vector<uint32_t>* words) {
      (*words)[d.state * 5 + d.word] = d.value;
    }));
    std::string problem;
    EXPECT_EQ(ReadCheckedFst(in, d.name, &problem), nullptr) << d.name;
    EXPECT_THAT(problem, HasSubstr(d.problem)) << d.name;
  }
  std::istringstream in(ConstBytes(f, [](std::vector<uint32_t>*) {}));
  std::string problem;
  const std::unique_ptr<fst::StdFst> read = ReadCheckedFst(in, "const", &problem);
  ASSERT_NE(read, nullptr) << problem;
  EXPECT_EQ(read->Type(), "const");
  EXPECT_EQ(fst::CountArcs(*read), 4);
}

TEST(CheckedFstReader, RefusesTypesItCannotWalk) {
  std::ostringstream out;
  fst::ConstFst<StdArc, uint16_t>(Machine(1, {{0, 'a', 'b', 1, 0}}))
      .Write(out, fst::FstWriteOptions("test"));
  std::istringstream in(out.str());
  std::string problem;
  EXPECT_EQ(ReadCheckedFst(in, "const16", &problem), nullptr);
  EXPECT_THAT(problem, HasSubstr("FST type const16 is not supported"));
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
  EXPECT_EQ(decoder.Transduce("aa").value_or(""), "bb");
  const auto top = decoder.TransduceTopK("a", 2);
  ASSERT_TRUE(top.ok()) << top.status();
  EXPECT_EQ(top->front().first, "b");
}

}  // namespace
}  // namespace api
}  // namespace translit
