// Where the interpreter, the model reader and kernels send their messages.
//
//   class CollectingReporter : public tflite::ErrorReporter {
//     int Report(const char* format, va_list args) override;
//   };
//   TF_LITE_REPORT_ERROR(reporter, "Bad tensor %d", index);
//
// DefaultErrorReporter() writes each message as one line to standard error.
#ifndef TENSORFLOW_LITE_CORE_API_ERROR_REPORTER_H_
#define TENSORFLOW_LITE_CORE_API_ERROR_REPORTER_H_

#include <cstdarg>

namespace tflite {

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual int Report(const char* format, va_list args) = 0;
  int Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same, for callers that pass an ignored first argument.
  int ReportError(void*, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// The process-wide reporter to standard error; never null, never freed.
ErrorReporter* DefaultErrorReporter();

}  // namespace tflite

#define TF_LITE_REPORT_ERROR(reporter, ...)                          \
  do {                                                               \
    static_cast<::tflite::ErrorReporter*>(reporter)->Report(__VA_ARGS__); \
  } while (false)

#endif  // TENSORFLOW_LITE_CORE_API_ERROR_REPORTER_H_
