# The WordPiece model and the preprocessor that marks words and stands in
# for unknown characters.
tolva_proto_library(NAME nlp_word_piece_word_piece_model_proto
  PROTOS word_piece_model.proto)

tolva_library(NAME nlp_word_piece_word_piece
  SRCS word_piece_model.cc word_piece_preprocessor.cc
  HDRS word_piece_model.h word_piece_preprocessor.h
  DEPS nlp_word_piece_word_piece_model_proto util_utf8_unicodetext
       util_utf8_unilib PkgConfig::RE2 compat_absl_log absl::flat_hash_map
       absl::flat_hash_set absl::span absl::strings absl::str_format compat_sentencepiece_vocabulary_entry)

# Builds small models for the tests and the benchmark.
tolva_library(NAME nlp_word_piece_word_piece_testing
  HDRS word_piece_model_testing.h
  DEPS nlp_word_piece_word_piece_model_proto)

tolva_test(NAME nlp_word_piece_word_piece_test
  SRCS word_piece_model_test.cc word_piece_preprocessor_test.cc
  DEPS nlp_word_piece_word_piece nlp_word_piece_word_piece_testing
       testing_log_capture compat_absl_log)

tolva_benchmark(NAME nlp_word_piece_word_piece_benchmark
  SRCS word_piece_preprocessor_benchmark.cc
  DEPS nlp_word_piece_word_piece nlp_word_piece_word_piece_testing)
