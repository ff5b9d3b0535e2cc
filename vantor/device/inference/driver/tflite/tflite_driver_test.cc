/*
 * Tests the driver end to end by writing small pipeline files in memory, loading them through a
 * DeviceManager and dispatching on the driver's only queue. The fixture supplies the driver, float
 * buffers and an ADD dispatch; the tests then cover results, predication, variants, the checks
 * made at load and at binding, and the row bounds of lookup tables. Plain tests at the end cover
 * the shape and type conversions and registration with the process-wide registry. Many
 * expectations spell out full error messages, so rewording a message in the driver or the
 * executable breaks them.
 */
#include "vantor/device/inference/driver/tflite/tflite_driver.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/tflite/tflite_executable.h"
#include "vantor/device/ops/random_uniform.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::PipelineFile;

// Custom operators are found by name when an interpreter is built, so "RandomUniform" is added
// before the resolver is handed to a driver.
std::shared_ptr<::tflite::OpResolver> Resolver() {
  auto resolver = std::make_shared<::tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false);
  resolver->AddCustom("RandomUniform", vantor::ops::Register_RANDOM_UNIFORM());
  return resolver;
}

// Gives each test its own manager with one driver in it, so nothing loaded or failed in one test
// reaches the next. These tests bypass the registry, which is left to RegisterTfliteDriverTest.
class TfliteDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto driver = std::make_unique<TfliteDriver>(Resolver(), 1);
    // Kept before the move below, after which the local pointer is null; manager_ owns the driver
    // for the rest of the test.
    driver_ = driver.get();
    ASSERT_TRUE(manager_.RegisterDevice(std::move(driver)).ok());
  }

  // Writes the description to bytes and loads it as a real file would be. A failure to parse and a
  // failure to load both come back as a status, so tests can check either message.
  absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> Load(const PipelineFile& file) {
    auto loaded = FlatBufferFile<PipelineDef>::FromString("VIPE", tolva_testing::WritePipelineFile(file));
    if (!loaded.ok()) return loaded.status();
    return manager_.LoadPipeline(*std::move(loaded), {DevicePlacement{}}, nullptr);
  }

  // A dispatch buffer holding `values`.
  std::shared_ptr<Buffer> Floats(const std::vector<float>& values) {
    // The buffer is exactly as long as the values, which matters to binding: four floats give the
    // 16 bytes a [1,4] tensor needs, two floats give 8 and are refused.
    auto buffer = *driver_->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll,
                                                  values.size() * sizeof(float));
    EXPECT_TRUE(buffer->WriteData(0, values.data(), values.size() * sizeof(float)).ok());
    return buffer;
  }
  std::vector<float> Read(Buffer* buffer) {
    std::vector<float> values(buffer->byte_length() / sizeof(float));
    EXPECT_TRUE(buffer->ReadData(0, values.data(), buffer->byte_length()).ok());
    return values;
  }
  static TensorAttr FloatAttr(std::initializer_list<int> shape) {
    return TensorAttr(DataType::kFloat32, Shape(shape));
  }
  // Runs the ADD graph of `set`: c = a + b, each [1, 4].
  absl::Status DispatchAdd(const DeviceExecutableSet& set, Buffer* a, Buffer* b, Buffer* c,
                           Buffer* predicate = nullptr) {
    BufferBinding inputs[] = {{a, FloatAttr({1, 4})}, {b, FloatAttr({1, 4})}};
    BufferBinding outputs[] = {{c, FloatAttr({1, 4})}};
    DeviceQueue::DispatchRequest request;
    request.executable = set.executables()[0].get();
    // With no predicate the buffer stays null and the dispatch runs unconditionally.
    request.predication_buffer.buffer = predicate;
    request.input_buffers = inputs;
    request.output_buffers = outputs;
    return driver_->dispatch_queues()[0]->Dispatch(request);
  }

  DeviceManager manager_;
  TfliteDriver* driver_ = nullptr;
};

// Transfers and dispatches share one queue, so the transfer placement "tflite:t" resolves to the
// same pointer as dispatch queue 0. Queue number 3 is past the single queue and is refused as an
// invalid argument instead of falling back to queue 0.
TEST_F(TfliteDriverTest, OneQueueForEverything) {
  ASSERT_EQ(driver_->dispatch_queues().size(), 1u);
  DeviceQueue* queue = driver_->dispatch_queues()[0];
  EXPECT_EQ(queue->name(), "tfl0");
  EXPECT_EQ(DeviceQueueCapsString(queue->caps()), "kTransfer|kDispatch");
  EXPECT_EQ(driver_->transfer_queue(), queue);
  EXPECT_EQ(*manager_.ResolvePlacement(DevicePlacement::FromString("tflite:t")), queue);
  absl::StatusOr<DeviceQueue*> out = manager_.ResolvePlacement(DevicePlacement::FromString("tflite:3"));
  EXPECT_EQ(out.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(out.status().message(),
            "Placement queue out of bounds, only 1 queues are available; placement: tflite:3");
}

TEST_F(TfliteDriverTest, DispatchAddsInPlace) {
  auto set = Load(tolva_testing::AddPipeline("add"));
  ASSERT_TRUE(set.ok()) << set.status();
  // The output starts at zero, so 11, 22, 33, 44 can only come from the run writing straight into
  // the bound buffer; nothing is copied back afterwards.
  auto a = Floats({1, 2, 3, 4}), b = Floats({10, 20, 30, 40}), c = Floats({0, 0, 0, 0});
  ASSERT_TRUE(DispatchAdd(**set, a.get(), b.get(), c.get()).ok());
  EXPECT_THAT(Read(c.get()), ElementsAre(11, 22, 33, 44));

  // A predicate byte of 0 runs nothing.
  auto predicate = *driver_->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, 1);
  // -1 is a value the sums of a and b cannot give, so finding it unchanged proves that the graph
  // did not run, although the dispatch reports success.
  auto d = Floats({-1, -1, -1, -1});
  ASSERT_TRUE(DispatchAdd(**set, a.get(), b.get(), d.get(), predicate.get()).ok());
  EXPECT_THAT(Read(d.get()), ElementsAre(-1, -1, -1, -1));
}

// Loads one executable with two variants and dispatches the second, covering both the choice of
// variant and constants held outside the model in the executable's shared buffers.
TEST_F(TfliteDriverTest, SharedWeightsAndStridesRun) {
  auto set = Load(tolva_testing::AccumulatePipeline("step", {1, 2}));
  ASSERT_TRUE(set.ok()) << set.status();
  EXPECT_EQ((*set)->dispatch_strides().ToString(), "011");
  auto x = Floats({0, 0, 0, 0, 0, 0, 0, 0}), state = Floats({1, 1, 1, 1});
  auto y = Floats(std::vector<float>(8)), next = Floats(std::vector<float>(4));
  BufferBinding inputs[] = {{x.get(), FloatAttr({2, 4})}, {state.get(), FloatAttr({1, 4})}};
  BufferBinding outputs[] = {{y.get(), FloatAttr({2, 4})}, {next.get(), FloatAttr({1, 4})}};
  DeviceQueue::DispatchRequest request;
  request.executable = (*set)->executables()[0].get();
  // Index 1 picks the second variant, whose x and y have two rows. That is why they are bound as
  // [2,4] while the state keeps its single row, [1,4].
  request.variant_index = 1;
  request.input_buffers = inputs;
  request.output_buffers = outputs;
  ASSERT_TRUE(driver_->dispatch_queues()[0]->Dispatch(request).ok());
  EXPECT_THAT(Read(y.get()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  // The bias comes from the executable's shared buffer.
  EXPECT_THAT(Read(next.get()), ElementsAre(1.5, 1.5, 1.5, 1.5));
}

// Each case spoils only the binding of a, and in only one way, so the message shows which check
// caught it. Type is compared first, then shape, then size. [4,1] has as many elements as [1,4]
// and is still refused, and two floats make 8 bytes where the tensor needs 1 * 4 * 4 = 16.
TEST_F(TfliteDriverTest, BindingChecksTypesShapesAndSizes) {
  auto set = Load(tolva_testing::AddPipeline("add"));
  ASSERT_TRUE(set.ok()) << set.status();
  auto a = Floats({1, 2, 3, 4}), b = Floats({1, 2, 3, 4}), c = Floats({0, 0, 0, 0});
  auto small = Floats({1, 2});
  DeviceQueue::DispatchRequest request;
  request.executable = (*set)->executables()[0].get();
  const struct {
    const char* name;
    BufferBinding a;
    absl::StatusCode code;
    const char* message;
  } kCases[] = {
      {"int32 for float32", {a.get(), TensorAttr(DataType::kInt32, Shape({1, 4}))},
       absl::StatusCode::kFailedPrecondition,
       "Data type mismatch between Executable and tflite for a; executable has data type int32 "
       "but tflite reports float32"},
      {"other shape", {a.get(), FloatAttr({4, 1})}, absl::StatusCode::kFailedPrecondition,
       "Shape mismatch between Executable and tflite for a; executable has shape [4,1] but "
       "tflite reports 1,4"},
      {"buffer too small", {small.get(), FloatAttr({1, 4})}, absl::StatusCode::kInvalidArgument,
       "Buffer of 8 bytes bound to a of 16 bytes"},
  };
  // All cases run on the same loaded executable, so a refused dispatch must also leave it fit for
  // the next one.
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    BufferBinding inputs[] = {k.a, {b.get(), FloatAttr({1, 4})}};
    BufferBinding outputs[] = {{c.get(), FloatAttr({1, 4})}};
    request.input_buffers = inputs;
    request.output_buffers = outputs;
    absl::Status status = driver_->dispatch_queues()[0]->Dispatch(request);
    EXPECT_EQ(status.code(), k.code);
    EXPECT_EQ(status.message(), k.message);
    // Nothing stays mapped: the buffer maps again.
    EXPECT_TRUE(a->MapMemory<uint8_t>(MemoryAccess::kRead).ok());
  }
}

// An edge no dispatch could bind fails the load, not every run after it.
TEST_F(TfliteDriverTest, GraphIndexOutOfRangeIsRefusedAtLoad) {
  // ADD has two inputs, so its graph indices are 0 and 1, and 2 is the first one out of range. The
  // " in add" that ends the message is appended while loading; the same failure met at binding
  // would lack it.
  PipelineFile file = tolva_testing::AddPipeline("add");
  (*(*(*file.executables)[0].variants)[0].inputs)[1].graph_index = 2;
  auto set = Load(file);
  EXPECT_EQ(set.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(set.status().message(), "Graph index 2 of b is outside the graph's 2 tensors in add");
}

// Each case makes one change to a valid pipeline of two variants. Loading checks the blob, its
// format, its data, the model, the buffer references and finally the edges, so a case reaches its
// own check only while all earlier ones still pass. Some cases damage variant 1 and leave variant
// 0 intact, which shows that one bad variant fails the whole load.
TEST_F(TfliteDriverTest, LoadingRefusesBadVariants) {
  using Damage = void (*)(PipelineFile*);
  const struct {
    const char* name;
    Damage damage;
    const char* message;
  } kCases[] = {
      {"tflite format",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[0].binary_blob->format = "tflite"; },
       "Unsupported executable format 'tflite'; only tflite_flatbuffer is supported"},
      {"no blob", [](PipelineFile* f) { (*(*f->executables)[0].variants)[0].binary_blob.reset(); },
       "No binary blob present for step"},
      {"no blob data",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[0].binary_blob->data.reset(); },
       "No binary blob present for step"},
      {"second model corrupt",
       [](PipelineFile* f) {
         (*(*f->executables)[0].variants)[1].binary_blob->data = std::string(64, 'x');
       },
       "Unable to load model flatbuffer for step"},
      {"buffer index out of range",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].buffer_refs)[0].buffer_index = 1; },
       "Buffer reference 0 of step names buffer 1 of 1"},
      {"no buffers", [](PipelineFile* f) { (*f->executables)[0].buffers.reset(); },
       "Buffer reference 0 of step names buffer 0 of 0"},
      {"tensor index out of range",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].buffer_refs)[0].tensor_index = 99; },
       "Buffer reference 0 of step names tensor 99 of "},
      {"shared data of the wrong size",
       [](PipelineFile* f) { (*(*f->executables)[0].buffers)[0].data = "abc"; },
       "Failed to alias internal tensor buffer to shared data"},
      // The session would allocate a feed of 8 GiB for it.
      {"edge dimension beyond the graph's",
       [](PipelineFile* f) {
         (*(*(*f->executables)[0].variants)[0].inputs)[0].attr->shape = {2147483647};
       },
       "Edge 'x' of step is float32 [2147483647] where its graph tensor is float32 [1,4]"},
      {"edge rows other than the graph's",
       [](PipelineFile* f) {
         (*(*(*f->executables)[0].variants)[1].outputs)[0].attr->shape = {3, 4};
       },
       "Edge 'y' of step is float32 [3,4] where its graph tensor is float32 [2,4]"},
      {"input graph index far past the graph",
       [](PipelineFile* f) {
         (*(*(*f->executables)[0].variants)[0].inputs)[0].graph_index = 2147483647;
       },
       "Graph index 2147483647 of x is outside the graph's 2 tensors in step"},
      {"input graph index one past the graph",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[1].inputs)[1].graph_index = 2; },
       "Graph index 2 of state is outside the graph's 2 tensors in step"},
      {"negative output graph index",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].outputs)[1].graph_index = -7; },
       "Graph index -7 of next_state is outside the graph's 2 tensors in step"},
      {"output graph index of the smallest int",
       [](PipelineFile* f) {
         (*(*(*f->executables)[0].variants)[1].outputs)[0].graph_index = -2147483647 - 1;
       },
       "Graph index -2147483648 of y is outside the graph's 2 tensors in step"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case because the damage is done in place and would otherwise add up.
    PipelineFile file = tolva_testing::AccumulatePipeline("step", {1, 2});
    c.damage(&file);
    auto set = Load(file);
    EXPECT_FALSE(set.ok());
    // Only the start is compared, as some messages go on with details the test does not fix, such
    // as the number of tensors in the graph or what TensorFlow Lite reported.
    EXPECT_THAT(std::string(set.status().message()), ::testing::StartsWith(c.message));
  }
}

// The fewest rows of the tables an input indexes bound its values, read
// from the graph at load; an index past them, which the graph can be given
// however the load judged it, fails that run with the kernel's reason and
// reads nothing, and the next run goes on.
TEST_F(TfliteDriverTest, TablesBoundTheInputsTheyAreLookedUpAt) {
  auto set = Load(tolva_testing::LookupPipeline("lookup"));
  ASSERT_TRUE(set.ok()) << set.status();
  // Only an input used as indices has a bound. "scale" is an input but indexes no table, "out" is
  // an output and "missing" names no edge; all three give nullopt, not zero.
  EXPECT_EQ((*set)->InputTableRows("ids"), 5);
  EXPECT_EQ((*set)->InputTableRows("scale"), std::nullopt);
  EXPECT_EQ((*set)->InputTableRows("out"), std::nullopt);
  EXPECT_EQ((*set)->InputTableRows("missing"), std::nullopt);

  // The valid indices are 0 to 4. The bad ones cover one past the end (5), beyond it (6), below
  // zero and the largest int32, at different places in the row. The last case succeeds again, so
  // the failures before it have not spoiled the interpreter.
  const struct {
    std::vector<int32_t> ids;
    const char* failure;  // null: the run succeeds
  } kCases[] = {
      {{0, 4, 2}, nullptr},
      {{0, 5, 1}, "GATHER: index 5 is out of range [0, 5)."},
      {{6, 0, 0}, "GATHER: index 6 is out of range [0, 5)."},
      {{0, 0, -1}, "GATHER: index -1 is out of range [0, 5)."},
      {{0, 2147483647, 0}, "GATHER: index 2147483647 is out of range [0, 5)."},
      {{4, 3, 2}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    auto ids = *driver_->allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll,
                                               c.ids.size() * sizeof(int32_t));
    ASSERT_TRUE(ids->WriteData(0, c.ids.data(), c.ids.size() * sizeof(int32_t)).ok());
    auto scale = Floats({1, 1});
    // Six floats for an output of [1,3,2]: three ids with two values each.
    auto out = Floats(std::vector<float>(6, -1));
    BufferBinding inputs[] = {{ids.get(), TensorAttr(DataType::kInt32, Shape({1, 3}))},
                              {scale.get(), FloatAttr({1, 2})}};
    BufferBinding outputs[] = {{out.get(), FloatAttr({1, 3, 2})}};
    DeviceQueue::DispatchRequest request;
    request.executable = (*set)->executables()[0].get();
    request.input_buffers = inputs;
    request.output_buffers = outputs;
    const absl::Status status = driver_->dispatch_queues()[0]->Dispatch(request);
    if (c.failure == nullptr) {
      ASSERT_TRUE(status.ok()) << status;
      std::vector<float> expected;
      // Row id is expected to hold 2 * id and 2 * id + 1, and a scale of ones leaves it so. The
      // ids 0, 4, 2 therefore give 0, 1, 8, 9, 4, 5.
      for (int32_t id : c.ids) {
        for (int k = 0; k < 2; ++k) expected.push_back(static_cast<float>(2 * id + k));
      }
      EXPECT_EQ(Read(out.get()), expected);
      continue;
    }
    // A failed run is kInternal, and its message strings together what TensorFlow Lite reported:
    // first the kernel's reason, then, after "; ", the node that failed.
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(status.message()),
                ::testing::StartsWith(
                    absl::StrCat("Inference failed in lookup: ", c.failure, "; Node number")));
    EXPECT_THAT(status.message(), HasSubstr("(GATHER) failed to invoke."));
  }
}

// A dimension of -1 matches nothing, not even another -1, because a buffer can only be bound to a
// tensor of known size. The other cases separate a scalar, which has no dimensions and equals an
// empty list, from a missing list, which equals nothing.
TEST(TfliteShapesTest, FreeDimensionsNeverMatch) {
  auto dims = [](std::vector<int> values) {
    TfLiteIntArray* array = TfLiteIntArrayCreate(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array->data[i] = values[i];
    // TfLiteIntArray comes from TfLiteIntArrayCreate and has to go back through
    // TfLiteIntArrayFree, so the pointer carries that function as its deleter.
    return std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)>(array, &TfLiteIntArrayFree);
  };
  EXPECT_TRUE(AreTfLiteShapesEqual(Shape({1, 4}), dims({1, 4}).get()));
  EXPECT_FALSE(AreTfLiteShapesEqual(Shape({-1, 4}), dims({-1, 4}).get()));
  EXPECT_FALSE(AreTfLiteShapesEqual(Shape({1, 4}), dims({1, 4, 1}).get()));
  EXPECT_TRUE(AreTfLiteShapesEqual(Shape(), dims({}).get()));
  EXPECT_FALSE(AreTfLiteShapesEqual(Shape(), nullptr));
  Shape shape;
  EXPECT_TRUE(ConvertShape(dims({2, 3}).get(), &shape));
  EXPECT_EQ(shape.DebugString(), "[2,3]");
  // Seven dimensions are more than a Shape can hold; the conversion has to say so by returning
  // false, since building such a Shape would stop the process.
  EXPECT_FALSE(ConvertShape(dims({1, 1, 1, 1, 1, 1, 1}).get(), &shape));
}

// Converts each pair in both directions, so the two switch statements cannot drift apart for these
// five types.
TEST(TfliteTypesTest, FiveTypesConvertBothWays) {
  const std::pair<DataType, TfLiteType> kPairs[] = {
      {DataType::kBool, kTfLiteBool},   {DataType::kUint8, kTfLiteUInt8},
      {DataType::kInt16, kTfLiteInt16}, {DataType::kInt32, kTfLiteInt32},
      {DataType::kFloat32, kTfLiteFloat32}};
  for (const auto& [type, tflite_type] : kPairs) {
    DataType back;
    TfLiteType forth;
    ASSERT_TRUE(ConvertDataType(type, &forth));
    EXPECT_EQ(forth, tflite_type);
    ASSERT_TRUE(ConvertDataType(tflite_type, &back));
    EXPECT_EQ(back, type);
  }
  DataType unused;
  // TensorFlow Lite has types with no counterpart here, int64 among them; converting one fails.
  EXPECT_FALSE(ConvertDataType(kTfLiteInt64, &unused));
  TfLiteType unused_type;
  // 2 is none of the five enumerators, so it drops past the whole switch to the final false.
  EXPECT_FALSE(ConvertDataType(DataType(2), &unused_type));
}

// The registry belongs to the process and outlives the test, so no other test in this binary may
// register "tflite" first, or the opening assertion fails.
TEST(RegisterTfliteDriverTest, SecondRegistrationIsRefused) {
  ASSERT_TRUE(RegisterTfliteDriver(Resolver(), 2).ok());
  absl::Status again = RegisterTfliteDriver(Resolver(), 3);
  EXPECT_EQ(again.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(again.message(), "Driver already registered: tflite");
  auto driver = DeviceDriverRegistry::Get()->Create("tflite");
  ASSERT_TRUE(driver.ok()) << driver.status();
  // The refused registration asked for 3 threads; finding 2 shows that the first factory stayed in
  // place.
  EXPECT_EQ(static_cast<TfliteDriver*>(driver->get())->num_threads(), 2);
}

}  // namespace
}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor
