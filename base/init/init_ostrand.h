// One-time start-up of a process that uses the support libraries: parses
// the flags, sets up logging, applies resource limits and memory locking,
// runs every "module" initialiser and marks the process as initialised.
// File use before that is reported by CheckInitOstrandIsDone.
//
//   int main(int argc, char** argv) {
//     InitOstrand(argv[0], &argc, &argv, /*remove_flags=*/true);
//     ...
//   }
//
// A test main that opens files without initialising sets both
// temp_bad_calls_before_init_ostrand_returns_action flags to 0 instead.
#ifndef TOLVA_BASE_INIT_INIT_OSTRAND_H_
#define TOLVA_BASE_INIT_INIT_OSTRAND_H_

#include <string>

// Callable once per process; a second call is fatal.
void InitOstrand(const char* usage, int* argc, char*** argv, bool remove_flags);
// The same without the (skipped) root, user and group changes.
void InitOstrandExceptChangeRootAndUser(const char* usage, int* argc, char*** argv,
                                        bool remove_flags);
void RealInitOstrand(const char* usage, int* argc, char*** argv, bool remove_flags,
                     bool change_root_and_user);

// The start time as ctime text without its newline; "" before start-up.
const char* GetStartTime();

// Returns at once after start-up. Before it, reports `kind` (which starts
// the message) as the two temp_*_returns_action flags say: 0 nothing, 1 an
// INFO log, 2 an ERROR log, anything else a fatal log.
void CheckInitOstrandIsDone(const char* kind);
void AssertInitOstrandIsDone();

// Logs the skipped root, group and user changes (this platform makes none).
void ChangeRootAndUser();
void SwitchGroup(const std::string& group, const std::string& user);

// A hook run once start-up has finished. A null or a second hook is fatal.
class ClusterPhantomDetectionInit {
 public:
  static void Set(void (*init)());
};

namespace base {

inline constexpr char kOsName[] = "Linux";

class InitOstrandState {
 public:
  // Blocks until start-up has finished.
  static void Wait();
  static bool IsDone();
};

// getcwd into *out; false, with *out untouched, on failure.
bool GetCurrentWorkingDirectory(std::string* out);

namespace internal {

// The action of the allow-list entry that a call of `kind` made while
// `running_initializer` runs would match; -1 when none matches.
int InitOstrandFindAllowlistEntryForTest(const char* kind, const char* running_initializer);

}  // namespace internal
}  // namespace base

#endif  // TOLVA_BASE_INIT_INIT_OSTRAND_H_
