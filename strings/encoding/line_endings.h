// Line-ending cleaning: carriage returns, alone or before a line feed, become
// a single line feed.
//
//   std::string s = "a\r\nb\rc";
//   TOLVAx_strings::CleanStringLineEndings(&s, /*auto_end_last_line=*/true);
//   // s == "a\nb\nc\n"
#ifndef TOLVA_STRINGS_ENCODING_LINE_ENDINGS_H_
#define TOLVA_STRINGS_ENCODING_LINE_ENDINGS_H_

#include <string>

namespace TOLVAx_strings {

// Cleans `str` in place. With `auto_end_last_line`, a non-empty result that
// does not end with a line feed gains one.
void CleanStringLineEndings(std::string* str, bool auto_end_last_line);

// Appends the cleaned copy of `src` to `dest`.
void CleanStringLineEndings(const std::string& src, std::string* dest,
                            bool auto_end_last_line);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_LINE_ENDINGS_H_
