# Word ids of the n-gram language models, from the models' fingerprint
# specification.
tolva_library(NAME nlp_common_word_id_map
  SRCS word_id_map.cc
  HDRS word_id_map.h
  DEPS absl::strings
  PRIVATE_DEPS nlp_common_hash nlp_common_fingerprint_vocab_info_proto compat_absl_log)

tolva_test(NAME nlp_common_word_id_map_test
  SRCS word_id_map_test.cc
  DEPS nlp_common_word_id_map nlp_common_hash
       nlp_common_fingerprint_vocab_info_proto testing_log_capture)

tolva_benchmark(NAME nlp_common_word_id_map_benchmark
  SRCS word_id_map_benchmark.cc
  DEPS nlp_common_word_id_map nlp_common_hash nlp_common_fingerprint_vocab_info_proto
       util_hash)
