// The older calling style of the file library on top of the current one:
// calls that take a file::Operation* (deadline, credentials, priority and
// traffic class in; status out) and answer bool, the conversions from that
// record and from the legacy open options to file::Options, and the
// execution context a record stands for.
//
//   file::Operation op;
//   if (!file::compatibility::ExistsWithOp(name, &op) && !op.status().ok()) {
//     LOG(ERROR) << op.status();
//   }
//
// Every *WithOp call runs inside the context derived from its record and
// records a failure there; with a null record the failure is logged.
#ifndef TOLVA_FILE_BASE_INTERFACE_COMPATIBILITY_H_
#define TOLVA_FILE_BASE_INTERFACE_COMPATIBILITY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "base/context/context.h"
#include "base/context/request_priority.h"
#include "file/base/options/file_open_options.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/operation.h"
#include "file/base/options/operation_options.pb.h"
#include "file/base/options/options.h"
#include "file/base/options/stat.pb.h"

class File;
class FileFactory;

namespace file {

// Records `status` in `op` (OK included); without one, logs an error.
void SetOpStatus(const absl::Status& status, Operation* op);

// The scope of one legacy call: the context derived from the record is
// current until it ends.
class WithOperation {
 public:
  explicit WithOperation(Operation* operation);
  WithOperation(const WithOperation&) = delete;
  WithOperation& operator=(const WithOperation&) = delete;

  // True for OK; otherwise records it and answers false.
  bool HandleStatus(const absl::Status& status);
  Operation* operation() const { return operation_; }

 private:
  Operation* operation_;
  std::unique_ptr<base::Context> context_;
  base::WithContext with_context_;
};

// Converts the stat message into the record when it goes out of scope.
class StatProtoConverter {
 public:
  explicit StatProtoConverter(FileStat* target) : target_(target) {}
  ~StatProtoConverter();
  StatProtoConverter(const StatProtoConverter&) = delete;
  StatProtoConverter& operator=(const StatProtoConverter&) = delete;
  tech::file::StatProto* proto() { return &proto_; }

 private:
  tech::file::StatProto proto_;
  FileStat* target_;
};

struct RecursiveCreateOptions {
  Attr_t attributes = kAttrUnset;
  uint16_t mode = 0xFFFF;  // unset
  std::string group;
  Operation* operation = nullptr;
};

Options OptionsFromOperation(const Operation* op);
Options OptionsFromFileOpenOptions(const FileOpenOptions& o);
void EncryptionOptionsToOptions(const EncryptionOptions& e, Options* options);
// The proto holds exactly the fields set in `s`; the mask names them.
void SetStatOptionsToStatProtoAndStatMask(const SetStatOptions& s, tech::file::StatProto* proto,
                                          tech::file::StatMask* mask);

// The current context with the earlier of both deadlines.
base::Context ContextFromOperation(const Operation* op);
base::Context* NewContextFromOperation(const Operation* op);
base::Context* NewContextFromOperation(const Operation& op);
void CIDToContext(const stats_census::CID& cid, TraceContext* trace,
                  base::ContextBuilder* builder);
tech::file::DiskTimeBucket_Priority RequestPriorityToDiskTimePriority(base::RequestPriority p);

// Runs single(i, record) for i below `count`, each with a fresh copy of
// `op` (may be null); `op` keeps the first failure and `results` (may be
// null) gets each outcome appended. True when every call succeeded.
bool RunEachWithPrivateOperation(size_t count, std::vector<bool>* results, Operation* op,
                                 const std::function<bool(size_t, Operation*)>& single);

// The attribute setter: unset attributes succeed without a call,
// unsupported ones are INVALID_ARGUMENT, others go to the factory's SetStat.
absl::Status SetAttributesInternal(FileFactory* factory, absl::string_view name,
                                   Attr_t attributes, const Options& options);

namespace compatibility {

bool ExistsWithOp(absl::string_view name, Operation* op);
bool ReadableWithOp(absl::string_view name, Operation* op);
bool IsDirectoryWithOp(absl::string_view name, Operation* op);
bool StatWithOp(absl::string_view name, FileStat* out, Operation* op);
bool DeleteWithOp(absl::string_view name, Operation* op);
bool RenameWithOp(absl::string_view from, absl::string_view to, bool overwrite, Operation* op);
bool CreateDirWithOp(absl::string_view name, uint16_t mode, Operation* op);
bool CreateDirFullySpecifiedWithOp(absl::string_view name, Attr_t attributes, uint16_t mode,
                                   const char* group, Operation* op);
bool RecursivelyCreateDirWithOptions(absl::string_view name,
                                     const RecursiveCreateOptions& options);
bool SetModeWithOp(absl::string_view name, uint16_t mode, Operation* op);
bool BulkStatWithOp(const std::vector<std::string>& names, std::vector<bool>* ok,
                    std::vector<FileStat>* stats, Operation* op);
bool DeleteDirWithOp(FileFactory* factory, absl::string_view name, Operation* op);
void DeleteRecursivelyWithOp(FileFactory* factory, absl::string_view name,
                             int* undeleted_directories, int* undeleted_files, Operation* op);
bool ExistsWithOp(FileFactory* factory, absl::string_view name, Operation* op);
// The record receives the converted stat whatever the result.
bool StatWithOp(FileFactory* factory, absl::string_view name, FileStat* out, Operation* op);
bool SetAttributesWithOp(FileFactory* factory, absl::string_view name, Attr_t attributes,
                         Operation* op);
bool SetStatWithOp(FileFactory* factory, absl::string_view name, const SetStatOptions& options,
                   Operation* op);
bool SnapshotWithOp(FileFactory* factory, absl::string_view from, absl::string_view to,
                    uint16_t a, uint16_t b, Operation* op);
bool SnapshotWithOptions(FileFactory* factory, absl::string_view from, absl::string_view to,
                         const tech::file::SnapshotOptions& snapshot, Operation* op);
bool MatchWithOp(FileFactory* factory, absl::string_view pattern,
                 std::vector<std::string>* names, MatchType type, Operation* op);
// A failed stat of any entry leaves both lists as they were and records the
// error annotated "Individual Stat() failed.".
bool MatchStatWithOp(FileFactory* factory, absl::string_view pattern,
                     std::vector<std::string>* names, std::vector<FileStat>* stats,
                     MatchType type, tech::file::StatMask mask, Operation* op);
bool CloseWithOp(File* file, Operation* op);
bool FlushWithOp(File* file, Operation* op);
bool SyncWithOp(File* file, Operation* op);
bool StatWithOp(File* file, FileStat* out, Operation* op);
// Byte counts; -1 on failure. A read returns the bytes it got even when it
// also failed, and 0 at the end of the file.
int64_t WriteWithOp(File* file, const void* buffer, int64_t n, Operation* op);
int64_t PWriteWithOp(File* file, int64_t offset, const void* buffer, int64_t n, Operation* op);
int64_t ReadWithOp(File* file, void* buffer, uint64_t n, Operation* op);
int64_t PReadWithOp(File* file, int64_t offset, void* buffer, uint64_t n, Operation* op);
// Null on failure, recorded in the options' record.
File* OpenWithOptions(absl::string_view name, const char* mode, const FileOpenOptions& o);

absl::Status Stat(File* file, FileStat* out, const Options& options);
absl::Status Stat(FileFactory* factory, absl::string_view name, FileStat* out,
                  const Options& options);
bool Match(FileFactory* factory, absl::string_view pattern, std::vector<std::string>* names,
           MatchType type);
// The callback gets a null record for an entry whose stat failed.
absl::Status Match(FileFactory* factory, absl::string_view pattern,
                   const std::function<void(absl::string_view, FileStat*, bool*)>& fn,
                   const Options& options);
bool SetAttributes(FileFactory* factory, absl::string_view name, Attr_t attributes);
bool Snapshot(FileFactory* factory, absl::string_view from, absl::string_view to, uint16_t a,
              uint16_t b);
// KiB rounded up, saturated at the largest int64; outputs untouched on
// failure.
bool Statfs(FileFactory* factory, absl::string_view name, int64_t* total, int64_t* used,
            int64_t* free);

}  // namespace compatibility
}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_COMPATIBILITY_H_
