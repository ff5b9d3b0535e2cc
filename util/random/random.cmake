# Pseudo-random sources: the RandomBase interface with its derived draws and
# weak seeds, and the MT19937 generator MTRandom.
tolva_library(NAME util_random_random_base
  SRCS random_base.cc
  HDRS random_base.h
  PRIVATE_DEPS absl::base absl::time compat_absl_log)
tolva_library(NAME util_random_random
  SRCS mt_random.cc
  HDRS mt_random.h
  DEPS util_random_random_base absl::strings
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME util_random_random_test SRCS mt_random_test.cc DEPS util_random_random)
tolva_benchmark(NAME util_random_mt_random_benchmark
  SRCS mt_random_benchmark.cc
  DEPS util_random_random)
