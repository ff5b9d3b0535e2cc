/*
 * Records the work of an inference session into a caller's CommandEncoder, so nothing here runs
 * until that encoder is executed. The creation functions choose targets, load the executables and
 * end in LoadAndInitialize. A run is EncodeBegin, one or more EncodeStep calls, then EncodeEnd.
 * State lives in the fetches between steps: each step first copies it into the matching feeds,
 * dispatches, and stores the new state back into the fetches. The methods that zero, import or
 * unpack state therefore write fetches as well as feeds, or the next step would overwrite what
 * they put in the feeds.
 */
#include "vantor/device/inference/session/inference_session_encoder.h"

#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"
#include "vantor/device/inference/ir/dispatch_commands.h"

namespace vantor {
namespace device {
namespace inference {

namespace {

// The views returned here own nothing; they must not outlive the definition that the edge points
// to.
absl::string_view EdgeName(const ExecutableEdge& edge) { return StringViewOf(edge.def->name()); }
absl::string_view GraphNodeName(const ExecutableEdge& edge) {
  return StringViewOf(edge.def->graph_node_name());
}

// Bytes of one value of the edge: element count times element size.
uint64_t ValueSize(const ExecutableEdge& edge) {
  // Widened before the multiplication so that the product is formed in 64 bits. A float edge of
  // shape [1, 2] gives 2 * 4 = 8; one with a zero dimension gives 0.
  return static_cast<uint64_t>(edge.attr.shape.element_count()) *
         DataTypeSize(edge.attr.data_type);
}

// Records the transfer of one tensor into another of the same shape, converting type and
// quantization where they differ. This lets callers of EncodeWriteFeedTensor and
// EncodeReadFetchTensor use tensors in a format of their own.
absl::Status CopyOrCastTensor(CommandEncoder* encoder, const Tensor& source,
                              const Tensor& destination) {
  const Shape& from = source.attributes().shape;
  const Shape& to = destination.attributes().shape;
  // The rank test has to come first: std::equal is given no end for `to`, so with [2, 3] against
  // [2] it would read past the shorter shape.
  if (from.rank() != to.rank() || !std::equal(from.begin(), from.end(), to.begin())) {
    return util::InvalidArgumentErrorBuilder()
           << "Source and target tensors don't have matching shapes; source="
           << source.DebugStringShort() << ", target=" << destination.DebugStringShort();
  }
  // Equal attributes need no conversion, so the contents are copied directly; otherwise the value
  // is loaded, cast to the destination's type and quantization, and stored.
  if (TensorAttr::Equal(source.attributes(), destination.attributes())) {
    return encoder->Copy(source, {}, destination, {});
  }
  ASSIGN_OR_RETURN(TensorRef loaded, encoder->Load(source));
  ASSIGN_OR_RETURN(TensorRef cast, encoder->Cast(loaded, destination.attributes().data_type,
                                                 destination.attributes().quantization));
  return encoder->Store(cast, destination);
}

// Registers the targets' device types, then loads `file` onto them and makes
// the session, given how to load the file.
template <typename LoadFn>
absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> LoadAndInitialize(
    const std::shared_ptr<DeviceManager>& device_manager, std::string name,
    absl::Span<const Target> targets, absl::Span<const DevicePlacement> placements,
    const LoadFn& load) {
  // Comes before load(), which places executables on the manager's devices. If a later step fails,
  // the types registered so far are not removed again here.
  for (const Target& target : targets) {
    RETURN_IF_ERROR(device_manager->RegisterDeviceType(target.device_type));
  }
  ASSIGN_OR_RETURN(std::shared_ptr<DeviceExecutableSet> set, load());
  // Filtering needs the loaded set, so it cannot be done earlier. It may leave no placement at
  // all; the session is still created, and EncodeStep then reports the lack.
  const std::vector<DevicePlacement> session_placements =
      flags::FilterPlacementsToExecutables(placements, *set);
  auto session = std::make_unique<InferenceSessionEncoder>(device_manager, std::move(name),
                                                           session_placements);
  RETURN_IF_ERROR(session->Initialize(std::move(set)));
  return session;
}

}  // namespace

// The copy used when the caller of EncodeStep gives none. It discards the source once copied, so
// the fetch holds no usable value until the step stores its new result there; a caller who still
// needs the old fetch has to pass another function.
absl::Status InferenceSessionEncoder::DefaultStateEdgeCopy(CommandEncoder* encoder,
                                                           const ExecutableStateEdge& edge,
                                                           const Tensor& source,
                                                           Tensor* destination) {
  RETURN_IF_ERROR(encoder->Copy(source, {}, *destination, {}));
  return encoder->Discard(source);
}

absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>>
InferenceSessionEncoder::CreateDefaultSession(std::shared_ptr<DeviceManager> device_manager,
                                              FlatBufferFile<PipelineDef>::Ptr file) {
  const DevicePlacement placements[] = {DevicePlacement()};
  return CreateSession(std::move(device_manager), std::move(file), placements);
}

absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> InferenceSessionEncoder::CreateSession(
    std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<PipelineDef>::Ptr file,
    absl::Span<const DevicePlacement> placements) {
  // The --inference_* flags decide which of the pipeline's targets are used. If none match, the
  // NotFound below is returned before any device type is registered or anything is loaded.
  ASSIGN_OR_RETURN(std::vector<Target> targets, flags::FindTargetsMatchingFlags(*file->root()));
  if (targets.empty()) {
    return util::NotFoundErrorBuilder()
           << "No compatible targets found for pipeline " << StringViewOf(file->root()->name())
           << " based on current --inference_* flags";
  }
  return CreateSessionWithTargets(std::move(device_manager), std::move(file), std::move(targets),
                                  placements);
}

absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>>
InferenceSessionEncoder::CreateSessionWithTargets(std::shared_ptr<DeviceManager> device_manager,
                                                  FlatBufferFile<PipelineDef>::Ptr file,
                                                  std::vector<Target> targets,
                                                  absl::Span<const DevicePlacement> placements) {
  // Copied into a string because the view points into `file`, which is moved away when the
  // pipeline is loaded.
  std::string name(StringViewOf(file->root()->name()));
  // The targets go in as a span and are not moved, because they serve twice: their device types
  // are registered first, and the callback below then narrows the candidates by them.
  return LoadAndInitialize(
      device_manager, std::move(name), targets, placements,
      [&]() -> absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> {
        return device_manager->LoadPipeline(
            std::move(file), placements, [&targets](std::vector<const ExecutableDef*>* candidates) {
              // Filtering before ranking means that only executables for the chosen targets are
              // put in order.
              flags::FilterExecutablesToTargets(candidates, targets);
              flags::RankExecutablesByFlags(candidates);
            });
      });
}

absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>>
InferenceSessionEncoder::CreateSessionWithExecutable(
    std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<ExecutableDef>::Ptr file,
    absl::Span<const DevicePlacement> placements) {
  std::string name(StringViewOf(file->root()->name()));
  // A single executable names its own target, so there is no search for matching targets and no
  // ranking; a target that cannot be parsed fails here, before anything is registered.
  ASSIGN_OR_RETURN(Target target, Target::FromDef(file->root()->target()));
  const Target targets[] = {target};
  return LoadAndInitialize(device_manager, std::move(name), targets, placements,
                           [&]() { return device_manager->LoadExecutable(std::move(file), placements); });
}

// Passes everything to the base state. The session is ready to record only after Initialize has
// given it an executable set, which LoadAndInitialize does before it returns one.
InferenceSessionEncoder::InferenceSessionEncoder(std::shared_ptr<DeviceManager> device_manager,
                                                 std::string name,
                                                 absl::Span<const DevicePlacement> placements)
    : InferenceSessionState(std::move(device_manager), std::move(name), placements) {}

InferenceSessionEncoder::~InferenceSessionEncoder() = default;

absl::Status InferenceSessionEncoder::EncodeBegin(CommandEncoder* encoder) {
  return ZeroStateEdges(encoder);
}

// Gives state a known start. Without state edges nothing is recorded, and feeds that are not state
// are left as the caller wrote them.
absl::Status InferenceSessionEncoder::ZeroStateEdges(CommandEncoder* encoder) {
  if (executable_set_->state_edges().empty()) return absl::OkStatus();
  for (int32_t index : executable_set_->edge_map().state_inputs) {
    VLOG(2) << "Zeroing state edge feed " << feeds_[index]->name();
    RETURN_IF_ERROR(encoder->StoreZeros(*feeds_[index]));
  }
  // The fetches matter as much as the feeds: EncodeStep begins by copying state fetches over state
  // feeds, so an old value left in a fetch would replace the zero just written to its feed.
  for (int32_t index : executable_set_->edge_map().state_outputs) {
    VLOG(2) << "Zeroing state edge fetch " << fetches_[index]->name();
    RETURN_IF_ERROR(encoder->StoreZeros(*fetches_[index]));
  }
  return absl::OkStatus();
}

absl::Status InferenceSessionEncoder::EncodeStep(CommandEncoder* encoder) {
  return EncodeStep(encoder, &DefaultStateEdgeCopy);
}

// Records one step: carry the state over, load the feeds, dispatch, discard the consumed state,
// store the results. An error in the middle leaves the commands recorded so far in the encoder, so
// that encoder should not be executed.
absl::Status InferenceSessionEncoder::EncodeStep(CommandEncoder* encoder,
                                                 const StateEdgeCopyFunction& copy_function) {
  // Placements that no executable serves are dropped at creation, which
  // can leave none to dispatch on.
  if (placements_.empty()) {
    return util::FailedPreconditionErrorBuilder()
           << "Session " << name_ << " has no device placement to dispatch on";
  }
  // Must come before the feeds are loaded below; otherwise the dispatch would see the state of the
  // step before last.
  RETURN_IF_ERROR(CopyStateEdges(encoder, copy_function));

  // Read while recording: a prepared plan keeps the tracing it was recorded with, even if the flag
  // changes later. Level 1 prints the header, 2 adds feeds and fetches, 3 adds the raw quantized
  // values.
  const int32_t trace_level = absl::GetFlag(FLAGS_trace_inference);
  const PrintDisplayMode display_mode =
      trace_level < 3 ? (kPrintMessage | kPrintValue)
                      : (kPrintMessage | kPrintValue | kPrintRawQuantized);
  const std::vector<ExecutableEdge>& inputs = executable_set_->inputs();
  const std::vector<ExecutableEdge>& outputs = executable_set_->outputs();

  // Filled in feed order, since the dispatch takes its arguments by position and not by name.
  std::vector<TensorRef> values;
  values.reserve(feeds_.size());
  bool header_printed = false;
  for (size_t i = 0; i < feeds_.size(); ++i) {
    ASSIGN_OR_RETURN(TensorRef value, encoder->Load(*feeds_[i]));
    if (trace_level >= 1 && !header_printed) {
      // Print returns a value that takes the place of the loaded one, which ties the message to
      // data the dispatch uses. The header hangs on the first feed, so a session without feeds
      // prints none.
      ASSIGN_OR_RETURN(value, encoder->Print(kPrintMessage,
                                             absl::StrCat("Stepping inference: ", name_), value));
      header_printed = true;
    }
    if (trace_level >= 2) {
      // `inputs` and `feeds_` run in parallel, so index i means the same edge in both, as j does
      // for `outputs` and `fetches_` below.
      ASSIGN_OR_RETURN(value, encoder->Print(display_mode,
                                             absl::StrCat("FEED ", feeds_[i]->name(), " (",
                                                          GraphNodeName(inputs[i]), ")"),
                                             value));
    }
    values.push_back(value);
  }

  // Just the first placement is dispatched on, which is why an empty list was refused above.
  ASSIGN_OR_RETURN(std::vector<TensorRef> results,
                   encoder->Dispatch(executable_set_, values, placements_.front()));

  // The consumed state is dead once dispatched.
  for (const ExecutableStateEdge& edge : executable_set_->state_edges()) {
    // Safe for later steps because the next one rewrites these feeds from the fetches before
    // loading them.
    RETURN_IF_ERROR(encoder->Discard(*feeds_[edge.input_index]));
  }

  for (size_t j = 0; j < fetches_.size(); ++j) {
    TensorRef value = results[j];
    if (trace_level >= 2) {
      ASSIGN_OR_RETURN(value, encoder->Print(display_mode,
                                             absl::StrCat("FETCH ", fetches_[j]->name(), " (",
                                                          GraphNodeName(outputs[j]), ")"),
                                             value));
    }
    // Refills the state fetches too, including those the default copy discarded at the start of
    // this step, so the next step finds its state there.
    RETURN_IF_ERROR(encoder->Store(value, *fetches_[j]));
  }
  return absl::OkStatus();
}

// Nothing to record at the end of a run; EncodeRun still calls it so that the begin, step, end
// order holds in one place.
absl::Status InferenceSessionEncoder::EncodeEnd(CommandEncoder* encoder) {
  return absl::OkStatus();
}

// A complete run that starts from zero state. With a model that adds 1 to its state, two calls
// give 1 and 1, while one EncodeBegin followed by two EncodeStep calls gives 1 and then 2.
absl::Status InferenceSessionEncoder::EncodeRun(CommandEncoder* encoder) {
  RETURN_IF_ERROR(EncodeBegin(encoder));
  RETURN_IF_ERROR(EncodeStep(encoder));
  return EncodeEnd(encoder);
}

absl::Status InferenceSessionEncoder::EncodeBeginWithStateCopy(
    CommandEncoder* encoder, const InferenceSessionState& other) {
  const InferenceSessionState* others[] = {&other};
  return EncodeBeginWithStateCopies(encoder, others);
}

absl::Status InferenceSessionEncoder::EncodeBeginWithStateCopies(
    CommandEncoder* encoder, absl::Span<const InferenceSessionState* const> others) {
  // Zeroing comes first, so state that none of the other sessions supplies starts at zero. When
  // several supply the same name, the last one in the list wins. The pointers must not be null.
  RETURN_IF_ERROR(EncodeBegin(encoder));
  for (const InferenceSessionState* other : others) {
    RETURN_IF_ERROR(EncodeCopyStates(encoder, *other));
  }
  return absl::OkStatus();
}

absl::Status InferenceSessionEncoder::EncodeBeginWithPackedState(
    CommandEncoder* encoder, const std::shared_ptr<Buffer>& packed) {
  RETURN_IF_ERROR(EncodeBegin(encoder));
  // A null buffer means there is no saved state: the run then starts from zeros as with
  // EncodeBegin.
  if (packed != nullptr) RETURN_IF_ERROR(EncodeUnpackState(encoder, packed));
  return absl::OkStatus();
}

// Pairs tensors by name alone: each input of this session that has a fetch of the same name in
// `other` receives that fetch. Inputs without such a fetch are skipped, not refused, so the two
// pipelines may differ.
absl::Status InferenceSessionEncoder::EncodeCopyStates(CommandEncoder* encoder,
                                                       const InferenceSessionState& other) {
  for (const ExecutableEdge& input : executable_set_->inputs()) {
    const absl::string_view name = EdgeName(input);
    if (!other.HasFetch(name)) continue;
    VLOG(2) << "Copying state tensor " << name << " from " << other.name() << " to " << name_;
    ASSIGN_OR_RETURN(const Tensor* source, other.LookupFetch(name));
    Tensor* feed = FindTensor(feeds_, name);
    if (feed == nullptr) {
      return util::NotFoundErrorBuilder()
             << "State feed '" << name << "' not found on pipeline " << name_;
    }
    RETURN_IF_ERROR(encoder->Copy(*source, {}, *feed, {}));
    // A fetch of that name in this session gets the value as well, because the copy at the start
    // of the next step goes from state fetch to state feed. The source is not discarded, so
    // `other` keeps its state.
    if (Tensor* fetch = FindTensor(fetches_, name); fetch != nullptr) {
      RETURN_IF_ERROR(encoder->Copy(*source, {}, *fetch, {}));
    }
  }
  return absl::OkStatus();
}

// Moves this session's own state from its fetches to its feeds, one edge at a time; an error on
// one edge stops the rest.
absl::Status InferenceSessionEncoder::CopyStateEdges(CommandEncoder* encoder,
                                                     const StateEdgeCopyFunction& copy_function) {
  if (executable_set_->state_edges().empty()) return absl::OkStatus();
  VLOG(2) << "Copying all model state edges";
  for (const ExecutableStateEdge& edge : executable_set_->state_edges()) {
    RETURN_IF_ERROR(CopyStateEdge(encoder, *this, edge, copy_function));
  }
  return absl::OkStatus();
}

// Looks up the fetch in `source` by the edge's output name and the feed in this session by its
// input name, so the two ends of an edge may be named differently.
absl::Status InferenceSessionEncoder::CopyStateEdge(CommandEncoder* encoder,
                                                    const InferenceSessionState& source,
                                                    const ExecutableStateEdge& edge,
                                                    const StateEdgeCopyFunction& copy_function) {
  const absl::string_view output_name = EdgeName(*edge.output);
  const absl::string_view input_name = EdgeName(*edge.input);
  absl::StatusOr<const Tensor*> fetch = source.LookupFetch(output_name);
  if (!fetch.ok()) {
    // Built from the lookup's status, so the caller still sees the original error code with this
    // text added.
    return util::StatusBuilder(fetch.status()) << "Unable to find state edge";
  }
  Tensor* feed = FindTensor(feeds_, input_name);
  if (feed == nullptr) {
    return util::NotFoundErrorBuilder() << "State edge feed '" << input_name
                                        << "' not found on target model " << name_;
  }
  VLOG(2) << "Copying state edge " << source.name() << "@" << output_name << " -> " << name_
          << "@" << input_name;
  // What becomes of the source afterwards is up to the function given: the default one discards
  // it.
  return copy_function(encoder, edge, **fetch, feed);
}

absl::Status InferenceSessionEncoder::EncodeWriteFeedTensor(CommandEncoder* encoder,
                                                            absl::string_view name,
                                                            const Tensor& source) {
  ASSIGN_OR_RETURN(Tensor * feed, LookupFeed(name));
  return CopyOrCastTensor(encoder, source, *feed);
}

absl::Status InferenceSessionEncoder::EncodeWriteFeedTensor(CommandEncoder* encoder,
                                                            absl::string_view name,
                                                            const Shape& shape,
                                                            absl::Span<const int> values) {
  ASSIGN_OR_RETURN(Tensor * feed, LookupFeed(name));
  // Type and quantization come from the feed but the shape from the caller, so plain integers can
  // be written without knowing the feed's format. For shape [1, 2], `values` would be two numbers
  // such as {3, 4}.
  const TensorAttr attr(feed->attributes().data_type, shape, feed->attributes().quantization);
  ASSIGN_OR_RETURN(TensorRef constant, encoder->Constant(attr, ArrayValue(values)));
  RETURN_IF_ERROR(encoder->Store(constant, *feed));
  return absl::OkStatus();
}

absl::Status InferenceSessionEncoder::EncodeReadFetchTensor(CommandEncoder* encoder,
                                                            absl::string_view name,
                                                            Tensor* destination) {
  // The destination's attributes decide the format of the result. It holds the value only after
  // the encoder has been executed.
  ASSIGN_OR_RETURN(Tensor * fetch, LookupFetch(name));
  return CopyOrCastTensor(encoder, *fetch, *destination);
}

// The size of all state laid end to end without padding. Two float state edges of shapes [1, 2]
// and [4] need 8 + 16 = 24 bytes; a session without state needs 0.
uint64_t InferenceSessionEncoder::CalculatePackedStateSize() const {
  uint64_t size = 0;
  for (const ExecutableStateEdge& edge : executable_set_->state_edges()) {
    size += ValueSize(*edge.output);
  }
  return size;
}

absl::StatusOr<std::shared_ptr<Buffer>> InferenceSessionEncoder::EncodePackState(
    CommandEncoder* encoder) {
  // The buffer is allocated now but filled when the encoder is executed; reading it before that
  // does not give the state.
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> packed,
                   device_manager_->AllocateDeviceVisibleBuffer(
                       MemoryType::kDeviceVisible | MemoryType::kHostLocal,
                       BufferUsage::kTransfer | BufferUsage::kDispatch,
                       CalculatePackedStateSize(), placements_));
  RETURN_IF_ERROR(EncodePackState(encoder, packed));
  return packed;
}

// Writes the state from the fetches, where the latest step left it, into a buffer that must hold
// at least CalculatePackedStateSize bytes.
absl::Status InferenceSessionEncoder::EncodePackState(CommandEncoder* encoder,
                                                      const std::shared_ptr<Buffer>& packed) {
  uint64_t offset = 0;
  for (const ExecutableStateEdge& edge : executable_set_->state_edges()) {
    ASSIGN_OR_RETURN(Tensor * fetch, LookupFetch(EdgeName(*edge.output)));
    ASSIGN_OR_RETURN(TensorRef value, encoder->Load(*fetch));
    RETURN_IF_ERROR(encoder->Store(value, packed, offset));
    // With edges of 8 and 16 bytes the first value goes to offset 0 and the second to 8. The
    // buffer records no names or sizes, so the order of state_edges() is the whole format and
    // unpacking has to follow the same one.
    offset += ValueSize(*edge.output);
  }
  return absl::OkStatus();
}

absl::Status InferenceSessionEncoder::EncodeUnpackState(CommandEncoder* encoder,
                                                        const std::shared_ptr<Buffer>& packed) {
  uint64_t offset = 0;
  for (const ExecutableStateEdge& edge : executable_set_->state_edges()) {
    ASSIGN_OR_RETURN(Tensor * feed, LookupFeed(EdgeName(*edge.input)));
    ASSIGN_OR_RETURN(Tensor * fetch, LookupFetch(EdgeName(*edge.output)));
    // Read with the feed's type and shape, as the buffer describes neither. One loaded value
    // serves both stores below.
    ASSIGN_OR_RETURN(TensorRef value, encoder->Load(feed->attributes(), packed, offset));
    RETURN_IF_ERROR(encoder->Store(value, *feed));
    // The next step carries the state from the fetch into the feed, so the
    // fetch must hold the unpacked value too.
    RETURN_IF_ERROR(encoder->Store(value, *fetch));
    // Advances by the input's size where packing advanced by the output's, so the offsets agree
    // only while both ends of an edge take the same number of bytes.
    offset += ValueSize(*edge.input);
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
