// The CPU back end that several interpreters may share: it holds the worker
// pool their kernels run on. Install it on each interpreter with
//
//   tflite::ExternalCpuBackendContext context;
//   interpreter->SetExternalContext(kTfLiteCpuBackendContext, &context);
//
// The context must outlive the interpreters, and interpreters that share
// one must not run at the same time. Its worker count is the one last set
// through Interpreter::SetNumThreads on any of them.
#ifndef TENSORFLOW_LITE_EXTERNAL_CPU_BACKEND_CONTEXT_H_
#define TENSORFLOW_LITE_EXTERNAL_CPU_BACKEND_CONTEXT_H_

#include <memory>

#include "tensorflow/lite/c/common.h"

namespace tflite {

// What the interpreter needs of a back end behind the external context.
class TfLiteInternalBackendContext {
 public:
  virtual ~TfLiteInternalBackendContext() = default;
  virtual void ClearCaches() = 0;
  virtual void SetMaxNumThreads(int max_num_threads) = 0;
};

class ExternalCpuBackendContext : public TfLiteExternalContext {
 public:
  ExternalCpuBackendContext();
  ExternalCpuBackendContext(const ExternalCpuBackendContext&) = delete;
  ExternalCpuBackendContext& operator=(const ExternalCpuBackendContext&) = delete;

  void set_internal_backend_context(
      std::unique_ptr<TfLiteInternalBackendContext> internal_backend_context) {
    internal_backend_context_ = std::move(internal_backend_context);
  }
  // Null until an interpreter that uses the context creates its back end.
  TfLiteInternalBackendContext* internal_backend_context() const {
    return internal_backend_context_.get();
  }

 private:
  std::unique_ptr<TfLiteInternalBackendContext> internal_backend_context_;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_EXTERNAL_CPU_BACKEND_CONTEXT_H_
