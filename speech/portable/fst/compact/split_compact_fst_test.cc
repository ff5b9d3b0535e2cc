/*
 * Checks the two split compact transducer types end to end: small hand-built machines pin down the
 * stored layout, and random ones are compared arc by arc with their input. The round trips start
 * from a StdVectorFst, turn it into a compact type, write that to bytes and read it back through
 * OpenFst's registry, so the registration must be linked into the test. Stored states carry new
 * breadth-first numbers, which is why the random comparison goes through the state map the
 * compactor fills in. The last two tests damage the bytes or the construction data and expect
 * reading to return null.
 */
#include "speech/portable/fst/compact/split_compact_fst.h"

#include <fst/fst.h>
#include <fst/register.h>
#include <fst/vector-fst.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "speech/portable/fst/compact/binary16.h"
#include "testing/fixtures/scratch_dir.h"

namespace speech {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using fst::TropicalWeight;

// Registry key and file header type in one: the compactor's prefix, the arc type "standard" and
// the weight compactor's type joined by underscores. A changed name would leave files already
// written under it without a reader.
constexpr char kFloat16Type[] = "split_compactor_standard_flt16_weight_comp_tropical";
constexpr char kUnweightedType[] = "split_compactor_standard_unweight_comp_tropical";

// 0 -1-> 1 -2-> 2, state 2 final; the first arc weighs `w`.
StdVectorFst Chain(float w = 0.0f) {
  StdVectorFst f;
  for (int i = 0; i < 3; ++i) f.AddState();
  f.SetStart(0);
  f.AddArc(0, StdArc(1, 1, w, 1));
  f.AddArc(1, StdArc(2, 2, 0.0f, 2));
  f.SetFinal(2, TropicalWeight::One());
  return f;
}

// Align sets the aligned flag in the header, which the compactor's Read passes on when it loads
// the non-tree destinations.
std::string WriteFst(const fst::StdFst& f, bool align) {
  std::ostringstream out;
  fst::FstWriteOptions opts("test");
  opts.align = align;
  EXPECT_TRUE(f.Write(out, opts));
  return out.str();
}

// Picks the reader by the type name in the header, so callers need not name a compact class; a
// refused stream gives null.
std::unique_ptr<fst::StdFst> ReadFst(const std::string& bytes) {
  std::istringstream in(bytes);
  return std::unique_ptr<fst::StdFst>(fst::StdFst::Read(in, fst::FstReadOptions("test")));
}

std::unique_ptr<fst::StdFst> Convert(const fst::StdFst& f, const std::string& type) {
  return std::unique_ptr<fst::StdFst>(fst::Convert(f, type));
}

// The weight expected back after storage: 0.1 becomes 0.0999755859375 in float16, while the
// unweighted type turns any finite weight into One, which is 0 in the tropical semiring.
float Stored(const std::string& type, float w) {
  return type == kFloat16Type ? Binary16::ToFloat(Binary16::FromFloat(w)) : 0.0f;
}

// Registration is done by static objects in a separate source file. If that file is not linked in,
// this test fails first and explains the null results of Convert and Read elsewhere.
TEST(SplitCompactFstTest, BothTypesAreRegistered) {
  auto* reg = fst::FstRegister<StdArc>::GetRegister();
  for (const char* type : {kFloat16Type, kUnweightedType}) {
    EXPECT_NE(reg->GetReader(type), nullptr) << type;
    EXPECT_NE(reg->GetConverter(type), nullptr) << type;
  }
  EXPECT_EQ(Float16SplitCompactFst().Type(), kFloat16Type);
  EXPECT_EQ(UnweightedSplitCompactFst().Type(), kUnweightedType);
}

TEST(SplitCompactFstTest, ChainReadsBackThroughTheRegistry) {
  const StdVectorFst chain = Chain(0.1f);
  tolva_testing::ScratchDir dir;
  for (const std::string type : {kFloat16Type, kUnweightedType}) {
    std::unique_ptr<fst::StdFst> compact = Convert(chain, type);
    ASSERT_NE(compact, nullptr);
    for (bool align : {false, true}) {
      for (bool map : {false, true}) {
        SCOPED_TRACE(type + (align ? " aligned" : " unaligned") + (map ? " mapped" : " read"));
        // Goes through a real file because a mapped read needs a path to open; the same path is
        // given as the source in the read options.
        const std::string path = dir.Write("chain.fst", WriteFst(*compact, align));
        std::ifstream in(path, std::ios::binary);
        fst::FstReadOptions opts(path);
        opts.mode = map ? fst::FstReadOptions::MAP : fst::FstReadOptions::READ;
        std::unique_ptr<fst::StdFst> back(fst::StdFst::Read(in, opts));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Type(), type);
        EXPECT_EQ(back->Start(), 0);
        EXPECT_EQ(fst::CountStates(*back), 3);
        EXPECT_EQ(fst::CountArcs(*back), 2u);
        fst::ArcIterator<fst::StdFst> first(*back, 0);
        EXPECT_EQ(first.Value().ilabel, 1);
        EXPECT_EQ(first.Value().nextstate, 1);
        // Float16 values near 0.1 are 1/16384 apart, and 0.1 * 16384 = 1638.4, so the stored
        // weight is 1638/16384.
        EXPECT_EQ(first.Value().weight.Value(),
                  type == kFloat16Type ? 0.0999755859375f : TropicalWeight::One().Value());
        EXPECT_EQ(back->Final(2), TropicalWeight::One());
        EXPECT_EQ(back->Final(1), TropicalWeight::Zero());
      }
    }
  }
}

TEST(SplitCompactFstTest, StoredLayoutOfSmallTransducers) {
  // The chain: tree arcs only.
  const Float16SplitCompactor chain(Chain());
  EXPECT_EQ(chain.NumStates(), 3);
  EXPECT_EQ(chain.NumArcs(), 2u);
  // Offsets are 0, 1, 2, 2: the arcs of state s run from offset s up to offset s + 1, so state 2
  // has none and the last entry is the arc count.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(chain.state_offsets().Get(i), (i < 2 ? i : 2u));
  // A tree arc's destination is its rank plus one: arc 0 has no tree arc before it and leads to
  // state 1, arc 1 has one and leads to state 2.
  EXPECT_TRUE(chain.arc_types().Get(0) && chain.arc_types().Get(1));
  EXPECT_EQ(chain.non_tree_destinations().size(), 0);
  // Equal labels and weights of One leave both columns out; reading then takes the output label
  // from the input label.
  EXPECT_EQ(chain.arc_store().has_olabels() || chain.arc_store().has_weights(), false);
  ASSERT_EQ(chain.final_weights().states().Size(), 1u);
  EXPECT_EQ(chain.final_weights().states().Get(0), 2u);

  // One state with a self-loop: a non-tree arc back to 0.
  StdVectorFst loop;
  loop.AddState();
  loop.SetStart(0);
  loop.AddArc(0, StdArc(5, 5, 0.0f, 0));
  loop.SetFinal(0, TropicalWeight::One());
  const Float16SplitCompactor looped(loop);
  EXPECT_EQ(looped.state_offsets().Get(1), 1u);
  // The start state is already discovered when its own arc is looked at, so a self-loop can't be a
  // tree arc and its destination has to be stored.
  EXPECT_FALSE(looped.arc_types().Get(0));
  EXPECT_EQ(looped.non_tree_destinations().Get(0), 0u);
  EXPECT_FALSE(looped.arc_store().has_olabels());
  EXPECT_FALSE(looped.arc_store().has_weights());
  EXPECT_EQ(looped.final_weights().GetFinalWeight(0), TropicalWeight::One());

  // Two parallel arcs to one new state: the second is a non-tree arc to 1.
  StdVectorFst parallel;
  parallel.AddState();
  parallel.AddState();
  parallel.SetStart(0);
  parallel.AddArc(0, StdArc(1, 2, 0.5f, 1));
  parallel.AddArc(0, StdArc(3, 4, 0.5f, 1));
  const Float16SplitCompactor split(parallel);
  EXPECT_TRUE(split.arc_types().Get(0));
  EXPECT_FALSE(split.arc_types().Get(1));
  // Arc 1 has one tree arc before it, so its destination sits at index 1 - 1 = 0 of the list.
  EXPECT_EQ(split.non_tree_destinations().Get(0), 1u);
  EXPECT_TRUE(split.arc_store().has_olabels());
  EXPECT_TRUE(split.arc_store().has_weights());
}

TEST(SplitCompactFstTest, EmptyAndUnreachableStates) {
  const StdVectorFst no_start;
  const Float16SplitCompactor empty(no_start);
  EXPECT_EQ(empty.NumStates(), 0);
  EXPECT_EQ(empty.Start(), fst::kNoStateId);
  // The offsets hold one entry more than there are states, so even an empty transducer keeps a
  // single 0.
  EXPECT_EQ(empty.state_offsets().Size(), 1u);
  std::unique_ptr<fst::StdFst> back = ReadFst(WriteFst(Float16SplitCompactFst(no_start), false));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Start(), fst::kNoStateId);
  EXPECT_EQ(fst::CountStates(*back), 0);

  // State 1 is unreachable, state 3 only from it.
  StdVectorFst f;
  for (int i = 0; i < 4; ++i) f.AddState();
  f.SetStart(2);
  f.AddArc(2, StdArc(1, 1, 0.0f, 0));
  f.AddArc(1, StdArc(2, 2, 0.0f, 3));
  std::vector<int> map;
  const Float16SplitCompactor trimmed(f, nullptr, &map);
  EXPECT_EQ(trimmed.NumStates(), 2);
  // The search visits 2, then 0, which become 0 and 1. It never sees an id above 2, so its own map
  // ends there and the entry for state 3 comes from padding to the input's state count.
  EXPECT_EQ(map, (std::vector<int>{1, -1, 0, -1}));
}

TEST(SplitCompactFstTest, PassesOnOnlyPropertiesThatStillHold) {
  // State 2's final weight becomes Zero in float16: it is no longer
  // co-accessible, and state 3 (unreachable) is gone.
  StdVectorFst f = Chain();
  // 70000 is finite, so construction still lists state 2 as final; it is the float16 code that
  // expands to infinity, the tropical Zero.
  f.SetFinal(2, 70000.0f);
  f.AddState();
  f.AddArc(3, StdArc(1, 1, 0.0f, 0));
  // Both facts must hold for the input, or the checks on the compact form would prove nothing.
  // Asking with true also records the answers in f, where a careless conversion would pick them
  // up.
  ASSERT_TRUE(f.Properties(fst::kCoAccessible, true));
  ASSERT_FALSE(f.Properties(fst::kAccessible, true));
  const Float16SplitCompactFst compact(f);
  EXPECT_EQ(compact.Final(2), TropicalWeight::Zero());
  EXPECT_FALSE(compact.Properties(fst::kCoAccessible, true));
  // Holds although the input lacks it, because construction keeps reachable states only.
  EXPECT_TRUE(compact.Properties(fst::kAccessible, true));
  EXPECT_TRUE(compact.Properties(fst::kAcceptor, true));
}

TEST(SplitCompactFstTest, ArcFlagsLeaveOutWhatIsNotAsked) {
  const Float16SplitCompactor compactor(Chain(0.25f));
  const Float16SplitCompactor::State state(&compactor, 0);
  ASSERT_EQ(state.NumArcs(), 1u);
  const StdArc no_weight = state.GetArc(0, fst::kArcILabelValue);
  // NaN compares unequal even to itself, so isnan is the way to test for the filler weight.
  EXPECT_TRUE(std::isnan(no_weight.weight.Value()));
  EXPECT_EQ(no_weight.ilabel, 1);
  EXPECT_EQ(no_weight.olabel, -1);
  // The next state is filled in whatever the flags say, since it comes from the arc's tree bit and
  // rank.
  EXPECT_EQ(no_weight.nextstate, 1);
  const StdArc no_ilabel = state.GetArc(0, fst::kArcOLabelValue | fst::kArcWeightValue);
  EXPECT_EQ(no_ilabel.ilabel, -1);
  // An acceptor has no output column, so the label must be fetched from the input column even
  // though the input label was not asked for.
  EXPECT_EQ(no_ilabel.olabel, 1);
  EXPECT_EQ(no_ilabel.weight.Value(), 0.25f);
}

// Random transducers with unreachable states, self-loops, parallel arcs,
// negative and large labels and weights of every size.
StdVectorFst RandomFst(std::mt19937* gen, int states, int arcs) {
  StdVectorFst f;
  for (int i = 0; i < states; ++i) f.AddState();
  // A random start leaves part of the states unreachable in many of the machines, which exercises
  // dropping and renumbering.
  f.SetStart(std::uniform_int_distribution<int>(0, states - 1)(*gen));
  std::uniform_int_distribution<int> state(0, states - 1);
  std::uniform_int_distribution<int> label(-3, 40);
  std::uniform_int_distribution<int> below_top(0, 40);
  std::uniform_real_distribution<float> weight(-3.0f, 70000.0f);
  for (int a = 0; a < arcs; ++a) {
    const int s = state(*gen);
    const int il =
        (*gen)() % 10 == 0 ? std::numeric_limits<int>::max() - below_top(*gen) : label(*gen);
    // About a third of the arcs copy the input label, so equal and differing pairs mix.
    const int ol = (*gen)() % 3 == 0 ? il : label(*gen);
    float w = 0.0f;
    if ((*gen)() % 4 != 0) {
      // One draw per statement: the order of a binary operator's operands is the compiler's.
      const float scale = weight(*gen);
      // Dividing by 1 to 1000 spreads the weights from tiny fractions up to values beyond the
      // float16 range.
      w = scale / ((*gen)() % 1000 + 1);
    }
    f.AddArc(s, StdArc(il, ol, w, state(*gen)));
  }
  for (int s = 0; s < states; ++s) {
    if ((*gen)() % 4 == 0) f.SetFinal(s, (*gen)() % 2 ? TropicalWeight::One() : weight(*gen));
  }
  return f;
}

// The compact transducer holds the reachable part of `input`, renumbered by
// `map`, with weights as the type stores them.
void ExpectSameAs(const StdVectorFst& input, const std::vector<int>& map, const fst::StdFst& compact,
                  const std::string& type) {
  int kept = 0;
  for (int s = 0; s < input.NumStates(); ++s) {
    // A negative entry marks a dropped state, and an id past the end of the map is treated the
    // same way.
    const int j = s < static_cast<int>(map.size()) ? map[s] : -1;
    if (j < 0) continue;
    ++kept;
    // Must stop here on a mismatch: the loop below ends with the input's arcs alone and would run
    // the other iterator past its end.
    ASSERT_EQ(compact.NumArcs(j), input.NumArcs(s)) << "state " << s;
    const float final_weight = input.Final(s).Value();
    // An infinite weight means not final and must stay so in both types, whereas Stored would
    // answer 0 for it in the unweighted type and make the state final.
    EXPECT_EQ(compact.Final(j).Value(),
              std::isinf(final_weight) ? final_weight : Stored(type, final_weight));
    fst::ArcIterator<fst::StdFst> got(compact, j);
    for (fst::ArcIterator<StdVectorFst> want(input, s); !want.Done(); want.Next(), got.Next()) {
      const StdArc& a = want.Value();
      const StdArc& b = got.Value();
      ASSERT_EQ(b.ilabel, a.ilabel);
      ASSERT_EQ(b.olabel, a.olabel);
      ASSERT_EQ(b.weight.Value(), Stored(type, a.weight.Value()));
      ASSERT_EQ(b.nextstate, map[a.nextstate]);
    }
  }
  // Catches extra states, which the loop over the input can't see.
  EXPECT_EQ(fst::CountStates(compact), kept);
}

TEST(SplitCompactFstTest, RandomTransducersReadBackAsTheyWere) {
  std::mt19937 gen(42);
  for (int trial = 0; trial < 30; ++trial) {
    // Sizes run from one state without arcs to 204 states with 899 arcs.
    const StdVectorFst input = RandomFst(&gen, 1 + trial * 7, trial * 31);
    for (const std::string type : {kFloat16Type, kUnweightedType}) {
      SCOPED_TRACE(type + " trial " + std::to_string(trial));
      std::vector<int> map;
      std::unique_ptr<fst::StdFst> compact;
      if (type == kFloat16Type) {
        // Builds the compactor by hand because Convert gives no access to the state map.
        compact = std::make_unique<Float16SplitCompactFst>(
            input, std::make_shared<Float16SplitCompactor>(input, nullptr, &map));
      } else {
        compact = std::make_unique<UnweightedSplitCompactFst>(
            input, std::make_shared<UnweightedSplitCompactor>(input, nullptr, &map));
      }
      ExpectSameAs(input, map, *compact, type);
      std::unique_ptr<fst::StdFst> back = ReadFst(WriteFst(*compact, trial % 2 == 0));
      ASSERT_NE(back, nullptr);
      ExpectSameAs(input, map, *back, type);
      // A safe copy shares the data but reads through its own cursors, so it has to give the same
      // answers by itself.
      std::unique_ptr<fst::StdFst> copy(back->Copy(/*safe=*/true));
      ExpectSameAs(input, map, *copy, type);
    }
  }
}

TEST(SplitCompactFstTest, RefusesDamagedHeadersAndCutFiles) {
  const Float16SplitCompactFst compact(Chain(0.1f));
  const std::string bytes = WriteFst(compact, false);
  // The compactor's magic follows the OpenFst header: find it.
  const uint64_t magic = 0x4796B2B78B0D308F;
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&magic), 8));
  ASSERT_NE(at, std::string::npos);
  std::string bad_magic = bytes;
  bad_magic[at] ^= 1;
  EXPECT_EQ(ReadFst(bad_magic), nullptr);
  std::string bad_version = bytes;
  // The version byte follows the eight bytes of magic and is 1 in a good file.
  bad_version[at + 8] = 2;
  EXPECT_EQ(ReadFst(bad_version), nullptr);
  // The header's state count: after magic, two strings, version, flags and
  // properties, then the start state.
  const size_t num_states_at = 4 + 4 + std::strlen(kFloat16Type) + 4 + 8 + 4 + 4 + 8 + 8;
  std::string bad_count = bytes;
  // Changes the low byte of the count on a little-endian machine, so the header claims 4 states
  // while the offsets describe 3.
  bad_count[num_states_at] = 4;
  EXPECT_EQ(ReadFst(bad_count), nullptr);
  // The tree is rooted at state 0: a header naming any other start, or none,
  // does not describe the stored states.
  for (const int64_t start : {int64_t{-1}, int64_t{1}, int64_t{2}, int64_t{7}}) {
    std::string bad_start = bytes;
    // The start state fills the eight bytes just before the state count.
    std::memcpy(bad_start.data() + num_states_at - 8, &start, 8);
    EXPECT_EQ(ReadFst(bad_start), nullptr) << start;
  }
  // Properties that claim an error: OpenFst would answer no start.
  std::string error_claimed = bytes;
  uint64_t properties;
  // Properties lie eight bytes before the start state; memcpy is used as the position need not be
  // aligned.
  std::memcpy(&properties, error_claimed.data() + num_states_at - 16, 8);
  properties |= fst::kError;
  std::memcpy(error_claimed.data() + num_states_at - 16, &properties, 8);
  EXPECT_EQ(ReadFst(error_claimed), nullptr);
  // Tries each shorter length down to one byte. Even the smallest cut matters: the last byte is
  // the flag saying that no final weight codes follow.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    EXPECT_EQ(ReadFst(bytes.substr(0, bytes.size() - cut)), nullptr) << cut;
  }
}

using FstData = Float16SplitCompactor::FstData;

// The chain's data with one part changed. (A shrunk section does not record
// its count: one that is merely short but whose words cover the count, such
// as an all-zero column, reads as zeros and cannot be told apart.)
FstData ChainData() {
  // Bypasses the breadth-first search, so that a test can build inconsistent parts which a real
  // input would not produce.
  FstData d;
  d.new_to_input = {0, 1, 2};
  d.arcs = {StdArc(1, 1, 0.0f, 1), StdArc(2, 2, 0.0f, 2)};
  d.tree = {true, true};
  d.state_offsets = {0, 1, 2, 2};
  d.finals = {{2, TropicalWeight::One()}};
  return d;
}

TEST(SplitCompactFstTest, RefusesSectionsThatDoNotFitTogether) {
  const struct {
    const char* what;
    void (*change)(FstData*);
  } kCases[] = {
      {"offsets end before the arcs", [](FstData* d) { d->state_offsets = {0, 1, 1, 1}; }},
      {"offsets start after 0", [](FstData* d) { d->state_offsets = {1, 1, 2, 2}; }},
      {"a tree arc too many", [](FstData* d) { d->state_offsets = {0, 1, 2}; }},
      {"a tree arc too few",
       [](FstData* d) {
         // One tree arc plus the root accounts for 2 of the 3 states. The list gets its entry so
         // that the tree count is the part that is wrong.
         d->tree = {true, false};
         d->non_tree_destinations = {1};
       }},
      {"a destination beyond the states",
       [](FstData* d) {
         // The new arc leaves state 2 and all counts still fit, with two tree arcs for three
         // states; just the stored destination 3 exceeds the highest state, 2. The arc's own next
         // state is not stored.
         d->arcs.push_back(StdArc(3, 3, 0.0f, 0));
         d->tree = {true, true, false};
         d->non_tree_destinations = {3};
         d->state_offsets = {0, 1, 2, 3};
       }},
      {"a final state beyond the states",
       [](FstData* d) { d->finals = {{3, TropicalWeight::One()}}; }},
  };
  // The unchanged data reads back, so each refusal is the change's.
  {
    Float16SplitCompactFst fst(std::make_shared<Float16SplitCompactor>(ChainData(), nullptr));
    ASSERT_NE(ReadFst(WriteFst(fst, false)), nullptr);
  }
  for (const auto& c : kCases) {
    FstData d = ChainData();
    c.change(&d);
    // Construction and writing accept the bad data without checking it; the refusal comes from the
    // consistency check in Read.
    Float16SplitCompactFst fst(std::make_shared<Float16SplitCompactor>(std::move(d), nullptr));
    EXPECT_EQ(ReadFst(WriteFst(fst, false)), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace speech
