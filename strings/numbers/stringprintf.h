// printf-style formatting into strings.
//
//   std::string s = StringPrintf("%d items", n);
//   StringAppendF(&s, " in %.2f s", seconds);
//
// Formats are constants of the program, never text from input: the
// compiler checks them against the arguments. To insert outside text, pass
// it as an argument of "%s".
#ifndef STRINGS_STRINGPRINTF_H_
#define STRINGS_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

#include "absl/base/attributes.h"

std::string StringPrintf(const char* format, ...) ABSL_PRINTF_ATTRIBUTE(1, 2);

void StringAppendF(std::string* dst, const char* format, ...)
    ABSL_PRINTF_ATTRIBUTE(2, 3);

namespace TOLVAx_strings {

// Appends the formatted text to *dst; on a formatting error nothing is
// appended. Short results (under 1024 bytes) do not touch the heap before
// the append.
void StrAppendV(std::string* dst, const char* format, va_list ap)
    ABSL_PRINTF_ATTRIBUTE(2, 0);

}  // namespace TOLVAx_strings

#endif  // STRINGS_STRINGPRINTF_H_
