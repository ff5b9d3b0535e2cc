// One line of a process's stat file (/proc/<pid>/stat), read field by field:
// fields are split only as far as the highest index asked for, and each is
// typed and validated. Indexes are 0-based: 0 is the process id, 1 the
// command name with its parentheses, 2 the state, 3 the parent's id, and so
// on. The command name may hold spaces and parentheses, so it runs from the
// first "(" to the last ")".
//
//   base::ParsedProcessStat stat(std::move(line));
//   absl::StatusOr<uint64_t> utime = stat.GetUnsignedIntField(13);
#ifndef TOLVA_BASE_SYSTEM_PARSED_PROCESS_STAT_H_
#define TOLVA_BASE_SYSTEM_PARSED_PROCESS_STAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace base {

class ParsedProcessStat {
 public:
  explicit ParsedProcessStat(std::string line) : line_(std::move(line)) {}
  ParsedProcessStat(const ParsedProcessStat&) = delete;
  ParsedProcessStat& operator=(const ParsedProcessStat&) = delete;

  // Makes at least `count` fields available; InvalidArgument when the line
  // has no such field or its parentheses are missing or out of order.
  absl::Status EnsureFieldsParsed(size_t count);

  // Field 1, parentheses included.
  absl::StatusOr<absl::string_view> GetComm();
  // Field 2, which must be one character.
  absl::StatusOr<char> GetState();
  // InvalidArgument for an index that is not a signed (unsigned) field;
  // FailedPrecondition when the field is not a base-10 number.
  absl::StatusOr<int64_t> GetSignedIntField(size_t index);
  absl::StatusOr<uint64_t> GetUnsignedIntField(size_t index);

 private:
  const std::string line_;
  std::vector<absl::string_view> fields_;  // views into line_
};

}  // namespace base

#endif  // TOLVA_BASE_SYSTEM_PARSED_PROCESS_STAT_H_
