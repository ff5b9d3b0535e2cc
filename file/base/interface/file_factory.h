// FileFactory: one file system as the file library sees it, and the
// process-wide registries that say which factory serves a path: factories
// by registration name (reached through the first component of a path, such
// as "/memfile/" for "mem-file") and by registered path prefix.
//
//   FileFactory::RegisterFactory(new MemFileFactory, FileFactory::mem_file);
//   FileFactory* factory;
//   RETURN_IF_ERROR(FileFactory::Find("/memfile/x", &factory, file::Defaults()));
//
// Registered factories belong to the registry and live until the process
// ends. Look-ups take reader locks and may run on any thread.
#ifndef TOLVA_FILE_BASE_INTERFACE_FILE_FACTORY_H_
#define TOLVA_FILE_BASE_INTERFACE_FILE_FACTORY_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/base/options/file_open_options.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_stat.h"
#include "file/base/options/operation.h"
#include "file/base/options/options.h"
#include "file/base/options/stat.pb.h"

class File;

class FileFactory {
 public:
  // Tag of the Create*ForSubclasses forwarders.
  struct ForwardLegacyCall {};

  // One row of the usage report.
  struct FactoryUsed {
    std::string name;  // a registration name or a registered prefix
    bool used;
  };

  using StatCallback = std::function<void(absl::string_view name, FileStat* stat, bool* stop)>;
  using StatProtoCallback = std::function<void(
      absl::string_view name, const absl::StatusOr<tech::file::StatProto>& stat, bool* stop)>;
  // Short-circuits the look-up of a path when it returns true.
  using LookupOverride = bool (*)(absl::string_view path, FileFactory** factory,
                                  size_t* prefix_length);

  // Registration names; the default (local-disk) factory is local_file.
  static const char* const local_file;
  static const char* const mem_file;
  static const char* const mutable_mem_file;
  static const char* const zip_file;
  static const char* const remote_file;

  FileFactory() = default;
  FileFactory(const FileFactory&) = delete;
  FileFactory& operator=(const FileFactory&) = delete;
  virtual ~FileFactory();

  virtual bool SameAs(absl::string_view name, const FileFactory* other) const {
    return other == this;
  }
  virtual absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                            const file::Options& options) = 0;
  // The base body answers UNIMPLEMENTED.
  virtual absl::Status Rename(absl::string_view from, absl::string_view to,
                              const file::Options& options) = 0;
  virtual absl::Status CreateDir(absl::string_view name, const file::Options& options);
  // The legacy matcher.
  virtual bool Match(const char* pattern, std::vector<std::string>* out,
                     file::MatchType type) = 0;
  // Through MatchStatWithOp; the stat mask 0 hands every name one shared
  // blank record.
  virtual absl::Status Match(absl::string_view pattern, StatCallback callback,
                             const file::Options& options);
  virtual absl::Status Match(absl::string_view pattern, const StatProtoCallback& callback,
                             const file::Options& options);
  virtual absl::Status Stat(absl::string_view name, tech::file::StatProto* out,
                            const file::Options& options) = 0;
  // The stat message form, converted.
  virtual absl::Status Stat(absl::string_view name, FileStat* out, const file::Options& options);
  virtual absl::Status FSStat(absl::string_view name, tech::file::FSStat* out,
                              const file::Options& options) = 0;
  virtual absl::Status Delete(absl::string_view name, const file::Options& options) = 0;
  virtual absl::Status Snapshot(absl::string_view from, absl::string_view to,
                                const file::Options& options);
  virtual absl::Status SetStat(absl::string_view name, tech::file::StatMask mask,
                               const tech::file::StatProto& stat, const file::Options& options);
  virtual bool BulkSetAttributes(const std::vector<std::string>& names, Attr_t attributes,
                                 std::vector<bool>* results);

  // The bulk operations: outputs sized to the list, one status per name, the
  // single-name operation run for every index in parallel.
  virtual absl::Status BulkStat(const std::vector<std::string>& names,
                                std::vector<absl::Status>* statuses, std::vector<FileStat>* stats,
                                const file::Options& options);
  virtual absl::Status BulkDelete(const std::vector<std::string>& names,
                                  std::vector<absl::Status>* statuses,
                                  const file::Options& options);
  virtual absl::Status BulkOpen(const std::vector<std::string>& names, absl::string_view mode,
                                std::vector<absl::Status>* statuses, std::vector<File*>* files,
                                const file::Options& options);
  virtual absl::Status BulkRename(const std::vector<std::string>& srcs,
                                  const std::vector<std::string>& dests,
                                  std::vector<absl::Status>* statuses,
                                  const file::Options& options);
  virtual absl::Status BulkSetStat(const std::vector<std::string>& names,
                                   tech::file::StatMask mask, const tech::file::StatProto& stat,
                                   std::vector<absl::Status>* statuses,
                                   const file::Options& options);

  // Legacy creation: Create is fatal unless a kind implements it; the other
  // two create only with every attribute, permission and group unset.
  virtual File* Create(const char* name, const char* mode);
  virtual File* CreateFullySpecified(const char* name, const char* mode, Attr_t attributes,
                                     uint16_t permissions, const char* group);
  virtual File* CreateWithOptions(const char* name, const char* mode,
                                  const FileOpenOptions& options);
  virtual File* CreateForSubclasses(ForwardLegacyCall, const char* name, const char* mode) {
    return Create(name, mode);
  }
  virtual File* CreateFullySpecifiedForSubclasses(ForwardLegacyCall, const char* name,
                                                  const char* mode, Attr_t attributes,
                                                  uint16_t permissions, const char* group) {
    return CreateFullySpecified(name, mode, attributes, permissions, group);
  }
  virtual File* CreateWithOptionsForSubclasses(ForwardLegacyCall, const char* name,
                                               const char* mode, const FileOpenOptions& options) {
    return CreateWithOptions(name, mode, options);
  }
  virtual bool Statfs(const char* name, int64_t* total, int64_t* used, int64_t* free);
  virtual bool SetAttributesWithOp(const char* name, Attr_t attributes, file::Operation* op);
  virtual bool SetStatWithOp(const std::string& name, const file::SetStatOptions& options,
                             file::Operation* op);
  virtual bool MatchWithOp(const char* pattern, std::vector<std::string>* names,
                           file::MatchType type, file::Operation* op);
  virtual bool MatchStatWithOp(const char* pattern, std::vector<std::string>* names,
                               std::vector<FileStat>* stats, file::MatchType type,
                               tech::file::StatMask mask, file::Operation* op);
  virtual bool StatWithOp(const char* name, FileStat* out, file::Operation* op);
  virtual bool BulkStatWithOp(const std::vector<std::string>& names, std::vector<bool>* ok,
                              std::vector<FileStat>* stats, file::Operation* op);
  virtual bool BulkSetAttributesWithOp(const std::vector<std::string>& names, Attr_t attributes,
                                       std::vector<bool>* results, file::Operation* op);
  virtual bool BulkSetStatWithOp(const std::vector<std::string>& names,
                                 const file::SetStatOptions& options, std::vector<bool>* results,
                                 file::Operation* op);

  // Registration. A duplicate name is fatal.
  static void RegisterFactory(FileFactory* factory, const std::string& name);
  // Takes the factory back from the name registry (null when none is
  // registered under the name); the caller owns it. For tests that need
  // the registry as it was.
  static FileFactory* UnRegisterFactory(const std::string& name);
  // An unterminated prefix gets its "/" (with a warning). False, with an
  // error log, for a prefix in the name map's first components or one
  // registered already.
  static bool RegisterFactoryPrefixWithoutDeleteOnFail(FileFactory* factory,
                                                       absl::string_view prefix);
  // The same, deleting the factory when it is refused.
  static bool RegisterFactoryPrefix(FileFactory* factory, absl::string_view prefix);
  static void RegisterLookupShortCircuit(LookupOverride fn);
  // The factory taken out of the prefix registry, now the caller's; null
  // when the prefix is not registered.
  static FileFactory* UnRegisterFactoryPrefix(absl::string_view prefix);

  // The central look-up; either output may be null and both are cleared on
  // failure. NOT_FOUND when nothing serves an absolute path.
  static absl::Status FindFactory(absl::string_view path, FileFactory** factory,
                                  size_t* prefix_length, const file::Options& options);
  // FindFactory, falling back to the default factory (when "/local" is
  // allowed) for relative paths and for what nothing else serves.
  static absl::Status Find(absl::string_view path, FileFactory** factory,
                           const file::Options& options);
  // By canonical name, logging a failure; the pointer owns nothing and is
  // null on failure.
  static std::shared_ptr<FileFactory> Find(absl::string_view name);
  static FileFactory* GetDefaultFactory();
  static absl::Status GetDefaultFactory(FileFactory** out);
  static absl::Status GetDefaultFactoryIfAllowed(
      FileFactory** out, const google::protobuf::RepeatedPtrField<std::string>& allowed_prefixes);
  static FileFactory* FindFactoryOrNull(absl::string_view path);
  // The registration name the first component of the path maps to, with
  // the length of "/component" in *prefix_length; local_file (and 0)
  // otherwise. `allow_whole_path` admits a path without a second "/".
  static const char* FindFileFactoryName(absl::string_view path, bool allow_whole_path,
                                         size_t* prefix_length);
  // The factory of the longest registered prefix of the path (or of the
  // path with "/" appended), with the prefix's length without its final
  // "/"; null when none.
  static FileFactory* FindPrefixFactory(absl::string_view path, size_t* prefix_length);
  static absl::Status UnknownFileFactoryError(absl::string_view name);
  // The factory of the canonical name (stored in *canonical_name), logging
  // an unsupported name; null when none.
  static FileFactory* StatPrepare(const char* filename, std::string* canonical_name);
  static FileFactory* ExtendedMatchPrepare(const char* pattern, std::string* canonical_pattern);

  static std::vector<std::string> AllRegisteredPrefixes();
  static std::vector<std::string> UnusedFactories();
  static std::vector<std::string> UnusedPrefixFactories();
  static std::vector<FactoryUsed> FactoryUsage();

  // Filters of the legacy matchers.
  static bool MatchDotFiles(const char* pattern, file::MatchType type);
  static bool MatchRecoveryFiles(const char* pattern, file::MatchType type);
  // Drops, from index `first` on, "." and "..", dot files unless matched
  // and recovery files ("~") unless matched, keeping the order.
  static void FilterMatches(const char* pattern, std::vector<std::string>* names,
                            file::MatchType type, int first);

  // Legacy creation by name; failures go to the options' operation record.
  static File* LegacyCreateFullySpecified(const char* name, const char* mode, Attr_t attributes,
                                          uint16_t permissions, const char* group);
  static File* LegacyCreateWithOptions(const char* name, const char* mode,
                                       const FileOpenOptions& options);

  bool used() const { return used_.load(std::memory_order_relaxed); }

 private:
  void MarkUsed() { used_.store(true, std::memory_order_relaxed); }

  std::atomic<bool> used_{false};
};

#endif  // TOLVA_FILE_BASE_INTERFACE_FILE_FACTORY_H_
