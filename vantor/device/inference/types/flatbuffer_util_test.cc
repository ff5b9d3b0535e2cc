/*
 * Checks the flat buffer owners from both sides: which bytes they refuse and with what message,
 * and when they let go of what they hold. Pipelines are built in memory by the test writers, then
 * wrapped, copied or loaded from a scratch directory. Release is observed from outside, through a
 * counter, the process's list of mappings and its number of open descriptors. The last test covers
 * the formatters.
 */
#include "vantor/device/inference/types/flatbuffer_util.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace vantor {
namespace device {
namespace {

using inference::ExecutableDef;
using inference::PipelineDef;
using tolva_testing::AccumulatePipeline;
using tolva_testing::WritePipelineFile;

// Borrows the string's bytes. A temporary passed here lives until the end of the full statement,
// which is enough for inputs that are refused but not for a file read later.
absl::Span<const uint8_t> Span(const std::string& bytes) {
  return absl::Span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Whether the process maps `path`.
bool Mapped(const std::string& path) {
  // Linux lists the process's mappings here, with the path of the file behind each file mapping.
  // The search is for a substring, so a mapped path that merely starts with `path` would match
  // too.
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(path) != std::string::npos;
}

TEST(FlatBufferFileTest, RefusesWhatIsNotAFileOfTheType) {
  const std::string sound = WritePipelineFile(AccumulatePipeline("step"));
  absl::StatusOr<FlatBufferFile<PipelineDef>::Ptr> small =
      FlatBufferFile<PipelineDef>::WrapBuffer("VIPE", Span(sound.substr(0, 15)));
  EXPECT_EQ(small.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(small.status().message(),
            "Provided serialized flatbuffer buffer is too small to be legit at size=15");

  tolva_testing::PipelineFile other;
  other.file_identifier = "ABCD";
  const std::string sixteen = WritePipelineFile(other);
  // Exactly the minimum size, so the refusal below comes from the identifier and not from the size
  // check.
  ASSERT_EQ(sixteen.size(), 16u);
  auto mismatch = FlatBufferFile<PipelineDef>::WrapBuffer("VIPE", Span(sixteen));
  EXPECT_EQ(mismatch.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(mismatch.status().message(),
            "Provided serialized buffer does not contain the expected type; magic bytes "
            "mismatch (expected VIPE)");
  // Without an identifier the same bytes are a sound, empty pipeline.
  auto any = FlatBufferFile<PipelineDef>::WrapBuffer(std::nullopt, Span(sixteen));
  ASSERT_TRUE(any.ok()) << any.status();
  EXPECT_EQ((*any)->root()->executables(), nullptr);

  // The first half keeps the root offset and the identifier, so this input passes the first two
  // checks and it is the verifier that refuses it.
  auto cut = FlatBufferFile<PipelineDef>::WrapBuffer("VIPE", Span(sound.substr(0, sound.size() / 2)));
  EXPECT_EQ(cut.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(cut.status().message(),
            "FlatBuffer failed to verify as expected type; possibly corrupt input");
}

TEST(FlatBufferFileTest, WrapsAndOwnsBytes) {
  const std::string sound = WritePipelineFile(AccumulatePipeline("step", {1, 2}));
  auto wrapped = FlatBufferFile<PipelineDef>::WrapBuffer("VIPE", Span(sound));
  ASSERT_TRUE(wrapped.ok()) << wrapped.status();
  EXPECT_EQ((*wrapped)->root()->name()->str(), "step");
  // The root's distance from the start equals the offset stored in the first four bytes, which
  // shows that the tables are read in place and not from a copy.
  EXPECT_EQ(reinterpret_cast<const char*>((*wrapped)->root()) - sound.data(),
            static_cast<ptrdiff_t>(flatbuffers::ReadScalar<uint32_t>(sound.data())));

  auto owned = FlatBufferFile<PipelineDef>::FromString("VIPE", std::string(sound));
  ASSERT_TRUE(owned.ok()) << owned.status();
  // The two numbers given for the accumulate pipeline above, 1 and 2, come back as two variants.
  EXPECT_EQ((*owned)->root()->executables()->Get(0)->variants()->size(), 2u);

  // One executable as the root of a file of its own.
  const std::string exe =
      tolva_testing::WriteExecutableFile(tolva_testing::AccumulateExecutable("enc", {4}));
  // With no identifier to compare, acceptance here rests on the size and the tables.
  auto executable = FlatBufferFile<ExecutableDef>::WrapBuffer(std::nullopt, Span(exe));
  ASSERT_TRUE(executable.ok()) << executable.status();
  EXPECT_EQ((*executable)->root()->variants()->Get(0)->dispatch_stride(), 4);

  flatbuffers::FlatBufferBuilder fbb;
  inference::FinishPipelineDefBuffer(
      fbb, inference::CreatePipelineDef(fbb, fbb.CreateString("built")));
  flatbuffers::DetachedBuffer buffer = fbb.Release();
  // Taken before the buffer is moved from. It stays valid afterwards because the move passes on
  // the same memory.
  const PipelineDef* root = inference::GetPipelineDef(buffer.data());
  auto backed = FlatBufferFile<PipelineDef>::CreateWithBackingBuffer(root, std::move(buffer));
  EXPECT_EQ(backed->root()->name()->str(), "built");
}

TEST(FlatBufferFileTest, ReleasesExactlyOnce) {
  int released = 0;
  {
    // A null root is fine here, since Create neither verifies nor reads it. The inner block ends
    // the file's life before the second count.
    auto file = FlatBufferFile<PipelineDef>::Create(nullptr, [&released] { ++released; });
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);

  // A move-only value inside a copied callback stays with the last copy.
  move_on_copy<std::unique_ptr<int>> carrier(std::make_unique<int>(7));
  // Copying empties the source, so `carrier` holds null from here on.
  move_on_copy<std::unique_ptr<int>> copy = carrier;
  EXPECT_EQ(carrier.value(), nullptr);
  // Capturing `copy` moves the 7 into the lambda, and the lambda carries it into `first`.
  std::function<int()> first = [copy] { return copy.value() == nullptr ? 0 : *copy.value(); };
  EXPECT_EQ(copy.value(), nullptr);
  // Copying the std::function copies its lambda and moves the 7 once more: `first` now returns 0
  // and `second` returns 7.
  std::function<int()> second = first;
  EXPECT_EQ(first(), 0);
  EXPECT_EQ(second(), 7);
}

// GoogleTest creates a new fixture object for each test, so each one gets its own ScratchDir
// object.
class LoadFileTest : public ::testing::Test {
 protected:
  tolva_testing::ScratchDir dir_;
};

TEST_F(LoadFileTest, MapsReadOnlyAndClosesTheDescriptorAtOnce) {
  const std::string path =
      dir_.Write("step.vipe", WritePipelineFile(AccumulatePipeline("mapped", {1, 8})));
  // A baseline to compare with, because the process already has other descriptors open.
  const int descriptors = tolva_testing::OpenDescriptorCount();
  {
    auto file = FlatBufferFile<PipelineDef>::LoadFile("VIPE", path);
    ASSERT_TRUE(file.ok()) << file.status();
    // The count is back at the baseline while the file is still mapped: the descriptor is closed
    // during loading, not when the file is destroyed.
    EXPECT_EQ(tolva_testing::OpenDescriptorCount(), descriptors);
    EXPECT_TRUE(Mapped(path));
    EXPECT_EQ((*file)->root()->name()->str(), "mapped");
  }
  EXPECT_FALSE(Mapped(path));
}

TEST_F(LoadFileTest, RefusedFilesLeaveNothingMappedOrOpen) {
  const std::string empty = dir_.Write("empty.vipe", "");
  const std::string missing = dir_.Path("missing.vipe");
  const std::string other = dir_.Write("other.vipe", WritePipelineFile(AccumulatePipeline("x")));
  const int descriptors = tolva_testing::OpenDescriptorCount();

  // Passes stat and open, then stops in MapDescriptor before mmap, which would fail on a length of
  // zero.
  auto file = FlatBufferFile<PipelineDef>::LoadFile("VIPE", empty);
  EXPECT_EQ(file.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(file.status().message(), empty + ": The file is empty");

  file = FlatBufferFile<PipelineDef>::LoadFile("VIPE", missing);
  EXPECT_EQ(file.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(file.status().message(),
            "Unable to stat file " + missing + ": No such file or directory");

  // A sound file with the wrong identifier is mapped first and refused afterwards, so this case
  // covers the unmapping on failure.
  file = FlatBufferFile<PipelineDef>::LoadFile("XXXX", other);
  EXPECT_EQ(file.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(Mapped(other));
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), descriptors);
}

TEST_F(LoadFileTest, AShareGroupKeepsTheMappingUntilItsLastMember) {
  const std::string path = dir_.Write("shared.vipe", WritePipelineFile(AccumulatePipeline("s")));
  auto file = FlatBufferFile<PipelineDef>::LoadFile("VIPE", path);
  ASSERT_TRUE(file.ok()) << file.status();
  // Read before the move below, which leaves the StatusOr holding a null pointer.
  const PipelineDef* root = (*file)->root();
  std::vector<FlatBufferFile<PipelineDef>::Ptr> group =
      FlatBufferFile<PipelineDef>::CreateShareGroup(*std::move(file), 3);
  ASSERT_EQ(group.size(), 3u);
  for (const auto& member : group) EXPECT_EQ(member->root(), root);
  // Two of the three owners go; the last must still keep the mapping readable.
  group.erase(group.begin(), group.begin() + 2);
  EXPECT_TRUE(Mapped(path));
  EXPECT_EQ(group.back()->root()->name()->str(), "s");
  group.clear();
  EXPECT_FALSE(Mapped(path));

  // No members: the file goes at once.
  file = FlatBufferFile<PipelineDef>::LoadFile("VIPE", path);
  ASSERT_TRUE(file.ok());
  // The group is empty, so the moved-in file is destroyed with the call's argument and nothing
  // keeps the mapping.
  EXPECT_TRUE(FlatBufferFile<PipelineDef>::CreateShareGroup(*std::move(file), 0).empty());
  EXPECT_FALSE(Mapped(path));
}

TEST(FlatBufferFormatterTest, PrintsTargetsAndExecutables) {
  tolva_testing::PipelineFile file = AccumulatePipeline("enc");
  tolva_testing::PipelineExecutable second = (*file.executables)[0];
  second.name = "dec";
  // The 3 is kFloat16, printed as "float16" below.
  second.target = tolva_testing::PipelineTarget{"tflite", "gpu", 3};
  file.executables->push_back(second);
  tolva_testing::PipelineExecutable third = second;
  // Without a target the formatter prints the reason from Target::FromDef in angle brackets, and
  // joining the list still succeeds.
  third.target.reset();
  file.executables->push_back(third);
  const std::string bytes = WritePipelineFile(file);
  auto pipeline = FlatBufferFile<PipelineDef>::WrapBuffer("VIPE", Span(bytes));
  ASSERT_TRUE(pipeline.ok());

  std::string text;
  ExecutableDefFormatter()(&text, (*pipeline)->root()->executables()->Get(0));
  EXPECT_EQ(text, "enc tflite:cpu:float");
  EXPECT_EQ(absl::StrJoin(*(*pipeline)->root()->executables(), ", ", ExecutableDefFormatter()),
            "enc tflite:cpu:float, dec tflite:gpu:float16, dec <No target specified>");

  std::vector<inference::Target> targets = {{"tflite", "cpu", inference::InferenceType::kFixed},
                                            {"", "", inference::InferenceType::kMixed}};
  // Empty parts keep their colons, so the second target prints as "::mixed".
  EXPECT_EQ(absl::StrJoin(targets, ";", TargetFormatter()), "tflite:cpu:fixed;::mixed");
}

}  // namespace
}  // namespace device
}  // namespace vantor
