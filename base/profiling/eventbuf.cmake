# The ring is made by a module initialiser: linked whole.
tolva_library(NAME base_eventbuf
  SRCS eventbuf.cc
  HDRS eventbuf.h
  DEPS absl::flags absl::strings absl::synchronization absl::time base_cycle_timer
       base_failure_callbacks base_ostrand_initializer base_walltime strings_stringprintf
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME base_eventbuf_test SRCS eventbuf_test.cc
  DEPS base_eventbuf base_failure_callbacks absl::flags absl::strings compat_absl_log)

# The format rules are enforced by the compiler: each misuse must fail to
# build, and the control case must build.
if(TOLVA_BUILD_TESTS)
  foreach(case 0 1 2 3 4)
    add_test(NAME base_eventbuf_nocompile_${case}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
              -DTOLVA_NOCOMPILE_CASE=${case}
              -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/compat/absl_log
              ${CMAKE_CURRENT_SOURCE_DIR}/eventbuf_nocompile.cc)
    if(NOT case EQUAL 0)
      set_tests_properties(base_eventbuf_nocompile_${case} PROPERTIES
        PASS_REGULAR_EXPRESSION "InvalidEventFormat|not a constant expression")
    endif()
  endforeach()
endif()
