# The input normalizers' interface and registry, and the Korean
# pronunciation generator. ALWAYSLINK: the generator only registers itself.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator
  SRCS korean_pronunciation_generator.cc
  HDRS input_normalizer_interface.h korean_pronunciation_generator.h
  DEPS i18n_input_engine_hmm_internal_storage_string_utils util_registration absl::strings
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator_test
  SRCS korean_pronunciation_generator_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator)
# Baseline: ICU's "Hangul-Latin" transliterator over the same words.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator_benchmark
  SRCS korean_pronunciation_generator_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator
       i18n_input_engine_hmm_internal_storage_string_utils ICU::i18n ICU::uc)
