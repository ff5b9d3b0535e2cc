// The worker pool behind ExternalCpuBackendContext, as kernels use it:
//
//   CpuBackendContext* cpu = CpuBackendContext::GetFromContext(context);
//   cpu->ParallelFor(num_tasks, [&](int task) { ... });
//
// ParallelFor runs the tasks on up to max_num_threads() threads, the calling
// thread being one of them, and returns when all are done.
#ifndef TENSORFLOW_LITE_KERNELS_CPU_BACKEND_CONTEXT_H_
#define TENSORFLOW_LITE_KERNELS_CPU_BACKEND_CONTEXT_H_

#include <functional>
#include <memory>

#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/external_cpu_backend_context.h"

namespace tflite {

class CpuBackendContext : public TfLiteInternalBackendContext {
 public:
  CpuBackendContext();
  ~CpuBackendContext() override;

  // The back end of the context's CPU external context; never null inside
  // a kernel of an interpreter.
  static CpuBackendContext* GetFromContext(TfLiteContext* context);

  void ClearCaches() override {}
  // Values below 1 mean 1.
  void SetMaxNumThreads(int max_num_threads) override;
  int max_num_threads() const { return max_num_threads_; }

  void ParallelFor(int num_tasks, const std::function<void(int)>& task);

 private:
  struct Pool;
  int max_num_threads_ = 1;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_CPU_BACKEND_CONTEXT_H_
