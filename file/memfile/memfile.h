// In-memory files under "/memfile": bytes registered by name (usually data
// files embedded in the program as FileToc tables) and served read-only by
// the factory "mem-file" through file::Open, file::Stat, file::Match and
// their kin.
//
//   // At start-up, after the module "mem" has made the factory:
//   file::memfile::RegisterBuiltInFile("/", rules_table_create());
//   Singleton<EmbeddedMemfiles>::get()->Import(toc, "/memfile/rules");
//   ...
//   std::string text;
//   RETURN_IF_ERROR(file::GetContents("/memfile/rules/a.txt", &text, file::Defaults()));
//
// Contents are reference counted: files open on a name keep reading what
// they opened when the name is registered again or unregistered.
#ifndef TOLVA_FILE_MEMFILE_MEMFILE_H_
#define TOLVA_FILE_MEMFILE_MEMFILE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/init/file_toc.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"
#include "file/memfile/memory_file.h"

// A file system that refuses every change.
class ReadOnlyFileFactory : public FileFactory {
 public:
  absl::Status Rename(absl::string_view from, absl::string_view to,
                      const file::Options& options) override;
  absl::Status CreateDir(absl::string_view name, const file::Options& options) override;
  absl::Status Delete(absl::string_view name, const file::Options& options) override;
  absl::Status BulkDelete(const std::vector<std::string>& names,
                          std::vector<absl::Status>* statuses,
                          const file::Options& options) override;
  absl::Status BulkRename(const std::vector<std::string>& srcs,
                          const std::vector<std::string>& dests,
                          std::vector<absl::Status>* statuses,
                          const file::Options& options) override;
};

class MemFileFactory : public ReadOnlyFileFactory {
 public:
  // The registered contents of one name: one reference for the table, one
  // for every open file.
  class FileContents {
   public:
    explicit FileContents(std::string name) : name_(std::move(name)) {}
    virtual ~FileContents() = default;
    // A new file over the contents, holding no reference yet.
    virtual File* AllocateFile() = 0;
    virtual int64_t size() const = 0;
    const std::string& name() const { return name_; }

   private:
    friend class MemFileFactory;
    const std::string name_;
    int refcount_ = 1;
  };

  absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                    const file::Options& options) override;
  // Legacy: only mode "r"; null on any failure.
  File* Create(const char* name, const char* mode) override;
  // By the name as given (not cleaned); a null `out` tests existence.
  absl::Status Stat(absl::string_view name, tech::file::StatProto* out,
                    const file::Options& options) override;
  using FileFactory::Stat;
  absl::Status SetStat(absl::string_view name, tech::file::StatMask mask,
                       const tech::file::StatProto& values, const file::Options& options) override;
  bool SetStatWithOp(const std::string& name, const file::SetStatOptions& options,
                     file::Operation* op) override;
  // Names in ascending byte order, wildcards never matching "/" and, unless
  // dot files are asked for, never a leading ".".
  bool Match(const char* pattern, std::vector<std::string>* out, file::MatchType type) override;
  // The lock is released around each callback, which may call back in.
  absl::Status Match(absl::string_view pattern, const StatProtoCallback& callback,
                     const file::Options& options) override;
  using FileFactory::Match;
  absl::Status FSStat(absl::string_view name, tech::file::FSStat* out,
                      const file::Options& options) override;
  bool Statfs(const char* name, int64_t* total, int64_t* used, int64_t* available) override;

  // Takes the record (refcount 1); a name already registered drops the
  // table's reference to its old contents. Fatal for a null record or a
  // name outside "/memfile".
  void RegisterFile(FileContents* contents);
  bool Unregister(absl::string_view name);
  std::vector<std::string> List();

  void AddRef(FileContents* contents) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void UnrefLocked(FileContents* contents) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Unref(FileContents* contents);

 private:
  absl::Status StatLocked(absl::string_view name, tech::file::StatProto* out)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Walks the names matching `pattern` from its literal prefix on.
  template <typename Visit>
  void MatchLocked(absl::string_view pattern, bool dot_files, Visit visit)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  std::map<std::string, FileContents*, std::less<>> files_ ABSL_GUARDED_BY(mutex_);
  std::map<std::string, tech::file::StatProto, std::less<>> stats_ ABSL_GUARDED_BY(mutex_);
};

// The process-wide factory, null until RegisterNewMemFileFactory.
extern MemFileFactory* mem_file_factory;

// Makes the factory and registers it as "mem-file"; a second call is fatal.
void RegisterNewMemFileFactory();

// "/memfile" + the cleaned rest of a name beginning "/memfile"; any other
// name is logged and given back unchanged.
std::string MemfileCleanPath(absl::string_view name);

// Registers borrowed bytes (which must outlive the registration) or a Cord
// under the cleaned name. Fatal before the factory exists.
void MemFileRegister(absl::string_view name, absl::string_view contents, AllowMMap allow_mmap);
void CordMemFileRegister(absl::string_view name, const absl::Cord& contents);
// False when the name is not registered (or there is no factory). Files
// still open keep their contents.
bool MemFileUnregister(absl::string_view name);
// Every registered name, ascending.
std::vector<std::string> ListMemFiles();

// A registration that lasts as long as the object. Bytes the caller keeps
// (an embedded table, a literal, a string it owns) are borrowed and must
// outlive the registration; a string handed over as an rvalue (a temporary,
// std::move) is kept by the registration itself:
//
//   RegisteredMemFile table("/memfile/a", absl::string_view(toc->data, toc->size), ALLOW_MMAP);
//   RegisteredMemFile text("/memfile/b", "literal", DISALLOW_MMAP);
//   RegisteredMemFile graph("/memfile/c", proto.SerializeAsString(), DISALLOW_MMAP);  // kept
class RegisteredMemFile {
 public:
  RegisteredMemFile(absl::string_view name, absl::string_view contents, AllowMMap allow_mmap);
  RegisteredMemFile(absl::string_view name, const char* contents, AllowMMap allow_mmap)
      : RegisteredMemFile(name, absl::string_view(contents), allow_mmap) {}
  RegisteredMemFile(absl::string_view name, std::string&& contents, AllowMMap allow_mmap);
  ~RegisteredMemFile();
  RegisteredMemFile(const RegisteredMemFile&) = delete;
  RegisteredMemFile& operator=(const RegisteredMemFile&) = delete;

 private:
  bool registered_;
  std::string name_;
  std::unique_ptr<std::string> owned_contents_;
};

// The registrations made by imports of embedded tables; reached through
// Singleton<EmbeddedMemfiles>, which never destroys it.
class EmbeddedMemfiles {
 public:
  // Registers every entry as JoinPath(directory, entry name), borrowing its
  // bytes. A directory not beginning with "/memfile" is logged and refused
  // (false) before anything is registered.
  bool Import(const FileToc* toc, const std::string& directory,
              AllowMMap allow_mmap = DISALLOW_MMAP);

 private:
  std::vector<std::unique_ptr<RegisteredMemFile>> files_;
};

namespace file {
namespace memfile {

// Registers every entry of the table as "/memfile/" + prefix + name,
// mappable; a null prefix counts as empty. Fatal for a null table.
void RegisterBuiltInFile(const char* prefix, const FileToc* toc);

}  // namespace memfile
}  // namespace file

#endif  // TOLVA_FILE_MEMFILE_MEMFILE_H_
