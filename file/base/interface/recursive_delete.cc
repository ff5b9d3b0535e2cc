/*
 * Deletes a whole tree, first by asking the factory to do it in one call and, if that gives no
 * final answer, by walking the tree. The walk goes down level by level, deleting files as it finds
 * them and remembering directories, then deletes the directories from the deepest level up. Once
 * the starting path has matched, errors do not stop it: it removes what it can and reports what
 * stayed through the two counts.
 */
#include "file/base/interface/recursive_delete.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "file/base/interface/file_factory.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/file_stat.h"
#include "util/glob.h"
#include "util/path.h"
#include "util/status/status_proto_util.h"

namespace file {
namespace {

// Either pointer may be null when the caller does not want that count.
void StoreCounts(int* undeleted_directories, int* undeleted_files, int dirs, int files) {
  if (undeleted_directories != nullptr) *undeleted_directories = dirs;
  if (undeleted_files != nullptr) *undeleted_files = files;
}

// NOT_FOUND is no failure here: the name is gone, which is what a deletion is after.
bool IsFailure(const absl::Status& s) { return !s.ok() && !absl::IsNotFound(s); }

// Sorts the matches of one pattern into files and directories. On the
// default (local) factory a symbolic link to a directory is a file: it is
// deleted, never descended into.
absl::Status MatchFileAndDirsForRecursivelyDelete(FileFactory* factory,
                                                  absl::string_view pattern,
                                                  std::vector<std::string>* files,
                                                  std::vector<std::string>* dirs,
                                                  const Options& options) {
  FileFactory* default_factory = FileFactory::GetDefaultFactory();
  const bool is_default = factory == default_factory;
  Options copy = options;
  // A dot file passed over by "*" would stay behind and keep its directory from being removed.
  copy.mutable_match()->set_match_dot_files(true);
  copy.mutable_match()->set_recovery_files(is_default);
  copy.mutable_stat()->set_mask(tech::file::STAT_FILE_TYPE);
  return factory->Match(
      pattern,
      [&](absl::string_view name, FileStat* stat, bool*) {
        // A match that comes without a stat is put with the files, so it is never listed.
        bool directory = stat != nullptr && stat->IsDirectory();
        if (directory && is_default) {
          struct stat st;
          // lstat needs a terminated string, which a string_view does not promise. If lstat fails,
          // the name counts as a file.
          const std::string path(name);
          directory = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        (directory ? dirs : files)->emplace_back(name);
      },
      copy);
}

}  // namespace

absl::Status RecursivelyDeleteWithFactory(FileFactory* factory, absl::string_view path,
                                          int* undeleted_directories, int* undeleted_files,
                                          const Options& options) {
  // The flag goes on a copy, so the fallback below runs with the caller's options as they came.
  Options recursive = options;
  recursive.mutable_delete_()->set_recursive(true);
  const absl::Status status = factory->Delete(path, recursive);
  if (status.ok()) {
    StoreCounts(undeleted_directories, undeleted_files, 0, 0);
    return status;
  }
  // This payload marks that the factory did the recursion itself, so its status and counts are
  // final and no walk follows.
  if (util::HasPayloadWithType<DeleteRecursed>(status)) {
    const DeleteRecursed counts =
        util::MakePayloadsSet(status).GetExtension(DeleteRecursed::message_set_extension);
    StoreCounts(undeleted_directories, undeleted_files, counts.undeleted_directories(),
                counts.undeleted_files());
    return util::RemovePayloadWithType<DeleteRecursed>(status);
  }
  return RecursivelyDeleteSlow(factory, path, undeleted_directories, undeleted_files, options);
}

absl::Status RecursivelyDeleteSlow(FileFactory* factory, absl::string_view path,
                                   int* undeleted_directories, int* undeleted_files,
                                   const Options& options) {
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> levels(1);
  // Escaped, so that a path such as "/d/a*" matches only itself and not its neighbours.
  if (absl::Status s = MatchFileAndDirsForRecursivelyDelete(factory, util::GlobEscape(path),
                                                            &files, &levels.back(), options);
      !s.ok()) {
    StoreCounts(undeleted_directories, undeleted_files, 0, 0);
    return s;
  }
  if (files.empty() && levels.back().empty()) {
    StoreCounts(undeleted_directories, undeleted_files, 0, 0);
    return absl::NotFoundError(path);
  }
  absl::Status result;
  int dirs_left = 0;
  int files_left = 0;
  std::vector<absl::Status> statuses;
  // With /d holding file f and directory e, which holds g: the first round finds f and e, the
  // second deletes f and finds g, the third deletes g, and the fourth finds nothing left and
  // stops.
  while (true) {
    if (!files.empty()) {
      if (absl::Status s = factory->BulkDelete(files, &statuses, options); !s.ok()) {
        if (result.ok()) result = s;
        for (const absl::Status& one : statuses) files_left += IsFailure(one) ? 1 : 0;
      }
      files.clear();
    } else if (levels.back().empty()) {
      break;
    }
    // Kept as an index because emplace_back may move the vectors and would leave a reference
    // dangling.
    const size_t above = levels.size() - 1;
    levels.emplace_back();
    for (const std::string& dir : levels[above]) {
      const absl::Status s = MatchFileAndDirsForRecursivelyDelete(
          factory, JoinPath(util::GlobEscape(dir), "*"), &files, &levels.back(), options);
      // A listing that fails adds one to the file count, however many entries it hid.
      if (IsFailure(s)) ++files_left;
    }
  }
  // Deepest level first, since a directory has to be empty before it can be removed.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (level->empty()) continue;
    if (factory->BulkDelete(*level, &statuses, options).ok()) continue;
    for (const absl::Status& one : statuses) {
      if (!IsFailure(one)) continue;
      ++dirs_left;
      if (result.ok()) result = one;
    }
  }
  StoreCounts(undeleted_directories, undeleted_files, dirs_left, files_left);
  return result;
}

}  // namespace file
