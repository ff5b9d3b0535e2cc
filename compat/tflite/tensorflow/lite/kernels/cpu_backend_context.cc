/*
 * Splits work between the calling thread and an Eigen thread pool owned by the context.
 * SetMaxNumThreads sizes the pool and ParallelFor uses it, running everything on the caller when
 * there is no pool.
 */
#include "tensorflow/lite/kernels/cpu_backend_context.h"

#define EIGEN_USE_THREADS
#include <unsupported/Eigen/CXX11/ThreadPool>

namespace tflite {

struct CpuBackendContext::Pool {
  explicit Pool(int workers) : pool(workers) {}
  Eigen::ThreadPool pool;
};

CpuBackendContext::CpuBackendContext() = default;
// Defined here because destroying pool_ needs the complete Pool type.
CpuBackendContext::~CpuBackendContext() = default;

CpuBackendContext* CpuBackendContext::GetFromContext(TfLiteContext* context) {
  auto* external = static_cast<ExternalCpuBackendContext*>(
      context->GetExternalContext(context, kTfLiteCpuBackendContext));
  if (external == nullptr) return nullptr;
  return static_cast<CpuBackendContext*>(external->internal_backend_context());
}

void CpuBackendContext::SetMaxNumThreads(int max_num_threads) {
  if (max_num_threads < 1) max_num_threads = 1;
  if (max_num_threads == max_num_threads_) return;
  max_num_threads_ = max_num_threads;
  // The caller runs one share of the work itself.
  pool_.reset();
  // A limit of 4 makes 3 workers; a limit of 1 leaves no pool.
  if (max_num_threads_ > 1) pool_ = std::make_unique<Pool>(max_num_threads_ - 1);
}

void CpuBackendContext::ParallelFor(int num_tasks, const std::function<void(int)>& task) {
  if (num_tasks <= 0) return;
  if (pool_ == nullptr || num_tasks == 1) {
    for (int i = 0; i < num_tasks; ++i) task(i);
    return;
  }
  // Tasks are spread over the threads in contiguous runs.
  const int threads = std::min(num_tasks, max_num_threads_);
  Eigen::Barrier barrier(static_cast<unsigned>(threads - 1));
  auto run = [&](int t) {
    // Ten tasks on 4 threads split at 0, 2, 5, 7 and 10. The 64-bit product keeps num_tasks * t
    // from overflowing.
    const int begin = static_cast<int>(static_cast<int64_t>(num_tasks) * t / threads);
    const int end = static_cast<int>(static_cast<int64_t>(num_tasks) * (t + 1) / threads);
    for (int i = begin; i < end; ++i) task(i);
  };
  for (int t = 1; t < threads; ++t) {
    pool_->pool.Schedule([&, t] {
      run(t);
      barrier.Notify();
    });
  }
  run(0);
  // The scheduled closures refer to locals of this call, so it must not return before they have
  // all notified.
  barrier.Wait();
}

}  // namespace tflite
