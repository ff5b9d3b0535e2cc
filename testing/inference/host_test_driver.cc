/*
 * Runs device queue operations on the host and logs the ones that succeed, so tests can check both
 * the resulting bytes and the order of work. Queue methods forward to HostLocalDeviceQueue; a
 * dispatch in the mix format also computes its outputs from digests of its inputs. Those digests
 * are built per row, so one dispatch of several rows leaves the same strided and state outputs as
 * a chain of one-row dispatches. The driver owns the queues, and each queue guards its log and
 * dispatch count with its own mutex.
 */
#include "testing/inference/host_test_driver.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/types/flatbuffer_util.h"

namespace tolva_testing {

using vantor::device::FlatBufferFile;
using vantor::device::inference::Allocator;
using vantor::device::inference::Buffer;
using vantor::device::inference::BufferUsage;
using vantor::device::inference::DeviceExecutable;
using vantor::device::inference::Event;
using vantor::device::inference::Fence;
using vantor::device::inference::MemoryType;
using vantor::device::inference::ScalarValue;
using vantor::device::inference::DevicePlacement;
using vantor::device::inference::DeviceQueue;
using vantor::device::inference::DeviceQueueCaps;
using vantor::device::inference::ExecutableDef;

namespace {

using vantor::device::inference::BufferBinding;
using vantor::device::inference::DataTypeSize;
using vantor::device::inference::ExecutableEdgeDef;
using vantor::device::inference::ExecutableVariantDef;

// Every step can be undone, so distinct inputs give distinct results; the addition keeps 0 from
// mapping to 0.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Advances a state byte by one row, modulo 256: 0, 1, 6, 31, 156, 13. The sequence visits all 256
// values before repeating, so a state advanced one time too many or too few differs in every byte.
uint8_t Step(uint8_t byte) { return static_cast<uint8_t>(5 * byte + 1); }

// One binding's bytes, cut into rows along its stride axis (one row without
// an axis): byte i of row r of outer block o is at (o * rows + r) * inner + i.
struct Edge {
  std::vector<uint8_t> bytes;
  int64_t outer = 1;
  int64_t rows = 1;
  int64_t inner = 0;
  bool strided = false;
};

// The size comes from the binding's shape and data type. With byte elements, shape [2, 4, 3] and
// stride axis 1 give outer 2, rows 4 and inner 3, so row 2 of block 1 starts at (1 * 4 + 2) * 3 =
// 18. Without a definition or a usable axis the whole binding stays a single row.
Edge Layout(const BufferBinding& binding, const ExecutableEdgeDef* def) {
  Edge edge;
  const auto& attr = binding.attr;
  const int64_t size = int64_t{attr.shape.element_count()} * DataTypeSize(attr.data_type);
  edge.bytes.resize(size);
  edge.inner = size;
  const int32_t axis = def == nullptr ? -1 : def->dispatch_stride_axis();
  absl::StatusOr<int> resolved = attr.shape.ResolveAxis(axis);
  if (axis == -1 || !resolved.ok() || attr.shape.rank() == 0) return edge;
  edge.strided = true;
  for (int d = 0; d < *resolved; ++d) edge.outer *= attr.shape[d];
  edge.rows = attr.shape[*resolved];
  // A zero extent would otherwise divide by zero.
  edge.inner = edge.outer * edge.rows == 0 ? 0 : size / (edge.outer * edge.rows);
  return edge;
}

// The count goes in first, so an empty run still changes the digest and moving bytes from one run
// to the next does too.
uint64_t Fold(uint64_t digest, const uint8_t* bytes, int64_t count) {
  digest = Mix(digest ^ static_cast<uint64_t>(count));
  for (int64_t i = 0; i < count; ++i) digest = (digest ^ bytes[i]) * 0x100000001b3ull;
  return digest;
}

// Null for an absent list or an index past its end; Layout then treats the binding as unstrided.
const ExecutableEdgeDef* EdgeDef(
    const flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>* edges, size_t index) {
  return edges == nullptr || index >= edges->size() ? nullptr : edges->Get(index);
}

// The index of the edge named `name`, or -1.
int32_t EdgeIndex(const flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>* edges,
                  absl::string_view name) {
  // The null test sits in the loop condition, so an absent list falls through to -1. The first of
  // several equal names wins.
  for (size_t i = 0; edges != nullptr && i < edges->size(); ++i) {
    if (vantor::device::StringViewOf(edges->Get(i)->name()) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// The outputs of a kHostMixFormat variant; see the header.
absl::Status ComputeMix(const ExecutableVariantDef* def,
                        const vantor::device::inference::DeviceQueue::DispatchRequest& request) {
  // All inputs are copied out before any output is written, so an output that shares an input's
  // buffer can't disturb the digests.
  std::vector<Edge> inputs;
  std::vector<int32_t> state_of_input(request.input_buffers.size(), -1);
  std::vector<int32_t> state_of_output(request.output_buffers.size(), -1);
  for (size_t i = 0; i < request.input_buffers.size(); ++i) {
    const BufferBinding& binding = request.input_buffers[i];
    inputs.push_back(Layout(binding, EdgeDef(def->inputs(), i)));
    RETURN_IF_ERROR(
        binding.buffer->ReadData(0, inputs.back().bytes.data(), inputs.back().bytes.size()));
  }
  // State edges pair an input with an output by name, recorded in both directions. An entry whose
  // names don't match bound edges is skipped, and those edges are handled like ordinary ones.
  if (def->state_edges() != nullptr) {
    for (const auto* state : *def->state_edges()) {
      const int32_t in = EdgeIndex(def->inputs(), vantor::device::StringViewOf(state->input()));
      const int32_t out = EdgeIndex(def->outputs(), vantor::device::StringViewOf(state->output()));
      if (in < 0 || out < 0 || static_cast<size_t>(in) >= inputs.size() ||
          static_cast<size_t>(out) >= state_of_output.size()) {
        continue;
      }
      state_of_input[in] = out;
      state_of_output[out] = in;
    }
  }
  std::vector<Edge> outputs;
  for (size_t j = 0; j < request.output_buffers.size(); ++j) {
    outputs.push_back(Layout(request.output_buffers[j], EdgeDef(def->outputs(), j)));
  }
  // The first strided output sets the row count, then the first strided input; with neither, the
  // dispatch is one row.
  int64_t rows = 1;
  auto strided = [](const Edge& edge) { return edge.strided; };
  if (auto it = std::find_if(outputs.begin(), outputs.end(), strided); it != outputs.end()) {
    rows = it->rows;
  } else if (auto in = std::find_if(inputs.begin(), inputs.end(), strided); in != inputs.end()) {
    rows = in->rows;
  }

  std::vector<uint64_t> digests;
  uint64_t all = Mix(static_cast<uint64_t>(rows));
  for (int64_t r = 0; r < rows; ++r) {
    uint64_t digest = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
      const Edge& edge = inputs[k];
      // Mixing in the input's index makes the same bytes on another input count differently.
      digest = Mix(digest ^ k);
      if (state_of_input[k] >= 0) {
        // Row r sees the state as r earlier one-row dispatches would have left it: a state byte 0
        // reads as 6 in row 2.
        std::vector<uint8_t> state = edge.bytes;
        for (int64_t step = 0; step < r; ++step) {
          for (uint8_t& byte : state) byte = Step(byte);
        }
        digest = Fold(digest, state.data(), static_cast<int64_t>(state.size()));
      } else if (edge.strided) {
        for (int64_t o = 0; o < edge.outer; ++o) {
          const int64_t at = (o * edge.rows + r) * edge.inner;
          // An input with fewer rows than the dispatch is never read past its end; the missing
          // rows only stir the digest.
          digest = r < edge.rows ? Fold(digest, edge.bytes.data() + at, edge.inner) : Mix(digest);
        }
      } else {
        digest = Fold(digest, edge.bytes.data(), static_cast<int64_t>(edge.bytes.size()));
      }
    }
    digests.push_back(digest);
    // Chains the row digests in order, so an output that is neither strided nor state depends on
    // every row and on the row count.
    all = Mix(all ^ digest);
  }

  for (size_t j = 0; j < outputs.size(); ++j) {
    Edge& edge = outputs[j];
    const uint64_t salt = Mix(j + 1);
    // The state output is the input advanced once per row: four rows take a byte from 0 to 156, as
    // four chained one-row dispatches do. If the sizes differ, the output is filled from digests
    // instead.
    if (state_of_output[j] >= 0 && inputs[state_of_output[j]].bytes.size() == edge.bytes.size()) {
      edge.bytes = inputs[state_of_output[j]].bytes;
      for (int64_t step = 0; step < rows; ++step) {
        for (uint8_t& byte : edge.bytes) byte = Step(byte);
      }
    } else if (edge.strided) {
      for (int64_t o = 0; o < edge.outer; ++o) {
        for (int64_t r = 0; r < edge.rows; ++r) {
          // Output rows beyond the digests get a fixed digest of 0, so their bytes don't depend on
          // the inputs.
          const uint64_t digest = r < rows ? digests[r] : 0;
          for (int64_t i = 0; i < edge.inner; ++i) {
            // The position leaves out r: with inner 3, byte 1 of block 1 is place 4 in every row.
            // A row's bytes thus stay the same wherever it lands in a larger dispatch.
            const uint64_t place = static_cast<uint64_t>(o * edge.inner + i);
            edge.bytes[(o * edge.rows + r) * edge.inner + i] =
                static_cast<uint8_t>(Mix(digest ^ salt ^ Mix(place)));
          }
        }
      }
    } else {
      for (size_t i = 0; i < edge.bytes.size(); ++i) {
        edge.bytes[i] = static_cast<uint8_t>(Mix(all ^ salt ^ Mix(i)));
      }
    }
    RETURN_IF_ERROR(
        request.output_buffers[j].buffer->WriteData(0, edge.bytes.data(), edge.bytes.size()));
  }
  return absl::OkStatus();
}

}  // namespace

int HostTestQueue::dispatches() const {
  absl::MutexLock lock(&mutex_);
  return dispatches_;
}

std::vector<std::string> HostTestQueue::log() const {
  absl::MutexLock lock(&mutex_);
  return log_;
}

void HostTestQueue::clear_log() {
  absl::MutexLock lock(&mutex_);
  log_.clear();
}

// Callers pass the finished operation's status, so the work itself runs before the mutex is taken.
// A failed operation returns its status and leaves no entry.
absl::Status HostTestQueue::Record(absl::Status status, std::string entry) {
  if (!status.ok()) return status;
  absl::MutexLock lock(&mutex_);
  log_.push_back(std::move(entry));
  return status;
}

absl::Status HostTestQueue::Dispatch(const DispatchRequest& request) {
  RETURN_IF_ERROR(ValidateDispatch(request));
  ASSIGN_OR_RETURN(bool run, CheckPredicationResult(request.predication_buffer));
  // A dispatch that predication turns off succeeds without computing, counting or logging.
  if (!run) return absl::OkStatus();
  const ExecutableVariantDef* variant = request.executable->variants()[request.variant_index].def;
  // Executables in other formats are counted and logged too, but their outputs are left unwritten
  // here.
  if (variant->binary_blob() != nullptr &&
      vantor::device::StringViewOf(variant->binary_blob()->format()) == kHostMixFormat) {
    RETURN_IF_ERROR(ComputeMix(variant, request));
  }
  const auto* name = request.executable->executable_def()->name();
  // Locked only after the computation, so a dispatch that failed is not counted. Variant 1 of
  // "step" logs "dispatch step.1".
  absl::MutexLock lock(&mutex_);
  ++dispatches_;
  log_.push_back(absl::StrCat("dispatch ", name == nullptr ? "" : name->str(), ".",
                              request.variant_index));
  return absl::OkStatus();
}

absl::Status HostTestQueue::Synchronize(const char* reason) {
  return Record(HostLocalDeviceQueue::Synchronize(reason), absl::StrCat("sync ", reason));
}

absl::Status HostTestQueue::NotifyFence(Fence* fence) {
  return Record(HostLocalDeviceQueue::NotifyFence(fence), "notify");
}

absl::Status HostTestQueue::SignalEvent(Event* event) {
  return Record(HostLocalDeviceQueue::SignalEvent(event),
                absl::StrCat("signal ", event->DebugString()));
}

absl::Status HostTestQueue::WaitEvent(Event* event, absl::Time deadline) {
  return Record(HostLocalDeviceQueue::WaitEvent(event, deadline),
                absl::StrCat("wait ", event->DebugString()));
}

absl::Status HostTestQueue::FillBuffer(Buffer* target, uint64_t target_offset, uint64_t length,
                                       ScalarValue value) {
  return Record(HostLocalDeviceQueue::FillBuffer(target, target_offset, length, value),
                absl::StrCat("fill ", length));
}

absl::Status HostTestQueue::DiscardBuffer(Buffer* buffer) {
  return Record(HostLocalDeviceQueue::DiscardBuffer(buffer), "discard");
}

absl::Status HostTestQueue::ReadBuffer(Buffer* source, uint64_t source_offset, void* target,
                                       uint64_t target_offset, uint64_t length) {
  return Record(
      HostLocalDeviceQueue::ReadBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("read ", length));
}

absl::Status HostTestQueue::WriteBuffer(const void* source, uint64_t source_offset,
                                        Buffer* target, uint64_t target_offset,
                                        uint64_t length) {
  return Record(
      HostLocalDeviceQueue::WriteBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("write ", length));
}

absl::Status HostTestQueue::CopyBuffer(Buffer* source, uint64_t source_offset, Buffer* target,
                                       uint64_t target_offset, uint64_t length) {
  return Record(
      HostLocalDeviceQueue::CopyBuffer(source, source_offset, target, target_offset, length),
      absl::StrCat("copy ", length));
}

bool HostTestAllocator::CanUseBufferLike(Allocator* source_allocator, MemoryType memory_type,
                                         BufferUsage allowed_usage,
                                         BufferUsage intended_usage) const {
  // With own_buffers_only_ set, another allocator's buffers are refused before the usual host
  // rules are asked.
  if (own_buffers_only_ && source_allocator != this) return false;
  return HostLocalAllocator::CanUseBufferLike(source_allocator, memory_type, allowed_usage,
                                              intended_usage);
}

absl::StatusOr<std::unique_ptr<HostTestExecutable>> HostTestExecutable::Create(
    vantor::device::inference::DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file) {
  std::unique_ptr<HostTestExecutable> executable(new HostTestExecutable(driver, std::move(file)));
  // A failed Initialize destroys the executable on return, so callers only get initialized ones.
  RETURN_IF_ERROR(executable->Initialize());
  return executable;
}

// The name is copied into the base, not moved, because the queue names below still need it: "cpu"
// with two dispatch queues and a transfer queue makes "cpu0", "cpu1" and "cput".
HostTestDriver::HostTestDriver(std::string name, int dispatch_queues, bool transfer_queue)
    : DeviceDriver(name) {
  for (int i = 0; i < dispatch_queues; ++i) {
    queues_.push_back(std::make_unique<HostTestQueue>(
        this, absl::StrCat(name, i), DeviceQueueCaps::kTransfer | DeviceQueueCaps::kDispatch));
  }
  if (transfer_queue) {
    transfer_ = std::make_unique<HostTestQueue>(this, absl::StrCat(name, "t"),
                                                DeviceQueueCaps::kTransfer);
  }
}

HostTestDriver::HostTestDriver(std::string name, const std::vector<HostTestQueueSpec>& dispatch_queues,
                               std::optional<HostTestQueueSpec> transfer_queue)
    : DeviceDriver(std::move(name)) {
  for (const HostTestQueueSpec& spec : dispatch_queues) {
    queues_.push_back(std::make_unique<HostTestQueue>(this, spec.name, spec.caps));
  }
  // Without a spec, transfer_ stays null.
  if (transfer_queue.has_value()) {
    transfer_ = std::make_unique<HostTestQueue>(this, transfer_queue->name, transfer_queue->caps);
  }
}

// In creation order, without the transfer queue; the driver keeps ownership.
std::vector<DeviceQueue*> HostTestDriver::dispatch_queues() {
  std::vector<DeviceQueue*> queues;
  for (auto& queue : queues_) queues.push_back(queue.get());
  return queues;
}

absl::StatusOr<DeviceQueue*> HostTestDriver::ResolvePlacement(const DevicePlacement& placement) {
  // A driver named "nop" answers for any device type: it puts its own name in the placement and
  // keeps the requested queue. CanLoadExecutableWithTarget makes the matching exception, so
  // executables for other targets load on it as well.
  if (name() != "nop") return DeviceDriver::ResolvePlacement(placement);
  return DeviceDriver::ResolvePlacement(DevicePlacement(name(), placement.queue));
}

bool HostTestDriver::CanLoadExecutableWithTarget(
    const vantor::device::inference::Target& target) const {
  return name() == "nop" || DeviceDriver::CanLoadExecutableWithTarget(target);
}

absl::StatusOr<std::unique_ptr<DeviceExecutable>> HostTestDriver::LoadExecutable(
    FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) {
  // Noted before the executable is created, so loads that fail are recorded too.
  loads_.emplace_back(placements.begin(), placements.end());
  ASSIGN_OR_RETURN(std::unique_ptr<HostTestExecutable> executable,
                   HostTestExecutable::Create(this, std::move(file)));
  return std::unique_ptr<DeviceExecutable>(std::move(executable));
}

}  // namespace tolva_testing
