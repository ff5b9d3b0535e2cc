// Tensor: a named, typed view of a shared buffer. Offsets and lengths are
// counted in elements of the tensor's own type; every check fails before an
// element is written.
//
//   auto tensor = Tensor::Allocate(DataType::kUint8, Shape({2, 3}),
//                                  QuantizationParams(128, 0.5));
//   (*tensor)->WriteQuantized(values);          // six floats, quantized
//   std::vector<float> back;
//   (*tensor)->ReadDequantized(&back, 0);
//   (*tensor)->Gather(indices, 1, output.get());   // columns of each row
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/types/scalar_value.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

class Tensor {
 public:
  Tensor(absl::string_view name, TensorAttr attributes, std::shared_ptr<Buffer> buffer);

  // Host memory for the attributes' elements, named "(heap)".
  static absl::StatusOr<std::unique_ptr<Tensor>> Allocate(const TensorAttr& attributes);
  static absl::StatusOr<std::unique_ptr<Tensor>> Allocate(DataType type, Shape shape);
  static absl::StatusOr<std::unique_ptr<Tensor>> Allocate(DataType type, Shape shape,
                                                          QuantizationParams params);
  // A new buffer like `other`'s from the same allocator, contents not copied;
  // named "wrapped".
  static absl::StatusOr<std::unique_ptr<Tensor>> AllocateLike(const Tensor& other);
  // A "(heap)" tensor holding the elements of `source`.
  static absl::StatusOr<std::unique_ptr<Tensor>> AllocateCopy(const Tensor& source);
  // Named "wrapped"; the buffer's length is not compared with the
  // attributes.
  static absl::StatusOr<std::unique_ptr<Tensor>> Wrap(TensorAttr attributes,
                                                      std::shared_ptr<Buffer> buffer);

  const std::string& name() const { return name_; }
  // Renames the buffer too, so its debug texts show the tensor's name.
  void set_name(std::string name);
  const TensorAttr& attributes() const { return attributes_; }
  const std::shared_ptr<Buffer>& buffer() const { return buffer_; }
  size_t element_count() const;
  size_t element_size() const;

  // name + " " + type + " " + shape: "(heap) float32 [2,3]".
  std::string DebugStringShort() const;
  std::string SummarizeValue(size_t limit) const;
  std::string SummarizeDequantizedValue(size_t limit) const;

  // Elements [offset, offset + length); kWholeBuffer means to the end.
  absl::Status Fill(size_t offset, size_t length, ScalarValue value);
  // For each index of the outer dimensions, the slices at `indices` along
  // `axis` (negative counts from the end), packed into `output`'s buffer
  // from its first byte. Every index must lie within the axis.
  absl::Status Gather(absl::Span<const int> indices, int axis, Tensor* output) const;
  // The element bytes from the start of the buffer.
  absl::Status ReadString(std::string* out) const;
  absl::Status ReadBufferUntyped(std::vector<uint8_t>* out) const;
  // `length` elements from `source_offset` into `target` at `target_offset`,
  // converted to the target's type and quantization.
  absl::Status ReadTensorRange(size_t source_offset, size_t target_offset, size_t length,
                               Tensor* target) const;
  absl::Status WriteTensorRange(const Tensor& source, size_t source_offset, size_t target_offset,
                                size_t length);
  // Elements from `offset` as real values; the vector form takes the whole
  // element count, so only offset 0 fits.
  absl::Status ReadDequantized(absl::Span<float> out, size_t offset) const;
  absl::Status ReadDequantized(std::vector<float>* out, size_t offset) const;
  // Exactly the element count of values, quantized.
  absl::Status WriteQuantized(absl::Span<const float> values);
  absl::Status WriteQuantized(absl::Span<const float> values, size_t offset);

 private:
  template <typename Container>
  absl::Status ReadBytes(Container* out) const;
  TensorAttr FloatAttributes() const;

  std::string name_;
  TensorAttr attributes_;
  std::shared_ptr<Buffer> buffer_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_BUFFERS_TENSOR_H_
