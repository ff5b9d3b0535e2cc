// Inference pipeline files from outside, through the owners that verify
// them: the bytes wrapped, copied into an owned string and loaded from a
// file must get the same verdict, an accepted file's root and every string,
// vector and table read from it must lie inside its bytes, and the printing
// of its executables must not fail on any of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_join.h"
#include "flatbuffers/flatbuffers.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace {

namespace vd = vantor::device;
namespace vi = vantor::device::inference;

// The bytes every read of an accepted file must stay within.
struct PipelineBytes {
  const uint8_t* begin;
  const uint8_t* end;

  void Check(const void* p, size_t size) const {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    FUZZ_CHECK(at >= begin && at + size <= end) << "a read leaves the file";
  }
  void Check(const flatbuffers::String* s) const {
    if (s != nullptr) Check(s->c_str(), s->size() + 1);
  }
  template <typename T>
  void Check(const flatbuffers::Vector<T>* v) const {
    if (v != nullptr) Check(v->Data(), v->size() * sizeof(T));
  }
};

void WalkPipelineExecutable(const PipelineBytes& bytes, const vi::ExecutableDef* exe) {
  bytes.Check(exe, sizeof(flatbuffers::soffset_t));
  bytes.Check(exe->name());
  if (const vi::TargetDef* target = exe->target()) {
    bytes.Check(target->device_type());
    bytes.Check(target->device_arch());
  }
  if (exe->buffers() != nullptr) {
    for (const vi::ExecutableBufferDataDef* buffer : *exe->buffers()) bytes.Check(buffer->data());
  }
  if (exe->variants() == nullptr) return;
  for (const vi::ExecutableVariantDef* variant : *exe->variants()) {
    for (const auto* edges : {variant->inputs(), variant->outputs()}) {
      if (edges == nullptr) continue;
      for (const vi::ExecutableEdgeDef* edge : *edges) {
        bytes.Check(edge->name());
        bytes.Check(edge->graph_node_name());
        if (edge->attr() != nullptr) bytes.Check(edge->attr()->shape());
      }
    }
    if (variant->state_edges() != nullptr) {
      for (const vi::ExecutableStateEdgeDef* edge : *variant->state_edges()) {
        bytes.Check(edge->input());
        bytes.Check(edge->output());
      }
    }
    if (const vi::ExecutableBinaryBlob* blob = variant->binary_blob()) {
      bytes.Check(blob->format());
      bytes.Check(blob->data());
      bytes.Check(blob->reserved_2());
    }
    bytes.Check(variant->buffer_refs());
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(pipeline_file_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::Span<const uint8_t> input(data, size);
  const PipelineBytes bytes{data, data + size};

  auto wrapped = vd::FlatBufferFile<vi::PipelineDef>::WrapBuffer("VIPE", input);
  auto owned = vd::FlatBufferFile<vi::PipelineDef>::FromString(
      "VIPE", std::string(reinterpret_cast<const char*>(data), size));
  auto same = [](const absl::Status& a, const absl::Status& b) {
    return a.code() == b.code() && a.message() == b.message();
  };
  FUZZ_CHECK(same(wrapped.status(), owned.status())) << wrapped.status() << " / " << owned.status();
  const std::string path = tolva_fuzz::ScratchDir() + "/pipeline.vipe";
  tolva_fuzz::WriteFileOrDie(path, absl::string_view(reinterpret_cast<const char*>(data), size));
  auto loaded = vd::FlatBufferFile<vi::PipelineDef>::LoadFile("VIPE", path);
  if (size > 0) FUZZ_CHECK(same(wrapped.status(), loaded.status())) << loaded.status();

  // Any identifier: the same tables, read as a pipeline and as one executable.
  auto any = vd::FlatBufferFile<vi::PipelineDef>::WrapBuffer(std::nullopt, input);
  if (wrapped.ok()) FUZZ_CHECK(any.ok()) << any.status();
  auto executable = vd::FlatBufferFile<vi::ExecutableDef>::WrapBuffer(std::nullopt, input);
  if (executable.ok()) WalkPipelineExecutable(bytes, (*executable)->root());
  if (!any.ok()) {
    FUZZ_CHECK(any.status().code() == absl::StatusCode::kInvalidArgument) << any.status();
    return 0;
  }

  const vi::PipelineDef* pipeline = (*any)->root();
  bytes.Check(pipeline, sizeof(flatbuffers::soffset_t));
  FUZZ_CHECK(reinterpret_cast<const uint8_t*>(pipeline) ==
             data + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data));
  bytes.Check(pipeline->name());
  if (pipeline->executables() == nullptr) return 0;
  for (const vi::ExecutableDef* exe : *pipeline->executables()) {
    WalkPipelineExecutable(bytes, exe);
    // An executable handed on as a file of its own, sharing the pipeline.
    auto part = vd::FlatBufferFile<vi::ExecutableDef>::Create(exe, [] {});
    FUZZ_CHECK(part->root() == exe);
  }
  std::string text = absl::StrJoin(*pipeline->executables(), ", ", vd::ExecutableDefFormatter());
  FUZZ_CHECK(pipeline->executables()->size() == 0 || !text.empty());
  auto group = vd::FlatBufferFile<vi::PipelineDef>::CreateShareGroup(*std::move(any), 2);
  FUZZ_CHECK(group.size() == 2 && group[0]->root() == pipeline && group[1]->root() == pipeline);
  return 0;
}
