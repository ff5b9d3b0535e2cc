// FileOpenOptions: the legacy option record of the create and open calls,
// later converted into file::Options. Setters return the record so that
// calls chain:
//
//   FileOpenOptions options;
//   options.set_permissions(0600).set_group("staff");
//
// The pointers it holds are not owned; `extended_options` may point at
// `owned_extended_options`, which lives as long as the record.
#ifndef TOLVA_FILE_BASE_OPTIONS_FILE_OPEN_OPTIONS_H_
#define TOLVA_FILE_BASE_OPTIONS_FILE_OPEN_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/operation_options.pb.h"
#include "file/base/options/options.h"
#include "google/protobuf/any.pb.h"

namespace file {
class Operation;
using AccessPattern = tech::file::AccessPattern;
using CachePolicy = tech::file::CachePolicy;
}  // namespace file

struct FileOpenOptions {
  // Permission bits not given.
  static constexpr uint16_t kPermissionsUnset = 0xFFFF;

  FileOpenOptions& set_attributes(Attr_t value) {
    attributes = value;
    return *this;
  }
  FileOpenOptions& set_access_pattern(file::AccessPattern value) {
    access_pattern = value;
    return *this;
  }
  FileOpenOptions& set_cache_policy(file::CachePolicy value) {
    cache_policy = value;
    return *this;
  }
  FileOpenOptions& set_permissions(uint16_t value) {
    permissions = value;
    return *this;
  }
  FileOpenOptions& set_group(absl::string_view value) {
    group = std::string(value);
    return *this;
  }
  FileOpenOptions& set_encryption_options(const file::EncryptionOptions* value) {
    encryption_options = value;
    return *this;
  }
  FileOpenOptions& set_operation(file::Operation* value) {
    operation = value;
    return *this;
  }
  FileOpenOptions& set_properties(file::FileProperties* value) {
    properties = value;
    return *this;
  }

  // Stat field `group` of a created file.
  std::string group;
  const file::EncryptionOptions* encryption_options = nullptr;
  // Expected version of the file; ignored while it is the invalid value.
  FileStatIdentifier identifier = file::kInvalidFileStatIdentifier;
  // Stat field `encoding` of a created file.
  std::string encoding;
  // Whose options seed the call.
  file::Operation* operation = nullptr;
  // Further stat properties of a created file.
  file::FileProperties* properties = nullptr;
  const tech::file::EncryptionKey* encryption_key = nullptr;
  // Appended to the open options' extended_options.
  const std::vector<google::protobuf::Any>* extended_options = nullptr;
  std::vector<google::protobuf::Any> owned_extended_options;
  uint16_t permissions = kPermissionsUnset;
  Attr_t attributes = kAttrUnset;
  file::AccessPattern access_pattern = tech::file::ACCESS_NONE;
  file::CachePolicy cache_policy = tech::file::CACHED;
  // Open-option fields 4, 7, 2 and 3, and stat field already_encrypted.
  bool bool_4 = false;
  bool bool_7 = false;
  bool exclusive = false;
  bool bool_3 = false;
  bool already_encrypted = false;
};

#endif  // TOLVA_FILE_BASE_OPTIONS_FILE_OPEN_OPTIONS_H_
