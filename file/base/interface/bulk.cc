/*
 * Runs file operations on many names at once, handing each factory the names it serves in one bulk
 * call and falling back to the single-name operation for names without a factory. PartitionNames
 * splits the input and remembers original positions, and RunPartitioned puts statuses back at
 * those positions and reduces them to one result. The public operations supply the two calls and
 * copy their own outputs. BulkRunN is separate from this path: it spreads an indexed function over
 * fibers under the caller's user name.
 */
#include "file/base/interface/bulk.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "base/context/context.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"
#include "file/base/interface/path_operations.h"
#include "thread/fiber/channel.h"
#include "thread/fiber/fiber.h"

namespace file {

// The name set here lasts for the object's scope; the destructor puts the saved one back, so
// nested overrides unwind in order.
ScopedFileCurrentThreadUserNameOverride::ScopedFileCurrentThreadUserNameOverride(
    absl::string_view name)
    : saved_(GetCurrentThreadUserName()) {
  SetCurrentThreadUserName(name);
}

ScopedFileCurrentThreadUserNameOverride::~ScopedFileCurrentThreadUserNameOverride() {
  SetCurrentThreadUserName(saved_);
}

namespace bulk {
namespace {

constexpr int kMaxFibers = 100;
constexpr int kChannelSlots = 200;

// The names one factory serves (null: one name nothing serves).
struct Partition {
  FileFactory* factory = nullptr;
  std::vector<std::string> names;
  std::vector<std::string> dests;
  std::vector<int> indices;
};

// Groups names by factory in order of first appearance, while each name without a factory gets a
// partition of its own. If F serves a and c but nothing serves b, the names a, b, c give F with
// indices 0 and 2, then a null partition with index 1. Repeated names keep separate indices.
std::vector<Partition> PartitionNames(const std::vector<std::string>& names,
                                      const std::vector<std::string>& dests,
                                      const Options& options) {
  if (!dests.empty()) CHECK(names.size() == dests.size()) << "filenames.size() == dests.size()";
  std::vector<Partition> partitions;
  // Maps to a position in `partitions`, not to a pointer, because growing the vector moves its
  // elements.
  absl::flat_hash_map<FileFactory*, size_t> by_factory;
  for (size_t i = 0; i < names.size(); ++i) {
    FileFactory* factory = nullptr;
    Partition* p;
    if (FileFactory::Find(names[i], &factory, options).ok() && factory != nullptr) {
      auto [it, added] = by_factory.try_emplace(factory, partitions.size());
      if (added) partitions.emplace_back().factory = factory;
      p = &partitions[it->second];
    } else {
      p = &partitions.emplace_back();
    }
    p->names.push_back(names[i]);
    if (!dests.empty()) p->dests.push_back(dests[i]);
    p->indices.push_back(static_cast<int>(i));
  }
  return partitions;
}

// The lowest index wins, whatever order the operations ran in; `otherwise` counts only when no
// name failed.
absl::Status FirstError(const std::vector<absl::Status>& statuses, absl::Status otherwise) {
  for (const absl::Status& s : statuses) {
    if (!s.ok()) return s;
  }
  return otherwise;
}

// The common frame of every operation: `group` runs a factory's bulk
// operation on a partition and copies its per-name outputs to the caller's
// positions (given the partition's statuses); `single` runs the single-name
// operation for the caller's index of a name nothing serves.
// `statuses` may be null.
template <typename Group, typename Single>
absl::Status RunPartitioned(const std::vector<std::string>& names,
                            const std::vector<std::string>& dests,
                            std::vector<absl::Status>* statuses, const Options& options,
                            Group group, Single single) {
  std::vector<absl::Status> own;
  // The statuses are needed for the result even if the caller does not want them.
  if (statuses == nullptr) statuses = &own;
  statuses->assign(names.size(), absl::OkStatus());
  absl::Status overall;
  for (Partition& p : PartitionNames(names, dests, options)) {
    if (p.factory != nullptr) {
      std::vector<absl::Status> mine(p.names.size());
      const absl::Status status = group(p, &mine);
      // Keeps the first failure of a bulk call as a whole, which is returned only if no single
      // name carries an error.
      if (overall.ok() && !status.ok()) overall = status;
      for (size_t k = 0; k < p.indices.size(); ++k) (*statuses)[p.indices[k]] = mine[k];
    } else {
      CHECK(1u == p.names.size()) << "1u == partition.names.size()";
      (*statuses)[p.indices[0]] = single(p.indices[0]);
    }
  }
  return FirstError(*statuses, overall);
}

}  // namespace

// Three sources and two destinations give an error ending in "(srcs: 3; dests: 2)".
absl::Status RenameLengthCheck(size_t srcs, size_t dests) {
  if (srcs == dests) return absl::OkStatus();
  return absl::InvalidArgumentError(
      absl::StrCat("Rename: Number of sources and destinations not equal (srcs: ", srcs,
                   "; dests: ", dests, ")"));
}

absl::Status Stat(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                  std::vector<FileStat>* stats, const Options& options) {
  std::vector<FileStat> own_stats;
  if (stats == nullptr) stats = &own_stats;
  // Old contents are dropped, so entries line up with the names and stay default where nothing is
  // filled in.
  stats->assign(names.size(), FileStat());
  return RunPartitioned(
      names, {}, statuses, options,
      [&](Partition& p, std::vector<absl::Status>* mine) {
        std::vector<FileStat> part_stats(p.names.size());
        const absl::Status s = p.factory->BulkStat(p.names, mine, &part_stats, options);
        // The factory gets a pointer to the vector and could resize it, hence the second bound.
        for (size_t k = 0; k < p.indices.size() && k < part_stats.size(); ++k) {
          (*stats)[p.indices[k]] = std::move(part_stats[k]);
        }
        return s;
      },
      [&](int i) { return file::Stat(names[i], &(*stats)[i], options); });
}

absl::Status Exists(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                    const Options& options) {
  std::vector<absl::Status> own;
  if (statuses == nullptr) statuses = &own;
  // The mask is changed on a copy, leaving the caller's options as they were.
  Options copy = options;
  copy.mutable_stat()->set_mask(0);
  std::vector<FileStat> stats;
  Stat(names, statuses, &stats, copy).IgnoreError();
  absl::Status not_found;
  for (const absl::Status& s : *statuses) {
    if (s.ok()) continue;
    // Another error outranks NotFound wherever it stands: NotFound followed by PermissionDenied
    // returns PermissionDenied. NotFound therefore means that no name failed in a different way.
    if (!absl::IsNotFound(s)) return s;
    not_found = s;
  }
  return not_found;
}

absl::Status Delete(const std::vector<std::string>& names, std::vector<absl::Status>* statuses,
                    const Options& options) {
  return RunPartitioned(
      names, {}, statuses, options,
      [&](Partition& p, std::vector<absl::Status>* mine) {
        return p.factory->BulkDelete(p.names, mine, options);
      },
      [&](int i) { return file::Delete(names[i], options); });
}

absl::Status Open(const std::vector<std::string>& names, absl::string_view mode,
                  std::vector<absl::Status>* statuses, std::vector<File*>* files,
                  const Options& options) {
  // Entries start as null, so a name that was not opened leaves no stale pointer. Files opened for
  // other names are not closed when one fails; the caller has to look through `files` even after
  // an error.
  files->assign(names.size(), nullptr);
  return RunPartitioned(
      names, {}, statuses, options,
      [&](Partition& p, std::vector<absl::Status>* mine) {
        std::vector<File*> part_files(p.names.size(), nullptr);
        const absl::Status s = p.factory->BulkOpen(p.names, mode, mine, &part_files, options);
        for (size_t k = 0; k < p.indices.size() && k < part_files.size(); ++k) {
          (*files)[p.indices[k]] = part_files[k];
        }
        return s;
      },
      [&](int i) { return file::Open(names[i], mode, &(*files)[i], options); });
}

absl::Status Rename(const std::vector<std::string>& srcs, const std::vector<std::string>& dests,
                    std::vector<absl::Status>* statuses, const Options& options) {
  std::vector<absl::Status> own;
  if (statuses == nullptr) statuses = &own;
  statuses->assign(srcs.size(), absl::OkStatus());
  // Checked before partitioning, where unequal lengths would abort the process or, with no
  // destinations, pass as an operation without any. Nothing is renamed in this case, and each
  // source gets the same error.
  if (absl::Status unequal = RenameLengthCheck(srcs.size(), dests.size()); !unequal.ok()) {
    statuses->assign(srcs.size(), unequal);
    return unequal;
  }
  // Grouping goes by the factory of the source; the destination's factory is not looked up.
  return RunPartitioned(
      srcs, dests, statuses, options,
      [&](Partition& p, std::vector<absl::Status>* mine) {
        return p.factory->BulkRename(p.names, p.dests, mine, options);
      },
      [&](int i) { return file::Rename(srcs[i], dests[i], options); });
}

absl::Status SetStat(const std::vector<std::string>& names, tech::file::StatMask mask,
                     const tech::file::StatProto& stat, std::vector<absl::Status>* statuses,
                     const Options& options) {
  return RunPartitioned(
      names, {}, statuses, options,
      [&](Partition& p, std::vector<absl::Status>* mine) {
        return p.factory->BulkSetStat(p.names, mask, stat, mine, options);
      },
      [&](int i) { return file::SetStat(names[i], mask, stat, options); });
}

// The size of `statuses` sets how many calls are made, so the caller sizes it beforehand. fn runs
// concurrently and must allow that; each call writes only its own element, so the vector needs no
// lock.
absl::Status BulkRunN(std::vector<absl::Status>* statuses,
                      const std::function<absl::Status(int)>& fn) {
  const int n = static_cast<int>(statuses->size());
  if (n == 0) return absl::OkStatus();
  // Read on the calling thread, since the fibers set it as their own name before running fn.
  const std::string user = GetCurrentThreadUserName();
  auto run = [&](int i) { (*statuses)[i] = fn(i); };
  thread::Bundle bundle;
  if (n <= kMaxFibers) {
    // Index 0 runs on the caller, so n calls need n - 1 new fibers.
    for (int i = 1; i < n; ++i) {
      bundle.Add([&, i] {
        ScopedFileCurrentThreadUserNameOverride as_caller(user);
        run(i);
      });
    }
    run(0);
    bundle.JoinAll();
    return FirstError(*statuses, absl::OkStatus());
  }
  // Above the fiber limit, a fixed set of workers takes indices from the channel; the producer
  // waits when its slots are full.
  thread::Channel<int> channel(kChannelSlots);
  for (int k = 0; k < kMaxFibers; ++k) {
    bundle.Add([&] {
      ScopedFileCurrentThreadUserNameOverride as_caller(user);
      int i;
      while (channel.Get(&i)) run(i);
    });
  }
  thread::Writer<int> writer = channel.writer();
  for (int i = 0; i < n; ++i) {
    // A write that finds room succeeds even past the deadline; nothing is
    // handed out once it has passed.
    const bool expired = base::CurrentContext().deadline() < absl::Now();
    if (!expired && writer.WriteUnlessCancelledOrExpired(i)) continue;
    const absl::Status gave_up = base::CurrentContext().deadline() < absl::Now()
                                     ? absl::DeadlineExceededError("BulkRunN")
                                     : absl::CancelledError("BulkRunN");
    // Indices from i on were not handed out, so no worker writes these elements. If the deadline
    // passes at i = 120 of 250, 120 to 249 get the error while 0 to 119 still run.
    for (int j = i; j < n; ++j) (*statuses)[j] = gave_up;
    break;
  }
  // Closing lets the workers leave their loop after the remaining indices; without it JoinAll
  // would wait forever.
  channel.Close();
  bundle.JoinAll();
  return FirstError(*statuses, absl::OkStatus());
}

}  // namespace bulk
}  // namespace file
