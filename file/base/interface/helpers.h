// Whole-file reading and writing in one call: a named or open file into a
// string or Cord, a run of bytes into a buffer, a string or Cord written or
// appended, messages read and written in wire and text form.
//
//   std::string text;
//   RETURN_IF_ERROR(file::GetContents("/memfile/rules/a.txt", &text, file::Defaults()));
//   Config config;
//   RETURN_IF_ERROR(file::GetTextProto(path, &config, file::Defaults()));
//
// Everything goes through file::Open and the File operations, so it works on
// every file system a factory serves. Files passed in are never owned.
#ifndef TOLVA_FILE_BASE_INTERFACE_HELPERS_H_
#define TOLVA_FILE_BASE_INTERFACE_HELPERS_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "file/base/interface/file.h"
#include "file/base/options/file_options.pb.h"
#include "google/protobuf/message.h"
#include "google/protobuf/message_lite.h"
#include "google/protobuf/text_format.h"

namespace file {

// The whole file; reaching the end early is not an error.
absl::Status GetContents(absl::string_view name, std::string* out, const Options& options);
absl::StatusOr<std::string> GetContents(absl::string_view name, const Options& options);
absl::Status GetContents(absl::string_view name, absl::Cord* out, const Options& options);

// The rest of an open file. A known size is read in one call (whose
// OUT_OF_RANGE comes back as it is); an unknown one (0 or below) in pieces
// of 4096 bytes until the end.
absl::Status ReadFileToString(File* file, std::string* out, const Options& options);
absl::StatusOr<std::string> ReadFileToString(File* file, const Options& options);
absl::Status ReadFileToCord(File* file, absl::Cord* out, const Options& options);
absl::StatusOr<absl::Cord> ReadFileToCord(File* file, const Options& options);
// Legacy: false, logged, on a failed read.
bool ReadFileToString(File* file, std::string* out);

// One read of n bytes appended to *out whatever the status.
absl::Status ReadString(File* file, std::string* out, int64_t n, const Options& options);
// The bytes when the read is OK, or OUT_OF_RANGE after at least one byte.
absl::StatusOr<std::string> ReadString(File* file, int64_t n, const Options& options);
// *bytes_read (may be null unless partial reads are asked for) is -1 when
// the read failed other than at the end.
absl::Status ReadToBuffer(File* file, char* buffer, int64_t n, int64_t* bytes_read,
                          const Options& options);
absl::Status PReadToBuffer(File* file, int64_t offset, char* buffer, int64_t n, int64_t* bytes_read,
                           const Options& options);

// Wire form, parsed from the file's Cord without flattening it.
absl::Status GetBinaryProto(absl::string_view name, google::protobuf::MessageLite* message,
                            const Options& options);
// Text form; the first error only, with its 0-based line and column.
absl::Status GetTextProto(absl::string_view name, google::protobuf::Message* message,
                          const Options& options);
absl::Status GetTextProto(absl::string_view name, google::protobuf::Message* message,
                          const google::protobuf::TextFormat::Parser& parser,
                          const Options& options);
// Text form, else wire form; false, logged, when neither parses.
bool ReadFileToProto(absl::string_view name, google::protobuf::Message* message);
void ReadFileToProtoOrDie(absl::string_view name, google::protobuf::Message* message);

// Creates or truncates the file and writes the data. An immutable file
// asked for in open_file.stat is made immutable when it is closed.
absl::Status SetContents(absl::string_view name, absl::string_view data, const Options& options);
absl::Status SetContents(absl::string_view name, const absl::Cord& data, const Options& options);
absl::Status SetBinaryProto(absl::string_view name, const google::protobuf::MessageLite& message,
                            const Options& options);
absl::Status SetTextProto(absl::string_view name, const google::protobuf::Message& message,
                          const Options& options);
// Appends at the end of a readable file, else creates it.
absl::Status AppendStringToFile(absl::string_view name, absl::string_view data,
                                const Options& options);

absl::Status WriteString(File* file, absl::string_view data, const Options& options);
absl::Status PWriteString(File* file, int64_t offset, absl::string_view data,
                          const Options& options);

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_HELPERS_H_
