// The process-wide flags that steer start-up: silent start-up logging, the
// root, user and group to change to, the scheduling priority, and what a
// file call made before initialisation has finished does. They are V1
// flags, read and set by name (GetCommandLineOption, SetCommandLineOption).
#ifndef TOLVA_BASE_FLAGS_STARTUP_FLAGS_H_
#define TOLVA_BASE_FLAGS_STARTUP_FLAGS_H_

#include <cstdint>
#include <string>

#include "base/flags/commandlineflags.h"

// True until process initialisation has finished; start-up steps log only
// when it is false.
DECLARE_V1_bool(silent_init);
DECLARE_V1_string(chroot);
DECLARE_V1_string(uid);
// "=uid": the group of the user named by --uid.
DECLARE_V1_string(gid);
DECLARE_V1_string(data_version);
DECLARE_V1_int32(nice_priority_level);
// What a call made before initialisation has finished does, for calls on
// no allow-list (default 3) and for allow-listed ones (-1: the entry's own
// action).
DECLARE_V1_int32(temp_bad_calls_before_init_ostrand_returns_action);
DECLARE_V1_int32(temp_grandfathered_bad_calls_before_init_ostrand_returns_action);

#endif  // TOLVA_BASE_FLAGS_STARTUP_FLAGS_H_
