/*
 * Defines and registers, at load time, the variables behind the start-up flags; their null help
 * text reads back as an empty description.
 */
#include "base/flags/startup_flags.h"

DEFINE_V1_bool(silent_init, true, nullptr);
DEFINE_V1_string(chroot, "", nullptr);
DEFINE_V1_string(uid, "", nullptr);
DEFINE_V1_string(gid, "=uid", nullptr);
DEFINE_V1_string(data_version, "", nullptr);
DEFINE_V1_int32(nice_priority_level, 0, nullptr);
DEFINE_V1_int32(temp_bad_calls_before_init_ostrand_returns_action, 3, nullptr);
DEFINE_V1_int32(temp_grandfathered_bad_calls_before_init_ostrand_returns_action, -1, nullptr);
