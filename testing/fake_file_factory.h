// FakeFileFactory: a file system held in a map, for tests of the file
// library. Register it under a prefix of the test's own (or as the default
// factory) and take it back at the end:
//
//   auto* fake = new FakeFileFactory("/fake");
//   FileFactory::RegisterFactoryPrefix(fake, "/fake/");
//   fake->AddFile("/fake/a.txt", "abc");
//   ...
//   delete FileFactory::UnRegisterFactoryPrefix("/fake/");
//
// Names are stored as given, without a trailing "/". Every operation can be
// made to fail for one name with FailOn; calls are counted per operation.
#ifndef TOLVA_TESTING_FAKE_FILE_FACTORY_H_
#define TOLVA_TESTING_FAKE_FILE_FACTORY_H_

#include <map>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "file/base/file.h"
#include "file/base/file_factory.h"

class FakeFileFactory : public FileFactory {
 public:
  // `root`: the directory every stored name lies below ("" for the default
  // factory's relative and absolute names); it always exists.
  explicit FakeFileFactory(std::string root) : root_(std::move(root)) {}

  void AddFile(absl::string_view name, absl::string_view contents);
  void AddDir(absl::string_view name);
  bool Exists(absl::string_view name) const;
  // "" when absent.
  std::string Contents(absl::string_view name) const;
  // The stored names in order, directories with a trailing "/".
  std::vector<std::string> Listing() const;

  // `op` ("Open", "Stat", "Delete", "Rename", "CreateDir", "Match",
  // "SetStat", "FSStat") on `name` answers `status` until cleared with OK.
  void FailOn(absl::string_view op, absl::string_view name, absl::Status status);
  int Calls(absl::string_view op) const;
  // The options of the last call of `op`.
  file::Options LastOptions(absl::string_view op) const;
  // Totals FSStat reports, in bytes.
  void SetFSStat(uint64_t total, uint64_t used, uint64_t free);

  absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                    const file::Options& options) override;
  absl::Status Rename(absl::string_view from, absl::string_view to,
                      const file::Options& options) override;
  absl::Status CreateDir(absl::string_view name, const file::Options& options) override;
  bool Match(const char* pattern, std::vector<std::string>* out, file::MatchType type) override;
  absl::Status Match(absl::string_view pattern, const StatProtoCallback& callback,
                     const file::Options& options) override;
  using FileFactory::Match;
  absl::Status Stat(absl::string_view name, tech::file::StatProto* out,
                    const file::Options& options) override;
  using FileFactory::Stat;
  absl::Status FSStat(absl::string_view name, tech::file::FSStat* out,
                      const file::Options& options) override;
  absl::Status Delete(absl::string_view name, const file::Options& options) override;
  absl::Status SetStat(absl::string_view name, tech::file::StatMask mask,
                       const tech::file::StatProto& stat, const file::Options& options) override;

 private:
  friend class FakeFile;
  struct Entry {
    bool directory = false;
    std::string contents;
    tech::file::StatProto extra;  // fields set through SetStat
  };

  static std::string Key(absl::string_view name);
  absl::Status Begin(absl::string_view op, absl::string_view name, const file::Options& options)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  bool ParentExists(const std::string& key) const ABSL_SHARED_LOCKS_REQUIRED(mu_);
  bool HasChildren(const std::string& key) const ABSL_SHARED_LOCKS_REQUIRED(mu_);
  std::vector<std::string> Matching(const char* pattern) const ABSL_SHARED_LOCKS_REQUIRED(mu_);
  void FillStat(const Entry& entry, tech::file::StatProto* out) const;

  const std::string root_;
  mutable absl::Mutex mu_;
  std::map<std::string, Entry> entries_ ABSL_GUARDED_BY(mu_);
  std::map<std::pair<std::string, std::string>, absl::Status> failures_ ABSL_GUARDED_BY(mu_);
  std::map<std::string, int> calls_ ABSL_GUARDED_BY(mu_);
  std::map<std::string, file::Options> last_options_ ABSL_GUARDED_BY(mu_);
  tech::file::FSStat fs_stat_ ABSL_GUARDED_BY(mu_);
};

// A new fake registered for the scope: under `prefix` (which ends in "/";
// the fake's root is the prefix without it), or as the default factory when
// `prefix` is empty. Registering a prefix twice is a test fault.
class ScopedFakeFileFactory {
 public:
  explicit ScopedFakeFileFactory(absl::string_view prefix);
  ~ScopedFakeFileFactory();
  ScopedFakeFileFactory(const ScopedFakeFileFactory&) = delete;
  ScopedFakeFileFactory& operator=(const ScopedFakeFileFactory&) = delete;

  FakeFileFactory* get() const { return fake_; }
  FakeFileFactory* operator->() const { return fake_; }

 private:
  const std::string prefix_;
  FakeFileFactory* fake_;
};

#endif  // TOLVA_TESTING_FAKE_FILE_FACTORY_H_
