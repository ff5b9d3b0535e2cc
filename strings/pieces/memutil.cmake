tolva_library(NAME strings_memutil SRCS memutil.cc HDRS memutil.h DEPS absl::strings)
tolva_test(NAME strings_memutil_test SRCS memutil_test.cc DEPS strings_memutil)
