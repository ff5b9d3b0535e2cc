/*
 * Encodes a batch of source ids with an embedding pipeline and a stack of recurrent layers, both
 * of which handle one position per execution. The ids are embedded first, into a matrix of
 * positions by batch rows; each layer then walks that matrix or the output of the layer below,
 * forwards and, where it has the edges, backwards at the same time. The commands for this are
 * recorded once per longest length and replayed, so they depend on tensors kept between runs:
 * replacing one of those means dropping the recordings that use it. One mutex covers a whole run.
 */
#include "vantor/device/mt/embedded/encoder.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "absl/strings/match.h"
#include "absl/types/span.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

using inference::CommandEncoder;
using inference::InferenceSessionEncoder;
using inference::Shape;
using inference::Tensor;
using inference::TensorAttr;

namespace {

constexpr char kEmbeddingPipeline[] = "encoder_embed_ids_0";
constexpr char kLayerPrefix[] = "encoder_swizzled_birnn_";

// The `width` values of `row` of a position-major matrix, fewer at its end.
template <class T>
absl::Span<const T> Row(const std::vector<T>& matrix, int row, int width) {
  // Clamping the start keeps subspan within its precondition for rows past the end. With width 4
  // and 10 values, row 2 starts at 8 and gives 2 values; row 3 would start at 12, is moved to 10
  // and gives none.
  const size_t begin = static_cast<size_t>(row) * width;
  return absl::MakeConstSpan(matrix).subspan(std::min(begin, matrix.size()), width);
}

// Makes `*kept` a tensor of `owner`'s with `attr`, keeping the one there
// when it has them; `*replaced` turns true when a new one takes its place.
absl::Status KeepTensor(const InferenceSessionEncoder& owner, const TensorAttr& attr,
                        std::unique_ptr<Tensor>* kept, bool* replaced) {
  // `*replaced` is set but not cleared here, so a caller can pass one flag through several calls
  // and learn whether any tensor changed.
  if (*kept != nullptr && TensorAttr::Equal((*kept)->attributes(), attr)) {
    return absl::OkStatus();
  }
  ASSIGN_OR_RETURN(*kept, owner.AllocateTensor(attr));
  *replaced = true;
  return absl::OkStatus();
}

}  // namespace

// The encoder is returned only once Load has loaded and checked its pipelines; otherwise the
// caller gets the error and the object is destroyed.
absl::StatusOr<std::unique_ptr<Encoder>> Encoder::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    absl::string_view base_dir) {
  std::unique_ptr<Encoder> encoder(new Encoder(std::move(scheduler), std::move(spec), base_dir));
  RETURN_IF_ERROR(encoder->Load());
  return encoder;
}

absl::StatusOr<std::unique_ptr<Encoder>> Encoder::Create(
    std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
    const FileHandleMap& files) {
  std::unique_ptr<Encoder> encoder(
      new Encoder(std::move(scheduler), std::move(spec), files, "encoder_"));
  RETURN_IF_ERROR(encoder->Load());
  return encoder;
}

Encoder::~Encoder() = default;

absl::Status Encoder::Load() {
  absl::MutexLock lock(&mutex_);
  // The set drops repeated names and sorts the rest; that sorted order is the layer numbering used
  // everywhere below.
  std::set<std::string> layer_names;
  for (const inference::PipelineRef& ref : spec_.pipeline_refs()) {
    if (absl::StartsWith(ref.name(), kLayerPrefix)) layer_names.insert(ref.name());
  }
  layers_.clear();
  // Sized before the addresses of its elements go into `targets`: growing the vector afterwards
  // would leave those pointers dangling.
  layers_.resize(layer_names.size());
  inference::PipelineSessionTargets targets = {{kEmbeddingPipeline, &embedding_}};
  size_t i = 0;
  for (const std::string& name : layer_names) targets.emplace_back(name, &layers_[i++]);
  RETURN_IF_ERROR(LoadSessions(&targets));
  RETURN_IF_ERROR(CheckPipelines());
  return absl::OkStatus();
}

// Refuses models the recording code could not run, so that PrepareLayer can index the residual and
// padding tensors without testing for them. Layers above the top one are loaded but neither
// checked nor run.
absl::Status Encoder::CheckPipelines() {
  const int top = spec_.model_params().encoder_params().top_layer();
  // Layers count from 0, so a top layer of 3 needs 4 pipelines. The negative case is tested first
  // because the cast to size_t would turn it into a huge number.
  if (top < 0 || layers_.size() < static_cast<size_t>(top) + 1) {
    return util::InvalidArgumentErrorBuilder()
           << "The encoder runs layers 0 to " << top << " but the model has " << layers_.size()
           << " pipelines named '" << kLayerPrefix << "*'";
  }
  const int b = max_batch_size();
  RETURN_IF_ERROR(CheckEdge(*embedding_, EdgeKind::kFeed, "input", inference::DataType::kInt32,
                            Shape({1, b})));
  ASSIGN_OR_RETURN(const Tensor* output, embedding_->LookupFetch("output"));
  const Shape& output_shape = output->attributes().shape;
  // The last dimension is the width, and the others together must make up the batch: [1, 4, 512]
  // holds 2048 values, which is 4 rows of 512. A shape without dimensions gives 0 and is refused.
  const int width = output_shape.empty() ? 0 : output_shape[output_shape.rank() - 1];
  if (width < 1 || output->element_count() != static_cast<size_t>(b) * width) {
    return util::InvalidArgumentErrorBuilder()
           << "Pipeline '" << embedding_->name() << "' edge 'output' must hold " << b
           << " rows of its last dimension, not " << output_shape.DebugString();
  }
  width_ = width;
  input_rows_ = embedding_->executable_set()->InputTableRows("input");

  const auto layer_rule = [](const InferenceSessionEncoder& layer, absl::string_view rule) {
    return util::InvalidArgumentErrorBuilder()
           << "Pipeline '" << layer.name() << "' " << rule;
  };
  bool residuals = false;
  for (int i = 0; i <= top; ++i) residuals |= layers_[i]->HasFeed("input_residual_fwd");
  // The first layer decides for all: KeepPositionTensors makes the padding tensors from its
  // "padding_fwd" feed, and without that feed there are none for another layer to read.
  const bool padding = layers_[0]->HasFeed("padding_fwd");
  for (int i = 0; i <= top; ++i) {
    const InferenceSessionEncoder& layer = *layers_[i];
    RETURN_IF_ERROR(layer.LookupFeed("input_fwd").status());
    // Their rows are copied byte for byte into the embeddings' type.
    for (const char* fetch : {"output_fwd", "output_bak"}) {
      // "output_fwd" is required and "output_bak" optional. Comparing as string_view compares the
      // characters, not the pointers.
      if (fetch != std::string_view("output_fwd") && !layer.HasFetch(fetch)) continue;
      RETURN_IF_ERROR(CheckEdge(layer, EdgeKind::kFetch, fetch, output->attributes().data_type,
                                Shape({1, b, width})));
    }
    // The residual tensors are modelled on an "input_residual_fwd" feed. When no layer has one
    // they are not allocated, so a layer that reads or writes residuals would have nothing to
    // index.
    if (!residuals) {
      if (layer.HasFeed("input_residual_bak")) {
        return layer_rule(layer, "takes residuals no layer gives");
      }
      if (layer.HasFetch("output_residual_fwd") || layer.HasFetch("output_residual_bak")) {
        return layer_rule(layer, "gives residuals no layer takes");
      }
    }
    // PrepareLayer tests for the forward residual alone and then reads both, so the backward one
    // must exist too.
    if (layer.HasFetch("output_residual_fwd")) {
      RETURN_IF_ERROR(layer.LookupFetch("output_residual_bak").status());
    }
    if (!padding && (layer.HasFeed("padding_bak") || (i > 0 && layer.HasFeed("padding_fwd")))) {
      return layer_rule(layer, "takes padding but the first layer does not");
    }
    // Residuals reach a layer from the residual outputs of the layer below,
    // or, from layer 2 to the one below the top, as the input of that layer.
    if (layer.HasFeed("input_residual_fwd")) {
      // The second case mirrors the copy in PrepareLayer, which is made by a layer other than the
      // first for a next layer below the top. With a top layer of 5, layers 2, 3 and 4 can be fed
      // that way; layers 1 and 5 need residual outputs from the layer beneath.
      const bool fed = i > 0 && (layers_[i - 1]->HasFetch("output_residual_fwd") ||
                                 (i >= 2 && i < top));
      if (!fed) return layer_rule(layer, "takes residuals the layer below does not give");
    }
  }
  return absl::OkStatus();
}

absl::Status Encoder::Run(const Batch& batch, EncodedBatch* out) {
  if (batch.num_sequences() == 0 || batch.max_length() == 0) return absl::OkStatus();
  RETURN_IF_ERROR(CheckBatchSize(batch));
  // Gives up the caller's reference before EncodeSequences looks at the use count, so passing the
  // same EncodedBatch again lets the encodings tensor be reused. It also leaves no old encodings
  // behind if the run fails.
  out->encodings.reset();
  absl::MutexLock lock(&mutex_);
  // Must come first: EncodeSequences reads the embeddings this leaves behind and takes their type
  // for its own tensors.
  RETURN_IF_ERROR(EmbedIds(batch));
  ASSIGN_OR_RETURN(out->encodings, EncodeSequences(batch));
  return absl::OkStatus();
}

absl::Status Encoder::EmbedIds(const Batch& batch) {
  const int b = max_batch_size();
  const int n = batch.max_length();
  ASSIGN_OR_RETURN(Tensor * output, embedding_->LookupFetch("output"));
  ASSIGN_OR_RETURN(const Tensor* input, embedding_->LookupFeed("input"));
  const TensorAttr& fetch = output->attributes();
  const TensorAttr& feed = input->attributes();
  bool replaced = false;
  // Sized by the batch's length bound rather than its longest sequence, so batches of different
  // lengths under one bound share the tensors and their recordings.
  RETURN_IF_ERROR(KeepTensor(*embedding_,
                             TensorAttr(fetch.data_type,
                                        Shape({batch.sequence_length_ub(), b, width_}),
                                        fetch.quantization),
                             &embeddings_, &replaced));
  RETURN_IF_ERROR(KeepTensor(
      *embedding_,
      TensorAttr(feed.data_type, Shape({batch.sequence_length_ub(), b}), feed.quantization),
      &ids_, &replaced));
  // Both sets go: the embedding commands use both tensors, and the first layer's commands read the
  // embeddings.
  if (replaced) {
    embedding_plans_.clear();
    layer_plans_.clear();
  }
  const size_t count = static_cast<size_t>(n) * b;
  // The write below takes `count` ids straight from the vector's memory, so a shorter vector would
  // be read past its end.
  if (batch.ids().size() < count) {
    return util::InvalidArgumentErrorBuilder()
           << "The batch holds " << batch.ids().size() << " ids, fewer than " << n
           << " positions of " << b;
  }
  // The feed is int32, as Create checked: the ids go in as they are.
  RETURN_IF_ERROR(ids_->buffer()->WriteData(0, batch.ids().data(), count * sizeof(int)));
  // The length itself is the index, so length 7 needs 8 slots. The reference below is taken after
  // the resize, which may move the elements.
  if (embedding_plans_.size() <= static_cast<size_t>(n)) embedding_plans_.resize(n + 1);
  std::unique_ptr<inference::PreparedCommands>& plan = embedding_plans_[n];
  if (plan == nullptr) {
    auto encoder = std::make_unique<CommandEncoder>();
    // The pipeline has room for one position, so its feed and fetch are reused n times within one
    // recording; each result has to be copied out before the next execution overwrites it.
    // Positions from n on are not touched and may hold an earlier batch's values.
    for (int t = 0; t < n; ++t) {
      RETURN_IF_ERROR(encoder->Copy(*ids_, {t}, *input, {}));
      RETURN_IF_ERROR(embedding_->EncodeRun(encoder.get()));
      RETURN_IF_ERROR(encoder->Copy(*output, {}, *embeddings_, {t}));
    }
    ASSIGN_OR_RETURN(plan, scheduler_->Prepare(std::move(encoder)));
  }
  return scheduler_->Execute(*plan);
}

// Makes sure there are at least n residual and padding tensors, one per position. The lists grow
// but do not shrink here, and the tensors already in them stay where they are, so recordings for
// other lengths remain usable.
absl::Status Encoder::KeepPositionTensors(int n) {
  const int top = spec_.model_params().encoder_params().top_layer();
  const auto grow = [&](const InferenceSessionEncoder& owner_of_feed, absl::string_view feed,
                        std::initializer_list<std::vector<std::unique_ptr<Tensor>>*> lists)
      -> absl::Status {
    ASSIGN_OR_RETURN(const Tensor* attributes_of, owner_of_feed.LookupFeed(feed));
    for (auto* list : lists) {
      while (list->size() < static_cast<size_t>(n)) {
        ASSIGN_OR_RETURN(std::unique_ptr<Tensor> tensor,
                         layers_[0]->AllocateTensor(attributes_of->attributes()));
        list->push_back(std::move(tensor));
      }
    }
    return absl::OkStatus();
  };
  // One set of residual tensors serves all layers, with the attributes of the first layer that
  // takes residuals; hence the break.
  for (int j = 0; j <= top; ++j) {
    if (!layers_[j]->HasFeed("input_residual_fwd")) continue;
    RETURN_IF_ERROR(grow(*layers_[j], "input_residual_fwd", {&residuals_fwd_, &residuals_bak_}));
    break;
  }
  // Both directions read the same paddings, the backward one by counting from the end, so one list
  // is enough.
  if (layers_[0]->HasFeed("padding_fwd")) {
    RETURN_IF_ERROR(grow(*layers_[0], "padding_fwd", {&paddings_}));
  }
  return absl::OkStatus();
}

absl::StatusOr<std::shared_ptr<const Tensor>> Encoder::EncodeSequences(const Batch& batch) {
  const int top = spec_.model_params().encoder_params().top_layer();
  const int b = max_batch_size();
  const int n = batch.max_length();
  const int length = batch.sequence_length_ub();
  RET_CHECK(embeddings_ != nullptr) << "the ids are not embedded";
  const TensorAttr& type = embeddings_->attributes();
  bool replaced = false;
  // One tensor for each layer below the top, twice the width to hold forward and backward values
  // side by side. With a top layer of 0 there are none, and that layer goes from the embeddings
  // straight to the encodings.
  outputs_.resize(top);
  for (int i = 0; i < top; ++i) {
    RETURN_IF_ERROR(KeepTensor(
        *layers_[i], TensorAttr(type.data_type, Shape({length, b, 2 * width_}), type.quantization),
        &outputs_[i], &replaced));
  }
  const TensorAttr encodings_type(type.data_type, Shape({length, b, width_}), type.quantization);
  // A use count above 1 means an earlier result is still held outside, and writing into it would
  // change what its holder reads. A count of 1 cannot rise meanwhile, because new references are
  // handed out below under the mutex.
  if (encodings_ == nullptr || encodings_.use_count() > 1 ||
      !TensorAttr::Equal(encodings_->attributes(), encodings_type)) {
    ASSIGN_OR_RETURN(encodings_, layers_[top]->AllocateTensor(encodings_type));
    replaced = true;
  } else {
    // Whoever held the encodings last is done reading them: pairs with the
    // release of their reference.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  // The layer commands name the outputs and encodings they write, so a new tensor makes them
  // stale. The embedding commands use neither and are kept.
  if (replaced) layer_plans_.clear();
  RETURN_IF_ERROR(KeepPositionTensors(n));
  // The plans copy the paddings from these tensors as they run.
  for (int k = 0; k < n && k < static_cast<int>(paddings_.size()); ++k) {
    // Values are position-major: with a batch size of 4, position 2 takes values 8 to 11.
    RETURN_IF_ERROR(paddings_[k]->WriteQuantized(Row(batch.paddings(), k, b)));
  }

  if (layer_plans_.size() <= static_cast<size_t>(n)) layer_plans_.resize(n + 1);
  std::vector<std::unique_ptr<inference::PreparedCommands>>& plans = layer_plans_[n];
  if (plans.empty()) {
    // Collected aside and moved in once all layers are prepared. A partly filled list would look
    // complete to the emptiness test above and be replayed in the next run.
    std::vector<std::unique_ptr<inference::PreparedCommands>> prepared(top + 1);
    bool residuals_written = false;
    for (int i = 0; i <= top; ++i) {
      ASSIGN_OR_RETURN(prepared[i], PrepareLayer(i, n, i == 0 ? *embeddings_ : *outputs_[i - 1],
                                                 &residuals_written));
    }
    plans = std::move(prepared);
  }
  // Layers run from the bottom up, since each one above the first reads the output the one before
  // has written.
  for (const std::unique_ptr<inference::PreparedCommands>& plan : plans) {
    RETURN_IF_ERROR(scheduler_->Execute(*plan));
  }
  // The returned copy raises the use count, which is how a later run learns that the encodings are
  // still in use.
  return std::shared_ptr<const Tensor>(encodings_);
}

// Records, without running it, the pass of layer i over n positions. Layers have to be prepared
// from the bottom up, because `residuals_written` carries what the lower layers recorded.
absl::StatusOr<std::unique_ptr<inference::PreparedCommands>> Encoder::PrepareLayer(
    int i, int n, const Tensor& input, bool* residuals_written) {
  const int top = spec_.model_params().encoder_params().top_layer();
  const int b = max_batch_size();
  InferenceSessionEncoder& layer = *layers_[i];
  auto encoder = std::make_unique<CommandEncoder>();
  const bool emits_residuals = layer.HasFetch("output_residual_fwd");
  // Leaves out the top layer, which gets residuals only from a layer that emits them.
  const bool next_takes_residuals =
      i + 1 < top && layers_[i + 1]->HasFeed("input_residual_fwd");
  const bool backward = layer.HasFetch("output_bak");
  ASSIGN_OR_RETURN(Tensor * input_fwd, layer.LookupFeed("input_fwd"));
  ASSIGN_OR_RETURN(Tensor * output_fwd, layer.LookupFetch("output_fwd"));
  Tensor* input_bak = layer.HasFeed("input_bak") ? *layer.LookupFeed("input_bak") : nullptr;
  Tensor* output_bak = backward ? *layer.LookupFetch("output_bak") : nullptr;
  // The tensor is reused and longer than n when the bound is: with n = 5 and a bound of 8,
  // positions 5 to 7 would otherwise show an earlier batch. The outputs between layers need no
  // clearing, as the next layer reads just the first n positions.
  if (i == top) RETURN_IF_ERROR(encoder->StoreZeros(*encodings_));
  // Residuals no layer below gave in this run read as zeros, as new
  // tensors would; kept ones may hold an earlier run's.
  if ((layer.HasFeed("input_residual_fwd") || layer.HasFeed("input_residual_bak")) &&
      !*residuals_written) {
    for (int k = 0; k < n; ++k) {
      RETURN_IF_ERROR(encoder->StoreZeros(*residuals_fwd_[k]));
      RETURN_IF_ERROR(encoder->StoreZeros(*residuals_bak_[k]));
    }
  }
  RETURN_IF_ERROR(layer.EncodeBegin(encoder.get()));
  for (int k = 0; k < n; ++k) {
    // The backward direction starts at the last position: with n = 5, step 0 handles position 4
    // and step 4 position 0.
    const int r = n - 1 - k;
    RETURN_IF_ERROR(encoder->Copy(input, {k}, *input_fwd, {}));
    if (input_bak != nullptr) RETURN_IF_ERROR(encoder->Copy(input, {r}, *input_bak, {}));
    // The backward feeds take the position counted from the end.
    struct PositionFeed {
      const char* name;
      const std::vector<std::unique_ptr<Tensor>>* tensors;
      int position;
    };
    for (const PositionFeed& feed : {PositionFeed{"input_residual_fwd", &residuals_fwd_, k},
                                     PositionFeed{"input_residual_bak", &residuals_bak_, r},
                                     PositionFeed{"padding_fwd", &paddings_, k},
                                     PositionFeed{"padding_bak", &paddings_, r}}) {
      // A layer is given just the feeds it has. Residuals are read here, before the step, which is
      // what allows the same slots to be overwritten after it.
      if (!layer.HasFeed(feed.name)) continue;
      RETURN_IF_ERROR(layer.EncodeWriteFeedTensor(encoder.get(), feed.name,
                                                  *(*feed.tensors)[feed.position]));
    }
    RETURN_IF_ERROR(layer.EncodeStep(encoder.get()));
    // Copied row by row because below the top a row of the target is 2 * width_ long, and the
    // forward values fill its first half.
    for (int l = 0; l < b; ++l) {
      const Tensor& target = i == top ? *encodings_ : *outputs_[i];
      RETURN_IF_ERROR(encoder->Copy(*output_fwd, {0, l}, target, {k, l}));
    }
    if (backward && i < top) {
      for (int m = 0; m < b; ++m) {
        // Stored at r, the position this step has read backwards, so that both directions of a
        // position end up in one row. With a width of 512 they take places 512 to 1023.
        RETURN_IF_ERROR(encoder->Copy(*output_bak, {0, m}, *outputs_[i], {r, m, width_}));
      }
    }
    if (emits_residuals) {
      RETURN_IF_ERROR(layer.EncodeReadFetchTensor(encoder.get(), "output_residual_fwd",
                                                  residuals_fwd_[k].get()));
      RETURN_IF_ERROR(layer.EncodeReadFetchTensor(encoder.get(), "output_residual_bak",
                                                  residuals_bak_[r].get()));
    } else if (next_takes_residuals) {
      // The residual of layer i + 1 is the input of layer i.
      RET_CHECK(i > 0) << "the first layer gives no residuals to copy";
      // Both copies have the same source; once all n steps have run, the two lists hold equal
      // values for each position.
      RETURN_IF_ERROR(encoder->Copy(*outputs_[i - 1], {k}, *residuals_fwd_[k], {}));
      RETURN_IF_ERROR(encoder->Copy(*outputs_[i - 1], {r}, *residuals_bak_[r], {}));
    }
  }
  // Set after the loop, so it affects the layers above and not the zeroing decided earlier for
  // this one.
  if (emits_residuals || next_takes_residuals) *residuals_written = true;
  RETURN_IF_ERROR(layer.EncodeEnd(encoder.get()));
  return scheduler_->Prepare(std::move(encoder));
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
