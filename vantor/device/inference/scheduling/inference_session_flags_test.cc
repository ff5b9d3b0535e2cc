/*
 * Checks how the process-wide inference flags pick, filter and order a pipeline's executables, and
 * how placements are matched to a loaded set. The fixture serialises a pipeline of five
 * executables, each named after its own target, so that results can be compared as plain strings.
 * Tests set the flags, ask for the matching targets, cut the executables down to them and then
 * rank what is left, which is the order the ranking relies on. The flags outlive a test, so the
 * fixture saves and restores them around each one.
 */
#include "vantor/device/inference/scheduling/inference_session_flags.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/device_driver_registry.h"

namespace vantor {
namespace device {
namespace inference {
namespace flags {
namespace {

using ::testing::ElementsAre;

// Executables named by their targets, over two registered device types and
// one without a driver.
class TargetFlagsTest : public ::testing::Test {
 protected:
  // The registry is process-wide, so the drivers are registered once for the suite. Nothing
  // registers flagdev_none here, which is why its executable counts as unserved below.
  static void SetUpTestSuite() {
    for (const char* name : {"flagdev_a", "flagdev_b"}) {
      DeviceDriverRegistry::Get()
          ->Register(name,
                     [name]() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
                       return std::make_unique<tolva_testing::HostTestDriver>(name);
                     })
          .IgnoreError();
    }
  }
  void SetUp() override {
    tolva_testing::PipelineFile file;
    file.name = "p";
    file.executables.emplace();
    // Each spec reads device type, architecture and numeric inference type: "flagdev_b:B:1" splits
    // into flagdev_b, B and 1. The unsplit spec becomes the executable's name, which the ranking
    // test compares.
    for (const char* spec : {"flagdev_a:A:0", "flagdev_b:B:1", "flagdev_a:B:0",
                             "flagdev_none:A:0", "flagdev_b:A:1"}) {
      std::vector<std::string> parts = absl::StrSplit(spec, ':');
      tolva_testing::PipelineExecutable executable;
      executable.name = spec;
      executable.target = tolva_testing::PipelineTarget{
          parts[0], parts[1], static_cast<uint8_t>(std::stoi(parts[2]))};
      file.executables->push_back(executable);
    }
    bytes_ = tolva_testing::WritePipelineFile(file);
    // GetRoot does not copy: pipeline_ and every ExecutableDef pointer taken from it point into
    // bytes_, which must stay alive and unchanged until the test ends.
    pipeline_ = flatbuffers::GetRoot<PipelineDef>(bytes_.data());
  }
  std::vector<std::string> Matching() {
    absl::StatusOr<std::vector<Target>> targets = FindTargetsMatchingFlags(*pipeline_);
    EXPECT_TRUE(targets.ok()) << targets.status();
    std::vector<std::string> texts;
    for (const Target& target : *targets) texts.push_back(target.ToString());
    return texts;
  }
  std::vector<const ExecutableDef*> Executables() const {
    return {pipeline_->executables()->begin(), pipeline_->executables()->end()};
  }
  static std::vector<std::string> Names(const std::vector<const ExecutableDef*>& executables) {
    std::vector<std::string> names;
    for (const ExecutableDef* executable : executables) names.push_back(executable->name()->str());
    return names;
  }

  std::string bytes_;
  const PipelineDef* pipeline_ = nullptr;
  // Restores the flag values on destruction, so a list set by one test does not narrow the matches
  // of the next.
  absl::FlagSaver saver_;
};

TEST_F(TargetFlagsTest, DefaultsAcceptEveryServedTargetAndRankNothing) {
  EXPECT_EQ(absl::GetFlag(FLAGS_command_buffer_opt), 3);
  EXPECT_FALSE(absl::GetFlag(FLAGS_command_buffer_validation));
  EXPECT_EQ(absl::GetFlag(FLAGS_command_buffer_tracing), 0);
  EXPECT_EQ(absl::GetFlag(FLAGS_trace_inference), 0);
  EXPECT_EQ(absl::GetFlag(FLAGS_inference_device), "");
  EXPECT_EQ(absl::GetFlag(FLAGS_inference_engine), "");
  EXPECT_EQ(absl::GetFlag(FLAGS_inference_arch), "");
  EXPECT_EQ(absl::GetFlag(FLAGS_inference_type), "");
  // Five executables less the one on flagdev_none.
  EXPECT_EQ(Matching().size(), 4u);
  std::vector<const ExecutableDef*> executables = Executables();
  RankExecutablesByFlags(&executables);
  EXPECT_EQ(Names(executables), Names(Executables()));
}

// Two served executables sit on each device and two have each type. So ",,flagdev_b," gives 2,
// while ",," has no piece left and accepts all 4 as an unset flag does. A type list with only
// unparsable pieces is not treated as empty: "nonsense" accepts 0, "nonsense,float" 2.
TEST_F(TargetFlagsTest, ListsDropEmptyPiecesAndTheDeviceFlagWinsOverTheEngineFlag) {
  struct {
    const char* device;
    const char* engine;
    const char* type;
    size_t expected;
  } const kCases[] = {
      {"", "flagdev_b", "", 2},
      {"flagdev_a", "flagdev_b", "", 2},
      {",,flagdev_b,", "", "", 2},
      {",,", "", "", 4},
      {"", "", ",,fixed,", 2},
      {"", "", "nonsense", 0},
      {"", "", "nonsense,float", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.device) + "|" + c.engine + "|" + c.type);
    absl::SetFlag(&FLAGS_inference_device, c.device);
    absl::SetFlag(&FLAGS_inference_engine, c.engine);
    absl::SetFlag(&FLAGS_inference_type, c.type);
    EXPECT_EQ(Matching().size(), c.expected);
  }
  // Both devices match two executables, so the counts above cannot tell which flag won; the
  // target's prefix can.
  absl::SetFlag(&FLAGS_inference_device, "flagdev_a");
  absl::SetFlag(&FLAGS_inference_engine, "flagdev_b");
  absl::SetFlag(&FLAGS_inference_type, "");
  for (const std::string& target : Matching()) EXPECT_EQ(target.rfind("flagdev_a", 0), 0u);
}

TEST_F(TargetFlagsTest, RankingFollowsArchitectureThenType) {
  absl::SetFlag(&FLAGS_inference_arch, "B,A");
  // "bogus" takes no position, leaving fixed (1) ahead of float (0). Architecture decides first,
  // so both B executables precede both A ones, and type orders only within each pair.
  absl::SetFlag(&FLAGS_inference_type, "bogus,fixed,float");
  std::vector<Target> targets = *FindTargetsMatchingFlags(*pipeline_);
  std::vector<const ExecutableDef*> executables = Executables();
  FilterExecutablesToTargets(&executables, targets);
  ASSERT_EQ(executables.size(), 4u);
  RankExecutablesByFlags(&executables);
  EXPECT_THAT(Names(executables), ElementsAre("flagdev_b:B:1", "flagdev_a:B:0", "flagdev_b:A:1",
                                              "flagdev_a:A:0"));
  // An empty target list keeps nothing; it does not mean "no filter".
  FilterExecutablesToTargets(&executables, {});
  EXPECT_TRUE(executables.empty());
}

TEST(PlacementFlagsTest, AnUnnamedPlacementGoesToTheServingDriver) {
  tolva_testing::DeviceTestRig rig;
  rig.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
  auto set = *rig.Load(tolva_testing::AccumulatePipeline("step"), "cpu");
  const DevicePlacement placements[] = {DevicePlacement(), DevicePlacement("cpu", 0)};
  std::vector<DevicePlacement> served = FilterPlacementsToExecutables(placements, *set);
  ASSERT_EQ(served.size(), 2u);
  // The unnamed placement gains the driver's name but no ordinal, whereas the named one keeps its
  // ordinal 0.
  EXPECT_EQ(served[0].ToString(), "cpu");
  EXPECT_EQ(served[1].ToString(), "cpu:0");
}

}  // namespace
}  // namespace flags
}  // namespace inference
}  // namespace device
}  // namespace vantor
