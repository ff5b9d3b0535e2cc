/*
 * Moves whole files, strings, cords and protobuf messages to and from files through the File
 * interface. The calls by name open a file, hand it to the calls that take a File*, and close it;
 * the message calls sit on top of GetContents and SetContents. Errors travel as absl::Status, with
 * OutOfRange marking the end of the data, and several functions turn that one into success. The
 * bool functions log the failure instead of returning it.
 */
#include "file/base/interface/helpers.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "file/base/streams/cord_stream.h"
#include "file/base/interface/file_closer.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "google/protobuf/io/tokenizer.h"
#include "strings/bytes/cord_util.h"
#include "util/status/status.h"

namespace file {
namespace {

// Read size for files whose Size() is not positive, where the length can't be used to read in one
// go.
constexpr int64_t kChunk = 4096;

constexpr absl::string_view kHugeProtoTail =
    " (this generally stems from massive protobufs that either exhaust memory or overflow a "
    "32-bit buffer somewhere).";

// Keeps the first error of a text parse as the status the caller gets.
class GetTextProtoErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  // The name is copied but the message is only pointed to, so it must outlive the collector.
  GetTextProtoErrorCollector(absl::string_view file_name, const google::protobuf::Message* message)
      : file_name_(file_name), message_(message) {}

  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& text) override {
    // Later errors are often consequences of the first, so they are dropped and the first position
    // is kept.
    if (!status_.ok()) return;
    status_ = absl::FailedPreconditionError(
        absl::StrCat("Failed to parse ", message_->GetDescriptor()->name(),
                     " proto from text.  First failure is at line ", line, " column ", column,
                     " in file '", file_name_, "'.  Proto parser error:\n", text));
  }
  void AddWarning(int, google::protobuf::io::ColumnNumber, const std::string&) override {}

  const absl::Status& status() const { return status_; }

 private:
  // Starts as OK, so a parse that reports no error yields success.
  absl::Status status_;
  const std::string file_name_;
  const google::protobuf::Message* const message_;
};

// Keeps a parse silent: without a collector, TextFormat writes its errors to the log.
class NoOpErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, google::protobuf::io::ColumnNumber, const std::string&) override {}
  void AddWarning(int, google::protobuf::io::ColumnNumber, const std::string&) override {}
};

// Shared end of both buffer reads. OutOfRange still delivers the bytes that came before the end,
// with their count; any other error leaves the buffer alone and sets the count to -1. The status
// is passed on unchanged, so callers see OutOfRange even when bytes were copied.
absl::Status CopyRead(const absl::Status& status, const absl::Cord& cord, char* buffer,
                      int64_t* bytes_read) {
  if (status.ok() || absl::IsOutOfRange(status)) {
    TOLVAx_CopyCordPrefix(cord, cord.size(), buffer);
    if (bytes_read != nullptr) *bytes_read = static_cast<int64_t>(cord.size());
  } else if (bytes_read != nullptr) {
    *bytes_read = -1;
  }
  return status;
}

}  // namespace

// ---- Reading

absl::Status GetContents(absl::string_view name, std::string* out, const Options& options) {
  File* file = nullptr;
  absl::Status status = Open(name, "r", &file, options);
  if (!status.ok()) return status;
  FileCloser closer(file, options);
  status = ReadFileToString(file, out, options);
  // Reaching the end early is fine when the whole file is wanted: ReadString has already put the
  // bytes it got into out.
  return absl::IsOutOfRange(status) ? absl::OkStatus() : status;
}

absl::StatusOr<std::string> GetContents(absl::string_view name, const Options& options) {
  std::string out;
  absl::Status status = GetContents(name, &out, options);
  if (!status.ok()) return status;
  return out;
}

absl::Status GetContents(absl::string_view name, absl::Cord* out, const Options& options) {
  File* file = nullptr;
  absl::Status status = Open(name, "r", &file, options);
  if (!status.ok()) return status;
  FileCloser closer(file, options);
  status = ReadFileToCord(file, out, options);
  return absl::IsOutOfRange(status) ? absl::OkStatus() : status;
}

absl::Status ReadFileToString(File* file, std::string* out, const Options& options) {
  const int64_t size = file->Size();
  out->clear();
  if (size > 0) {
    out->reserve(static_cast<size_t>(size));
    return ReadString(file, out, size, options);
  }
  // Without a usable size, only the status ends the loop. If 5000 bytes arrive as 4096 with OK and
  // 904 with OutOfRange, both chunks are appended and the result is OK. A fresh cord each turn
  // keeps a chunk from being appended twice.
  while (true) {
    absl::Cord chunk;
    absl::Status status = file->Read(&chunk, kChunk, options);
    if (status.ok()) {
      TOLVAx_AppendCordToString(chunk, out);
      continue;
    }
    if (absl::IsOutOfRange(status)) {
      TOLVAx_AppendCordToString(chunk, out);
      return absl::OkStatus();
    }
    return util::Annotate(status, absl::StrCat("Failed to read chunk from ", file->filename()));
  }
}

absl::StatusOr<std::string> ReadFileToString(File* file, const Options& options) {
  std::string out;
  absl::Status status = ReadFileToString(file, &out, options);
  if (!status.ok()) return status;
  return out;
}

absl::Status ReadFileToCord(File* file, absl::Cord* out, const Options& options) {
  const int64_t size = file->Size();
  out->Clear();
  if (size > 0) return file->Read(out, size, options);
  // The caller's options are const, so partial reads are switched on in a copy. Here eof() is
  // asked before each read to find the end, while ReadFileToString waits for OutOfRange. A read
  // that does return OutOfRange goes back to the caller as it is, and GetContents turns it into
  // OK.
  Options partial = options;
  partial.mutable_read()->set_allow_partial_read(true);
  while (true) {
    if (file->eof()) return absl::OkStatus();
    absl::Status status = file->Read(out, kChunk, partial);
    if (!status.ok()) return status;
  }
}

absl::StatusOr<absl::Cord> ReadFileToCord(File* file, const Options& options) {
  absl::Cord out;
  absl::Status status = ReadFileToCord(file, &out, options);
  if (!status.ok()) return status;
  return out;
}

bool ReadFileToString(File* file, std::string* out) {
  const int64_t size = file->Size();
  if (size <= 0) {
    out->clear();
    char buffer[kChunk];
    int64_t count = 0;
    while (true) {
      // The status can be ignored because CopyRead encodes it in count: positive for data, 0 for
      // the end, -1 for a failure. The null check in ReadToBuffer can't trigger, as count is
      // supplied.
      ReadToBuffer(file, buffer, kChunk, &count, PartialRead()).IgnoreError();
      if (count <= 0) break;
      out->append(buffer, static_cast<size_t>(count));
    }
    if (count < 0) {
      LOG(INFO) << "Failed to read chunk from " << file->filename();
      return false;
    }
    return true;
  }
  out->reserve(static_cast<size_t>(size));
  absl::Status status = ReadFileToString(file, out, Defaults());
  // Stricter than GetContents: a file that ends before its reported size gives OutOfRange, which
  // counts as failure here.
  if (!status.ok()) {
    LOG(INFO) << "Failed to read file " << file->filename() << " to a string";
    return false;
  }
  return true;
}

// Appends to out without clearing it, and does so before the status is looked at, so bytes
// delivered along with an error are kept.
absl::Status ReadString(File* file, std::string* out, int64_t n, const Options& options) {
  absl::Cord cord;
  absl::Status status = file->Read(&cord, n, options);
  TOLVAx_AppendCordToString(cord, out);
  return status;
}

absl::StatusOr<std::string> ReadString(File* file, int64_t n, const Options& options) {
  std::string out;
  absl::Status status = ReadString(file, &out, n, options);
  // A short read succeeds if it brought something. With 3 bytes left and n of 10, a Read giving
  // those 3 with OutOfRange returns them as OK; the next call, getting nothing, returns
  // OutOfRange, which tells the caller to stop.
  if (status.ok() || (absl::IsOutOfRange(status) && !out.empty())) return out;
  return status;
}

absl::Status ReadToBuffer(File* file, char* buffer, int64_t n, int64_t* bytes_read,
                          const Options& options) {
  // With partial reads an OK status no longer implies n bytes, so a caller without a count could
  // not tell how much of the buffer is filled.
  if (bytes_read == nullptr && options.read().allow_partial_read()) {
    return absl::InvalidArgumentError("bytes_read must be non-null if partial reads are requested");
  }
  absl::Cord cord;
  absl::Status status = file->Read(&cord, n, options);
  return CopyRead(status, cord, buffer, bytes_read);
}

absl::Status PReadToBuffer(File* file, int64_t offset, char* buffer, int64_t n, int64_t* bytes_read,
                           const Options& options) {
  if (bytes_read == nullptr && options.read().allow_partial_read()) {
    return absl::InvalidArgumentError("bytes_read must be non-null if partial reads are requested");
  }
  absl::Cord cord;
  absl::Status status = file->PRead(offset, &cord, n, options);
  return CopyRead(status, cord, buffer, bytes_read);
}

// ---- Messages

absl::Status GetBinaryProto(absl::string_view name, google::protobuf::MessageLite* message,
                            const Options& options) {
  absl::Cord contents;
  absl::Status status = GetContents(name, &contents, options);
  if (!status.ok()) return status;
  // Parsing partially and checking required fields afterwards separates malformed bytes from a
  // well-formed message that lacks fields, and the second error can name them. On either failure
  // the message may hold partly read data.
  if (!ParsePartialFromCord(contents, message)) {
    return absl::FailedPreconditionError(absl::StrCat("Could not parse file contents of ", name,
                                                      " as wire-format protobuf of type ",
                                                      message->GetTypeName()));
  }
  if (!message->IsInitialized()) {
    return absl::FailedPreconditionError(
        absl::StrCat("Could not parse file contents of ", name,
                     ", result uninitialized: ", message->InitializationErrorString()));
  }
  return absl::OkStatus();
}

absl::Status GetTextProto(absl::string_view name, google::protobuf::Message* message,
                          const google::protobuf::TextFormat::Parser& parser,
                          const Options& options) {
  std::string text;
  absl::Status status = GetContents(name, &text, options);
  if (!status.ok()) return status;
  // The parser is const and belongs to the caller; the copy keeps a pointer to the local collector
  // from being left in it.
  google::protobuf::TextFormat::Parser copy = parser;
  GetTextProtoErrorCollector collector(name, message);
  copy.RecordErrorsTo(&collector);
  // The returned bool is not needed, as the collector holds the outcome with its position.
  copy.ParseFromString(text, message);
  return collector.status();
}

absl::Status GetTextProto(absl::string_view name, google::protobuf::Message* message,
                          const Options& options) {
  return GetTextProto(name, message, google::protobuf::TextFormat::Parser(), options);
}

bool ReadFileToProto(absl::string_view name, google::protobuf::Message* message) {
  std::string text;
  absl::Status status = GetContents(name, &text, Defaults());
  if (!status.ok()) {
    LOG(INFO) << status;
    return false;
  }
  // Text is tried first and quietly, since a binary file would otherwise log a parse error before
  // being read correctly. Each attempt clears the message, so remains of the text parse don't leak
  // into the binary one. An empty file already succeeds as text if the type has no required
  // fields.
  google::protobuf::TextFormat::Parser quiet;
  NoOpErrorCollector no_op;
  quiet.RecordErrorsTo(&no_op);
  if (quiet.ParseFromString(text, message)) return true;
  if (message->ParseFromString(text)) return true;
  // Once more, for the parser's own error log.
  google::protobuf::TextFormat::ParseFromString(text, message);
  LOG(INFO) << "Could not parse contents of " << name;
  return false;
}

void ReadFileToProtoOrDie(absl::string_view name, google::protobuf::Message* message) {
  CHECK(ReadFileToProto(name, message)) << "ReadFileToProto(file_name, proto) file_name: " << name;
}

// ---- Writing

absl::Status SetContents(absl::string_view name, const absl::Cord& data, const Options& options) {
  Options copy = options;
  // Write is given null for its second argument below, so no count could reveal a short write.
  copy.mutable_write()->set_allow_partial_write(false);
  bool immutable = false;
  // Immutability is taken out of the open options and asked for at close, after the data has been
  // written.
  if (copy.open_file().stat().has_immutable()) {
    immutable = copy.open_file().stat().immutable();
    copy.mutable_open_file()->mutable_stat()->clear_immutable();
  }
  File* file = nullptr;
  absl::Status status = Open(name, "w", &file, copy);
  if (!status.ok()) return status;
  absl::Status written;
  // Opening with "w" already leaves an empty file, so empty data needs no write.
  if (!data.empty()) written = file->Write(data, nullptr, copy);
  if (immutable) copy.mutable_close()->set_mutability(tech::file::CloseOptions::IMMUTABLE);
  absl::Status closed = file->Close(copy);
  // The file is closed even after a failed write, and the write error wins because it came first.
  return written.ok() ? closed : written;
}

absl::Status SetContents(absl::string_view name, absl::string_view data, const Options& options) {
  return SetContents(name, absl::Cord(data), options);
}

absl::Status SetBinaryProto(absl::string_view name, const google::protobuf::MessageLite& message,
                            const Options& options) {
  // Checked before SetContents opens the file with "w", so an incomplete message doesn't cost the
  // existing contents. The serialization below also finishes before the open, for the same reason.
  if (!message.IsInitialized()) {
    return absl::FailedPreconditionError(absl::StrCat(
        "Cannot serialize proto, missing required field ", message.InitializationErrorString()));
  }
  absl::Cord cord;
  if (!AppendToCord(message, &cord)) {
    return absl::FailedPreconditionError(absl::StrCat(
        "Failed to serialize proto to binary string for saving to ", name, kHugeProtoTail));
  }
  return SetContents(name, cord, options);
}

absl::Status SetTextProto(absl::string_view name, const google::protobuf::Message& message,
                          const Options& options) {
  if (!message.IsInitialized()) {
    return absl::FailedPreconditionError(absl::StrCat(
        "Cannot serialize proto, missing required field ", message.InitializationErrorString()));
  }
  std::string text;
  if (!google::protobuf::TextFormat::PrintToString(message, &text)) {
    return absl::FailedPreconditionError(
        absl::StrCat("Failed to convert proto to text for saving to ", name, kHugeProtoTail));
  }
  return SetContents(name, absl::Cord(std::move(text)), options);
}

absl::Status AppendStringToFile(absl::string_view name, absl::string_view data,
                                const Options& options) {
  File* file = nullptr;
  absl::Status result;
  if (Readable(name, options).ok()) {
    absl::Status status = Open(name, "r+", &file, options);
    if (!status.ok()) return status;
    // "r+" keeps the contents but starts at the beginning, hence the seek: for a 10-byte file, 3
    // new bytes go to offset 10 and make 13. If the seek fails the write is skipped, or it could
    // overwrite old data.
    result = file->Seek(file->Size(), Defaults());
    if (result.ok()) result = WriteString(file, data, options);
  } else {
    absl::Status status = Open(name, "w", &file, options);
    if (!status.ok()) return status;
    result = WriteString(file, data, options);
  }
  absl::Status closed = file->Close(options);
  return result.ok() ? closed : result;
}

// Writes at the file's current position, which is why AppendStringToFile seeks first. No byte
// count reaches the caller, only the status.
absl::Status WriteString(File* file, absl::string_view data, const Options& options) {
  return file->Write(absl::Cord(data), nullptr, options);
}

absl::Status PWriteString(File* file, int64_t offset, absl::string_view data,
                          const Options& options) {
  // The offset is explicit, so no Seek is needed beforehand.
  return file->PWrite(offset, absl::Cord(data), nullptr, options);
}

}  // namespace file
