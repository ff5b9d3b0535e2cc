tolva_library(NAME util_status_proto_util
  SRCS status_proto_util.cc
  HDRS status_proto_util.h
  DEPS util_status util_status_cc_proto compat_absl_source_location absl::status absl::cord
       absl::strings)
tolva_test(NAME util_status_proto_util_test SRCS status_proto_util_test.cc
  DEPS util_status_proto_util)
