// vskicu::ErrorCode: the holder of an ICU error code that wraps ICU calls.
//
//   vskicu::ErrorCode status;
//   edits.mergeAndAppend(a, b, status);
//   if (status.isFailure()) ...        // logged at ERROR when it goes away
//
// A failure still held when the holder is destroyed is logged at ERROR with
// ICU's name for it; assertSuccess() on a failure ends the process.
#ifndef UTIL_ICU_ERRORCODE_H_
#define UTIL_ICU_ERRORCODE_H_

#include <unicode/errorcode.h>

namespace vskicu {

class ErrorCode : public icu::ErrorCode {
 public:
  ErrorCode() = default;
  ~ErrorCode() override;

 protected:
  void handleFailure() const override;
};

}  // namespace vskicu

#endif  // UTIL_ICU_ERRORCODE_H_
