/*
 * Checks an executable table and then reads from it the target and the edge attributes of each
 * variant. ValidateExecutableDef takes the variants in order, checks each by itself and compares
 * the later ones with the first. Initialize runs that check before anything else, because its
 * later steps dereference the target, variants and attributes unchecked. The def pointers it
 * stores point into the flatbuffer the executable holds.
 */
#include "vantor/device/inference/driver/device_executable.h"

#include <cstdint>
#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using Edges = flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>;

// Every edge has a readable attribute.
absl::Status CheckEdges(const Edges* edges, const char* side, const std::string& where) {
  // An absent vector counts as having no edges.
  if (edges == nullptr) return absl::OkStatus();
  for (flatbuffers::uoffset_t i = 0; i < edges->size(); ++i) {
    const ExecutableEdgeDef* edge = edges->Get(i);
    if (edge->attr() == nullptr) {
      return util::InvalidArgumentErrorBuilder()
             << where << ": " << side << " edge " << i << " '" << StringViewOf(edge->name())
             << "' has no attr";
    }
    // Parsed here to prove that it can be; Initialize() parses the attribute again and
    // dereferences the result without looking at its status.
    absl::StatusOr<TensorAttr> attr = TensorAttr::FromDef(edge->attr());
    if (!attr.ok()) {
      return util::InvalidArgumentErrorBuilder()
             << where << ": " << side << " edge " << i << " '" << StringViewOf(edge->name())
             << "': " << attr.status().message();
    }
  }
  return absl::OkStatus();
}

// The same count, names and element types as the first variant's edges.
absl::Status CheckSameEdges(const Edges* first, const Edges* other, const char* side,
                            const std::string& where) {
  // Absent and empty vectors both count 0 and so match each other. Once the counts are equal, a
  // null vector means a count of 0, and the loop never touches it.
  const flatbuffers::uoffset_t count = first != nullptr ? first->size() : 0;
  const flatbuffers::uoffset_t other_count = other != nullptr ? other->size() : 0;
  if (count != other_count) {
    return util::InvalidArgumentErrorBuilder() << where << ": " << other_count << " " << side
                                               << " edges where the first variant has " << count;
  }
  for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
    const ExecutableEdgeDef* a = first->Get(i);
    const ExecutableEdgeDef* b = other->Get(i);
    // Edges are compared by position, so the same names in another order are refused. attr() is
    // read unchecked on both sides, which is why both lists must have passed CheckEdges.
    if (StringViewOf(a->name()) != StringViewOf(b->name()) ||
        a->attr()->data_type() != b->attr()->data_type()) {
      return util::InvalidArgumentErrorBuilder()
             << where << ": " << side << " edge " << i << " '" << StringViewOf(b->name())
             << "' differs from the first variant's '" << StringViewOf(a->name()) << "'";
    }
  }
  return absl::OkStatus();
}

// The rows of one run of the variant: the size of its strided edges along
// their stride axis (the smallest, where they differ). A variant without a
// strided edge serves one dispatch per run; one whose strided edges leave
// that size open is held to kMaxOpenDispatchStride.
int64_t VariantExtent(const ExecutableVariantDef* variant) {
  // Kept apart from `extent` so that strided edges without a usable size lead to the cap and not
  // to the 1 of an unstrided variant.
  bool strided = false;
  int64_t extent = -1;
  for (const Edges* edges : {variant->inputs(), variant->outputs()}) {
    if (edges == nullptr) continue;
    for (const ExecutableEdgeDef* edge : *edges) {
      const int32_t axis = edge->dispatch_stride_axis();
      if (axis == -1) continue;
      strided = true;
      const flatbuffers::Vector<int32_t>* shape = edge->attr()->shape();
      // Such an edge has already counted as strided but offers no size. The sign is tested before
      // the cast, which would turn a negative axis into a large number.
      if (shape == nullptr || axis < 0 || static_cast<uint32_t>(axis) >= shape->size()) continue;
      const int32_t size = shape->Get(static_cast<flatbuffers::uoffset_t>(axis));
      // A negative size is open and is passed over. With sizes 8, -1 and 4 along the stride axes,
      // `extent` goes from -1 to 8, stays there, and ends at 4.
      if (size >= 0 && (extent < 0 || size < extent)) extent = size;
    }
  }
  if (!strided) return 1;
  // A size of 0 is a known extent, not an open one, and leaves 0 as the one stride accepted.
  return extent >= 0 ? extent : kMaxOpenDispatchStride;
}

}  // namespace

absl::Status ValidateExecutableDef(const ExecutableDef* def, absl::string_view pipeline_name) {
  const std::string executable =
      absl::StrCat("Pipeline '", pipeline_name, "' executable '", StringViewOf(def->name()), "'");
  if (def->target() == nullptr) {
    return util::InvalidArgumentErrorBuilder() << executable << " has no target";
  }
  if (def->variants() == nullptr || def->variants()->size() == 0) {
    return util::InvalidArgumentErrorBuilder() << executable << " has no variants";
  }
  const ExecutableVariantDef* first = def->variants()->Get(0);
  // Starts at 0 so that the first variant has passed its own checks before another is compared
  // with it.
  for (flatbuffers::uoffset_t v = 0; v < def->variants()->size(); ++v) {
    const ExecutableVariantDef* variant = def->variants()->Get(v);
    const std::string where = absl::StrCat(executable, " variant ", v);
    if (variant->dispatch_stride() < 0) {
      return util::InvalidArgumentErrorBuilder()
             << where << " has a negative dispatch_stride " << variant->dispatch_stride();
    }
    // Both calls must precede VariantExtent and CheckSameEdges, which dereference attr() without a
    // null check.
    RETURN_IF_ERROR(CheckEdges(variant->inputs(), "input", where));
    RETURN_IF_ERROR(CheckEdges(variant->outputs(), "output", where));
    // The strides become a bitmap as long as the largest: a stride the
    // variant's edges cannot hold is refused before it sizes anything.
    if (const int64_t extent = VariantExtent(variant); variant->dispatch_stride() > extent) {
      // With strided sizes 8 and 4 a stride of 5 ends here, and so does a stride of 2 on a variant
      // without strided edges.
      return util::InvalidArgumentErrorBuilder()
             << where << " has a dispatch_stride " << variant->dispatch_stride()
             << " above its extent " << extent << " (the rows of its edges along the stride axis)";
    }
    if (variant->state_edges() != nullptr) {
      for (flatbuffers::uoffset_t i = 0; i < variant->state_edges()->size(); ++i) {
        const ExecutableStateEdgeDef* edge = variant->state_edges()->Get(i);
        // This covers presence only. Whether the names belong to real edges is found out when
        // DeviceExecutableSet resolves them.
        if (edge->input() == nullptr || edge->output() == nullptr) {
          return util::InvalidArgumentErrorBuilder()
                 << where << ": state edge " << i << " lacks its "
                 << (edge->input() == nullptr ? "input" : "output");
        }
      }
    }
    if (v == 0) continue;
    RETURN_IF_ERROR(CheckSameEdges(first->inputs(), variant->inputs(), "input", where));
    RETURN_IF_ERROR(CheckSameEdges(first->outputs(), variant->outputs(), "output", where));
  }
  return absl::OkStatus();
}

// def_ is read through file_ and not through the moved-from parameter. That works because file_ is
// declared, and therefore initialised, before def_.
DeviceExecutable::DeviceExecutable(DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file)
    : driver_(driver), file_(std::move(file)), def_(file_->root()) {}

absl::Status DeviceExecutable::Initialize() {
  // The executable's own name is passed as the pipeline name, so errors from here show it in both
  // places.
  RETURN_IF_ERROR(ValidateExecutableDef(def_, StringViewOf(def_->name())));
  ASSIGN_OR_RETURN(target_, Target::FromDef(def_->target()));
  for (const ExecutableVariantDef* variant_def : *def_->variants()) {
    // Variants are appended, so a second call would add them again. The reference holds for this
    // pass only, since the next emplace_back may move the elements.
    Variant& variant = variants_.emplace_back();
    variant.def = variant_def;
    if (variant_def->inputs() != nullptr) {
      for (const ExecutableEdgeDef* edge : *variant_def->inputs()) {
        // The validation above has shown that this parse succeeds. Attributes keep the order of
        // the table, so input_attrs[i] belongs to inputs()->Get(i).
        variant.input_attrs.push_back(*TensorAttr::FromDef(edge->attr()));
      }
    }
    if (variant_def->outputs() != nullptr) {
      for (const ExecutableEdgeDef* edge : *variant_def->outputs()) {
        variant.output_attrs.push_back(*TensorAttr::FromDef(edge->attr()));
      }
    }
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
