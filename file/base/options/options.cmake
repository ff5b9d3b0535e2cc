# The file library's per-call options with their stat and per-operation
# schemas, and the record of one file call. ALWAYSLINK: the options hold
# protobuf Any fields, and the schemas must be known to the runtime's pool
# wherever one is unpacked.
tolva_proto_library(NAME file_base_options_proto ALWAYSLINK
  PROTOS stat.proto operation_options.proto file_options.proto
  DEPS net_base_traffic_class_proto security_credential_token_proto security_rpc_proto)
tolva_library(NAME file_base_operation
  SRCS operation.cc
  HDRS operation.h
  DEPS file_base_options_proto net_base_traffic_class stats_census_cid base_context
       util_priority util_status absl::flags absl::status absl::time compat_absl_log)
tolva_test(NAME file_base_test
  SRCS stat_test.cc options_test.cc operation_test.cc
  DEPS file_base_operation file_base_options_proto testing_proto_fields testing_log_capture)
# The file library's own messages: encryption request, file properties and
# the recursion markers that ride in a status's message set.
tolva_proto_library(NAME file_base_file_properties_proto ALWAYSLINK
  PROTOS file_properties.proto
  DEPS file_base_options_proto util_status_cc_proto)
tolva_library(NAME file_base_options
  SRCS options.cc file_stat.cc
  HDRS options.h file_stat.h file_open_options.h
  DEPS file_base_options_proto file_base_file_properties_proto base_call_once
       absl::base absl::status absl::statusor absl::strings absl::int128 absl::span)
tolva_test(NAME file_base_options_test
  SRCS presets_test.cc file_stat_test.cc file_open_options_test.cc
  DEPS file_base_options file_base_file_properties_proto util_status_proto_util
       util_status_file_op_error_space)
