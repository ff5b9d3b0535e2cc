/*
 * Drives small models through the interpreter and checks when it demands allocation, whose memory
 * it reads and writes, and which graphs it refuses. The graphs use two custom kernels, one whose
 * output shape is known at prepare and one that sizes its output while running. The fixture turns
 * a model writer's bytes into a model and then an interpreter, and tests go on to AllocateTensors
 * and Invoke. Failures are matched against the text gathered by the error collector, and prepares
 * are counted in a global.
 */
#include "tensorflow/lite/interpreter.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/kernel_util.h"
#include "tensorflow/lite/model_builder.h"
#include "tensorflow/lite/mutable_op_resolver.h"
#include "tensorflow/lite/profiling/noop_profiler.h"
#include "tensorflow/lite/profiling/time.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_model_writer.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::TfliteErrorCollector;
using tolva_testing::TfliteModelWriter;

// Lives as long as the process and is not reset by the fixture, so a test that checks it sets it
// to zero first.
int interpreter_test_prepares = 0;

// "AddOne": y = x + 1, same shape; counts its prepares.
TfLiteStatus InterpreterTestAddOnePrepare(TfLiteContext* context, TfLiteNode* node) {
  // Counted ahead of the checks, so a prepare that fails is counted too.
  ++interpreter_test_prepares;
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, input->type, kTfLiteFloat32);
  // ResizeTensor takes ownership of the dims it is given, so it gets a copy; the input keeps its
  // own array.
  return context->ResizeTensor(context, GetOutput(context, node, 0),
                               TfLiteIntArrayCopy(input->dims));
}

// Loops over the input's element count, which fits the output because prepare gave both the same
// dims. With no elements neither data pointer is touched.
TfLiteStatus InterpreterTestAddOneInvoke(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  for (int64_t i = 0; i < NumElements(input); ++i) output->data.f[i] = input->data.f[i] + 1.0f;
  return kTfLiteOk;
}

// "Iota": input int32 [1] n; output float [n] = 0 … n-1, sized while running.
TfLiteStatus InterpreterTestIotaPrepare(TfLiteContext* context, TfLiteNode* node) {
  // The length is a value inside the input tensor, not part of its shape, so it cannot be known
  // before the graph runs. Marking the output dynamic puts off its allocation until invoke calls
  // ResizeTensor.
  SetTensorToDynamic(GetOutput(context, node, 0));
  return kTfLiteOk;
}

TfLiteStatus InterpreterTestIotaInvoke(TfLiteContext* context, TfLiteNode* node) {
  const int n = GetTensorData<int32_t>(GetInput(context, node, 0))[0];
  TfLiteTensor* output = GetOutput(context, node, 0);
  TfLiteIntArray* dims = TfLiteIntArrayCreate(1);
  dims->data[0] = n;
  // Must come before the writes, since this is what gives the dynamic output its memory. The dims
  // array now belongs to the tensor. For n = 0 the loop below does not run, so the data pointer is
  // not used.
  TF_LITE_ENSURE_OK(context, context->ResizeTensor(context, output, dims));
  for (int i = 0; i < n; ++i) output->data.f[i] = static_cast<float>(i);
  return kTfLiteOk;
}

// The registrations are static, so the pointers given to AddCustom stay valid after the resolver
// is returned by value. Their first two entries, init and free, are null because the kernels keep
// no state per node.
MutableOpResolver InterpreterTestResolver() {
  static TfLiteRegistration add_one = {nullptr, nullptr, InterpreterTestAddOnePrepare,
                                       InterpreterTestAddOneInvoke};
  static TfLiteRegistration iota = {nullptr, nullptr, InterpreterTestIotaPrepare,
                                    InterpreterTestIotaInvoke};
  MutableOpResolver resolver;
  resolver.AddCustom("AddOne", &add_one);
  resolver.AddCustom("Iota", &iota);
  return resolver;
}

// Records every event it is given.
class InterpreterTestProfiler : public Profiler {
 public:
  // The tag is copied into a string, so it can be compared after the run whatever becomes of the
  // caller's pointer. `ended` stays false until EndEvent is called with the event's handle.
  struct Event {
    std::string tag;
    EventType type;
    int64_t metadata;
    bool ended = false;
  };
  // The handle is the event's index in `events`: 0 for the first, 1 for the second. EndEvent
  // indexes with it directly, so the vector must not be cleared between a begin and its end. The
  // second metadata value is dropped.
  uint32_t BeginEvent(const char* tag, EventType type, int64_t m1, int64_t) override {
    events.push_back({tag, type, m1});
    return static_cast<uint32_t>(events.size() - 1);
  }
  void EndEvent(uint32_t handle) override { events[handle].ended = true; }
  std::vector<Event> events;
};

class InterpreterTest : public ::testing::Test {
 protected:
  // A failed ASSERT only returns from this function, so tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop before they use a null interpreter.
  void Build(const TfliteModelWriter& w) {
    // Kept in the fixture because the model reads this buffer in place instead of copying it.
    bytes_ = w.Finish();
    model_ = FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size(), &errors_);
    ASSERT_NE(model_, nullptr) << errors_.text();
    ASSERT_EQ(InterpreterBuilder(*model_, resolver_)(&interpreter_), kTfLiteOk) << errors_.text();
  }

  // x -> AddOne -> h -> AddOne -> y
  static TfliteModelWriter ChainWriter() {
    TfliteModelWriter w;
    // Tensor indices follow the order of the AddTensor calls, so x is 0, h is 1 and y is 2.
    // Several tests use these numbers directly, so a tensor added earlier in the list would break
    // them.
    const int x = w.AddTensor("x", TensorType_FLOAT32, {3});
    const int h = w.AddTensor("h", TensorType_FLOAT32, {3});
    const int y = w.AddTensor("y", TensorType_FLOAT32, {3});
    w.AddCustomOperator("AddOne", {x}, {h});
    w.AddCustomOperator("AddOne", {h}, {y});
    w.SetInputs({x});
    w.SetOutputs({y});
    w.AddSignature("chain", {{"x", x}}, {{"y", y}});
    return w;
  }

  // Members are destroyed from the bottom up: the interpreter goes first, then the model, the
  // bytes, the error collector and the resolver. Keep this order, as the later ones refer to the
  // earlier ones.
  MutableOpResolver resolver_ = InterpreterTestResolver();
  TfliteErrorCollector errors_;
  std::string bytes_;
  std::unique_ptr<FlatBufferModel> model_;
  std::unique_ptr<Interpreter> interpreter_;
};

TEST_F(InterpreterTest, InvokeNeedsAllocationAfterEveryResize) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  EXPECT_EQ(interpreter_->Invoke(), kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("Invoke called on model that is not ready."));
  // Set to zero after the refused Invoke, so that the 2 expected below is one prepare for each
  // AddOne node in this allocation.
  interpreter_test_prepares = 0;
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(interpreter_test_prepares, 2);
  // Nothing changed: no second prepare.
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  // Resizing to the shape the tensor already has keeps the allocation valid: the count stays at 2
  // and Invoke works without another AllocateTensors.
  ASSERT_EQ(interpreter_->ResizeInputTensor(0, {3}), kTfLiteOk);
  EXPECT_EQ(interpreter_test_prepares, 2);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);

  // A shape that really differs makes the interpreter unready again, so Invoke fails until the
  // next AllocateTensors.
  ASSERT_EQ(interpreter_->ResizeInputTensor(0, {2, 2}), kTfLiteOk);
  EXPECT_EQ(interpreter_->Invoke(), kTfLiteError);
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  // Fetched after allocation, since a pointer taken before the resize need not point at the
  // tensor's present memory.
  float* x = interpreter_->typed_input_tensor<float>(0);
  for (int i = 0; i < 4; ++i) x[i] = static_cast<float>(i);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  const TfLiteTensor* y = interpreter_->output_tensor(0);
  // Shape {2, 2} holds four floats of 4 bytes, 16 in all, so the new shape has passed through both
  // nodes. Each value gains 1 twice, turning 0 to 3 into 2 to 5.
  EXPECT_EQ(y->bytes, 16u);
  EXPECT_THAT(std::vector<float>(y->data.f, y->data.f + 4), ElementsAre(2, 3, 4, 5));

  // Three resizes that must be refused: a negative dimension, an index beyond the model's three
  // tensors, and a shape of 65536 * 65536 = 2^32 elements, more than a 32-bit integer can count.
  EXPECT_EQ(interpreter_->ResizeInputTensor(0, {2, -1}), kTfLiteError);
  EXPECT_EQ(interpreter_->ResizeInputTensor(7, {1}), kTfLiteError);
  EXPECT_EQ(interpreter_->ResizeInputTensor(0, {1 << 16, 1 << 16}), kTfLiteError);
}

TEST_F(InterpreterTest, CustomTensorKeepsCallerMemory) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  float in[3] = {10, 20, 30};
  float out[3] = {0, 0, 0};
  for (auto [index, memory] : {std::pair{interpreter_->inputs()[0], in},
                               std::pair{interpreter_->outputs()[0], out}}) {
    TfLiteTensor* t = interpreter_->tensor(index);
    // Has to run before the allocation type is overwritten, because that type decides whether
    // there is memory to free.
    TfLiteTensorDataFree(t);
    t->allocation_type = kTfLiteCustom;
    t->data.f = memory;
  }
  // Allocating again must leave custom tensors alone; the pointer checks after Invoke show that
  // both still use the caller's arrays. The middle tensor h is still the interpreter's to place.
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  EXPECT_EQ(interpreter_->input_tensor(0)->data.f, in);
  EXPECT_EQ(interpreter_->output_tensor(0)->data.f, out);
  // Read from the local array and not through the tensor: 10 became 11 in h and then 12 here.
  EXPECT_THAT(out, ElementsAre(12, 22, 32));
  // A caller tensor cannot grow past the memory it was given.
  EXPECT_EQ(interpreter_->ResizeInputTensor(0, {4}), kTfLiteError);
  // A rebound tensor whose memory was taken away is refused, not read.
  TfLiteTensorDataFree(interpreter_->input_tensor(0));
  EXPECT_EQ(interpreter_->Invoke(), kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("has no data"));
}

TEST_F(InterpreterTest, ReadOnlyParametersBindCallerBytes) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  const int h = 1;
  const float shared[3] = {1.5f, 2.5f, 3.5f};
  // Shape {3} of float32 needs 12 bytes, so a buffer of 8 is refused. The size has to match the
  // type and shape given in the same call.
  EXPECT_EQ(interpreter_->SetTensorParametersReadOnly(0, kTfLiteFloat32, "x", {3}, {0, 0},
                                                      reinterpret_cast<const char*>(shared), 8),
            kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("8 bytes of data do not fit"));
  // A tensor a node writes cannot become a read-only view.
  EXPECT_EQ(interpreter_->SetTensorParametersReadOnly(h, kTfLiteFloat32, "h", {3}, {0, 0},
                                                      reinterpret_cast<const char*>(shared),
                                                      sizeof(shared)),
            kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("Tensor 1 is written by node 0 and cannot be read-only."));
  // No node writes x, so it may become a read-only view. This is done before AllocateTensors,
  // which then has to respect the binding.
  ASSERT_EQ(interpreter_->SetTensorParametersReadOnly(0, kTfLiteFloat32, "x", {3}, {0, 0},
                                                      reinterpret_cast<const char*>(shared),
                                                      sizeof(shared)),
            kTfLiteOk);
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  // Equal addresses prove that the bytes were bound and not copied, so `shared` must stay alive
  // for as long as the interpreter may read it.
  EXPECT_EQ(interpreter_->tensor(0)->data.raw_const, reinterpret_cast<const char*>(shared));
  EXPECT_STREQ(interpreter_->tensor(0)->name, "x");
  const TfLiteTensor* y = interpreter_->output_tensor(0);
  EXPECT_THAT(std::vector<float>(y->data.f, y->data.f + 3), ElementsAre(3.5f, 4.5f, 5.5f));
}

TEST_F(InterpreterTest, ProfilerSeesOneOperatorEventPerNode) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  InterpreterTestProfiler profiler;
  interpreter_->SetProfiler(&profiler);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  ASSERT_EQ(profiler.events.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(profiler.events[i].type, Profiler::EventType::OPERATOR_INVOKE_EVENT);
    EXPECT_EQ(static_cast<int>(profiler.events[i].type), 2);
    // The first metadata value carries the node's index, which tells apart two events with the
    // same tag.
    EXPECT_EQ(profiler.events[i].metadata, i);
    EXPECT_EQ(profiler.events[i].tag, "AddOne");
    EXPECT_TRUE(profiler.events[i].ended);
  }
  // With the profiler detached, a further run must add nothing, so the list keeps its two events.
  interpreter_->SetProfiler(nullptr);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  EXPECT_EQ(profiler.events.size(), 2u);

  profiling::NoopProfiler noop;
  interpreter_->SetProfiler(&noop);
  ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk);
  EXPECT_TRUE(noop.GetProfileEvents().empty());
  // Only asks that the clock does not run backwards; two readings within the same microsecond may
  // be equal.
  const uint64_t t0 = profiling::time::NowMicros();
  EXPECT_GE(profiling::time::NowMicros(), t0);
}

TEST_F(InterpreterTest, NodesAfterARunTimeShapeArePreparedOnEachInvoke) {
  TfliteModelWriter w;
  const int n = w.AddTensor("n", TensorType_INT32, {1});
  // The declared length 0 is only a placeholder; Iota sets the real one on each run.
  const int seq = w.AddTensor("seq", TensorType_FLOAT32, {0});
  const int y = w.AddTensor("y", TensorType_FLOAT32, {0});
  w.AddCustomOperator("Iota", {n}, {seq});
  w.AddCustomOperator("AddOne", {seq}, {y});
  w.SetInputs({n});
  w.SetOutputs({y});
  // Each pass builds a new interpreter from the same writer, so neither the option nor any tensor
  // state carries over to the next.
  for (bool release : {false, true}) {
    SCOPED_TRACE(release);
    ASSERT_NO_FATAL_FAILURE(Build(w));
    InterpreterOptions options;
    options.SetEnsureDynamicTensorsAreReleased(release);
    ASSERT_EQ(interpreter_->ApplyOptions(&options), kTfLiteOk);
    interpreter_test_prepares = 0;
    ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
    EXPECT_EQ(interpreter_test_prepares, 0);  // waits for Iota's output
    // The lengths shrink and end at zero, so a run that kept the previous shape, or could not
    // handle an empty tensor, would fail the checks below.
    for (int count : {4, 2, 0}) {
      interpreter_->typed_input_tensor<int32_t>(0)[0] = count;
      ASSERT_EQ(interpreter_->Invoke(), kTfLiteOk) << errors_.text();
      // Fetched again after each Invoke because the output's dims and memory may change with the
      // length.
      const TfLiteTensor* out = interpreter_->output_tensor(0);
      ASSERT_EQ(out->dims->size, 1);
      ASSERT_EQ(out->dims->data[0], count);
      for (int i = 0; i < count; ++i) EXPECT_EQ(out->data.f[i], i + 1.0f);
      // The run-time-sized tensor is gone after its last reader when asked.
      EXPECT_EQ(interpreter_->tensor(seq)->data.raw == nullptr, release);
    }
    // One prepare of AddOne in each of the three Invokes; Iota's prepare does not count itself.
    EXPECT_EQ(interpreter_test_prepares, 3);
  }
}

TEST_F(InterpreterTest, ANodeListedBeforeTheProducerOfARunTimeTensorFails) {
  TfliteModelWriter w;
  const int n = w.AddTensor("n", TensorType_INT32, {1});
  const int seq = w.AddTensor("seq", TensorType_FLOAT32, {3});
  const int y = w.AddTensor("y", TensorType_FLOAT32, {3});
  w.AddCustomOperator("AddOne", {seq}, {y});
  w.AddCustomOperator("Iota", {n}, {seq});
  w.SetInputs({n});
  w.SetOutputs({y});
  ASSERT_NO_FATAL_FAILURE(Build(w));
  // Allocation succeeds because seq declares shape {3}, which is enough for AddOne to be prepared.
  // The wrong order only shows when the nodes run.
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk) << errors_.text();
  interpreter_->typed_input_tensor<int32_t>(0)[0] = 3;
  // AddOne would read the memory Iota has not made yet.
  EXPECT_EQ(interpreter_->Invoke(), kTfLiteError);
  EXPECT_THAT(errors_.text(), HasSubstr("tensor 1 (seq) has no data"));
}

TEST_F(InterpreterTest, NodesAndRegistrations) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  EXPECT_EQ(interpreter_->nodes_size(), 2u);
  EXPECT_EQ(interpreter_->tensors_size(), 3u);
  // Node 1 is the second AddOne, so its input is tensor 1, the h written by node 0.
  const auto* node = interpreter_->node_and_registration(1);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->second.custom_name, "AddOne");
  EXPECT_EQ(node->second.builtin_code, BuiltinOperator_CUSTOM);
  EXPECT_EQ(node->first.inputs->data[0], 1);
  // The model has nodes 0 and 1 only. An index out of range, here or in tensor(-1) below, gives
  // null, so callers can test the result.
  EXPECT_EQ(interpreter_->node_and_registration(2), nullptr);
  EXPECT_EQ(interpreter_->tensor(-1), nullptr);
  EXPECT_STREQ(interpreter_->GetInputName(0), "x");
  EXPECT_STREQ(interpreter_->GetOutputName(0), "y");
}

TEST_F(InterpreterTest, NodesThatShareTheTensorsTheyWriteAreRefused) {
  // A node writing its own input (a batch matrix product resized its input
  // under itself and read past it), two nodes writing one tensor, and one
  // node naming an output twice.
  struct Case {
    const char* name;
    std::vector<std::pair<std::vector<int>, std::vector<int>>> nodes;  // inputs, outputs
    const char* error;
  };
  // The numbers are tensor indices, 0 for x and 1 for y. In the second case both nodes write
  // tensor 1, and the message names node 1, the one that comes second.
  const Case cases[] = {
      {"in place", {{{1}, {1}}}, "Node 0: tensor 1 is both an input and an output"},
      {"two writers", {{{0}, {1}}, {{0}, {1}}}, "Node 1: tensor 1 is written twice"},
      {"one output twice", {{{0}, {1, 1}}}, "Node 0: tensor 1 is written twice"},
  };
  for (const Case& c : cases) {
    TfliteModelWriter w;
    const int x = w.AddTensor("x", TensorType_FLOAT32, {3});
    const int y = w.AddTensor("y", TensorType_FLOAT32, {3});
    for (const auto& [inputs, outputs] : c.nodes) w.AddCustomOperator("AddOne", inputs, outputs);
    w.SetInputs({x});
    w.SetOutputs({y});
    bytes_ = w.Finish();
    // Cleared so that a message left by the previous case cannot satisfy the check for this one.
    // The fixture's Build is not used because it asserts success, while here the builder itself
    // must refuse the graph.
    errors_.Clear();
    model_ = FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size(), &errors_);
    ASSERT_NE(model_, nullptr) << c.name << ": " << errors_.text();
    EXPECT_EQ(InterpreterBuilder(*model_, resolver_)(&interpreter_), kTfLiteError) << c.name;
    EXPECT_THAT(errors_.text(), HasSubstr(c.error)) << c.name;
  }
}

TEST_F(InterpreterTest, SharedCpuContextCarriesTheThreadCount) {
  ASSERT_NO_FATAL_FAILURE(Build(ChainWriter()));
  std::unique_ptr<Interpreter> second;
  ASSERT_EQ(InterpreterBuilder(*model_, resolver_)(&second), kTfLiteOk);
  ExternalCpuBackendContext shared;
  EXPECT_EQ(shared.internal_backend_context(), nullptr);
  // Attaching the context is what fills in its internal backend context: it is null before and set
  // after. The same object then serves both interpreters.
  interpreter_->SetExternalContext(kTfLiteCpuBackendContext, &shared);
  second->SetExternalContext(kTfLiteCpuBackendContext, &shared);
  ASSERT_NE(shared.internal_backend_context(), nullptr);
  EXPECT_EQ(interpreter_->SetNumThreads(-2), kTfLiteError);
  // Set on one interpreter but read from the shared context, so the count reaches whoever uses
  // that context. The refused -2 before it must not stick.
  ASSERT_EQ(interpreter_->SetNumThreads(3), kTfLiteOk);
  auto* cpu = static_cast<CpuBackendContext*>(shared.internal_backend_context());
  EXPECT_EQ(cpu->max_num_threads(), 3);

  // Tasks may run on several threads, hence atomic counters. Each index has to be run exactly
  // once, neither skipped nor repeated.
  std::vector<std::atomic<int>> runs(100);
  cpu->ParallelFor(100, [&](int task) { runs[task]++; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

  ASSERT_EQ(second->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(second->Invoke(), kTfLiteOk);
  // A null context detaches this interpreter from the shared one; it must then still allocate and
  // run without it.
  interpreter_->SetExternalContext(kTfLiteCpuBackendContext, nullptr);
  ASSERT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(interpreter_->Invoke(), kTfLiteOk);
}

}  // namespace
}  // namespace tflite
