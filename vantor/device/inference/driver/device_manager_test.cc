/*
 * Runs DeviceManager against host test drivers and pipeline files written in memory, and checks
 * the executable sets that come out. Most tests adopt drivers by name, build a PipelineFile,
 * damage or adjust it where needed, and load it through the fixture, then compare status codes and
 * message text or inspect the set. The accumulate pipeline used throughout has inputs x and state
 * and outputs y and next_state, with one state edge from input 1 to output 1, and one variant per
 * requested stride. Message texts are compared literally, so rewording an error means changing it
 * here too.
 */
#include "vantor/device/inference/driver/device_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/host_test_driver.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/inference/driver/device_driver_registry.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolva_testing::HostTestDriver;
using tolva_testing::PipelineEdge;
using tolva_testing::PipelineExecutable;
using tolva_testing::PipelineFile;
using tolva_testing::PipelineVariant;

// CHECK_OK aborts the test program when the written file cannot be opened. A damaged pipeline
// therefore has to get past this point, and the errors the tests expect come from loading it, not
// from parsing.
FlatBufferFile<PipelineDef>::Ptr Load(const PipelineFile& file) {
  absl::StatusOr<FlatBufferFile<PipelineDef>::Ptr> loaded =
      FlatBufferFile<PipelineDef>::FromString("VIPE", tolva_testing::WritePipelineFile(file));
  CHECK_OK(loaded.status());
  return *std::move(loaded);
}

// Only the device type of the target is replaced, since that is what LoadPipeline matches against
// driver names. Each entry in strides gives one variant.
PipelineExecutable ExecutableFor(const std::string& name, const std::string& device_type,
                                 const std::vector<int>& strides = {1}) {
  PipelineExecutable executable = tolva_testing::AccumulateExecutable(name, strides);
  executable.target->device_type = device_type;
  return executable;
}

// The pipeline is called "step" whatever its executables are called; the expected messages rely on
// that.
PipelineFile PipelineOf(std::vector<PipelineExecutable> executables) {
  PipelineFile file;
  file.name = "step";
  file.executables = std::move(executables);
  return file;
}

// Sets the stride axis of every edge of the variant that has one now.
void StrideAxes(PipelineVariant* variant, std::optional<int32_t> axis) {
  // The first star follows the pointer, the second opens the optional list. Edges without an axis
  // are left alone, so nullopt leaves the variant with no strided edge at all.
  for (auto* edges : {&variant->inputs, &variant->outputs}) {
    for (PipelineEdge& edge : **edges) {
      if (edge.dispatch_stride_axis.has_value()) edge.dispatch_stride_axis = axis;
    }
  }
}

// Leaves the rows of the variant's strided edges open (-1).
void OpenRows(PipelineVariant* variant) {
  for (auto* edges : {&variant->inputs, &variant->outputs}) {
    for (PipelineEdge& edge : **edges) {
      // Index 0 is the row dimension because the strided edges of these pipelines have stride axis
      // 0: a shape of [4,4] becomes [-1,4].
      if (edge.dispatch_stride_axis.has_value()) (*edge.attr->shape)[0] = -1;
    }
  }
}

// Each test gets a fresh manager without drivers. The sets are locals of the test bodies, so they
// are released before manager_, as the manager requires.
class DeviceManagerTest : public ::testing::Test {
 protected:
  // Adopts a test driver and keeps a pointer to it.
  HostTestDriver* Add(const std::string& name, int queues = 1) {
    auto driver = std::make_unique<HostTestDriver>(name, queues);
    // Taken before the move. The pointer stays good for the whole test because the manager keeps
    // the driver until the fixture is destroyed.
    HostTestDriver* raw = driver.get();
    EXPECT_TRUE(manager_.RegisterDevice(std::move(driver)).ok());
    return raw;
  }

  // Mind the braces at the call sites: {} passes no placement at all, while {DevicePlacement{}}
  // passes one default placement. The nullptr filter becomes an empty std::function, which the
  // manager does not call.
  absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> LoadPipeline(
      const PipelineFile& file, std::vector<DevicePlacement> placements,
      const DeviceManager::ExecutableFilter& filter = nullptr) {
    return manager_.LoadPipeline(Load(file), placements, filter);
  }

  DeviceManager manager_;
};

TEST_F(DeviceManagerTest, LoadingNeedsAPlacement) {
  // A driver is present, so the empty placement list is the only reason to fail.
  Add("tflite");
  auto set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {});
  EXPECT_EQ(set.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(set.status().message(),
            "At least one device placement is required to load a pipeline; even if it's {}");
}

TEST_F(DeviceManagerTest, DefaultPlacementLoadsTheExecutableOfAKnownDriver) {
  HostTestDriver* tflite = Add("tflite");
  // The executable for the unknown driver comes first in the file, so picking the first entry
  // regardless of its device type would fail this test.
  PipelineFile file = PipelineOf({ExecutableFor("other_exe", "other"), ExecutableFor("step", "tflite")});
  std::vector<std::string> seen;
  auto set = LoadPipeline(file, {DevicePlacement{}}, [&](std::vector<const ExecutableDef*>* list) {
    for (const ExecutableDef* def : *list) seen.push_back(def->name()->str());
  });
  ASSERT_TRUE(set.ok()) << set.status();
  // The filter runs after the match by device type, so it never sees other_exe.
  EXPECT_THAT(seen, ElementsAre("step"));
  ASSERT_EQ((*set)->executables().size(), 1u);
  EXPECT_EQ((*set)->executables()[0]->driver(), tflite);
  EXPECT_EQ((*set)->name(), "step");
}

TEST_F(DeviceManagerTest, PlacementsOfOneDriverFormOneGroup) {
  HostTestDriver* tflite = Add("tflite", 2);
  // Two placements on one driver must cause one load, not two.
  auto set = LoadPipeline(tolva_testing::AccumulatePipeline("step"),
                          {DevicePlacement::FromString("tflite:0"), DevicePlacement::FromString("tflite")});
  ASSERT_TRUE(set.ok()) << set.status();
  EXPECT_EQ((*set)->executables().size(), 1u);
  ASSERT_EQ(tflite->loads().size(), 1u);
  // The driver gets the placements in the order of the request, and the one without a queue number
  // stays that way.
  EXPECT_EQ(absl::StrJoin(tflite->loads()[0], ",", DevicePlacementFormatter()), "tflite:0,tflite");
}

TEST_F(DeviceManagerTest, NopDriverTakesEveryNamedPlacement) {
  // This driver answers to names other than its own, which sets the driver's name apart from the
  // name in the placement.
  HostTestDriver* nop = Add("nop");
  EXPECT_EQ(*manager_.ResolvePlacement(DevicePlacement::FromString("anything")), nop->queue(0));
  // LoadExecutable takes the driver of the group whatever the target names.
  auto file = *FlatBufferFile<ExecutableDef>::FromString(
      std::nullopt, tolva_testing::WriteExecutableFile(tolva_testing::AccumulateExecutable("enc", {1})));
  auto set = manager_.LoadExecutable(std::move(file), {DevicePlacement::FromString("tflite")});
  ASSERT_TRUE(set.ok()) << set.status();
  EXPECT_EQ((*set)->executables()[0]->driver(), nop);
  // Pipelines choose executables by the driver's own name.
  set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {DevicePlacement::FromString("tflite")});
  // The placement resolves to nop, but the only executable has device type tflite, so no candidate
  // is left.
  EXPECT_EQ(set.status().code(), absl::StatusCode::kNotFound);
}

TEST_F(DeviceManagerTest, AFilterThatRemovesEverythingLeavesNoMatch) {
  Add("tflite");
  // The filter is called with one candidate and removes it, which takes the same exit as a
  // pipeline that never had a match.
  auto set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {DevicePlacement{}},
                          [](std::vector<const ExecutableDef*>* list) { list->clear(); });
  EXPECT_EQ(set.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(set.status().message(),
            "Pipeline 'step' has no matching executable for the requested placements: []; "
            "available executables: ");
}

// Goes through three failures in turn: no driver at all, a default placement with no driver able
// to load the target, and a named placement whose driver is absent.
TEST_F(DeviceManagerTest, UnresolvablePlacementsFail) {
  auto set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {DevicePlacement{}});
  EXPECT_EQ(set.status().message(), "No drivers have been registered; unable to resolve placement");
  // The name "cpu" also occurs inside the target tflite:cpu:float, but that does not make this
  // driver able to load it.
  Add("cpu");
  set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {DevicePlacement{}});
  EXPECT_EQ(set.status().message(),
            "Unable to resolve default placement as no driver was not found that can load the "
            "available targets [tflite:cpu:float]");
  set = LoadPipeline(tolva_testing::AccumulatePipeline("step"), {DevicePlacement::FromString("gpu")});
  EXPECT_EQ(set.status().message(),
            "Unable to resolve placement as driver 'gpu' was not found; gpu");
}

TEST_F(DeviceManagerTest, MissingStateEdgeOutputNamesThePipeline) {
  Add("tflite");
  PipelineFile file = tolva_testing::AccumulatePipeline("step");
  (*(*(*file.executables)[0].variants)[0].state_edges)[0].output = "x";
  // x exists as an input but not as an output. The tables themselves are complete, so the load
  // gets as far as building the set, which reports NotFound and not InvalidArgument.
  auto set = LoadPipeline(file, {DevicePlacement{}});
  EXPECT_EQ(set.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(set.status().message(), "State edge output 'x' not found on pipeline step");
}

// Tables the verifier lets through with parts missing or out of range.
TEST_F(DeviceManagerTest, RefusesIncompletePipelines) {
  Add("tflite");
  using Damage = void (*)(PipelineFile*);
  // Every case starts from a sound pipeline with strides 1 and 4, so variants[0] has stride 1 and
  // variants[1] stride 4. The stride cases show how the limit is found: strided edges with 4 rows
  // allow up to 4, so 5 is refused; no strided edges leave an extent of 1, so the variant's own 4
  // is refused; open rows allow up to 4096, so 4097 is refused.
  const struct {
    const char* name;
    Damage damage;
    // Compared as a prefix, because some messages continue with text about the target, the attr or
    // the extent.
    const char* message;
  } kCases[] = {
      {"no executables", [](PipelineFile* f) { f->executables.reset(); },
       "Pipeline 'step' has no executables"},
      {"no variants", [](PipelineFile* f) { (*f->executables)[0].variants.reset(); },
       "Pipeline 'step' executable 'step' has no variants"},
      {"no target", [](PipelineFile* f) { (*f->executables)[0].target.reset(); },
       "Pipeline 'step' executable 'step': "},
      {"edge without attr",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].inputs)[1].attr.reset(); },
       "Pipeline 'step' executable 'step' variant 0: input edge 1 'state' has no attr"},
      {"bad attr",
       [](PipelineFile* f) {
         (*(*(*f->executables)[0].variants)[0].outputs)[0].attr->data_type = 2;
       },
       "Pipeline 'step' executable 'step' variant 0: output edge 0 'y': "},
      {"state edge without input",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].state_edges)[0].input.reset(); },
       "Pipeline 'step' executable 'step' variant 0: state edge 0 lacks its input"},
      {"state edge without output",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[0].state_edges)[0].output.reset(); },
       "Pipeline 'step' executable 'step' variant 0: state edge 0 lacks its output"},
      {"negative stride",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[1].dispatch_stride = -4; },
       "Pipeline 'step' executable 'step' variant 1 has a negative dispatch_stride -4"},
      {"stride above the variant's extent",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[1].dispatch_stride = 5; },
       "Pipeline 'step' executable 'step' variant 1 has a dispatch_stride 5 above its extent 4 "},
      {"huge stride",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[1].dispatch_stride = 2147483647; },
       "Pipeline 'step' executable 'step' variant 1 has a dispatch_stride 2147483647 above its "
       "extent 4 "},
      {"stride without strided edges",
       [](PipelineFile* f) { StrideAxes(&(*(*f->executables)[0].variants)[1], std::nullopt); },
       "Pipeline 'step' executable 'step' variant 1 has a dispatch_stride 4 above its extent 1 "},
      {"stride above the cap where the extent is open",
       [](PipelineFile* f) {
         // Rows have to be opened before the cap applies; with 4 rows, 4097 would be refused
         // against an extent of 4 instead.
         PipelineVariant& variant = (*(*f->executables)[0].variants)[1];
         OpenRows(&variant);
         variant.dispatch_stride = 4097;
       },
       "Pipeline 'step' executable 'step' variant 1 has a dispatch_stride 4097 above its extent "
       "4096 "},
      {"second variant with fewer inputs",
       [](PipelineFile* f) { (*(*f->executables)[0].variants)[1].inputs->pop_back(); },
       "Pipeline 'step' executable 'step' variant 1: 1 input edges where the first variant has 2"},
      {"second variant with another output",
       [](PipelineFile* f) { (*(*(*f->executables)[0].variants)[1].outputs)[1].name = "z"; },
       "Pipeline 'step' executable 'step' variant 1: output edge 1 'z' differs from the first "
       "variant's 'next_state'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's damage does not reach the next.
    PipelineFile file = tolva_testing::AccumulatePipeline("step", {1, 4});
    c.damage(&file);
    auto set = LoadPipeline(file, {DevicePlacement{}});
    EXPECT_EQ(set.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(std::string(set.status().message()), ::testing::StartsWith(c.message));
  }
}

// The accepting side of the stride limits in RefusesIncompletePipelines, with values at or below
// the extent.
TEST_F(DeviceManagerTest, StridesUpToTheVariantsExtentLoad) {
  Add("tflite");
  using Change = void (*)(PipelineVariant*);
  const struct {
    const char* name;
    Change change;  // of the stride-4 variant
    // The stride bitmap as text, with index 0 first: "01001" has bits 1 and 4 set, the strides of
    // the two variants. With the second stride lowered to 3 it is "0101", and with both variants
    // at stride 1 it is "01". A nullptr means that only the size is checked.
    const char* strides;
  } kCases[] = {
      {"stride equal to the extent", [](PipelineVariant*) {}, "01001"},
      {"stride below the extent", [](PipelineVariant* v) { v->dispatch_stride = 3; }, "0101"},
      {"one row without strided edges",
       [](PipelineVariant* v) {
         // Without strided edges the extent is 1, so the stride has to drop from 4 to 1 for the
         // variant to load.
         StrideAxes(v, std::nullopt);
         v->dispatch_stride = 1;
       },
       "01"},
      {"open extent up to the cap",
       [](PipelineVariant* v) {
         OpenRows(v);
         v->dispatch_stride = 4096;
       },
       nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PipelineFile file = tolva_testing::AccumulatePipeline("step", {1, 4});
    c.change(&(*(*file.executables)[0].variants)[1]);
    auto set = LoadPipeline(file, {DevicePlacement{}});
    ASSERT_TRUE(set.ok()) << set.status();
    if (c.strides != nullptr) {
      EXPECT_EQ((*set)->dispatch_strides().ToString(), c.strides);
    } else {
      // The bitmap needs an index for stride 4096 itself, and counting from 0 that makes 4097
      // bits.
      EXPECT_EQ((*set)->dispatch_strides().size(), 4097u);
    }
  }
}

TEST_F(DeviceManagerTest, LoadExecutableRefusesIncompleteTables) {
  HostTestDriver* tflite = Add("tflite");
  PipelineExecutable executable = tolva_testing::AccumulateExecutable("enc", {1});
  executable.variants.reset();
  auto file = *FlatBufferFile<ExecutableDef>::FromString(
      std::nullopt, tolva_testing::WriteExecutableFile(executable));
  auto set = manager_.LoadExecutable(std::move(file), {DevicePlacement{}});
  EXPECT_EQ(set.status().code(), absl::StatusCode::kInvalidArgument);
  // The executable's name appears in both positions, since a file with a single executable has no
  // pipeline name to give.
  EXPECT_EQ(set.status().message(), "Pipeline 'enc' executable 'enc' has no variants");
  // The driver was reached: on this path the refusal comes after the manager has handed over the
  // file, whereas LoadPipeline checks the table before it calls a driver.
  EXPECT_EQ(tflite->loads().size(), 1u);

  file = *FlatBufferFile<ExecutableDef>::FromString(
      std::nullopt, tolva_testing::WriteExecutableFile(tolva_testing::AccumulateExecutable("enc", {1})));
  // With no placements there is no group and nothing to load, so the error comes from creating the
  // set. LoadPipeline has its own message for this.
  set = manager_.LoadExecutable(std::move(file), {});
  EXPECT_EQ(set.status().message(), "One or more executables required");
}

TEST_F(DeviceManagerTest, SetOffersTheStridesEveryExecutableOffers) {
  HostTestDriver* a = Add("a");
  HostTestDriver* b = Add("b");
  // Executables are matched to drivers by device type, so both can be called "step". Driver a
  // offers strides 1, 2 and 4, driver b only 1 and 4.
  auto set = LoadPipeline(PipelineOf({ExecutableFor("step", "a", {1, 2, 4}), ExecutableFor("step", "b", {1, 4})}),
                          {DevicePlacement::FromString("a"), DevicePlacement::FromString("b")});
  ASSERT_TRUE(set.ok()) << set.status();
  // "01101" for a and "01001" for b have bits 1 and 4 in common; stride 2 drops out because b
  // lacks it.
  EXPECT_EQ((*set)->dispatch_strides().ToString(), "01001");
  ASSERT_EQ((*set)->executables().size(), 2u);
  // The placement is not consulted.
  EXPECT_EQ(*(*set)->Find(DevicePlacement::FromString("b")), (*set)->executables()[0].get());
  EXPECT_EQ((*(*set)->Find(b))->driver(), b);
  EXPECT_EQ((*(*set)->Find(a))->driver(), a);
  // This driver was never given to the manager, so no executable in the set belongs to it.
  HostTestDriver stranger("c");
  EXPECT_EQ((*set)->Find(&stranger).status().message(),
            "Unable to find a registered executable for the given device in set step");
}

TEST_F(DeviceManagerTest, SetMapsEdgesByRole) {
  Add("tflite");
  auto set = LoadPipeline(tolva_testing::AccumulatePipeline("step", {2}), {DevicePlacement{}});
  ASSERT_TRUE(set.ok()) << set.status();
  const ExecutableEdgeMap& map = (*set)->edge_map();
  // The state input has no stride axis either, but it is listed under state_inputs only.
  EXPECT_THAT(map.unstrided_inputs, ElementsAre());
  // Pairs are (edge index, axis): input 0, which is x, is strided along axis 0.
  EXPECT_THAT(map.input_stride_axes, ElementsAre(std::pair(0, 0)));
  EXPECT_THAT(map.state_inputs, ElementsAre(1));
  EXPECT_THAT(map.state_outputs, ElementsAre(1));
  // Output 0 is y, strided on axis 0. Output 1 is next_state, for which no axis is recorded.
  EXPECT_EQ(map.GetOutputDispatchStrideAxis(0), 0);
  EXPECT_EQ(map.GetOutputDispatchStrideAxis(1), std::nullopt);
  ASSERT_EQ((*set)->state_edges().size(), 1u);
  // Compares addresses, not contents: a state edge points into the set's own edge lists, so those
  // lists must not reallocate once the state edges are filled in.
  EXPECT_EQ((*set)->state_edges()[0].input, &(*set)->inputs()[1]);
  EXPECT_EQ((*set)->state_edges()[0].output, &(*set)->outputs()[1]);

  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  (*set)->SerializeDebugJson(&out);
  // The whole text is compared, which fixes field order and spacing. Row counts follow the single
  // stride-2 variant: x and y are [2,4], while the state edges stay at [1,4]. State edges are
  // printed as indices, not names.
  EXPECT_EQ(json,
            "{\"name\": \"step\", \"inputs\": [{\"name\": \"x\", \"graphNodeName\": \"x\", "
            "\"attr\": {\"dataType\": \"float32\", \"shape\": [2,4]}}, {\"name\": \"state\", "
            "\"graphNodeName\": \"state\", \"attr\": {\"dataType\": \"float32\", \"shape\": "
            "[1,4]}}], \"outputs\": [{\"name\": \"y\", \"graphNodeName\": \"y\", \"attr\": "
            "{\"dataType\": \"float32\", \"shape\": [2,4]}}, {\"name\": \"next_state\", "
            "\"graphNodeName\": \"next_state\", \"attr\": {\"dataType\": \"float32\", \"shape\": "
            "[1,4]}}], \"state_edges\": [{\"input\": 1, \"output\": 1}], \"executables\": "
            "[{\"target\": \"tflite:cpu:float\"}]}");
}

TEST(FindIndexOfEdgeTest, FirstOfEqualNames) {
  EXPECT_EQ(FindIndexOfEdge({}, "x"), -1);
  PipelineFile file = tolva_testing::AccumulatePipeline("step");
  (*(*(*file.executables)[0].variants)[0].inputs)[1].name = "x";
  // Must stay alive while edges is in use, because the defs point into the loaded file.
  FlatBufferFile<PipelineDef>::Ptr loaded = Load(file);
  const auto* inputs = loaded->root()->executables()->Get(0)->variants()->Get(0)->inputs();
  // Input 1 was renamed from state to x above, so both entries carry the same name and state no
  // longer occurs.
  std::vector<ExecutableEdge> edges = {{inputs->Get(0), {}}, {inputs->Get(1), {}}};
  EXPECT_EQ(FindIndexOfEdge(edges, "x"), 0);
  EXPECT_EQ(FindIndexOfEdge(edges, "state"), -1);
}

TEST(DeviceExecutableSetTest, NeedsExecutables) {
  auto set = DeviceExecutableSet::Create({});
  EXPECT_EQ(set.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(set.status().message(), "One or more executables required");
}

TEST_F(DeviceManagerTest, RegisterDeviceTypeCreatesADriverOnce) {
  // The registry is shared by the whole process, so the static makes the registration happen once
  // even if the test is run repeatedly.
  static const bool registered = [] {
    return DeviceDriverRegistry::Get()
        ->Register("manager_test_device",
                   []() -> absl::StatusOr<std::unique_ptr<DeviceDriver>> {
                     return std::make_unique<HostTestDriver>("manager_test_device");
                   })
        .ok();
  }();
  ASSERT_TRUE(registered);
  ASSERT_TRUE(manager_.RegisterDeviceType("manager_test_device").ok());
  // Remembered so that the queue found after the second registration can be compared with it.
  DeviceQueue* queue = *manager_.ResolvePlacement(DevicePlacement::FromString("manager_test_device"));
  ASSERT_TRUE(manager_.RegisterDeviceType("manager_test_device").ok());
  // Found through resolution: the same driver, no second one.
  EXPECT_EQ(*manager_.ResolvePlacement(DevicePlacement{}), queue);
  // No driver resolves this name, so the manager turns to the registry, whose error comes back
  // unchanged.
  absl::Status status = manager_.RegisterDeviceType("no_such_device");
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "Driver factory not registered: no_such_device");
}

TEST_F(DeviceManagerTest, AllocatesForPlacements) {
  HostTestDriver* a = Add("a");
  Add("b");
  std::vector<DevicePlacement> both = {DevicePlacement::FromString("a"),
                                       DevicePlacement::FromString("b")};
  // Both allocators accept each other's buffers here, and the result is that of the first
  // placement, a.
  EXPECT_EQ(*manager_.FindCompatibleAllocator(MemoryType::kDeviceLocal, BufferUsage::kDispatch, both),
            a->allocator());
  EXPECT_EQ(manager_.FindCompatibleAllocator(MemoryType::kDeviceLocal, BufferUsage::kDispatch, {})
                .status()
                .message(),
            "No placements provided");
  // kMapping on memory the host cannot see: neither accepts the other's.
  EXPECT_EQ(manager_.FindCompatibleAllocator(MemoryType::kDeviceVisible, BufferUsage::kMapping, both)
                .status()
                .message(),
            "No single allocator found that is compatible with all placements");

  // The caller passes only kHostLocal; the manager adds kDeviceVisible itself before it searches
  // and allocates.
  auto visible = manager_.AllocateDeviceVisibleBuffer(MemoryType::kHostLocal, BufferUsage::kDispatch, 8, both);
  ASSERT_TRUE(visible.ok()) << visible.status();
  EXPECT_EQ((*visible)->allocator(), a->allocator());
  // kDeviceVisible alone is not enough: the kHostLocal bit is checked before the placements are
  // looked at.
  EXPECT_EQ(manager_.AllocateDeviceVisibleBuffer(MemoryType::kDeviceVisible, BufferUsage::kDispatch, 8, both)
                .status()
                .message(),
            "Host-local buffers require the kHostLocal bit: kDeviceVisible");
  EXPECT_EQ(manager_.AllocateDeviceLocalBuffer(MemoryType::kHostLocal, BufferUsage::kDispatch, 8, both)
                .status()
                .message(),
            "Device-local buffers require the kDeviceLocal bit: kHostLocal");

  // A placement no driver serves falls back to host memory.
  auto fallback = manager_.TryAllocateDeviceVisibleBuffer(
      MemoryType::kHostLocal, BufferUsage::kAll, 8, {DevicePlacement::FromString("missing")});
  ASSERT_TRUE(fallback.ok()) << fallback.status();
  EXPECT_EQ((*fallback)->allocator(), Allocator::host_local());
  // The fallback buffer is plain host-local memory, without the kDeviceVisible bit that the
  // ordinary path would have added.
  EXPECT_EQ((*fallback)->memory_type(), MemoryType::kHostLocal);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
