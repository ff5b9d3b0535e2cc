// File: one open file of whatever file system a file factory serves, and
// file::Open, which finds that factory by the file's name.
//
//   File* f;
//   RETURN_IF_ERROR(file::Open("/memfile/rules.txt", "r", &f, file::Defaults()));
//   absl::Cord bytes;
//   absl::Status read = f->Read(&bytes, 4096, file::Defaults());  // OUT_OF_RANGE at the end
//   RETURN_IF_ERROR(f->Close(file::Defaults()));                  // also deletes f
//
// Besides the object's virtual operations the class carries the static
// operations that act by name through the legacy operation records, the
// canonical form of names used by the factory look-ups, and the positional
// bounds checks that concrete files run.
#ifndef TOLVA_FILE_BASE_INTERFACE_FILE_H_
#define TOLVA_FILE_BASE_INTERFACE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "file/base/interface/canonical_name.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/operation.h"
#include "file/base/options/options.h"
#include "file/base/options/stat.pb.h"
#include "util/status/file_op_error_space.h"

ABSL_DECLARE_FLAG(bool, remote_replace_deprecated_port);

class AsyncIO;
class IOBuffer;
namespace TOLVAx_strings {
class MemBlock;
}  // namespace TOLVAx_strings

class File {
 public:
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File();

  const std::string& filename() const { return filename_; }

  // Closes the file and deletes this object, also when it fails.
  virtual absl::Status Close(const file::Options& options) = 0;
  // Appends up to n bytes from the current position and advances it; the
  // end of the file is OUT_OF_RANGE, with whatever bytes there were.
  virtual absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) = 0;
  virtual absl::Status Write(const absl::Cord& data, int64_t* written,
                             const file::Options& options) = 0;
  virtual absl::Status Flush(const file::Options& options) = 0;
  virtual absl::Status Seek(int64_t position, const file::Options& options) = 0;
  virtual absl::Status Tell(int64_t* position, const file::Options& options) = 0;
  virtual bool eof() = 0;
  // Appends up to n bytes read at `position`; the current position stays.
  virtual absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                             const file::Options& options) = 0;
  virtual absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                              const file::Options& options) = 0;
  // By name: file::Stat of filename().
  virtual absl::Status Stat(tech::file::StatProto* out, const file::Options& options);
  virtual absl::Status Truncate(int64_t length, const file::Options& options) = 0;
  // file::GetSize of this file with the defaults; -1 when the stat fails.
  virtual int64_t Size();
  // PRead into the buffer inside `op` ("PRead"); a negative result sets
  // UNKNOWN in it.
  virtual int64_t PReadWithOp(int64_t position, void* buffer, int64_t n, file::Operation* op);
  // The bytes that exist (also when the read runs past the end), or -1.
  virtual int64_t PRead(int64_t position, void* buffer, int64_t n);
  virtual bool SupportsAsyncWrite() const { return false; }
  virtual bool SupportsAsyncRead() const { return false; }
  // Fatal unless a kind supports them; test SupportsAsync* first.
  virtual bool PWriteAsync(int64_t position, IOBuffer* data, int64_t* written, AsyncIO* done);
  virtual bool PWriteAsyncWithOp(int64_t position, IOBuffer* data, int64_t* written,
                                 AsyncIO* done, file::Operation* op);
  virtual bool PReadAsync(int64_t position, int64_t n, IOBuffer* out, int64_t* read,
                          AsyncIO* done);
  virtual bool PReadAsyncWithOp(int64_t position, int64_t n, IOBuffer* out, int64_t* read,
                                AsyncIO* done, file::Operation* op);
  virtual absl::Status Stat(FileStat* out, const file::Options& options);
  virtual bool StatWithOp(FileStat* out, file::Operation* op);
  virtual int64_t SizeHint() { return Size(); }
  // Maps regions of 32 KiB or more when the kind can, else reads them into a
  // new block; null on failure. Owned by the caller.
  virtual TOLVAx_strings::MemBlock* GetMemBlock(int64_t position, int64_t size,
                                                int64_t mlock_bytes);
  virtual TOLVAx_strings::MemBlock* TryMMap(int64_t position, int64_t size) { return nullptr; }
  virtual std::string GetCurrentErrorMessage();
  virtual file::ErrorCode GetCurrentErrorCode();
  virtual void ClearError();
  virtual bool Resize(int64_t size, file::Operation* op);
  virtual bool Open();
  virtual bool OpenWithOp(file::Operation* op);

  // Bounds of a positional read: *to_read becomes the bytes that exist
  // there. A short read is OUT_OF_RANGE unless the options allow partial
  // reads; the caller still delivers the bytes that exist.
  static absl::Status ValidatePReadBounds(int64_t position, int64_t n, int64_t size,
                                          int64_t* to_read, const file::Options& options);
  // Writing at the size appends; beyond it is OUT_OF_RANGE. *written (may be
  // null) becomes 0 for empty data, else -1.
  static absl::Status ValidatePWriteBounds(int64_t position, int64_t size,
                                           const absl::Cord& data, int64_t* written,
                                           const file::Options& options);

  // The form the factory look-ups use: file::CanonicalFileName.
  static std::string CanonicalizeFileName(absl::string_view name);

  // The operations by name of the legacy calling style: each canonicalises
  // the name, finds its factory and records a failure in `op` (null: the
  // error log).
  static bool StatWithOp(absl::string_view name, FileStat* out, file::Operation* op);
  static bool ExtendedMatchWithOp(absl::string_view pattern, std::vector<std::string>* out,
                                  file::MatchType type, file::Operation* op);
  static bool MatchStatWithOp(absl::string_view pattern, std::vector<std::string>* names,
                              std::vector<FileStat>* stats, file::MatchType type,
                              tech::file::StatMask mask, file::Operation* op);
  static bool SetAttributesWithOp(absl::string_view name, Attr_t attributes,
                                  file::Operation* op);
  static bool SetAttributes(absl::string_view name, Attr_t attributes);
  static bool SetStatWithOp(absl::string_view name, const file::SetStatOptions& options,
                            file::Operation* op);
  // Total, used and free KiB (rounded up); false when no factory serves the
  // name or the factory fails.
  static bool Statfs(absl::string_view name, int64_t* total, int64_t* used, int64_t* free);
  // Names of several factories run one by one; `op` then keeps the first
  // failure.
  static bool BulkSetAttributesWithOp(const std::vector<std::string>& names, Attr_t attributes,
                                      std::vector<bool>* results, file::Operation* op);
  static bool BulkSetAttributes(const std::vector<std::string>& names, Attr_t attributes,
                                std::vector<bool>* results);
  static bool BulkSetStatWithOp(const std::vector<std::string>& names,
                                const file::SetStatOptions& options, std::vector<bool>* results,
                                file::Operation* op);
  // Depth-first: every file below root into `files`, every directory into
  // `dirs` after everything below it; failed stats and listings are counted
  // in *errors. Any output may be null.
  static void DFListFileAndDir(const std::string& root, file::MatchType type,
                               std::vector<std::string>* files, std::vector<std::string>* dirs,
                               int* errors);
  static void DFListFileAndDirWithOp(const std::string& root, file::MatchType type,
                                     std::vector<std::string>* files,
                                     std::vector<std::string>* dirs, int* errors,
                                     file::Operation* op);

 protected:
  // Reports a file made before process start-up has finished.
  explicit File(absl::string_view name);

  // Reads the region into a new block, 16 MiB per call; null when the
  // memory cannot be had or the read comes up short.
  TOLVAx_strings::MemBlock* StdGetMemBlockFromDisk(int64_t position, int64_t size);

 private:
  const std::string filename_;
};

namespace file {

// Opens through the factory of the cleaned name; *out is null on failure. A
// "/../" that leaves the factory of the text before it is refused, and so is
// any parent traversal when the options' security asks for it.
absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                  const Options& options);
// Fatal on failure.
File* OpenOrDie(absl::string_view name, absl::string_view mode, const Options& options);

// The length of an open file by its stat; *size is -1 when the stat fails.
absl::Status GetSize(File* file, int64_t* size, const Options& options);
absl::StatusOr<int64_t> GetSize(File* file, const Options& options);

// The calling thread's file user name ("" until it sets one).
void SetCurrentThreadUserName(absl::string_view name);
std::string GetCurrentThreadUserName();

}  // namespace file

// Splits /remote/SERVER[/PATH]: returns the tail ("" or "/PATH"), stores the
// server (with ":port" added when port > 0 and it has none) and the path. A
// name of another form gives a null view and leaves both outputs alone.
absl::string_view ParseRemoteName(absl::string_view name, int port, std::string* server,
                                  std::string* path);

// `name` when absolute; else the first readable "<dir>/<name>" over the
// colon-separated directories of the environment variable; "" otherwise.
std::string FindFullPath(const char* name, const char* env_var);

#endif  // TOLVA_FILE_BASE_INTERFACE_FILE_H_
