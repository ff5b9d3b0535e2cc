// Whole-cord helpers: ASCII case mapping, C escaping and unescaping, hex,
// truncation, search, resizing and successors. Fragments that an operation
// leaves unchanged are passed on shared, not copied.
//
//   absl::Cord upper = TOLVAx_UpperCord(cord);
//   absl::Cord shown = TOLVAx_TruncateIfLong(cord, 100);
#ifndef TOLVA_STRINGS_BYTES_CORD_UTIL_H_
#define TOLVA_STRINGS_BYTES_CORD_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/cord.h"

// ASCII letters mapped to upper (lower) case.
absl::Cord TOLVAx_UpperCord(const absl::Cord& cord);
absl::Cord TOLVAx_LowerCord(const absl::Cord& cord);

// Abseil's C escaping of the cord's bytes.
absl::Cord TOLVAx_CordCEscape(const absl::Cord& cord);
std::string TOLVAx_CordCEscapeString(const absl::Cord& cord);

// Abseil's C unescaping, including escapes split across fragments. Clears
// the output first; true when all input was unescaped.
bool TOLVAx_CordCUnescape(const absl::Cord& cord, absl::Cord* out);
bool TOLVAx_CordCUnescapeString(const absl::Cord& cord, std::string* out);

// Two lowercase hex digits per byte.
absl::Cord TOLVAx_CordToHex(const absl::Cord& cord);
std::string TOLVAx_CordToHexString(const absl::Cord& cord);

// The cord, or, when longer than max_length, its first max_length bytes and
// "...(length N)".
absl::Cord TOLVAx_TruncateIfLong(const absl::Cord& cord, size_t max_length);

// A cord with the contents of `str`, which is left empty. A string longer
// than 15 bytes hands its heap buffer to the cord without a copy.
absl::Cord TOLVAx_CordFromStringDestructive(std::string* str);

// Appends the cord's bytes to *out.
void TOLVAx_AppendCordToString(const absl::Cord& cord, std::string* out);

// Position of the first byte equal to c, or -1.
int32_t TOLVAx_CordFind(const absl::Cord& cord, char c);

// Shortens the cord to n bytes, or lengthens it with copies of `fill`.
void TOLVAx_CordResize(absl::Cord* cord, size_t n, char fill);

// Replaces byte i (i below the size; fatal otherwise) by c.
void TOLVAx_CordSetByte(absl::Cord* cord, size_t i, char c);

// The smallest string greater than every string that has `cord` as prefix;
// empty when the cord is empty or all 0xFF.
absl::Cord TOLVAx_CordPrefixSuccessor(const absl::Cord& cord);

// The cord followed by one 0x00 byte.
absl::Cord TOLVAx_CordImmediateSuccessor(const absl::Cord& cord);

// Copies the first min(size, max) bytes into dest, fragment by fragment, and
// returns their number.
size_t TOLVAx_CopyCordPrefix(const absl::Cord& cord, size_t max, char* dest);

#endif  // TOLVA_STRINGS_BYTES_CORD_UTIL_H_
