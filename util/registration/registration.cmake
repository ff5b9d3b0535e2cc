# Create-by-name class registries. Linked whole, like every library whose
# classes register themselves, so no static registration is dropped.
tolva_library(NAME util_registration
  SRCS registerer.cc
  HDRS registerer.h
  DEPS util_qtl_lockfree_hashtable util_path compat_absl_log
       absl::status absl::statusor absl::strings absl::synchronization
  ALWAYSLINK)

if(TOLVA_BUILD_TESTS)
  # A class registered in a library that no test code refers to.
  tolva_library(NAME util_registration_test_plugin
    SRCS registerer_test_plugin.cc
    HDRS registerer_test_shape.h
    DEPS util_registration absl::strings
    ALWAYSLINK)
  tolva_test(NAME util_registration_test SRCS registerer_test.cc
    DEPS util_registration util_registration_test_plugin absl::strings)
endif()
tolva_benchmark(NAME util_registration_benchmark SRCS registerer_benchmark.cc
  DEPS util_registration absl::strings)
