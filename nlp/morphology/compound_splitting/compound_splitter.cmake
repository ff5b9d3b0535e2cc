tolva_library(NAME nlp_morphology_compound_splitting_compound_splitter
  SRCS compound_splitter.cc compound_splitter_scorer.cc hashed_vocabulary.cc word_mapper.cc
  HDRS compound_splitter.h compound_splitter_scorer.h hashed_vocabulary.h word_mapper.h
  DEPS nlp_morphology_compound_splitting_proto i18n_languages_language_proto
       absl::flat_hash_map absl::flat_hash_set absl::status absl::statusor absl::strings
  PRIVATE_DEPS i18n_languages_language_utils i18n_utf8_letter i18n_utf8_strutil
       i18n_utf8_encodingutils util_hash util_utf8_unilib util_status_builder compat_absl_log)
tolva_test(NAME nlp_morphology_compound_splitting_compound_splitter_test
  SRCS compound_splitter_test.cc compound_splitter_scorer_test.cc
  DEPS nlp_morphology_compound_splitting_compound_splitter
       testing_compound_vocabulary_writer testing_log_capture)
tolva_benchmark(NAME nlp_morphology_compound_splitting_compound_splitter_benchmark
  SRCS compound_splitter_benchmark.cc
  DEPS nlp_morphology_compound_splitting_compound_splitter
       testing_compound_vocabulary_writer)
