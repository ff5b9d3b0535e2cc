/*
 * Formats printf-style text into strings. Both variadic functions only wrap their arguments in a
 * va_list and leave the work to StrAppendV, which tries a stack buffer first and formats a second
 * time only when the text is too long.
 */
#include "strings/numbers/stringprintf.h"

#include <cstdio>

namespace TOLVAx_strings {

void StrAppendV(std::string* dst, const char* format, va_list ap) {
  char space[1024];
  va_list copy;
  // vsnprintf uses up the list it is given, so each pass gets its own copy of ap.
  va_copy(copy, ap);
  const int result = vsnprintf(space, sizeof(space), format, copy);
  va_end(copy);
  if (result < 0) return;
  // result excludes the NUL: 1023 bytes fit, 1024 do not.
  if (result < static_cast<int>(sizeof(space))) {
    dst->append(space, result);
    return;
  }
  // Too long for the stack buffer: format again straight into dst.
  const size_t old_size = dst->size();
  dst->resize(old_size + result + 1);
  va_copy(copy, ap);
  const int written = vsnprintf(dst->data() + old_size, result + 1, format, copy);
  va_end(copy);
  dst->resize(written < 0 ? old_size : old_size + written);
}

}  // namespace TOLVAx_strings

std::string StringPrintf(const char* format, ...) {
  std::string result;
  va_list ap;
  va_start(ap, format);
  TOLVAx_strings::StrAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  TOLVAx_strings::StrAppendV(dst, format, ap);
  va_end(ap);
}
