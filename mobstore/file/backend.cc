/*
 * Builds existence, directory and tree operations out of a backend's virtual primitives, so a
 * subclass that overrides FileExists or DeleteFile changes these too. Creation probes upward from
 * the wanted path and then creates downward. Deletion lists directories breadth-first, deleting
 * files as it meets them, and removes the directories in a second pass. Results travel as
 * absl::Status, and the only state is local to each call.
 */
#include "mobstore/file/backend.h"

#include <deque>
#include <utility>

#include "absl/log/check.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "util/status/status_macros.h"

namespace mobstore {

using search_common::ostrand_uri::UriBuilder;

absl::Status Backend::IsDirectory(const Uri& uri) const {
  // Asked first, so a missing path returns FileExists's own error and not one from Stat.
  RETURN_IF_ERROR(FileExists(uri));
  ASSIGN_OR_RETURN(FileStatistics stat, Stat(uri));
  if (!stat.is_directory) return absl::FailedPreconditionError("Not a directory");
  return absl::OkStatus();
}

bool Backend::FilesExist(absl::Span<const Uri> uris, std::vector<absl::Status>* statuses) const {
  bool all = true;
  for (const Uri& uri : uris) {
    absl::Status status = FileExists(uri);
    if (!status.ok()) all = false;
    if (statuses != nullptr) {
      statuses->push_back(std::move(status));
    } else if (!all) {
      // Without a list to fill, one failure already settles the answer.
      break;
    }
  }
  return all;
}

absl::Status Backend::RecursivelyCreateDirectory(const Uri& uri) const {
  if (uri.encoded_path().empty()) return absl::OkStatus();
  UriBuilder builder(uri);
  std::vector<Uri> missing;
  while (true) {
    ASSIGN_OR_RETURN(Uri current, builder.Build());
    absl::Status exists = FileExists(current);
    if (exists.ok()) break;
    // Only NOT_FOUND means "go one level up"; any other error returns before a directory has been
    // created.
    if (!absl::IsNotFound(exists)) return exists;
    const bool at_root = current.encoded_path().empty();
    missing.push_back(std::move(current));
    if (at_root) break;
    builder.RemoveLastPathSegment();
  }
  // Collected deepest first, so walked backwards: for a/b/c with only a present, b is created
  // before c.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    absl::Status created = CreateDirectory(*it);
    // Another creator may have won the race.
    if (!created.ok() && !absl::IsAlreadyExists(created)) return created;
  }
  return absl::OkStatus();
}

absl::Status Backend::DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                        int64_t* undeleted_dirs) const {
  // FunctionRef does not own the lambda, which lives until this full expression ends; DeleteTree
  // must not keep it.
  return DeleteTree(uri, undeleted_files, undeleted_dirs,
                    [this](const Uri& entry) { return IsDirectory(entry); });
}

absl::Status Backend::DeleteTree(const Uri& uri, int64_t* undeleted_files,
                                 int64_t* undeleted_dirs,
                                 absl::FunctionRef<absl::Status(const Uri&)> is_directory) const {
  CHECK(undeleted_files != nullptr);
  CHECK(undeleted_dirs != nullptr);
  *undeleted_files = 0;
  *undeleted_dirs = 0;
  if (absl::Status exists = FileExists(uri); !exists.ok()) {
    ++*undeleted_dirs;
    return exists;
  }
  if (absl::IsFailedPrecondition(is_directory(uri))) return DeleteFile(uri);

  absl::Status first_error;
  auto remember = [&first_error](const absl::Status& status) {
    if (first_error.ok()) first_error = status;
  };
  std::deque<Uri> queue = {uri};
  std::vector<Uri> visited;
  while (!queue.empty()) {
    visited.push_back(std::move(queue.front()));
    queue.pop_front();
    absl::StatusOr<std::vector<Uri>> children = GetChildren(visited.back());
    if (!children.ok()) {
      ++*undeleted_dirs;
      remember(children.status());
      continue;
    }
    for (Uri& child : *children) {
      if (is_directory(child).ok()) {
        queue.push_back(std::move(child));
        continue;
      }
      if (absl::Status deleted = DeleteFile(child); !deleted.ok()) {
        ++*undeleted_files;
        remember(deleted);
      }
    }
  }
  // Parents entered the list before their children, so the reverse order empties a directory of
  // its subdirectories before its own turn.
  for (auto it = visited.rbegin(); it != visited.rend(); ++it) {
    if (absl::Status deleted = DeleteDirectory(*it); !deleted.ok()) {
      ++*undeleted_dirs;
      remember(deleted);
    }
  }
  return first_error;
}

}  // namespace mobstore
