// Runs one TensorFlow Lite kernel on tensors a test builds by hand, through
// a context of its own: the kernel sees only the kernel interface, and every
// report it makes is collected.
//
//   tolva_testing::TfliteKernelHarness h;
//   int shape = h.AddTensor<int32_t>(kTfLiteInt32, {2}, {2, 3});
//   int out = h.AddTensor(kTfLiteFloat32, {});
//   h.SetNode(Register_RANDOM_UNIFORM(), {shape}, {out});
//   ASSERT_EQ(h.Prepare(), kTfLiteOk) << h.errors();
//   ASSERT_EQ(h.Invoke(), kTfLiteOk);
//   std::vector<float> values = h.Values<float>(out);
#ifndef TESTING_TFLITE_KERNEL_HARNESS_H_
#define TESTING_TFLITE_KERNEL_HARNESS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/core/api/error_reporter.h"
#include "tensorflow/lite/external_cpu_backend_context.h"

namespace tolva_testing {

// An error reporter that keeps every message, one per line.
class TfliteErrorCollector : public tflite::ErrorReporter {
 public:
  int Report(const char* format, va_list args) override;
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

class TfliteKernelHarness {
 public:
  // Kernels may use up to `num_threads` threads.
  explicit TfliteKernelHarness(int num_threads = 1);
  ~TfliteKernelHarness();
  TfliteKernelHarness(const TfliteKernelHarness&) = delete;
  TfliteKernelHarness& operator=(const TfliteKernelHarness&) = delete;

  // A tensor with zeroed memory for `dims`; returns its index.
  int AddTensor(TfLiteType type, std::vector<int> dims, TfLiteQuantizationParams q = {0.0f, 0});
  template <class T>
  int AddTensor(TfLiteType type, std::vector<int> dims, const std::vector<T>& values,
                TfLiteQuantizationParams q = {0.0f, 0}) {
    const int index = AddTensor(type, std::move(dims), q);
    const size_t n = std::min(values.size() * sizeof(T), tensor(index)->bytes);
    if (n > 0) std::memcpy(tensor(index)->data.raw, values.data(), n);
    return index;
  }
  TfLiteTensor* tensor(int index) { return &tensors_[index]; }
  // Marks the tensor's values as known before the graph runs, as a
  // constant of a model is.
  void MakeConstant(int index) { tensors_[index].allocation_type = kTfLitePersistentRo; }
  std::vector<int> Dims(int index) const;
  template <class T>
  std::vector<T> Values(int index) const {
    const TfLiteTensor& t = tensors_[index];
    std::vector<T> out(t.bytes / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), t.data.raw_const, out.size() * sizeof(T));
    return out;
  }

  // The node to run; `builtin_data` stays the caller's. init runs here with
  // `custom_options` for custom kernels, with `builtin_data` otherwise.
  void SetNode(const TfLiteRegistration* registration, std::vector<int> inputs,
               std::vector<int> outputs, void* builtin_data = nullptr,
               const std::string& custom_options = "");
  TfLiteStatus Prepare();
  TfLiteStatus Invoke();
  // Prepare, then Invoke when it succeeded.
  TfLiteStatus Run();

  // Reports so far, one per line.
  const std::string& errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }
  TfLiteContext* context() { return &context_; }

 private:
  static TfLiteStatus ResizeTensor(TfLiteContext* context, TfLiteTensor* tensor,
                                   TfLiteIntArray* new_size);
  static void ReportError(TfLiteContext* context, const char* format, ...);
  static TfLiteExternalContext* GetExternalContext(TfLiteContext* context,
                                                   TfLiteExternalContextType type);
  void ClearNode();

  std::vector<TfLiteTensor> tensors_;
  TfLiteContext context_;
  TfLiteNode node_;
  const TfLiteRegistration* registration_ = nullptr;
  std::string custom_options_;
  std::string errors_;
  tflite::ExternalCpuBackendContext cpu_;
};

// The built-in resolver's kernel for `op` (version 1).
const TfLiteRegistration* BuiltinKernel(int op);

// Oracles for kernel tests.

// The shape numpy broadcasting gives to `a` and `b`.
std::vector<int> BroadcastShape(const std::vector<int>& a, const std::vector<int>& b);
// The flat index into a tensor of `in_dims` that element `out_index` of an
// output of `out_dims` reads under broadcasting.
int64_t BroadcastSourceIndex(int64_t out_index, const std::vector<int>& out_dims,
                             const std::vector<int>& in_dims);
int64_t ElementCount(const std::vector<int>& dims);
// Deterministic uniform values in [lo, hi).
std::vector<float> RandomFloats(int64_t n, uint32_t seed, float lo = -2.0f, float hi = 2.0f);
std::vector<int32_t> RandomInts(int64_t n, uint32_t seed, int32_t lo, int32_t hi);
// Whether a float32 result matches a reference: within 1e-5 relative, or
// 1e-6 absolute near zero.
bool FloatMatches(double expected, float actual);

}  // namespace tolva_testing

#endif  // TESTING_TFLITE_KERNEL_HARNESS_H_
