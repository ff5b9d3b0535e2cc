// The legacy stat record FileStat, its version identifier, and the
// conversions between it, the stat message and the file-property message.
//
//   tech::file::StatProto proto;
//   file::ConvertFileStatToStatProto(stat, &proto);
#ifndef TOLVA_FILE_BASE_OPTIONS_FILE_STAT_H_
#define TOLVA_FILE_BASE_OPTIONS_FILE_STAT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "absl/numeric/int128.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/options.h"
#include "file/base/options/stat.pb.h"

// Names one version of a file's contents; travels as the decimal text of the
// stat field `version`.
class FileStatIdentifier {
 public:
  constexpr FileStatIdentifier() = default;
  constexpr FileStatIdentifier(absl::int128 value) : value_(value) {}  // NOLINT
  constexpr FileStatIdentifier(int64_t value) : value_(value) {}       // NOLINT
  constexpr FileStatIdentifier(int value) : value_(value) {}           // NOLINT

  friend bool operator==(const FileStatIdentifier& a, const FileStatIdentifier& b) {
    return a.value_ == b.value_;
  }
  friend bool operator!=(const FileStatIdentifier& a, const FileStatIdentifier& b) {
    return !(a == b);
  }

  absl::int128 value() const { return value_; }
  // INVALID_ARGUMENT when the value does not fit.
  absl::StatusOr<int64_t> ToInt64() const;
  std::string ToString() const;
  // Decimal, optional sign and surrounding blanks; INVALID_ARGUMENT
  // "Unparseable file version '<text>'" otherwise.
  static absl::StatusOr<FileStatIdentifier> FromVersion(absl::string_view text);

  friend std::ostream& operator<<(std::ostream& os, const FileStatIdentifier& id) {
    return os << id.ToString();
  }

 private:
  absl::int128 value_ = 0;
};

namespace file {
inline constexpr FileStatIdentifier kInvalidFileStatIdentifier{};
}  // namespace file

// The legacy stat record.
struct FileStat {
  int64_t length = -1;
  int64_t mtime = 0;  // seconds since the Unix epoch
  Attr_t attributes = 0;
  uint16_t mode = 0;  // permission bits and the POSIX type bits (0xF000)
  std::string owner;
  std::string group;
  int64_t spare = -1;  // carried by copies, read by nothing
  std::string encoding;
  int32_t write_quantum = 1;
  FileStatIdentifier identifier;
  file::FileProperties properties;

  void Clear() { *this = FileStat(); }
  bool IsDirectory() const { return (mode & 0xF000) == 0x4000; }
};

namespace file {

// A null output does nothing. The properties present override the fields
// the record sets.
void ConvertFileStatToStatProto(const FileStat& stat, tech::file::StatProto* out);
// Clears the record first; a `version` that does not parse leaves 0.
void ConvertStatProtoToFileStat(const tech::file::StatProto& proto, FileStat* out);
// Copies the present fields; absent ones leave the output alone.
void ConvertFilePropertiesToStatProto(const FileProperties& properties,
                                      tech::file::StatProto* out);
// As above, but mtime_nsecs is always copied.
void ConvertStatProtoToFileProperties(const tech::file::StatProto& proto, FileProperties* out);

}  // namespace file

#endif  // TOLVA_FILE_BASE_OPTIONS_FILE_STAT_H_
