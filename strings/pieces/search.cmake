tolva_library(NAME strings_search
  SRCS fast_string_matcher.cc text_search.cc cstring_search.cc
  HDRS fast_string_matcher.h text_search.h cstring_search.h
  DEPS absl::strings
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME strings_search_test SRCS search_test.cc DEPS strings_search)
