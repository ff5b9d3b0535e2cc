/*
 * Checks what a session records and what the recording does once it runs. The first fixture
 * registers a host driver under the name "tflite", so tests build sessions from in-memory
 * pipelines and compare the kinds of the recorded commands, statuses and messages without
 * executing anything. The second fixture registers the real TensorFlow Lite driver, hands finished
 * encoders to a Scheduler and compares tensor values. Both start from a PipelineFile description,
 * edited where a case needs it, which is serialized and loaded again before a session is made of
 * it. Sessions keep their feeds, fetches and state between encoders, so within a test the order of
 * the recordings matters.
 */
#include "vantor/device/inference/session/inference_session_encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inference/host_test_driver.h"
#include "testing/fixtures/log_capture.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/inference/session/inference_session_encoder_util.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"
#include "vantor/device/inference/ir/dispatch_commands.h"
#include "vantor/device/inference/scheduling/scheduler.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using tolva_testing::PipelineFile;

// Serializes the description and parses the bytes back, so sessions get their pipeline the way
// they would from a file. It is meant for descriptions that load; bytes that do not are given to
// CreatePipelineSessionEncoders directly, where the error can be examined.
FlatBufferFile<PipelineDef>::Ptr PipelineOf(const PipelineFile& file) {
  auto loaded = FlatBufferFile<PipelineDef>::FromString("VIPE", tolva_testing::WritePipelineFile(file));
  EXPECT_TRUE(loaded.ok()) << loaded.status();
  return *std::move(loaded);
}

// The pipeline's first variant, for edits to its edges.
tolva_testing::PipelineVariant& Variant(PipelineFile& file) {
  // The reference points into `file`. Edits have to be made before PipelineOf or Session
  // serializes the file, since a loaded pipeline no longer sees them.
  return (*(*file.executables)[0].variants)[0];
}

// "load", "store", ...: the kinds of the commands recorded so far.
std::vector<std::string> Kinds(const CommandEncoder& encoder) {
  // Walks the encoder's block in recording order, so comparisons with the result check order as
  // well as content. An empty result means that a call recorded nothing, which is how the failure
  // cases show that they stopped early enough.
  std::vector<std::string> kinds;
  for (Command* command : encoder.block()->commands()) {
    kinds.emplace_back(Command::TypeToString(command->type()));
  }
  return kinds;
}

// Callers give one value per element, four for the shape [1,4]. The tensor has no quantization, so
// the floats go in as they are.
std::unique_ptr<Tensor> FloatTensor(Shape shape, std::vector<float> values) {
  auto tensor = *Tensor::Allocate(DataType::kFloat32, shape);
  EXPECT_TRUE(tensor->WriteQuantized(values).ok());
  return tensor;
}

// Reads through the tensor's quantization, so one helper serves float and quantized tensors: a
// uint8 tensor with scale 0.5 and zero point 0 that stores 3 reads as 1.5.
std::vector<float> Floats(const Tensor& tensor) {
  std::vector<float> values;
  EXPECT_TRUE(tensor.ReadDequantized(&values, 0).ok());
  return values;
}

// Sessions recorded, not run: a host driver that takes the pipelines'
// "tflite" executables without running them.
class SessionRecordingTest : public ::testing::Test {
 protected:
  SessionRecordingTest() : manager_(std::make_shared<DeviceManager>()) {
    auto driver = std::make_unique<tolva_testing::HostTestDriver>("tflite");
    // Taken before the move below gives the driver to the manager. The pointer stays usable
    // because the fixture holds manager_ for as long as the test runs.
    driver_ = driver.get();
    EXPECT_TRUE(manager_->RegisterDevice(std::move(driver)).ok());
  }

  // Names the target outright, so the choice does not depend on which targets the drivers and
  // flags would accept. On failure it reports the status and returns null, which is why callers
  // assert on the pointer before using it.
  std::unique_ptr<InferenceSessionEncoder> Session(const PipelineFile& file) {
    const DevicePlacement placements[] = {DevicePlacement()};
    auto session = InferenceSessionEncoder::CreateSessionWithTargets(
        manager_, PipelineOf(file), {*Target::FromString("tflite:cpu:float")}, placements);
    EXPECT_TRUE(session.ok()) << session.status();
    return session.ok() ? *std::move(session) : nullptr;
  }

  std::shared_ptr<DeviceManager> manager_;
  // Borrowed from manager_, for tests that compare or adjust the driver's allocator.
  tolva_testing::HostTestDriver* driver_ = nullptr;
  // Restores the command-line flags when the fixture is destroyed, so the trace level set in one
  // test does not add print commands to the recordings of the next.
  absl::FlagSaver flags_;
};

TEST_F(SessionRecordingTest, FeedsAndFetchesFollowTheEdges) {
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->name(), "P");
  ASSERT_EQ(session->feeds().size(), 2u);
  ASSERT_EQ(session->fetches().size(), 1u);
  EXPECT_EQ(session->feeds()[1]->name(), "b");
  EXPECT_EQ(session->fetches()[0]->attributes().shape.DebugString(), "[1,4]");
  // With a single placement there is no other device to agree with, so the session allocates
  // straight from that device's allocator.
  EXPECT_EQ(session->allocator(), driver_->allocator());
  EXPECT_TRUE(session->HasFeed("a"));
  EXPECT_FALSE(session->HasFeed("c"));  // a fetch, not a feed
  EXPECT_TRUE(session->HasFetch("c"));

  absl::StatusOr<Tensor*> feed = session->LookupFeed("x");
  EXPECT_EQ(feed.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(feed.status().message(), "Feed tensor 'x' not found on pipeline P");
  // The cast selects the const overload, so the mutable and the const lookup are both seen to
  // return NotFound with the session's name in the message.
  absl::StatusOr<const Tensor*> fetch = std::as_const(*session).LookupFetch("y");
  EXPECT_EQ(fetch.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(fetch.status().message(), "Fetch tensor 'y' not found on pipeline P");
}

TEST_F(SessionRecordingTest, EdgesOfOneNameAllGetTensorsAndLookUpsFindTheFirst) {
  PipelineFile file = tolva_testing::AddPipeline("P");
  (*Variant(file).inputs)[1].name = "a";
  auto session = Session(file);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->feeds().size(), 2u);
  // Both edges are now called "a" and each has its own tensor, but a name finds index 0. The
  // second one can be reached only by its position in feeds().
  EXPECT_EQ(*session->LookupFeed("a"), session->feeds()[0].get());
  EXPECT_EQ(session->FindTensorIndex(session->feeds(), "a"), 0u);
}

TEST_F(SessionRecordingTest, AllocateTensorRefusesCountsBeyond32Bits) {
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  struct Case {
    Shape shape;
    absl::StatusCode code;
    uint64_t bytes;
  };
  // Sizes are elements times four bytes: 3 * 2 * 4 = 24. The large shapes are picked for how a
  // 32-bit product would go wrong: 65536 * 32768 is 2^31, one more than an int32 holds, and 65536
  // * 65536 * 2 is 2^33, whose low 32 bits are zero and would pass for an empty tensor. A
  // dimension of -1 is accepted as unknown, while -2 is an error.
  const Case cases[] = {
      {Shape({3, 2}), absl::StatusCode::kOk, 24},
      {Shape({0, 4}), absl::StatusCode::kOk, 0},
      {Shape({-1, 4}), absl::StatusCode::kOk, 0},  // unknown size: nothing yet
      {Shape({65536, 32768}), absl::StatusCode::kInvalidArgument, 0},  // 2^31 wraps negative
      {Shape({65536, 65536, 2}), absl::StatusCode::kInvalidArgument, 0},  // wraps to 0
      {Shape({4, -2}), absl::StatusCode::kInvalidArgument, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.DebugString());
    auto tensor = session->AllocateTensor(TensorAttr(DataType::kFloat32, c.shape));
    ASSERT_EQ(tensor.status().code(), c.code) << tensor.status();
    if (!tensor.ok()) {
      EXPECT_THAT(tensor.status().message(), HasSubstr(c.shape.DebugString()));
      continue;
    }
    EXPECT_EQ((*tensor)->name(), "wrapped");
    EXPECT_EQ((*tensor)->buffer()->byte_length(), c.bytes);
  }
}

// Shapes from a pipeline file are sized, all of them, before anything is
// allocated: one a session cannot hold is refused without asking for it.
TEST_F(SessionRecordingTest, ShapesASessionCannotHoldAreRefusedBeforeAllocating) {
  // The cap is 536870912 bytes, and edges are sized inputs first, then outputs. In the second case
  // each edge takes 50331648 * 4 = 201326592 bytes: a and b together make 402653184 and fit, and c
  // brings the sum to 603979776, so c is the edge named. In the third, b alone is 134217729 * 4 =
  // 536870916 bytes, so the message is the one for a single tensor rather than the one for the
  // sum.
  const struct {
    const char* name;
    std::vector<int32_t> a, b, c;  // the shapes of the edges a + b = c
    const char* message;
  } kCases[] = {
      {"one huge dimension", {2147483647}, {1, 4}, {1, 4},
       "Tensor shape [2147483647] of float32 takes 8589934588 bytes, more than a session holds "
       "(536870912); Unable to allocate edge 'a' of pipeline P"},
      {"each fits, not all together", {50331648}, {50331648}, {50331648},
       "Its feeds and fetches take more than a session holds (536870912 bytes); Unable to "
       "allocate edge 'c' of pipeline P"},
      {"four bytes above the cap", {1, 4}, {134217729}, {1, 4},
       "Tensor shape [134217729] of float32 takes 536870916 bytes, more than a session holds "
       "(536870912); Unable to allocate edge 'b' of pipeline P"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PipelineFile file = tolva_testing::AddPipeline("P");
    (*Variant(file).inputs)[0].attr->shape = c.a;
    (*Variant(file).inputs)[1].attr->shape = c.b;
    (*Variant(file).outputs)[0].attr->shape = c.c;
    const DevicePlacement placements[] = {DevicePlacement()};
    auto session = InferenceSessionEncoder::CreateSessionWithTargets(
        manager_, PipelineOf(file), {*Target::FromString("tflite:cpu:float")}, placements);
    EXPECT_EQ(session.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(std::string(session.status().message()), c.message);
  }
  // One byte more than a session holds is refused on its own too.
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  // One byte per element makes the count equal to the size, 536870913. That still fits an int32,
  // so it is the byte cap that refuses this shape and not the check on the element count.
  auto tensor = session->AllocateTensor(
      TensorAttr(DataType::kUint8, Shape({static_cast<int>(kMaxSessionTensorBytes) + 1})));
  EXPECT_EQ(tensor.status().code(), absl::StatusCode::kInvalidArgument);
}

TEST_F(SessionRecordingTest, PlacementsWithoutOneAllocatorUseHostMemory) {
  auto other = std::make_unique<tolva_testing::HostTestDriver>("other");
  // Both allocators are limited to their own buffers, so neither can serve the two placements
  // below. Were one of them left able to take the other's buffers, the session would have a common
  // allocator to choose and the fallback would not be reached.
  other->test_allocator()->set_own_buffers_only(true);
  driver_->test_allocator()->set_own_buffers_only(true);
  ASSERT_TRUE(manager_->RegisterDevice(std::move(other)).ok());
  auto set = manager_->LoadPipeline(PipelineOf(tolva_testing::AddPipeline("P")),
                                    {DevicePlacement()}, nullptr);
  ASSERT_TRUE(set.ok()) << set.status();
  const DevicePlacement placements[] = {DevicePlacement::FromString("tflite"),
                                        DevicePlacement::FromString("other")};
  // Built directly on the base class with two placements, although the pipeline was loaded for one
  // default placement. The allocator follows the placements given here, and the feeds are still
  // allocated, from host memory.
  InferenceSessionState state(manager_, "P", placements);
  ASSERT_TRUE(state.Initialize(*set).ok());
  EXPECT_EQ(state.allocator(), Allocator::host_local());
  EXPECT_EQ(state.feeds().size(), 2u);
}

TEST_F(SessionRecordingTest, FeedWritesCopyOrCastAndRefuseOtherShapes) {
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  struct Case {
    TensorAttr source;
    std::vector<std::string> kinds;
    std::string error;
  };
  // The feed "a" is float32 [1,4] without quantization. Equal attributes need no cast; another
  // type does, and so does the same type with other quantization parameters. The shapes [4] and
  // [4,1] also hold four elements but are refused, because dimensions are compared and not element
  // counts. The refusal comes before the load is recorded, hence the empty lists.
  const Case cases[] = {
      {TensorAttr(DataType::kFloat32, Shape({1, 4})), {"load", "store"}, ""},
      {TensorAttr(DataType::kInt32, Shape({1, 4})), {"load", "cast", "store"}, ""},
      {TensorAttr(DataType::kFloat32, Shape({1, 4}), QuantizationParams(3, 0.5)),
       {"load", "cast", "store"},
       ""},
      {TensorAttr(DataType::kFloat32, Shape({4})), {},
       "Source and target tensors don't have matching shapes; source=(heap) float32 [4], "
       "target=a float32 [1,4]"},
      {TensorAttr(DataType::kFloat32, Shape({4, 1})), {},
       "Source and target tensors don't have matching shapes; source="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.DebugStringShort());
    auto source = *Tensor::Allocate(c.source);
    CommandEncoder encoder;
    absl::Status status = session->EncodeWriteFeedTensor(&encoder, "a", *source);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(status.message(), HasSubstr(c.error));
    }
    EXPECT_THAT(Kinds(encoder), ElementsAreArray(c.kinds));
  }
  CommandEncoder encoder;
  auto source = FloatTensor({1, 4}, {0, 0, 0, 0});
  // The pipeline has both names, each on the other side: "c" is a fetch and "a" is a feed. Writes
  // search only the feeds and reads only the fetches.
  EXPECT_EQ(session->EncodeWriteFeedTensor(&encoder, "c", *source).code(),
            absl::StatusCode::kNotFound);
  EXPECT_EQ(session->EncodeReadFetchTensor(&encoder, "a", source.get()).code(),
            absl::StatusCode::kNotFound);
}

// Ids become a constant of the feed's type stored into it; a shape other
// than the feed's fails the store, a missing feed fails before anything.
TEST_F(SessionRecordingTest, IdSpansBecomeConstantsStoredIntoTheFeed) {
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  const int ids[] = {1, 2, 3, 4};
  CommandEncoder encoder;
  ASSERT_TRUE(session->EncodeWriteFeedTensor(&encoder, "a", Shape({1, 4}), ids).ok());
  EXPECT_THAT(Kinds(encoder), ElementsAre("constant", "store"));
  // Takes both failing calls. The wrong shape is noticed at the store, after the constant was
  // recorded, while the unknown feed is noticed before its constant is made. Two failures
  // therefore leave a single "constant" behind.
  CommandEncoder refused;
  EXPECT_EQ(session->EncodeWriteFeedTensor(&refused, "a", Shape({4}), ids).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(session->EncodeWriteFeedTensor(&refused, "c", Shape({1, 4}), ids).code(),
            absl::StatusCode::kNotFound);
  EXPECT_THAT(Kinds(refused), ElementsAre("constant"));
}

TEST_F(SessionRecordingTest, WithoutStateEdgesNothingIsZeroedCopiedOrPacked) {
  auto session = Session(tolva_testing::AddPipeline("P"));
  ASSERT_NE(session, nullptr);
  CommandEncoder encoder;
  ASSERT_TRUE(session->EncodeBegin(&encoder).ok());
  ASSERT_TRUE(session->CopyStateEdges(&encoder, &InferenceSessionEncoder::DefaultStateEdgeCopy).ok());
  // A null packed buffer is a valid way to begin, as is the empty list of sessions below.
  ASSERT_TRUE(session->EncodeBeginWithPackedState(&encoder, nullptr).ok());
  ASSERT_TRUE(session->EncodeBeginWithStateCopies(&encoder, {}).ok());
  EXPECT_EQ(session->CalculatePackedStateSize(), 0u);
  absl::StatusOr<std::shared_ptr<Buffer>> packed = session->EncodePackState(&encoder);
  ASSERT_TRUE(packed.ok()) << packed.status();
  // Packing without state edges gives a real buffer of zero bytes and not a null pointer, so
  // callers can use the result without a special case.
  EXPECT_EQ((*packed)->byte_length(), 0u);
  EXPECT_TRUE(Kinds(encoder).empty());
}

TEST_F(SessionRecordingTest, AStepDiscardsTheConsumedStateBeforeStoringTheFetches) {
  auto session = Session(tolva_testing::AccumulatePipeline("step"));
  ASSERT_NE(session, nullptr);
  // One state edge of float32 [1,4]: 4 * 4 = 16 bytes.
  EXPECT_EQ(session->CalculatePackedStateSize(), 16u);
  CommandEncoder encoder;
  ASSERT_TRUE(session->EncodeBegin(&encoder).ok());
  // Zeroes of the state feed and fetch share one constant.
  EXPECT_THAT(Kinds(encoder), ElementsAre("constant", "store", "store"));

  // A separate encoder, so the commands that zero the state are not mixed into the sequence of the
  // step. The order below matters: next_state has to be moved into state before state is loaded
  // for the dispatch, and it may be discarded after the copy because the same step stores it anew.
  CommandEncoder step;
  ASSERT_TRUE(session->EncodeStep(&step).ok());
  EXPECT_THAT(Kinds(step), ElementsAre(
                               // next_state carried into state
                               "load", "store", "discard",
                               // x and state dispatched
                               "load", "load", "dispatch",
                               // state is dead, then y and next_state stored
                               "discard", "store", "store"));
  // Counting from zero, entry 6 is the discard after the dispatch; entry 2 is the earlier one,
  // which drops next_state. Checking the operand tells the two apart, which the list of kinds
  // cannot do.
  Command* discard = *std::next(step.block()->commands().begin(), 6);
  EXPECT_THAT(discard->DebugStringShort(), HasSubstr("discard(state[16])"));
}

TEST_F(SessionRecordingTest, StateEdgesNeedTheirFetchInTheSourceAndTheirFeedHere) {
  auto step = Session(tolva_testing::AccumulatePipeline("step"));
  auto add = Session(tolva_testing::AddPipeline("P"));
  ASSERT_TRUE(step != nullptr && add != nullptr);
  // The edge carries next_state into state. It is a reference into the executable set of `step`,
  // and is applied below to sessions it does not belong to.
  const ExecutableStateEdge& edge = step->executable_set()->state_edges()[0];
  CommandEncoder encoder;
  absl::Status status =
      step->CopyStateEdge(&encoder, *add, edge, &InferenceSessionEncoder::DefaultStateEdgeCopy);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(),
            "Fetch tensor 'next_state' not found on pipeline P; Unable to find state edge");

  // A pipeline whose fetch matches but whose feeds lack the state input.
  PipelineFile renamed = tolva_testing::AccumulatePipeline("other");
  (*Variant(renamed).inputs)[1].name = "carried";
  (*Variant(renamed).state_edges)[0].input = "carried";
  auto other = Session(renamed);
  ASSERT_NE(other, nullptr);
  // Here the source has the fetch next_state, but the destination's feed is called "carried" while
  // the edge still asks for "state". The destination is searched under the edge's own input name,
  // not under that of its own state edge. Like the first failure, this one comes before any load
  // is recorded.
  status = other->CopyStateEdge(&encoder, *step, edge, &InferenceSessionEncoder::DefaultStateEdgeCopy);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "State edge feed 'state' not found on target model other");
  EXPECT_TRUE(Kinds(encoder).empty());
}

TEST_F(SessionRecordingTest, TraceLevelsAddPrints) {
  auto session = Session(tolva_testing::AccumulatePipeline("step"));
  ASSERT_NE(session, nullptr);
  struct Print {
    PrintDisplayMode mode;
    std::string message;
    bool operator==(const Print& other) const {
      return mode == other.mode && message == other.message;
    }
  };
  const Print header{kPrintMessage, "Stepping inference: step"};
  // Indexed by trace level. Level 0 prints nothing, level 1 adds the header, level 2 adds a print
  // for each feed and fetch, and level 3 keeps the same messages with another display mode.
  const std::vector<std::vector<Print>> expected = {
      {},
      {header},
      {header, {3, "FEED x (x)"}, {3, "FEED state (state)"}, {3, "FETCH y (y)"},
       {3, "FETCH next_state (next_state)"}},
      {header, {7, "FEED x (x)"}, {7, "FEED state (state)"}, {7, "FETCH y (y)"},
       {7, "FETCH next_state (next_state)"}},
  };
  for (int level = 0; level <= 4; ++level) {
    SCOPED_TRACE(level);
    absl::SetFlag(&FLAGS_trace_inference, level);
    CommandEncoder encoder;
    ASSERT_TRUE(session->EncodeStep(&encoder).ok());
    std::vector<Print> prints;
    Command* first_print_input = nullptr;
    for (Command* command : encoder.block()->commands()) {
      if (command->type() != Command::Type::kPrint) continue;
      auto* print = static_cast<PrintCommand*>(command);
      // A print command takes the value it reports as its input, so the definition of input 0 is
      // the command that produced that value. Only the first print, the header, is of interest
      // here.
      if (prints.empty()) first_print_input = print->input(0)->definition();
      prints.push_back({print->mode(), print->message()});
    }
    // Level 4 has no entry of its own: min(4, 3) = 3, so levels above 3 must behave like level 3.
    EXPECT_EQ(prints, expected[std::min(level, 3)]);
    // The header rides on the first feed's load.
    if (first_print_input != nullptr) {
      EXPECT_EQ(first_print_input->type(), Command::Type::kLoad);
      EXPECT_THAT(first_print_input->DebugStringShort(), HasSubstr("load(x[16])"));
    }
  }

  // Without a feed there is nothing to carry the header.
  PipelineFile no_feeds = tolva_testing::AddPipeline("none");
  Variant(no_feeds).inputs->clear();
  auto empty = Session(no_feeds);
  ASSERT_NE(empty, nullptr);
  // Level 1 would print the header if there were a feed, so the absence of prints comes from the
  // missing feed and not from tracing being off.
  absl::SetFlag(&FLAGS_trace_inference, 1);
  CommandEncoder encoder;
  // The dispatch itself is refused later by the graph; recording only.
  (void)empty->EncodeStep(&encoder);
  for (Command* command : encoder.block()->commands()) {
    EXPECT_NE(command->type(), Command::Type::kPrint);
  }
}

TEST_F(SessionRecordingTest, AStepWithoutAPlacementFailsNamingTheSession) {
  auto set = manager_->LoadPipeline(PipelineOf(tolva_testing::AccumulatePipeline("step")),
                                    {DevicePlacement()}, nullptr);
  ASSERT_TRUE(set.ok()) << set.status();
  // Loading has its own placement list, so the executable set is good and Initialize succeeds even
  // though the session has none. The failure shows only at EncodeStep. This pipeline has a state
  // edge, so the empty recording also shows that placements are checked before any state is
  // carried.
  InferenceSessionEncoder session(manager_, "step", {});
  ASSERT_TRUE(session.Initialize(*set).ok());
  CommandEncoder encoder;
  absl::Status status = session.EncodeStep(&encoder);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(status.message(), HasSubstr("Session step "));
  EXPECT_TRUE(Kinds(encoder).empty());
}

// Sessions run through TensorFlow Lite by a scheduler.
class SessionRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registration takes no device manager, so it holds for the whole process. The static makes it
    // happen once even if the suite is set up again in the same process, as when tests are
    // repeated, and keeps the status for the later check. It has to be done before a fixture
    // creates its Scheduler.
    static const absl::Status registered = RegisterTfliteDriver(
        std::make_shared<::tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false), 1);
    ASSERT_TRUE(registered.ok()) << registered;
  }

  SessionRunTest() : scheduler_(std::make_unique<Scheduler>()) {}

  std::unique_ptr<InferenceSessionEncoder> Session(const PipelineFile& file) {
    auto session =
        InferenceSessionEncoder::CreateDefaultSession(scheduler_->device_manager(), PipelineOf(file));
    EXPECT_TRUE(session.ok()) << session.status();
    return session.ok() ? *std::move(session) : nullptr;
  }
  // Records with `record` on a new encoder and executes it.
  template <typename Record>
  void Run(const Record& record) {
    // Execute takes ownership of the encoder, so each recording needs a new one. The assertions
    // leave only this helper when they fail; the calling test goes on to its own checks.
    auto encoder = std::make_unique<CommandEncoder>();
    ASSERT_TRUE(record(encoder.get()).ok());
    ASSERT_TRUE(scheduler_->Execute(std::move(encoder)).ok());
  }
  // One step of an accumulate session with x = 0: returns next_state.
  std::vector<float> Step(InferenceSessionEncoder* session) {
    // The accumulate pipeline adds 0.5 to the state when x is zero, so the result tells how many
    // steps have run since the state was set. There is no EncodeBegin here: the state is whatever
    // the previous run left in the session.
    auto x = FloatTensor({1, 4}, {0, 0, 0, 0});
    // The fill of -1 is a value no step yields, so a read that did not happen cannot pass for a
    // result.
    auto next = FloatTensor({1, 4}, {-1, -1, -1, -1});
    Run([&](CommandEncoder* encoder) -> absl::Status {
      RETURN_IF_ERROR(session->EncodeWriteFeedTensor(encoder, "x", *x));
      RETURN_IF_ERROR(session->EncodeStep(encoder));
      return session->EncodeReadFetchTensor(encoder, "next_state", next.get());
    });
    return Floats(*next);
  }

  std::unique_ptr<Scheduler> scheduler_;
};

TEST_F(SessionRunTest, FeedsRunAndCastBackIntoTheCallersTensors) {
  auto session = Session(tolva_testing::AddPipeline("add"));
  ASSERT_NE(session, nullptr);
  auto a = *Tensor::Allocate(DataType::kInt32, Shape({1, 4}));
  const int32_t ints[] = {1, 2, 3, 4};
  // Writes the raw int32 values into the buffer. The conversion to float32 is left to the cast
  // that EncodeWriteFeedTensor records.
  ASSERT_TRUE(a->buffer()->WriteData(0, ints, sizeof(ints)).ok());
  auto b = FloatTensor({1, 4}, {0.5, 0.5, 0.5, 0.5});
  // Steps of 0.5 represent the sums exactly: 1 + 0.5 = 1.5 is stored as 3 and 4 + 0.5 = 4.5 as 9,
  // so the comparison below needs no tolerance.
  auto c = *Tensor::Allocate(DataType::kUint8, Shape({1, 4}), QuantizationParams(0, 0.5));
  Run([&](CommandEncoder* encoder) -> absl::Status {
    RETURN_IF_ERROR(session->EncodeWriteFeedTensor(encoder, "a", *a));
    RETURN_IF_ERROR(session->EncodeWriteFeedTensor(encoder, "b", *b));
    RETURN_IF_ERROR(session->EncodeRun(encoder));
    return session->EncodeReadFetchTensor(encoder, "c", c.get());
  });
  EXPECT_THAT(Floats(*c), ElementsAre(1.5, 2.5, 3.5, 4.5));
  // The deadline has already passed, so the call cannot wait. It succeeds only if the scheduler is
  // idle by now.
  EXPECT_TRUE(scheduler_->WaitIdle(absl::InfinitePast()).ok());

  // The direct forms act on the buffers at once.
  auto direct = FloatTensor({1, 4}, {0, 0, 0, 0});
  ASSERT_TRUE(session->ReadFetchTensor("c", direct.get()).ok());
  EXPECT_THAT(Floats(*direct), ElementsAre(1.5, 2.5, 3.5, 4.5));
  // Nothing is recorded or executed here, yet the feed changes from 1, 2, 3, 4 to the four values
  // of b.
  ASSERT_TRUE(session->WriteFeedTensor("a", *b).ok());
  EXPECT_THAT(Floats(**session->LookupFeed("a")), ElementsAre(0.5, 0.5, 0.5, 0.5));
}

TEST_F(SessionRunTest, StateCarriesAcrossStepsAndThroughAPackedBuffer) {
  auto session = Session(tolva_testing::AccumulatePipeline("step"));
  ASSERT_NE(session, nullptr);
  Run([&](CommandEncoder* encoder) { return session->EncodeBegin(encoder); });
  EXPECT_THAT(Step(session.get()), ElementsAre(0.5, 0.5, 0.5, 0.5));
  EXPECT_THAT(Step(session.get()), ElementsAre(1, 1, 1, 1));
  EXPECT_THAT(Step(session.get()), ElementsAre(1.5, 1.5, 1.5, 1.5));

  std::shared_ptr<Buffer> packed;
  // At this point three steps have brought the state to 3 * 0.5 = 1.5. `packed` lives outside the
  // lambda because the buffer has to outlast the encoder that fills it.
  Run([&](CommandEncoder* encoder) -> absl::Status {
    ASSIGN_OR_RETURN(packed, session->EncodePackState(encoder));
    return absl::OkStatus();
  });
  ASSERT_EQ(packed->byte_length(), 16u);
  std::vector<float> bytes(4);
  ASSERT_TRUE(packed->ReadData(0, bytes.data(), 16).ok());
  EXPECT_THAT(bytes, ElementsAre(1.5, 1.5, 1.5, 1.5));

  // A new run starts from zero, or from the packed state.
  Run([&](CommandEncoder* encoder) { return session->EncodeBegin(encoder); });
  EXPECT_THAT(Step(session.get()), ElementsAre(0.5, 0.5, 0.5, 0.5));
  auto other = Session(tolva_testing::AccumulatePipeline("step"));
  ASSERT_NE(other, nullptr);
  // The packed copy still holds 1.5 although the first session has begun again since, so the first
  // step gives 1.5 + 0.5 = 2. A step first carries the fetch into the feed, so unpacking into the
  // feed alone would be overwritten before the dispatch.
  Run([&](CommandEncoder* encoder) { return other->EncodeBeginWithPackedState(encoder, packed); });
  EXPECT_THAT(Step(other.get()), ElementsAre(2, 2, 2, 2));
}

TEST_F(SessionRunTest, StatesCopyFromOtherSessionsByName) {
  // "first" computes state = a + b; the step session's state edge reads and
  // writes "state", so the copy reaches its feed and its fetch.
  PipelineFile first_file = tolva_testing::AddPipeline("first");
  (*Variant(first_file).outputs)[0].name = "state";
  // The output and the state edge that refers to it are renamed together; with only one of them
  // changed, the edge would name an output the pipeline does not have.
  PipelineFile step_file = tolva_testing::AccumulatePipeline("step");
  (*Variant(step_file).outputs)[1].name = "state";
  (*Variant(step_file).state_edges)[0].output = "state";
  auto first = Session(first_file);
  auto step = Session(step_file);
  ASSERT_TRUE(first != nullptr && step != nullptr);
  auto a = FloatTensor({1, 4}, {1, 2, 3, 4});
  // Both inputs are the same tensor, so the first session's fetch "state" becomes 2, 4, 6, 8.
  Run([&](CommandEncoder* encoder) -> absl::Status {
    RETURN_IF_ERROR(first->EncodeWriteFeedTensor(encoder, "a", *a));
    RETURN_IF_ERROR(first->EncodeWriteFeedTensor(encoder, "b", *a));
    return first->EncodeRun(encoder);
  });
  auto x = FloatTensor({1, 4}, {0, 0, 0, 0});
  auto next = FloatTensor({1, 4}, {0, 0, 0, 0});
  Run([&](CommandEncoder* encoder) -> absl::Status {
    // Takes the place of EncodeBegin, which would zero the state. The copied 2, 4, 6, 8 plus 0.5
    // give the values expected below.
    RETURN_IF_ERROR(step->EncodeBeginWithStateCopy(encoder, *first));
    RETURN_IF_ERROR(step->EncodeWriteFeedTensor(encoder, "x", *x));
    RETURN_IF_ERROR(step->EncodeStep(encoder));
    return step->EncodeReadFetchTensor(encoder, "state", next.get());
  });
  EXPECT_THAT(Floats(*next), ElementsAre(2.5, 4.5, 6.5, 8.5));
}

TEST_F(SessionRunTest, ModelSessionsComeFromTheirRefs) {
  tolva_testing::ScratchDir dir;
  dir.Write("pipes/add.vipe", tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add")));
  dir.Write("pipes/step.vipe",
            tolva_testing::WritePipelineFile(tolva_testing::AccumulatePipeline("step")));
  PipelineRef add_ref, step_ref, shadowed_ref;
  add_ref.set_name("p");
  add_ref.set_path("pipes/add.vipe");
  shadowed_ref.set_name("p");
  shadowed_ref.set_path("pipes/step.vipe");
  step_ref.set_name("q");
  step_ref.set_path("pipes/step.vipe");
  // Two refs share the name "p", and the first in this list is the one used. The names of the
  // sessions, "add" and "step", come from the pipelines and not from the refs.
  const PipelineRef* refs[] = {&add_ref, &shadowed_ref, &step_ref};
  const auto& manager = scheduler_->device_manager();

  {
    LogCapture log;
    PipelineSessionTargets none;
    EXPECT_TRUE(CreatePipelineSessionEncoders(manager, dir.Path(""), refs, &none).ok());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
                ElementsAre("Creating sessions for 0 pipelines..."));
  }

  std::unique_ptr<InferenceSessionEncoder> p, q, missing;
  // The expectations depend on this order: p is filled, the second name has no ref and ends the
  // call, and q is not reached. Sessions made before a failure stay with the caller.
  PipelineSessionTargets targets = {{"p", &p}, {"encoder_embed_ids_0", &missing}, {"q", &q}};
  absl::Status status = CreatePipelineSessionEncoders(manager, dir.Path(""), refs, &targets);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "Unable to find a pipeline ref for 'encoder_embed_ids_0'");
  ASSERT_NE(p, nullptr);  // made before the failure, from the first ref of its name
  EXPECT_EQ(p->name(), "add");
  EXPECT_EQ(q, nullptr);

  // The map form looks the path up among the caller's bytes.
  const std::string bytes = tolva_testing::WritePipelineFile(tolva_testing::AccumulatePipeline("step"));
  // The map holds views into `bytes` and no copy, so the string has to stay alive while the
  // pipelines are loaded from it.
  absl::flat_hash_map<std::string, absl::Span<const uint8_t>> files = {
      {"pipes/step.vipe",
       absl::Span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}};
  PipelineSessionTargets from_map = {{"q", &q}};
  ASSERT_TRUE(CreatePipelineSessionEncoders(manager, files, refs, &from_map).ok());
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->name(), "step");
  // The first ref called "p" points to pipes/add.vipe, which the map lacks. The second one points
  // to pipes/step.vipe, which it has, but a missing file does not make the search move on to it.
  PipelineSessionTargets absent = {{"p", &p}};
  status = CreatePipelineSessionEncoders(manager, files, refs, &absent);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(),
            "Unable to find a pipeline ref for 'p'; in package file \"pipes/add.vipe\"");

  // A pipeline that does not load names its file.
  const std::string noise = "not a pipeline";
  files = {{"pipes/add.vipe", absl::Span<const uint8_t>(
                                  reinterpret_cast<const uint8_t*>(noise.data()), noise.size())}};
  status = CreatePipelineSessionEncoders(manager, files, refs, &absent);
  // The loader's own code and wording are left open. What is fixed is that the error ends with the
  // path from the ref, so a bad file can be found among several.
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(std::string(status.message()), EndsWith("; in package file \"pipes/add.vipe\""));
}

TEST_F(SessionRunTest, RefPathsLeavingTheModelDirectoryAreRefused) {
  tolva_testing::ScratchDir dir;
  const std::string bytes = tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add"));
  dir.Write("model/add.vipe", bytes);
  // The same valid pipeline is placed next to the model directory, so every path below names a
  // file that exists or would load if followed. A refusal then has to come from the path itself.
  dir.Write("outside.vipe", bytes);
  const std::string model_dir = dir.Path("model");
  // Four ways out of the directory: a parent step, an absolute path, a path that goes down one
  // level and up two, and a parent step behind a "file:" prefix. The third starts with an ordinary
  // name, so looking only at the start of a path would not catch it.
  for (const std::string& path : {std::string("../outside.vipe"), dir.Path("outside.vipe"),
                                  std::string("sub/../../outside.vipe"),
                                  std::string("file:../outside.vipe")}) {
    SCOPED_TRACE(path);
    PipelineRef ref;
    ref.set_name("p");
    ref.set_path(path);
    const PipelineRef* refs[] = {&ref};
    std::unique_ptr<InferenceSessionEncoder> p;
    PipelineSessionTargets targets = {{"p", &p}};
    absl::Status status =
        CreatePipelineSessionEncoders(scheduler_->device_manager(), model_dir, refs, &targets);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(status.message(), HasSubstr(path));
    // A refused ref leaves the caller's pointer untouched.
    EXPECT_EQ(p, nullptr);
  }
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
