# Header-only look-up helpers of the container library: map find/insert
# helpers, exact-match search and read-only views over sorted arrays, shared
# defaults, deleters.
tolva_library(NAME util_qtl_map_util
  HDRS map_util.h ordered_find.h associate_view.h stl_util.h value_initialized_default.h
  DEPS compat_absl_log)
tolva_test(NAME util_qtl_map_util_test SRCS map_util_test.cc
  DEPS util_qtl_map_util absl::flat_hash_map absl::strings)
