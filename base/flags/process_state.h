// Names of the process-state changes that the failure-handling layer
// reports: start-up done, test-suite phases, shutdown.
#ifndef TOLVA_BASE_FLAGS_PROCESS_STATE_H_
#define TOLVA_BASE_FLAGS_PROCESS_STATE_H_

namespace base {
namespace process_state {

struct NotificationMessage {
  const char* name;
};

inline constexpr NotificationMessage kInitOstrandDone{"InitOstrandDone"};
inline constexpr NotificationMessage kAppInitDone{"AppInitDone"};
inline constexpr NotificationMessage kTestSuiteStart{"TestSuiteStart"};
inline constexpr NotificationMessage kTestStart{"TestStart"};
inline constexpr NotificationMessage kTestEnd{"TestEnd"};
inline constexpr NotificationMessage kTestSuiteEnd{"TestSuiteEnd"};
inline constexpr NotificationMessage kShutdownBegin{"ShutdownBegin"};

}  // namespace process_state
}  // namespace base

#endif  // TOLVA_BASE_FLAGS_PROCESS_STATE_H_
