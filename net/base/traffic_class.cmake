# Network traffic classes: names, type-of-service bytes, priority order, text
# and flag forms, and their mapping onto request priorities.
tolva_proto_library(NAME net_base_traffic_class_proto PROTOS traffic_class.proto)
tolva_library(NAME net_base_traffic_class
  SRCS traffic_class.cc
  HDRS traffic_class.h
  DEPS net_base_traffic_class_proto base_request_priority absl::strings compat_absl_log)
tolva_test(NAME net_base_traffic_class_test
  SRCS traffic_class_test.cc
  DEPS net_base_traffic_class testing_log_capture)
