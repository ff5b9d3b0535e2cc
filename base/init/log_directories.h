// Logging settings that are not Abseil's own (the log-to-files switch and
// the log directories), the temporary-directory list, and user and group
// look-ups through the C library's databases with a short-lived cache.
//
//   for (const std::string& dir : base_logging::logging_internal::LoggingDirectories()) ...
//   std::string me = MyUserName();
#ifndef TOLVA_BASE_INIT_LOG_DIRECTORIES_H_
#define TOLVA_BASE_INIT_LOG_DIRECTORIES_H_

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(std::string, log_dir);
ABSL_DECLARE_FLAG(std::string, log_link);
ABSL_DECLARE_FLAG(int32_t, logbuflevel);
ABSL_DECLARE_FLAG(bool, threaded_logging);
// Seconds a user or group look-up result (found or not) stays cached.
ABSL_DECLARE_FLAG(int32_t, nsscache_timeout);

namespace base_logging {

bool LogToFiles();
void EnableLogToFiles(bool enable);

namespace logging_internal {

// Built on the first call and kept: --log_dir alone when set, else the
// temporary directories.
std::vector<std::string> LoggingDirectories();

}  // namespace logging_internal
}  // namespace base_logging

namespace base {
namespace internal {

// TEST_TMPDIR, TMPDIR and TMP when set and non-empty, then
// "/export/hda3/tmp/" and "/tmp/"; each ends in '/'. Duplicates stay.
std::vector<std::string> TempDirectories();
// Those of TempDirectories() that exist, in the same order.
std::vector<std::string> ExistingTempDirectories();

}  // namespace internal
}  // namespace base

// "root" for 0 without a look-up; "" when the id has no entry.
std::string UserName(uid_t uid);
std::string MyUserName();

// False, with the output untouched, when there is no such entry.
bool LookupNameByUID(uid_t uid, std::string* name);
bool LookupGroupNameByGID(gid_t gid, std::string* name);
bool LookupUIDByName(const std::string& name, uid_t* uid);
bool LookupGIDByGroupName(const std::string& name, gid_t* gid);

// The entry stays valid while the pointer is held; null when absent.
std::shared_ptr<passwd> LookupUserByUID(uid_t uid);
std::shared_ptr<passwd> LookupUserByName(const std::string& name);
std::shared_ptr<group> LookupGroupByGID(gid_t gid);
std::shared_ptr<group> LookupGroupByGroupName(const std::string& name);

#endif  // TOLVA_BASE_INIT_LOG_DIRECTORIES_H_
