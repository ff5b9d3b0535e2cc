/*
 * Appends dispatch, print and event commands to a block, then checks both what was recorded and
 * what evaluation did. The fixture supplies the arena, the value allocator, the block and a host
 * queue. Dispatch tests add a second driver through a rig, because Append places a dispatch on the
 * driver its executable set was loaded for; print and event commands are placed by the tests or by
 * Run(). Evaluation is observed through the returned status, the output buffers, captured standard
 * error and the queue's log, whose entries read like "dispatch step.1" or "wait a".
 */
#include "vantor/device/inference/ir/dispatch_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using tolva_testing::HostTestQueue;

// A driver "cpu" whose queue records what it runs, and the running-sum
// pipeline "step" with variants of strides 8 and 16 on it: inputs "x"
// [stride, 4] (strided along axis 0) and "state" [1, 4].
class DispatchTest : public IrTest {
 protected:
  // A fatal failure here keeps the test body from running, so no test sees a null set_.
  void SetUp() override {
    cpu_ = rig_.AddDriver("cpu", {{"cpu0", tolva_testing::kAllQueueCaps}});
    auto set = rig_.Load(tolva_testing::AccumulatePipeline("step", {8, 16}), "cpu");
    ASSERT_TRUE(set.ok()) << set.status();
    set_ = *set;
  }

  // Appends a dispatch with `rows` rows of x and one row of state, in the set's input order. The
  // values have no buffers yet: Append decides from types and shapes, and a test that evaluates
  // must supply the buffers first.
  absl::StatusOr<DispatchCommand*> DispatchRows(int rows, Value* predicate = nullptr) {
    Value* inputs[] = {NewValue(DataType::kFloat32, {rows, 4}),
                       NewValue(DataType::kFloat32, {1, 4})};
    return DispatchCommand::Append(&block_, set_, predicate, inputs, DevicePlacement());
  }

  // Declared before set_, so the fixture's reference to the set is released before the rig is
  // destroyed.
  tolva_testing::DeviceTestRig rig_;
  tolva_testing::HostTestDriver* cpu_ = nullptr;
  std::shared_ptr<DeviceExecutableSet> set_;
};

// Covers an exact stride, a stride that goes once into the input, and the fallback. The output
// takes its rows from the chosen variant, not from the input: 12 rows and 4 rows both run variant
// 0 and give 8 output rows.
TEST_F(DispatchTest, TheVariantIsTheFirstWhoseStrideGoesOnceIntoTheInput) {
  struct Case {
    int rows;
    int variant;
    int output_rows;
  };
  // 16 / 8 = 2 passes over the first variant; 12 / 8 = 1 takes it; 4
  // matches neither and falls back to the first.
  for (const Case& c : {Case{8, 0, 8}, Case{16, 1, 16}, Case{12, 0, 8}, Case{4, 0, 8}}) {
    absl::StatusOr<DispatchCommand*> dispatch = DispatchRows(c.rows);
    ASSERT_TRUE(dispatch.ok()) << dispatch.status();
    EXPECT_EQ((*dispatch)->variant_index(), c.variant) << c.rows;
    EXPECT_EQ((*dispatch)->output(0)->attr().shape, Shape({c.output_rows, 4})) << c.rows;
    // The placement was left at its default, so the queue follows from the set's driver: this is
    // cpu_'s queue, not the fixture's own queue_.
    EXPECT_EQ((*dispatch)->device_queue(), cpu_->queue(0));
  }
}

// With strides 2 and 3, three rows go once into the variant of two as well;
// the variant of their own extent comes first.
TEST_F(DispatchTest, AVariantOfTheInputsOwnExtentComesFirst) {
  auto set = rig_.Load(tolva_testing::AccumulatePipeline("pair", {2, 3}), "cpu");
  ASSERT_TRUE(set.ok()) << set.status();
  struct Case {
    int rows;
    int variant;
  };
  // Two rows equal the first stride. Three equal the second, although 3 / 2 = 1 would already
  // accept the first. Five equal neither: 5 / 2 = 2 passes over the first, 5 / 3 = 1 takes the
  // second.
  for (const Case& c : {Case{2, 0}, Case{3, 1}, Case{5, 1}}) {
    Value* inputs[] = {NewValue(DataType::kFloat32, {c.rows, 4}),
                       NewValue(DataType::kFloat32, {1, 4})};
    absl::StatusOr<DispatchCommand*> dispatch =
        DispatchCommand::Append(&block_, *set, nullptr, inputs, DevicePlacement());
    ASSERT_TRUE(dispatch.ok()) << dispatch.status();
    EXPECT_EQ((*dispatch)->variant_index(), c.variant) << c.rows;
  }
}

TEST_F(DispatchTest, InputCountAndTypesMustMatchTheSet) {
  Value* one[] = {NewValue(DataType::kFloat32, {8, 4})};
  absl::Status status =
      DispatchCommand::Append(&block_, set_, nullptr, one, DevicePlacement()).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Executable requires 2 inputs but only 1 were provided");
  // The count must be equal, so one input too many is refused just as one too few is.
  Value* three[] = {one[0], NewValue(DataType::kFloat32, {1, 4}), one[0]};
  status = DispatchCommand::Append(&block_, set_, nullptr, three, DevicePlacement()).status();
  EXPECT_EQ(status.message(), "Executable requires 2 inputs but only 3 were provided");
  // The count and the shapes fit here, which leaves the int32 state as the one mismatch. The
  // message has to carry both the underlying reason and the name of the edge.
  Value* ints[] = {one[0], NewValue(DataType::kInt32, {1, 4})};
  status = DispatchCommand::Append(&block_, set_, nullptr, ints, DevicePlacement()).status();
  EXPECT_THAT(status.message(), HasSubstr("Tensors differ in data type; "));
  EXPECT_THAT(status.message(),
              HasSubstr("Input state attributes do not match the expectations of the executable"));
  // None of the three refused calls may leave a half-built dispatch behind for a later evaluation
  // to run.
  EXPECT_TRUE(block_.commands().empty());
}

TEST_F(DispatchTest, AConstantTruePredicateIsDroppedAndItsUnusedConstantErased) {
  ConstantCommand* truth = *ConstantCommand::Append(
      &block_, TensorAttr(DataType::kBool, {}), ScalarValue(DataType::kBool, {}, 1.0f));
  Value* predicate = truth->output(0);
  DispatchCommand* dispatch = *DispatchRows(8, predicate);
  EXPECT_FALSE(dispatch->is_predicated());
  // Only x and state are inputs; the dropped predicate is not counted as a third.
  EXPECT_EQ(dispatch->inputs().size(), 2);
  // The constant command stood first in the block, so its erasure leaves the dispatch alone at the
  // front.
  ASSERT_EQ(block_.commands().size(), 1u);
  EXPECT_EQ(block_.commands().front(), dispatch);
  EXPECT_THAT(dispatch->DebugStringShort(), HasSubstr("= dispatch(step.0, %v"));
  EXPECT_THAT(dispatch->DebugStringShort(), Not(HasSubstr("_pred")));

  // A predicate someone else reads keeps its constant.
  ConstantCommand* shared = *ConstantCommand::Append(&block_, predicate);
  // This identity command is the other reader that keeps the constant in the block.
  ASSERT_TRUE(IdentityCommand::Append(&block_, shared->output(0)).ok());
  DispatchRows(8, shared->output(0)).value();
  EXPECT_EQ(shared->block(), &block_);
  // The first dispatch, the shared constant, the identity and the second dispatch.
  EXPECT_EQ(block_.commands().size(), 4u);
}

TEST_F(DispatchTest, APredicateThatIsNotConstantTrueFails) {
  Value* falsehood = *values_.AllocateConstant(TensorAttr(DataType::kBool, {}),
                                               ScalarValue(DataType::kBool, {}, 0.0f));
  // One predicate is constant but false, the other has no value known at append time. Both are
  // refused with the same text.
  for (Value* predicate : {falsehood, NewValue(DataType::kBool, {})}) {
    absl::Status status = DispatchRows(8, predicate).status();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              "Executable set step does not support predication but a non-constant predicate "
              "value was specified during dispatch");
  }
}

TEST_F(DispatchTest, EvaluationRunsTheChosenVariantOnItsQueue) {
  DispatchCommand* dispatch = *DispatchRows(16);
  // With float32 elements, x needs 16 * 4 * 4 = 256 bytes and state 1 * 4 * 4 = 16.
  for (int32_t i = 0; i < dispatch->inputs().size(); ++i) {
    const TensorAttr& attr = dispatch->input(i)->attr();
    ASSERT_TRUE(dispatch->input(i)
                    ->MakeBuffer(NewBuffer(DataTypeSize(attr.data_type) * attr.shape.element_count()))
                    .ok());
  }
  GiveOutputsBuffers();
  // Evaluates the block directly because Run() would first move the dispatch from cpu_'s queue to
  // the fixture's queue_, and the log checked below would stay empty.
  EvaluationContext context{&resources_};
  ASSERT_TRUE(block_.Evaluate(&context).ok());
  // The suffix is the variant index: 16 rows match the stride of 16, which is variant 1.
  EXPECT_THAT(cpu_->queue(0)->log(), ElementsAre("dispatch step.1"));
  // The set stays alive with the evaluation: held here, by the command and
  // by the evaluation's resources.
  EXPECT_EQ(set_.use_count(), 3);
}

TEST_F(DispatchTest, DebugTextsNameTheEdges) {
  DispatchCommand* dispatch = *DispatchRows(8);
  const std::string text = dispatch->DebugString();
  EXPECT_THAT(text, HasSubstr("   in[x]: "));
  EXPECT_THAT(text, HasSubstr("   in[state]: "));
  EXPECT_THAT(text, HasSubstr("  out[next_state]: "));
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  dispatch->SerializeDebugJson(&out);
  EXPECT_THAT(json, HasSubstr("\"isPredicated\": false, \"executableSet\": {\"name\": \"step\""));
  EXPECT_THAT(json, HasSubstr("\"type\": \"dispatch\", \"sideEffects\": true"));
}

using PrintTest = IrTest;

TEST_F(PrintTest, ModesChooseWhatIsWritten) {
  struct Case {
    PrintDisplayMode mode;
    std::string message;
    std::string written;
  };
  const Case cases[] = {
      {kPrintMessage, "", ""},
      {kPrintMessage, "hello", "hello\n"},
      {kPrintValue, "hello", "float32 [2] (unquant)\n"},
      {kPrintMessage | kPrintValue, "x:", "x: float32 [2] (unquant)\n1 2\n"},
      // The raw elements only of quantised values.
      {kPrintMessage | kPrintValue | kPrintRawQuantized, "x:",
       "x: float32 [2] (unquant)\n1 2\n"},
  };
  // Each round erases its print at the end, so every evaluation runs and captures a single print.
  for (const Case& c : cases) {
    Value* value = ValueWith<float>(DataType::kFloat32, {2}, {1.0f, 2.0f});
    PrintCommand* print = *PrintCommand::Append(&block_, c.mode, c.message, value);
    GiveOutputsBuffers();
    print->set_device_queue(queue_);
    EvaluationContext context{&resources_};
    ::testing::internal::CaptureStderr();
    // The status is checked only after the capture has ended. An ASSERT that returned in between
    // would leave standard error redirected for the tests that follow.
    absl::Status status = block_.Evaluate(&context);
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status;
    EXPECT_EQ(written, c.written) << c.mode;
    // The output must hold the input's data in every mode, also when nothing was written.
    EXPECT_EQ(Read<float>(print->output(0)), (std::vector<float>{1.0f, 2.0f}));
    ASSERT_TRUE(block_.EraseCommand(print).ok());
  }
}

TEST_F(PrintTest, AValueSharingItsOutputsRangeIsNotCopied) {
  Value* value = ValueWith<float>(DataType::kFloat32, {2}, {1.0f, 2.0f});
  PrintCommand* print = *PrintCommand::Append(&block_, kPrintMessage, "", value);
  // The output gets the input's own buffer, so source and target are one range. The log then shows
  // the sync that lets earlier work finish, and no copy.
  ASSERT_TRUE(print->output(0)->MakeBuffer(value->buffer()).ok());
  ASSERT_TRUE(Run().ok());
  EXPECT_THAT(driver_.queue(0)->log(), ElementsAre("sync PrintCommand"));
}

TEST_F(PrintTest, TheMessageIsEscapedInJson) {
  // Mode 5 is kPrintMessage | kPrintRawQuantized, 1 + 4, and appears in the JSON as that number.
  // The print is not evaluated, so its value needs no buffer.
  PrintCommand* print =
      *PrintCommand::Append(&block_, 5, "a \"b\" \\c", NewValue(DataType::kInt32, {}));
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  print->SerializeDebugJson(&out);
  EXPECT_THAT(json, HasSubstr("\"printDisplayMode\": 5, \"message\": \"a \\\"b\\\" \\\\c\", "));
}

using EventsTest = IrTest;

TEST_F(EventsTest, TheFirstFailingEventEndsTheList) {
  ref_ptr<Event> a = make_ref<Event>("a");
  ref_ptr<Event> b = make_ref<Event>("b");
  ref_ptr<Event> c = make_ref<Event>("c");
  // Both outcomes are settled before the block runs, so no wait has to block: a passes, b returns
  // its own error, and c is not reached.
  ASSERT_TRUE(a->Signal().ok());
  ASSERT_TRUE(b->Fail(absl::DataLossError("lost")).ok());
  WaitEventsCommand* wait = *WaitEventsCommand::Append(&block_, {a, b, c}, absl::Seconds(5));
  // No queue is set before Run(), hence the blank brackets. The leading comma follows an empty
  // list of inputs.
  EXPECT_EQ(wait->DebugStringShort(), "(    ) wait_events(, a, b, c)");
  absl::Status status = Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kDataLoss);
  // "c" was never signalled: waiting for it would have timed out.
  EXPECT_THAT(driver_.queue(0)->log(), ElementsAre("wait a"));
}

TEST_F(EventsTest, SignalsInOrderAndEmptyListsPass) {
  ref_ptr<Event> e0 = make_ref<Event>("e0");
  ref_ptr<Event> e1 = make_ref<Event>("e1");
  SignalEventsCommand* signal = *SignalEventsCommand::Append(&block_, {e0, e1});
  // An empty list succeeds without a log entry, even with a timeout of zero.
  ASSERT_TRUE(SignalEventsCommand::Append(&block_, {}).ok());
  ASSERT_TRUE(WaitEventsCommand::Append(&block_, {}, absl::ZeroDuration()).ok());
  // e1 is signalled earlier in the same block, so this wait depends on the commands running in
  // block order.
  ASSERT_TRUE(WaitEventsCommand::Append(&block_, {e1}, absl::Seconds(5)).ok());
  absl::Status status = Run();
  ASSERT_TRUE(status.ok()) << status;
  EXPECT_THAT(driver_.queue(0)->log(), ElementsAre("signal e0", "signal e1", "wait e1"));
  EXPECT_EQ(signal->DebugString(),
            "[cpu0] signal_events(, e0, e1)\n  event: e0\n  event: e1\n");
  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  signal->SerializeDebugJson(&out);
  EXPECT_THAT(json, HasSubstr("{\"events\": [{\"id\": "));
  EXPECT_THAT(json, HasSubstr("\"debugName\": \"e1\""));
}

// A plan's own sync points: every evaluation of the same block signals and
// waits on a fresh event, never the mark it recorded.
TEST_F(EventsTest, EveryEvaluationSignalsAFreshEventForAPerEvaluationMark) {
  ref_ptr<Event> mark = make_ref<Event>("e0", Event::Scope::kPerEvaluation);
  // Both commands record the same mark, so within one evaluation they must resolve to the same
  // fresh event. A wait on another event would run into its timeout.
  ASSERT_TRUE(SignalEventsCommand::Append(&block_, {mark}).ok());
  ASSERT_TRUE(WaitEventsCommand::Append(&block_, {mark}, absl::Seconds(5)).ok());
  // One round would not tell a fresh event from the mark itself; from the second on, a reused
  // event would already be signalled.
  for (int evaluation = 0; evaluation < 3; ++evaluation) {
    absl::Status status = Run();
    ASSERT_TRUE(status.ok()) << "evaluation " << evaluation << ": " << status;
  }
  EXPECT_THAT(driver_.queue(0)->log(), ElementsAre("signal e0", "wait e0", "signal e0", "wait e0",
                                                   "signal e0", "wait e0"));
  // The mark only stands for the events and is itself not signalled.
  EXPECT_FALSE(mark->is_live());
}

// A shared event is the caller's: it is signalled once, and a second
// evaluation says so rather than waiting on a stale signal.
TEST_F(EventsTest, ASharedEventIsSignalledByOneEvaluationOnly) {
  ref_ptr<Event> shared = make_ref<Event>("done");
  ASSERT_TRUE(SignalEventsCommand::Append(&block_, {shared}).ok());
  ASSERT_TRUE(Run().ok());
  // In contrast to a mark, the caller's own object receives the signal.
  EXPECT_TRUE(shared->is_live());
  // The block is unchanged, but the event is already live, so the second signal fails and
  // evaluation passes that status on.
  EXPECT_EQ(Run().code(), absl::StatusCode::kFailedPrecondition);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
