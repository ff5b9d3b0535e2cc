// Command programs for proving the command-buffer optimizer against level
// 0: small programs over byte tensors (loads, stores, fills, constants,
// gathers, scatters, concats, splits, reshapes, identities, prints and
// dispatches of executables that compute on the host), written by hand or
// drawn at random, recorded on a command encoder and run through a
// scheduler at any optimisation level.
//
//   ProgramRig rig;                           // drivers and executable sets, made once
//   SeededChoices choices(7);
//   CommandProgram program = GenerateProgram(&choices);
//   std::string difference = rig.CompareLevels(program);   // empty: every level agrees
//
//   CommandProgram p;                         // by hand
//   int a = p.AddTensor({1, 2, 3});
//   int x = p.Load(a, 0, {3});
//   p.Store(p.Scatter(x, {2, 0, 1}, x), a, 0);
//
// Values are numbered in the order the operations define them; a
// dispatch's outputs are numbered in edge order.
#ifndef TESTING_COMMAND_PROGRAM_H_
#define TESTING_COMMAND_PROGRAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "testing/inference/device_test_rig.h"
#include "vantor/device/inference/scheduling/scheduler.h"

namespace tolva_testing {

// The executable sets every program may dispatch, by index: host-computed
// ("host_mix") pipelines over uint8 edges with several dispatch strides,
// with and without shared inputs, state edges, two strided inputs or
// outputs, a stride axis of 1 and an output that is neither strided nor
// state.
struct MixEdge {
  std::string name;
  // The shape of one row; the stride axis holds 1.
  std::vector<int32_t> shape;
  int32_t stride_axis = -1;
};
struct MixSet {
  std::string name;
  std::vector<int> strides;
  std::vector<MixEdge> inputs;
  std::vector<MixEdge> outputs;
  // Input and output names.
  std::vector<std::pair<std::string, std::string>> state_edges;
};
const std::vector<MixSet>& MixSets();
// Indices into MixSets().
inline constexpr int kMapSet = 0;      // "mix_map": x -> y, strides 1, 2, 4
inline constexpr int kStateSet = 1;    // "mix_state": x, k, state -> y, next_state; 1, 2, 3, 4, 8
inline constexpr int kPairSet = 2;     // "mix_pair": x, z -> y, w, all strided; 1, 2
inline constexpr int kColumnSet = 3;   // "mix_column": strided along axis 1; 1, 2
inline constexpr int kGeneralSet = 4;  // "mix_general": x -> y and an unstrided g; 1, 2
inline constexpr int kSingleSet = 5;   // "mix_single": x, state -> y, next_state; 1

struct ProgramTensor {
  std::vector<uint8_t> bytes;
  // Memory with the device-local bit, which loads and stores move on the
  // transfer queue.
  bool device_local = false;
};

struct ProgramOp {
  enum class Kind {
    kLoad,
    kStore,
    kFill,
    kConstant,
    kGather,
    kScatter,
    kConcat,
    kSplit,
    kReshape,
    kIdentity,
    kPrint,
    kDispatch,
    kNextEncoder,
  };
  Kind kind;
  std::vector<int> inputs;
  // The first value the operation defines and how many it defines.
  int first_output = 0;
  int output_count = 0;
  int tensor = -1;               // load, store, fill
  int64_t offset = 0;            // load, store, fill: bytes
  int64_t length = 0;            // fill: bytes
  std::vector<int32_t> shape;    // load, constant, reshape
  std::vector<int32_t> numbers;  // gather and scatter indices, split sizes
  std::vector<uint8_t> bytes;    // constant; fill's one byte
  int axis = 0;                  // gather, concat
  int set = -1;                  // dispatch: index into MixSets()
  int queue = 0;                 // dispatch: dispatch queue of the driver
};

class CommandProgram {
 public:
  int AddTensor(std::vector<uint8_t> bytes, bool device_local = false);
  int Load(int tensor, int64_t offset, std::vector<int32_t> shape);
  void Store(int value, int tensor, int64_t offset);
  void Fill(uint8_t byte, int tensor, int64_t offset, int64_t length);
  int Constant(std::vector<int32_t> shape, std::vector<uint8_t> bytes);
  int Gather(int params, std::vector<int32_t> indices, int axis = 0);
  int Scatter(int target, std::vector<int32_t> indices, int updates);
  int Concat(std::vector<int> values, int axis = 0);
  std::vector<int> Split(int value, std::vector<int32_t> sizes);
  int Reshape(int value, std::vector<int32_t> shape);
  int Identity(int value);
  // Prints nothing (display mode 0): a pass-through on the queue.
  int Print(int value);
  // The outputs' shapes follow the extent of the first strided input.
  std::vector<int> Dispatch(int set, std::vector<int> inputs, int queue = 0);
  // Later operations go to a new encoder, submitted after this one into the
  // same command buffer; they may not read earlier encoders' values.
  void NextEncoder();
  // The first value of the current encoder.
  int first_encoder_value() const { return first_encoder_value_; }

  const std::vector<ProgramTensor>& tensors() const { return tensors_; }
  const std::vector<ProgramOp>& ops() const { return ops_; }
  int value_count() const { return static_cast<int>(shapes_.size()); }
  const std::vector<int32_t>& shape(int value) const { return shapes_[value]; }
  int64_t elements(int value) const;

  // One line per tensor and operation:
  //   t0 = 01 02 03
  //   %0 = load t0+0 [3]
  //   %2 = scatter_update %0 [2,0,1] %0
  //   store %2 -> t0+0
  std::string DebugString() const;

 private:
  ProgramOp& Add(ProgramOp::Kind kind, std::vector<int> inputs,
                 std::vector<std::vector<int32_t>> output_shapes);

  std::vector<ProgramTensor> tensors_;
  std::vector<ProgramOp> ops_;
  std::vector<std::vector<int32_t>> shapes_;
  int first_encoder_value_ = 0;
};

// Where the generator's choices come from.
class ProgramChoices {
 public:
  virtual ~ProgramChoices() = default;
  // A number in [0, n); n is at least 1.
  virtual uint32_t Below(uint32_t n) = 0;
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  // A number in [low, high].
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
};

// Choices from a fixed seed, the same on every platform.
class SeededChoices : public ProgramChoices {
 public:
  explicit SeededChoices(uint64_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t n) override { return static_cast<uint32_t>(engine_() % n); }

 private:
  std::mt19937_64 engine_;
};

// Choices read from bytes (a fuzzer's input): one byte each, two when more
// than 256 answers are possible; past the end every answer is 0.
class ByteChoices : public ProgramChoices {
 public:
  explicit ByteChoices(absl::string_view bytes) : rest_(bytes) {}
  uint32_t Below(uint32_t n) override;

 private:
  absl::string_view rest_;
};

// A program of a few tensors and up to about thirty operations that records
// without error: every operand has the shape its operation needs and every
// index, offset and split lies in range. Dispatches come in chains of one
// executable set through its state, sometimes with other operations between
// them, on another queue, or reading an earlier dispatch's output.
CommandProgram GenerateProgram(ProgramChoices* choices);

// The status of a run and, when it succeeded, every tensor's bytes after it.
struct ProgramOutcome {
  absl::Status status;
  std::vector<std::vector<uint8_t>> tensors;
};

// A device manager with one host test driver "cpu" (dispatch queues "cpu0"
// and "cpu1", transfer queue "cput") and MixSets() loaded on it, and a
// scheduler over it. One thread at a time may Run; every encoder of a
// program is submitted deferred and the command buffer flushed once, each
// handle kept until it has been waited on.
class ProgramRig {
 public:
  ProgramRig();
  ~ProgramRig();
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  vantor::device::inference::Scheduler* scheduler() { return scheduler_.get(); }
  HostTestDriver* driver() { return driver_; }

  // Records `program` on fresh tensors and executes it with
  // --command_buffer_opt=`level` and --command_buffer_validation=`validate`
  // (both restored afterwards).
  ProgramOutcome Run(const CommandProgram& program, int level, bool validate);
  // Runs `program` at level 0 without validation, then at levels 0 and 3
  // with and without validation; empty when every run agrees with the first
  // (the same status code, and the same bytes when it succeeded), otherwise
  // what differs and the program.
  std::string CompareLevels(const CommandProgram& program);
  // Records `program` as one encoder (no encoder reads another's values),
  // prepares it at `level` with validation and executes the plan
  // `executions` times, writing other bytes into every tensor before each
  // (the program's own the first time); empty when every execution leaves
  // what a fresh run of the program over those bytes leaves at level 0,
  // otherwise what differs and the program.
  std::string ComparePrepared(const CommandProgram& program, int level, int executions);

 private:
  using Buffers = std::vector<std::shared_ptr<vantor::device::inference::Buffer>>;
  using Emit =
      std::function<absl::Status(std::unique_ptr<vantor::device::inference::CommandEncoder>)>;

  // As Run, over `bytes` in place of the program's tensors' bytes.
  ProgramOutcome RunOver(const CommandProgram& program,
                         const std::vector<std::vector<uint8_t>>& bytes, int level,
                         bool validate);
  // Fresh tensors holding `bytes`, in the memory the program asks for.
  Buffers AllocateTensors(const CommandProgram& program,
                          const std::vector<std::vector<uint8_t>>& bytes);
  // Records the program's operations on `tensors`, handing each finished
  // encoder to `emit`: one per encoder break when `split`, else one.
  absl::Status Record(const CommandProgram& program, const Buffers& tensors, bool split,
                      const Emit& emit);
  // Records and submits the encoders; `handles` gets the handles of those
  // submitted, also when a later one fails to record.
  absl::Status Submit(const CommandProgram& program, const Buffers& tensors,
                      std::vector<vantor::device::WaitHandle>* handles);

  DeviceTestRig rig_;
  HostTestDriver* driver_ = nullptr;
  std::vector<std::shared_ptr<vantor::device::inference::DeviceExecutableSet>> sets_;
  std::unique_ptr<vantor::device::inference::Scheduler> scheduler_;
};

}  // namespace tolva_testing

#endif  // TESTING_COMMAND_PROGRAM_H_
