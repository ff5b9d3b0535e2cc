# The segment model: segment messages, annotations printed for logs, and the
# split, tokenize and annotate views.
tolva_proto_library(NAME nlp_preproc_internal_segment_proto PROTOS segment.proto)

tolva_library(NAME nlp_preproc_internal_preproc_segment
  SRCS preproc_segment.cc segment_debug_string.cc
  HDRS preproc_segment.h segment_debug_string.h
  DEPS nlp_preproc_internal_segment_proto absl::status absl::statusor absl::strings absl::span
  PRIVATE_DEPS util_status_builder compat_absl_log)

tolva_test(NAME nlp_preproc_internal_preproc_segment_test
  SRCS segment_proto_test.cc preproc_segment_test.cc
  DEPS nlp_preproc_internal_preproc_segment testing_log_capture compat_absl_log)
