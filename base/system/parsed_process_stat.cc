/*
 * Splits a stat line on demand and converts single fields to numbers. Each getter asks
 * EnsureFieldsParsed() for one field more than its index, and that call extends fields_, the
 * shared cache of views, from wherever earlier calls stopped. The views point into line_, so what
 * GetComm() returns is valid only as long as the object lives.
 */
#include "base/system/parsed_process_stat.h"

#include <algorithm>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"

namespace base {
namespace {

// Indexes up to 51 that are neither listed here nor text (1 and 2) count as unsigned: 13 is
// unsigned, while 52 is neither kind.
constexpr size_t kSignedIndexes[] = {0, 3, 4, 5, 6, 7, 15, 16, 17, 18, 19, 20, 23, 37, 38, 43, 51};
constexpr size_t kLastIndex = 51;

bool IsSignedIndex(size_t index) {
  return std::find(std::begin(kSignedIndexes), std::end(kSignedIndexes), index) !=
         std::end(kSignedIndexes);
}

bool IsUnsignedIndex(size_t index) {
  return index <= kLastIndex && index != 1 && index != 2 && !IsSignedIndex(index);
}

absl::Status UnparsableField(size_t index, absl::string_view field) {
  return absl::FailedPreconditionError(
      absl::StrCat("Could not parse field ", index, " (", field, ") as a number."));
}

}  // namespace

absl::Status ParsedProcessStat::EnsureFieldsParsed(size_t count) {
  // Fields 0 and 1 are cut at the parentheses, since splitting at spaces would break the name: in
  // "7 (a b) c) S" it is "(a b) c)". The second condition covers an earlier call for one field,
  // which left only field 0 behind.
  if (fields_.empty() || (count >= 2 && fields_.size() < 2)) {
    const size_t open = line_.find('(');
    if (open == std::string::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("No '(' in the given /proc/*/stat contents: ", line_));
    }
    const size_t close = line_.rfind(')');
    if (close == std::string::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("No ')' in the given /proc/*/stat contents: ", line_));
    }
    if (close < open) {
      return absl::InvalidArgumentError(
          absl::StrCat("')' at position ", close, " precedes '(' at position ", open,
                       " in the given /proc/*/stat contents: ", line_));
    }
    const absl::string_view line(line_);
    if (fields_.empty()) fields_.push_back(absl::StripAsciiWhitespace(line.substr(0, open)));
    if (count >= 2) fields_.push_back(line.substr(open, close - open + 1));
  }
  const absl::string_view line(line_);
  while (fields_.size() < count) {
    const absl::string_view& last = fields_.back();
    // No scan position is stored: it is the end of the last view, taken as an offset into the
    // line. A failure keeps the fields already split, so lower indexes can still be read.
    size_t pos = static_cast<size_t>(last.data() + last.size() - line.data());
    while (pos < line.size() && absl::ascii_isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t end = pos;
    while (end < line.size() && !absl::ascii_isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end == pos) {
      return absl::InvalidArgumentError(absl::StrCat("Stat line '", line_, "' has fewer than ",
                                                     fields_.size(), " fields, but field at index ",
                                                     count - 1, " was requested."));
    }
    fields_.push_back(line.substr(pos, end - pos));
  }
  return absl::OkStatus();
}

absl::StatusOr<absl::string_view> ParsedProcessStat::GetComm() {
  if (absl::Status status = EnsureFieldsParsed(2); !status.ok()) return status;
  return fields_[1];
}

absl::StatusOr<char> ParsedProcessStat::GetState() {
  if (absl::Status status = EnsureFieldsParsed(3); !status.ok()) return status;
  if (fields_[2].size() != 1) {
    return absl::InvalidArgumentError(
        absl::StrCat("Status field is '", fields_[2], "', expected a single character."));
  }
  return fields_[2][0];
}

absl::StatusOr<int64_t> ParsedProcessStat::GetSignedIntField(size_t index) {
  // Checked before any splitting, so an index of the wrong kind is refused whatever the line
  // holds, and index + 1 below cannot exceed 52.
  if (!IsSignedIndex(index)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field with index ", index, " is not a signed integer."));
  }
  if (absl::Status status = EnsureFieldsParsed(index + 1); !status.ok()) return status;
  int64_t value;
  if (!absl::SimpleAtoi(fields_[index], &value)) return UnparsableField(index, fields_[index]);
  return value;
}

absl::StatusOr<uint64_t> ParsedProcessStat::GetUnsignedIntField(size_t index) {
  if (!IsUnsignedIndex(index)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field with index ", index, " is not an unsigned integer."));
  }
  if (absl::Status status = EnsureFieldsParsed(index + 1); !status.ok()) return status;
  uint64_t value;
  // For an unsigned target SimpleAtoi refuses a minus sign as well as values beyond 64 bits; both
  // are reported as unparsable.
  if (!absl::SimpleAtoi(fields_[index], &value)) return UnparsableField(index, fields_[index]);
  return value;
}

}  // namespace base
