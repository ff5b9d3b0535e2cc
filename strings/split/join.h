// Joining fields into one CSV line, quoting the fields that need it so that
// SplitCSVLine gives them back.
//
//   TOLVAx_strings::JoinCSVLine({"a b", "x,y", "q\""});   // a b,"x,y","q"""
#ifndef TOLVA_STRINGS_SPLIT_JOIN_H_
#define TOLVA_STRINGS_SPLIT_JOIN_H_

#include <string>
#include <vector>

#include "absl/types/span.h"

namespace TOLVAx_strings {

// Joins `fields` with the single byte `delimiter` into `*output`, which must
// be non-null and empty (fatal errors otherwise). A field is quoted when it
// holds the delimiter or a double quote, or starts or ends with ASCII
// whitespace; its double quotes are then doubled.
void JoinCSVLineWithDelimiter(absl::Span<const std::string> fields, char delimiter,
                              std::string* output);

// The same with ",".
void JoinCSVLine(const std::vector<std::string>& fields, std::string* output);
std::string JoinCSVLine(const std::vector<std::string>& fields);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_SPLIT_JOIN_H_
