// FileName: a path taken apart into what the file library reasons about:
// the factory that serves it, the file-system prefix, the directory and base
// name, and whether it is local, remote, inside a zip archive or served by a
// registered prefix factory. (No factory of a storage system with cells is
// known here, so no path carries a cell.)
//
//   FileName("/memfile/").is_root_directory();     // true
//   FileName("/memfile/x/").is_root_directory();   // false: a directory below the root
//   FileName("/tmp/a/b.txt").basename();           // "b.txt"
#ifndef TOLVA_FILE_BASE_INTERFACE_FILENAME_H_
#define TOLVA_FILE_BASE_INTERFACE_FILENAME_H_

#include <string>

#include "absl/strings/string_view.h"

class FileName {
 public:
  FileName() = default;
  explicit FileName(absl::string_view name) { Parse(name); }

  // Clears every field and parses the canonical form of `name`.
  void Parse(absl::string_view name);

  const std::string& factory() const { return factory_; }
  const std::string& prefix() const { return prefix_; }
  const std::string& remote_host() const { return remote_host_; }
  const std::string& dirname() const { return dirname_; }
  const std::string& basename() const { return basename_; }
  bool is_local() const { return is_local_; }
  bool is_remote() const { return is_remote_; }
  bool is_prefix_factory() const { return is_prefix_factory_; }
  bool is_zip() const { return is_zip_; }

  // "/" and a factory prefix such as "/memfile/"; nothing with a base name.
  bool is_root_directory() const;
  // The path without its base name.
  std::string strip_basename() const;

 private:
  std::string factory_;
  std::string prefix_;
  bool is_local_ = false;
  bool is_remote_ = false;
  bool is_prefix_factory_ = false;
  bool is_zip_ = false;
  std::string remote_host_;
  std::string dirname_;
  std::string basename_;
};

#endif  // TOLVA_FILE_BASE_INTERFACE_FILENAME_H_
