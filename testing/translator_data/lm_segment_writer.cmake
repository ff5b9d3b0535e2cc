tolva_library(NAME testing_lm_segment_writer
  SRCS lm_segment_writer.cc
  HDRS lm_segment_writer.h
  DEPS testing_approx_stream_writer
  PRIVATE_DEPS nlp_approx_map_structured_map nlp_approx_map_ordered_matching
               nlp_approx_map_approx_params_proto util_random_random compat_absl_log
               nlp_prodlm_prodlm_metadata_proto)
