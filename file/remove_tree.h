// RemoveTree: removes a file, a link or a whole directory tree, however deep,
// with at most three descriptors open at any time.
//
//   int error_number = 0;
//   absl::Status removed = file::RemoveTree("/data/models/de_en", &error_number);
//
// The walk goes down by descriptor (openat with O_NOFOLLOW: a link is
// removed, never followed) and comes back up through "..", which must be the
// directory it recorded on the way down (same device and inode): a tree moved
// away while it is being removed stops the walk rather than leading it out.
// Nothing at `path` counts as removed.
//
// `path` names one entry whatever its spelling: trailing "/" and "."
// components name the entry before them ("x/", "x/." and "x//./" all remove
// "x"), so a link there is removed as a link too. Links above the entry are
// part of the caller's path and are followed. A path naming no entry of its
// own ("/", ".", "x/..") is refused (EINVAL).
#ifndef TOLVA_FILE_REMOVE_TREE_H_
#define TOLVA_FILE_REMOVE_TREE_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace file {

// OK once nothing is left at `path`. Otherwise the error of the first item
// that could not be removed ("Could not remove PATH: reason"), its errno in
// `*error_number` when given; what was removed before it stays removed.
absl::Status RemoveTree(absl::string_view path, int* error_number = nullptr);

namespace internal {

// `path` as the directory that holds its entry and the entry's own name:
// trailing "/" and "." components name the entry before them. False when
// no entry of its own is named ("/", ".", "x/..").
bool SplitLastEntry(absl::string_view path, std::string* parent, std::string* name);

}  // namespace internal

}  // namespace file

#endif  // TOLVA_FILE_REMOVE_TREE_H_
