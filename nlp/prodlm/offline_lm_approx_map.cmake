# The phrase-based decoder's n-gram language model, opened in place, and the
# messages that describe it.
tolva_proto_library(NAME nlp_prodlm_prodlm_metadata_proto
  PROTOS prodlm_metadata.proto DEPS nlp_common_fingerprint_vocab_info_proto)
tolva_library(NAME nlp_prodlm_offline_lm_approx_map
  SRCS offline_lm_approx_map.cc
  HDRS offline_lm_approx_map.h
  DEPS nlp_prodlm_prodlm_metadata_proto nlp_approx_map_structured_map
       nlp_approx_map_input_reader nlp_common_quantizer
  PRIVATE_DEPS nlp_approx_map_padding compat_absl_log)
tolva_test(NAME nlp_prodlm_offline_lm_approx_map_test
  SRCS offline_lm_approx_map_test.cc prodlm_metadata_test.cc
  DEPS nlp_prodlm_offline_lm_approx_map testing_lm_segment_writer testing_log_capture)
tolva_benchmark(NAME nlp_prodlm_offline_lm_approx_map_benchmark
  SRCS offline_lm_approx_map_benchmark.cc
  DEPS nlp_prodlm_offline_lm_approx_map testing_lm_segment_writer
       nlp_approx_map_approx_array absl::flat_hash_map absl::flat_hash_set absl::flags)
