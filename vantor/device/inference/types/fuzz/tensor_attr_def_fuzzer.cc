// Inference pipeline files ("VIPE" flat buffers) from outside: after the
// flat-buffer verifier, every edge's tensor attributes go through the
// checking reader and every executable's target through Target::FromDef.
// An accepted attribute must hold only what the runtime can size: a
// supported element type, at most six dimensions, a count that fits, and
// byte offsets that stay inside the tensor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "flatbuffers/flatbuffers.h"
#include "strings/numbers/ostringstream.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/types/target.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace {

namespace inference = vantor::device::inference;

// `previous` is the last accepted attribute, compared with the next one.
void CheckTensorAttrDef(const inference::TensorAttrDef* def,
                        std::optional<inference::TensorAttr>* previous) {
  absl::StatusOr<inference::TensorAttr> read = inference::TensorAttr::FromDef(def);
  if (!read.ok()) {
    FUZZ_CHECK(read.status().code() == absl::StatusCode::kInvalidArgument) << read.status();
    return;
  }
  const inference::TensorAttr& attr = *read;
  FUZZ_CHECK(inference::IsSupportedDataType(attr.data_type));
  FUZZ_CHECK(attr.shape.rank() >= 0 && attr.shape.rank() <= inference::Shape::kMaxRank);
  const int32_t count = attr.shape.element_count();
  FUZZ_CHECK(count >= 0) << attr.DebugStringShort();
  const uint64_t size = inference::DataTypeSize(attr.data_type);

  // The last element's offset is the last element of the tensor.
  if (attr.shape.rank() > 0 && attr.is_shape_complete() && count > 0) {
    std::vector<int> last_index(attr.shape.begin(), attr.shape.end());
    for (int& i : last_index) --i;
    absl::StatusOr<uint64_t> offset = attr.CalculateOffset(last_index);
    FUZZ_CHECK(offset.ok()) << offset.status();
    FUZZ_CHECK(*offset == (static_cast<uint64_t>(count) - 1) * size) << attr.DebugStringShort();
    last_index[0] = -1;
    FUZZ_CHECK(!attr.CalculateOffset(last_index).ok()) << "negative index accepted";
  }

  std::string json;
  TOLVAx_strings::OStringStream out(&json);
  attr.SerializeDebugJson(&out);
  FUZZ_CHECK(!json.empty() && json.front() == '{' && json.back() == '}') << json;
  attr.quantization.DebugString();
  for (float value : {0.0f, -1.5f, 1e30f}) {
    inference::ScalarValue scalar(attr.data_type, attr.quantization, value);
    FUZZ_CHECK(scalar.GetSpan().size() == size);
  }
  if (previous->has_value()) inference::CheckTensorCompatibility(**previous, attr).IgnoreError();
  *previous = attr;
}

}  // namespace

TOLVA_FUZZ_TARGET(tensor_attr_def_fuzzer) {
  tolva_fuzz::QuietLogs();
  flatbuffers::Verifier verifier(data, size);
  if (!inference::VerifyPipelineDefBuffer(verifier)) return 0;
  const inference::PipelineDef* pipeline = inference::GetPipelineDef(data);
  if (pipeline->executables() == nullptr) return 0;

  std::optional<inference::TensorAttr> previous;
  for (const inference::ExecutableDef* executable : *pipeline->executables()) {
    absl::StatusOr<inference::Target> target = inference::Target::FromDef(executable->target());
    if (target.ok()) FUZZ_CHECK(inference::Target::Equal(*target, executable->target()));
    if (executable->variants() == nullptr) continue;
    for (const inference::ExecutableVariantDef* variant : *executable->variants()) {
      for (const auto* edges : {variant->inputs(), variant->outputs()}) {
        if (edges == nullptr) continue;
        for (const inference::ExecutableEdgeDef* edge : *edges) {
          CheckTensorAttrDef(edge->attr(), &previous);
        }
      }
    }
  }
  return 0;
}
