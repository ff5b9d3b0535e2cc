// Sub-range files: one byte range, or an increasing sequence of ranges, of
// another open File presented as a file of its own starting at position 0.
//
//   File* entry = SubRangeFile("/subrange/entry", log, 4096, 512,
//   subrangefile::NOT_OWNED); absl::Cord bytes;
//   RETURN_IF_ERROR(entry->Read(&bytes, 512, file::Defaults()));  // log bytes
//   4096..4607 RETURN_IF_ERROR(entry->Close(file::Defaults())); // log stays
//   open
//
// The size of a sub-range file never changes: the read-only kind refuses
// every change, the read-write kind overwrites bytes inside a single range.
// The name must begin with "/subrange/" or name nothing that exists.
#ifndef TOLVA_FILE_BASE_FORMATS_SUBRANGE_FILE_H_
#define TOLVA_FILE_BASE_FORMATS_SUBRANGE_FILE_H_

#include <cstdint>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/base/interface/file.h"

namespace subrangefile {

// Whether the sub-range file closes the underlying file when it is closed or
// destroyed (and when a factory refuses its ranges).
enum Ownership : int { NOT_OWNED = 0, OWNED = 1 };

struct SubRange {
  int64_t offset = 0;  // in the underlying file
  int64_t length = 0;

  // INVALID_ARGUMENT unless the list is non-empty and its ranges strictly
  // increase without overlapping; adjacent and empty ranges are accepted.
  static absl::Status ValidateSubranges(const std::vector<SubRange>& ranges);
};

}  // namespace subrangefile

// Read-only over one range, which is not validated. Owned by the caller.
File* SubRangeFile(absl::string_view name, File* file, int64_t offset, int64_t length,
                   subrangefile::Ownership ownership);
// Read-only over validated ranges.
absl::StatusOr<File*> SubRangeFile(absl::string_view name, File* file,
                                   std::vector<subrangefile::SubRange> ranges,
                                   subrangefile::Ownership ownership);
// Read-write over one range, which is not validated.
File* ReadWriteSubRangeFile(absl::string_view name, File* file, int64_t offset, int64_t length,
                            subrangefile::Ownership ownership);

#endif  // TOLVA_FILE_BASE_FORMATS_SUBRANGE_FILE_H_
