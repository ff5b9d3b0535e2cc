// Deletes a file or a whole tree through the factory that serves it. The
// factory is first asked to do it in one recursive Delete; when it cannot,
// the tree is listed by glob matching and deleted with the factory's bulk
// delete: the files of each depth before the next depth is listed, every
// directory after everything below it.
//
//   int dirs_left, files_left;
//   absl::Status s = file::RecursivelyDeleteWithFactory(factory, "/data/old", &dirs_left,
//                                                       &files_left, file::Defaults());
#ifndef TOLVA_FILE_BASE_INTERFACE_RECURSIVE_DELETE_H_
#define TOLVA_FILE_BASE_INTERFACE_RECURSIVE_DELETE_H_

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "file/base/options/file_options.pb.h"

class FileFactory;

namespace file {

// The counts (each may be null) receive the directories left undeleted, and
// the files left undeleted plus the listings that failed. A factory failure
// carrying the DeleteRecursed marker is final: its counts are taken and the
// marker dropped.
absl::Status RecursivelyDeleteWithFactory(FileFactory* factory, absl::string_view path,
                                          int* undeleted_directories, int* undeleted_files,
                                          const Options& options);
// The walking fallback. NOT_FOUND (message: the path) when nothing matches.
absl::Status RecursivelyDeleteSlow(FileFactory* factory, absl::string_view path,
                                   int* undeleted_directories, int* undeleted_files,
                                   const Options& options);

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_RECURSIVE_DELETE_H_
