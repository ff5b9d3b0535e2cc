// The optimizer never changes an answer: a command program run at level 3,
// with validation or without, leaves the bytes that level 0 leaves, or
// fails with the status code level 0 fails with.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/command_program.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using tolva_testing::CommandProgram;
using tolva_testing::GenerateProgram;
using tolva_testing::ProgramOutcome;
using tolva_testing::ProgramRig;
using tolva_testing::SeededChoices;

class LevelAgreementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = new ProgramRig(); }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }

  static ProgramRig* rig_;
};

ProgramRig* LevelAgreementTest::rig_ = nullptr;

TEST_F(LevelAgreementTest, RandomProgramsGiveTheAnswerOfLevel0) {
  constexpr uint64_t kPrograms = 10000;
  int differing = 0;
  for (uint64_t seed = 0; seed < kPrograms; ++seed) {
    SeededChoices choices(seed);
    const std::string difference = rig_->CompareLevels(GenerateProgram(&choices));
    if (difference.empty()) continue;
    // The first few in full; the count tells the rest.
    if (++differing <= 3) ADD_FAILURE() << "program of seed " << seed << " " << difference;
  }
  EXPECT_EQ(differing, 0);
}

// A prepared plan is executed any number of times: each execution over new
// bytes leaves what a fresh run over them leaves, also where the plan moves
// between queues and synchronises them.
TEST_F(LevelAgreementTest, RandomPreparedPlansGiveEveryExecutionTheAnswerOfLevel0) {
  constexpr uint64_t kPrograms = 1500;
  int differing = 0;
  for (uint64_t seed = 0; seed < kPrograms; ++seed) {
    SeededChoices choices(seed);
    const CommandProgram program = GenerateProgram(&choices);
    for (const int level : {0, 3}) {
      const std::string difference = rig_->ComparePrepared(program, level, 3);
      if (difference.empty()) continue;
      if (++differing <= 3) ADD_FAILURE() << "program of seed " << seed << " " << difference;
    }
  }
  EXPECT_EQ(differing, 0);
}

// Programs that passes got wrong, each with what level 0 leaves in its
// tensors where that is plain without running it.
struct NamedProgram {
  std::string name;
  std::function<CommandProgram()> build;
  std::vector<std::vector<uint8_t>> expected = {};
};

std::vector<uint8_t> CountingBytes(int count) {
  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

const NamedProgram kNamedPrograms[] = {
    // A run may not take in a dispatch that reads an earlier member's
    // output: batched, it would read its own output.
    {"BatchedDispatchReadsAnEarlierMembersOutput",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(12));
       const int out = p.AddTensor(std::vector<uint8_t>(16));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       const int y1 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0];
       const int y2 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 8, {1, 4})})[0];
       const int y3 = p.Dispatch(tolva_testing::kMapSet, {y0})[0];
       p.Store(y1, out, 0);
       p.Store(y2, out, 4);
       p.Store(y3, out, 8);
       p.Store(y0, out, 12);
       return p;
     }},
    {"BatchedDispatchFeedsALaterMembersInput",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(12));
       const int out = p.AddTensor(std::vector<uint8_t>(16));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       const int y1 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0];
       const int y2 = p.Dispatch(tolva_testing::kMapSet, {y0})[0];
       const int y3 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 8, {1, 4})})[0];
       p.Store(y0, out, 0);
       p.Store(y1, out, 4);
       p.Store(y2, out, 8);
       p.Store(y3, out, 12);
       return p;
     }},
    // x = load a; zeros -> a; store gather(x, [1, 0]) -> b: the gather
    // reads the rows as they were loaded.
    {"ConstantGatherAfterItsRangeIsOverwritten",
     [] {
       CommandProgram p;
       const int a = p.AddTensor({1, 2, 3, 4});
       const int b = p.AddTensor({0, 0, 0, 0});
       const int x = p.Load(a, 0, {2, 2});
       p.Fill(0, a, 0, 4);
       p.Store(p.Gather(x, {1, 0}), b, 0);
       return p;
     },
     {{0, 0, 0, 0}, {3, 4, 1, 2}}},
    // x = load a; a = scatter(x, [2, 0, 1], x): the updates are read whole
    // before the rows are written.
    {"ScatterIntoTheRangeOfItsUpdates",
     [] {
       CommandProgram p;
       const int a = p.AddTensor({1, 2, 3});
       const int x = p.Load(a, 0, {3});
       p.Store(p.Scatter(x, {2, 0, 1}, x), a, 0);
       return p;
     },
     {{2, 3, 1}}},
    // Three dispatches batch into the stride-3 variant, not the first
    // whose extent goes once into 3.
    {"ThreeBatchedDispatchesRunTheVariantOfThree",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(16));
       const int out = p.AddTensor(std::vector<uint8_t>(9));
       const int k = p.Load(in, 12, {1, 2});
       int state = p.Load(in, 9, {1, 3});
       for (int i = 0; i < 3; ++i) {
         const std::vector<int> outputs =
             p.Dispatch(tolva_testing::kStateSet, {p.Load(in, 3 * i, {1, 3}), k, state});
         p.Store(outputs[0], out, 2 * i);
         state = outputs[1];
       }
       p.Store(state, out, 6);
       return p;
     }},
    // A command between two batched dispatches that reads the first one's
    // output twice (and is yet to be found dead) moves behind the second
    // once.
    {"ACommandBetweenBatchedDispatchesReadsAnOutputTwice",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(8));
       const int out = p.AddTensor(std::vector<uint8_t>(8));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       p.Concat({y0, y0});
       p.Store(y0, out, 0);
       p.Store(p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0], out, 4);
       return p;
     }},
    // D0; store y0 -> Y[4]; v = load Y; D1; store v -> Y: the store stays
    // ahead of the load of its range.
    {"BatchingKeepsAStoreAheadOfALoadOfItsRange",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(8));
       const int y = p.AddTensor(std::vector<uint8_t>(8));
       const int out = p.AddTensor(std::vector<uint8_t>(4));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       p.Store(y0, y, 4);
       const int v = p.Load(y, 0, {2, 4});
       const int y1 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0];
       p.Store(v, y, 0);
       p.Store(y1, out, 0);
       return p;
     }},
    // The same over two encoders, whose state chains join once the second
    // encoder's loads of the state and the shared input read back what the
    // first one stored and loaded.
    {"BatchingAcrossEncodersKeepsAStoreAheadOfALoadOfItsRange",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(16));
       const int state = p.AddTensor({9, 8, 7});
       const int y = p.AddTensor(std::vector<uint8_t>(8));
       const int out = p.AddTensor(std::vector<uint8_t>(2));
       std::vector<int> outputs =
           p.Dispatch(tolva_testing::kStateSet,
                      {p.Load(in, 0, {1, 3}), p.Load(in, 12, {1, 2}), p.Load(state, 0, {1, 3})});
       p.Store(outputs[1], state, 0);
       p.Store(outputs[0], y, 6);
       p.NextEncoder();
       const int v = p.Load(y, 0, {2, 4});
       outputs =
           p.Dispatch(tolva_testing::kStateSet,
                      {p.Load(in, 3, {1, 3}), p.Load(in, 12, {1, 2}), p.Load(state, 0, {1, 3})});
       p.Store(v, y, 0);
       p.Store(outputs[0], out, 0);
       p.Store(outputs[1], state, 0);
       return p;
     }},
    // Found by the generator. A scatter does not update in place the
    // memory of a value it also reads its updates from.
    {"AScatterInPlaceOfItsOwnUpdates",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(4));
       const int out = p.AddTensor(std::vector<uint8_t>(4));
       const int y = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       p.Store(p.Scatter(y, {0}, y), out, 0);
       return p;
     }},
    // A scatter updating its input in place keeps the memory a dispatch can
    // read when a dispatch reads its result.
    {"AScatterInPlaceFeedsADispatch",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(12));
       const int out = p.AddTensor(std::vector<uint8_t>(8));
       const int rows = p.Concat({p.Load(in, 0, {1, 4}), p.Load(in, 4, {1, 4})});
       const int scattered = p.Scatter(rows, {0}, p.Load(in, 8, {1, 4}));
       p.Store(p.Dispatch(tolva_testing::kMapSet, {scattered})[0], out, 0);
       return p;
     }},
    // Found by the generator. A split of the leading rows of one part of a
    // split does not fuse with it: every part after it would shift.
    {"AnInnerSplitOfLeadingRowsStaysApart",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(8));
       const int out = p.AddTensor(std::vector<uint8_t>(7));
       const std::vector<int> outer = p.Split(p.Load(in, 0, {7}), {4, 3});
       const std::vector<int> inner = p.Split(outer[0], {1, 1});
       p.Store(inner[0], out, 0);
       p.Store(inner[1], out, 1);
       p.Store(outer[1], out, 2);
       return p;
     },
     {CountingBytes(8), {1, 2, 5, 6, 7, 0, 0}}},
    // A value loaded from a range and stored into one that overlaps it in
    // part cannot live where it was loaded from.
    {"AStoreOfALoadIntoAnOverlappingRange",
     [] {
       CommandProgram p;
       const int t = p.AddTensor(CountingBytes(12));
       p.Store(p.Load(t, 4, {3, 2}), t, 2);
       return p;
     },
     {{1, 2, 5, 6, 7, 8, 9, 10, 9, 10, 11, 12}}},
    // The state passed between two batched dispatches has no other reader,
    // here a store of the identity it flows through.
    {"BatchedStateHasNoOtherReader",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(16));
       const int out = p.AddTensor(std::vector<uint8_t>(10));
       const int k = p.Load(in, 12, {1, 2});
       std::vector<int> outputs =
           p.Dispatch(tolva_testing::kStateSet, {p.Load(in, 0, {1, 3}), k, p.Load(in, 9, {1, 3})});
       const int passed = p.Identity(outputs[1]);
       p.Store(passed, out, 0);
       p.Store(outputs[0], out, 3);
       outputs = p.Dispatch(tolva_testing::kStateSet, {p.Load(in, 3, {1, 3}), k, passed});
       p.Store(outputs[0], out, 5);
       p.Store(outputs[1], out, 7);
       return p;
     }},
    // Batches whose strided outputs a split cannot cut back (along axis 1),
    // or whose members read rows of other extents, stay apart.
    {"DispatchesStridedAlongAnotherAxisStayApart",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(4));
       const int out = p.AddTensor(std::vector<uint8_t>(6));
       p.Store(p.Dispatch(tolva_testing::kColumnSet, {p.Load(in, 0, {2, 1})})[0], out, 0);
       p.Store(p.Dispatch(tolva_testing::kColumnSet, {p.Load(in, 2, {2, 1})})[0], out, 3);
       return p;
     }},
    // Three rows run the variant of two, as do two rows: both make two
    // rows, but together their five rows would make four from other rows.
    {"DispatchesOfOtherExtentsStayApart",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(20));
       const int out = p.AddTensor(std::vector<uint8_t>(16));
       p.Store(p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {3, 4})})[0], out, 0);
       p.Store(p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 12, {2, 4})})[0], out, 8);
       return p;
     }},
    // A merge may make one member of another run read another: the run on
    // queue 1 batches a dispatch of the run on queue 0 into its input.
    {"AnEarlierMergeMakesOneMemberReadAnother",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(16));
       const int on_one = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})}, 1)[0];
       const int first = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0];
       p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 8, {1, 4})});
       p.Dispatch(tolva_testing::kMapSet, {on_one});
       p.Dispatch(tolva_testing::kMapSet, {first}, 1);
       p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 12, {1, 4})});
       return p;
     }},
    // A merge may leave a member of a later run behind that run's last
    // member, or reading what it can no longer precede.
    {"AnEarlierMergeMovesWhatALaterRunReads",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(20));
       const int y = p.Load(in, 2, {1, 2});
       const int x = p.Load(in, 5, {1, 4});
       const std::vector<int> a = p.Dispatch(tolva_testing::kPairSet, {y, x});
       const std::vector<int> b = p.Dispatch(tolva_testing::kPairSet, {y, p.Load(in, 13, {1, 4})});
       const std::vector<int> c = p.Dispatch(tolva_testing::kPairSet, {y, a[0]});
       p.Dispatch(tolva_testing::kPairSet, {y, p.Reshape(b[0], {1, 4})});
       const std::vector<int> e = p.Dispatch(tolva_testing::kPairSet, {y, p.Load(in, 8, {1, 4})});
       const int z = p.Load(in, 6, {1, 2});
       const std::vector<int> f = p.Dispatch(tolva_testing::kPairSet, {y, e[0]});
       p.Dispatch(tolva_testing::kPairSet, {z, f[0]});
       p.Dispatch(tolva_testing::kPairSet, {p.Constant({1, 2}, {61, 146}), c[0]});
       p.Dispatch(tolva_testing::kPairSet, {z, b[0]});
       return p;
     }},
    // Commands that move behind a batch keep their order: two stores of
    // members' outputs into overlapping ranges.
    {"BatchingKeepsTheOrderOfTheStoresItMoves",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(16));
       const int out = p.AddTensor(std::vector<uint8_t>(14));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})})[0];
       const int y1 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})})[0];
       p.Store(y0, out, 2);
       p.Store(y1, out, 0);
       const int y2 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 8, {1, 4})})[0];
       const int y3 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 12, {1, 4})})[0];
       p.Store(y2, out, 6);
       p.Store(y3, out, 10);
       return p;
     }},
    // A concat that undoes a batch's split, found only after allocation
    // (an earlier reader of the split's first part kept it from view until
    // then), keeps its own memory: the batch's range has been handed on.
    {"ASplitUndoneByAConcatAfterAllocation",
     [] {
       CommandProgram p;
       const int t0 = p.AddTensor(CountingBytes(18), /*device_local=*/true);
       const int t1 = p.AddTensor(CountingBytes(22));
       const int t2 = p.AddTensor(CountingBytes(6));
       const int t3 = p.AddTensor(CountingBytes(19), /*device_local=*/true);
       const int x = p.Load(t2, 0, {1, 4});
       const int first = p.Dispatch(tolva_testing::kMapSet, {x})[0];
       p.Concat({first, p.Load(t1, 17, {1, 3})}, 1);
       const int second = p.Dispatch(tolva_testing::kMapSet, {p.Reshape(x, {1, 4})})[0];
       const int rows = p.Load(t0, 0, {3, 3});
       p.Dispatch(tolva_testing::kMapSet, {first});
       p.Store(rows, t0, 2);
       p.Store(p.Dispatch(tolva_testing::kMapSet, {second})[0], t3, 10);
       return p;
     }},
    // Device-local memory moves on the transfer queue and the dispatches
    // run on both dispatch queues: every execution of a prepared plan
    // synchronises the three queues anew.
    {"APlanOverTheTransferQueueAndBothDispatchQueues",
     [] {
       CommandProgram p;
       const int in = p.AddTensor(CountingBytes(8), /*device_local=*/true);
       const int out = p.AddTensor(std::vector<uint8_t>(8), /*device_local=*/true);
       const int host = p.AddTensor(std::vector<uint8_t>(4));
       const int y0 = p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 0, {1, 4})}, 0)[0];
       const int y1 = p.Dispatch(tolva_testing::kMapSet, {y0}, 1)[0];
       p.Store(y1, out, 0);
       p.Store(p.Dispatch(tolva_testing::kMapSet, {p.Load(in, 4, {1, 4})}, 1)[0], out, 4);
       p.Store(p.Dispatch(tolva_testing::kMapSet, {y1}, 0)[0], host, 0);
       return p;
     }},
};

void PrintTo(const NamedProgram& program, std::ostream* out) { *out << program.name; }

class NamedProgramTest : public LevelAgreementTest,
                         public ::testing::WithParamInterface<NamedProgram> {};

TEST_P(NamedProgramTest, GivesTheAnswerOfLevel0) {
  const CommandProgram program = GetParam().build();
  if (!GetParam().expected.empty()) {
    const ProgramOutcome outcome = rig_->Run(program, 0, true);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status;
    EXPECT_THAT(outcome.tensors, ElementsAreArray(GetParam().expected));
  }
  EXPECT_EQ(rig_->CompareLevels(program), "");
}

TEST_P(NamedProgramTest, GivesEveryExecutionOfItsPreparedPlanTheAnswerOfLevel0) {
  const CommandProgram program = GetParam().build();
  for (const int level : {0, 3}) EXPECT_EQ(rig_->ComparePrepared(program, level, 4), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, NamedProgramTest, ::testing::ValuesIn(kNamedPrograms),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
