// Cutting a line of text into fields: at delimiters with backslash escapes,
// into key/value pairs, token by token from a moving cursor, at delimiters
// outside bracket pairs, into display lines of a fixed width, and into CSV
// fields with double-quote rules. ASCII whitespace is space, tab, LF, VT,
// FF and CR. Output containers are appended to unless a function says it
// clears them.
//
//   std::vector<std::string> parts;
//   TOLVAx_strings::SplitStringWithEscaping("a\\,b,c", ',', &parts);  // "a,b" "c"
//
//   char line[] = "a, \"b\"\"c\" ,d";
//   std::vector<char*> fields;
//   TOLVAx_strings::SplitCSVLine(line, &fields);   // a  b"c  d
#ifndef TOLVA_STRINGS_SPLIT_SPLIT_H_
#define TOLVA_STRINGS_SPLIT_SPLIT_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/strings/charset.h"
#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// ---- Backslash-escaped splitting ----------------------------------------------
// A delimiter ends a piece; a backslash before a backslash or a delimiter
// makes that byte literal; a backslash before any other byte (or at the end)
// stays. The backslash may not be a delimiter (a fatal error otherwise).

// Appends the non-empty pieces.
void SplitStringWithEscaping(absl::string_view text, char delimiter,
                             std::vector<std::string>* pieces);
void SplitStringWithEscaping(absl::string_view text, const absl::CharSet& delimiters,
                             std::vector<std::string>* pieces);
// Appends every piece, empty ones included ("" gives one empty piece).
void SplitStringWithEscapingAllowEmpty(absl::string_view text, char delimiter,
                                       std::vector<std::string>* pieces);
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const absl::CharSet& delimiters,
                                       std::vector<std::string>* pieces);
// Inserts the non-empty pieces.
void SplitStringWithEscapingToSet(absl::string_view text, char delimiter,
                                  std::set<std::string>* pieces);
void SplitStringWithEscapingToSet(absl::string_view text, const absl::CharSet& delimiters,
                                  std::set<std::string>* pieces);

// ---- Key/value splitting ------------------------------------------------------

// Clears `key` and `values`. The key is the text before the first byte of
// `key_value_delimiters` (it stays set when the value part then fails); the
// value is the rest after all following key/value delimiters, split at any
// byte of `value_value_delimiters` (empty pieces dropped) when that is not
// empty. False when there is no key/value delimiter or no value.
bool SplitStringIntoKeyValues(absl::string_view line, absl::string_view key_value_delimiters,
                              absl::string_view value_value_delimiters, std::string* key,
                              std::vector<std::string>* values);

// Clears `pairs`, splits `line` at any byte of `pair_delimiters` (empty
// pieces dropped; none given: the whole line is one piece) and appends the
// key and first value of each piece, also for pieces that fail. True only
// when every piece succeeded.
bool SplitStringIntoKeyValuePairs(absl::string_view line,
                                  absl::string_view key_value_delimiters,
                                  absl::string_view pair_delimiters,
                                  std::vector<std::pair<std::string, std::string>>* pairs);

// Parses "k1:v1,k2:v2" (empty entries skipped). Each entry must hold exactly
// one ":"; the first that does not makes the call return false, after the
// entries before it have been delivered.
bool DictionaryParse(absl::string_view text,
                     absl::FunctionRef<void(absl::string_view key, absl::string_view value)>
                         callback);
bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* pairs);

// ---- Cursor tokenizers --------------------------------------------------------
// `*cursor` points into a NUL-terminated text and is advanced past each
// token and its delimiter (any byte of `delimiters`); it becomes null when
// the text is exhausted.

// The text up to the next delimiter; "" for a null cursor.
std::string SplitOneStringToken(const char** cursor, const char* delimiters);

// Each parses a number at the cursor and stores it (also when the call then
// fails). False, with the cursor unchanged, for a null cursor, when nothing
// was parsed or when the number is followed by a byte that is neither a
// delimiter nor the end. Base-0 forms accept "0x" and "0" prefixes.
bool SplitOneIntToken(const char** cursor, const char* delimiters, int* value);
bool SplitOneInt32Token(const char** cursor, const char* delimiters, int32_t* value);
bool SplitOneUint32Token(const char** cursor, const char* delimiters, uint32_t* value);
bool SplitOneInt64Token(const char** cursor, const char* delimiters, int64_t* value);
bool SplitOneUint64Token(const char** cursor, const char* delimiters, uint64_t* value);
bool SplitOneDoubleToken(const char** cursor, const char* delimiters, double* value);
bool SplitOneFloatToken(const char** cursor, const char* delimiters, float* value);
bool SplitOneDecimalIntToken(const char** cursor, const char* delimiters, int* value);
bool SplitOneDecimalInt32Token(const char** cursor, const char* delimiters, int32_t* value);
bool SplitOneDecimalUint32Token(const char** cursor, const char* delimiters, uint32_t* value);
bool SplitOneDecimalInt64Token(const char** cursor, const char* delimiters, int64_t* value);
bool SplitOneDecimalUint64Token(const char** cursor, const char* delimiters, uint64_t* value);
bool SplitOneHexUint32Token(const char** cursor, const char* delimiters, uint32_t* value);
bool SplitOneHexUint64Token(const char** cursor, const char* delimiters, uint64_t* value);

// ---- Other splitters ----------------------------------------------------------

// "3-7", "3", "3-" or "-7" (only the text before the first whitespace
// counts). Each present part must be a whole decimal int; a bad part stores
// nothing and returns false; a missing part leaves its output unchanged.
bool SplitRange(absl::string_view text, int* from, int* to);

// Appends whitespace-separated decimal numbers from the start of `text`
// (int32 values clamped) until no number is found or a number is followed by
// a byte that is not whitespace; returns where parsing stopped.
const char* SplitLeadingDec32Values(const char* text, std::vector<int32_t>* values);
const char* SplitLeadingDec64Values(const char* text, std::vector<int64_t>* values);

// Splits `line` at `delimiter` where it is outside every pair of
// `symbol_pairs` (read as opening/closing pairs, an odd last byte being
// both), e.g. "()\"\"" keeps "a,(b,c)" and "\"d,e\"" whole. The escaping forms
// also treat a byte after a backslash as ordinary. The C-string forms write
// a NUL over each splitting delimiter and return null on success, else a
// pointer to the unexpected closing byte or to the terminating NUL when a
// pair is left open. `cols` must not be null (a fatal error otherwise).
char* SplitStructuredLine(char* line, char delimiter, const char* symbol_pairs,
                          std::vector<char*>* cols);
char* SplitStructuredLineWithEscapes(char* line, char delimiter, const char* symbol_pairs,
                                     std::vector<char*>* cols);
bool SplitStructuredLine(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs, std::vector<absl::string_view>* cols);
bool SplitStructuredLineWithEscapes(absl::string_view line, char delimiter,
                                    absl::string_view symbol_pairs,
                                    std::vector<absl::string_view>* cols);

// Breaks `text` into lines of at most `max_line_length` bytes, preferring to
// break at whitespace (which then starts the next line). With max_lines > 0,
// the last line allowed ends with "..." and the rest is dropped.
void SplitStringToLines(absl::string_view text, int max_line_length, int max_lines,
                        std::vector<std::string>* lines);

// Shortens `s` to at most `max_length` bytes by the same rule, ending it
// with "..." when max_length > 3.
void ClipString(std::string* s, int max_length);

// ---- CSV ------------------------------------------------------------------------
// Splits a NUL-terminated line in place at `delimiter`: leading and trailing
// whitespace (other than the delimiter) is dropped from each field; with ","
// a field that starts with a double quote runs to the next lone double
// quote, "" standing for one quote, and text between the closing quote and
// the next comma is dropped. A final delimiter gives a final empty field.
// The field pointers point into the modified line.
void SplitCSVLine(char* line, std::vector<char*>* fields);
void SplitCSVLineWithDelimiter(char* line, char delimiter, std::vector<char*>* fields);
// The same on a copy of `line`, appending the fields as strings.
void SplitCSVLineWithDelimiterForStrings(const std::string& line, char delimiter,
                                         std::vector<std::string>* fields);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_SPLIT_SPLIT_H_
