/*
 * Formats messages and forwards variadic calls to the one virtual Report that takes a va_list.
 */
#include "tensorflow/lite/core/api/error_reporter.h"

#include <cstdio>

namespace tflite {
namespace {

class StderrReporter : public ErrorReporter {
 public:
  int Report(const char* format, va_list args) override {
    char line[1024];
    // Output is cut to 1023 characters plus the terminator, while n is the full length.
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    std::fprintf(stderr, "%s\n", line);
    return n;
  }
};

}  // namespace

int ErrorReporter::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The va_list overload beats the variadic one, so this does not recurse.
  const int n = Report(format, args);
  va_end(args);
  return n;
}

int ErrorReporter::ReportError(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Report(format, args);
  va_end(args);
  return n;
}

ErrorReporter* DefaultErrorReporter() {
  static StderrReporter* reporter = new StderrReporter;
  return reporter;
}

}  // namespace tflite
