// The optimizer never changes an answer: a command program run at level 3,
// with validation or without, leaves the bytes that level 0 leaves, or
// fails with the status code level 0 fails with.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/command_program.h"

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

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
