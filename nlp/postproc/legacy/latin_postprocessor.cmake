# Latin-script post-processing and title case; ICU case mapping (vskicu).
tolva_library(NAME nlp_postproc_legacy_vskicu
  SRCS vskicu.cc
  HDRS vskicu.h
  DEPS absl::strings
  PRIVATE_DEPS ICU::uc)

tolva_library(NAME nlp_postproc_legacy_latin_postprocessor
  SRCS latin_postprocessor.cc
  HDRS latin_postprocessor.h
  DEPS nlp_postproc_legacy_base_postprocessor absl::flat_hash_set
  PRIVATE_DEPS nlp_postproc_legacy_vskicu nlp_postproc_internal_postproc_utilities
       nlp_postproc_internal_char_classes i18n_languages_language_utils i18n_utf8_letter
       absl::strings compat_absl_log)

tolva_test(NAME nlp_postproc_legacy_latin_postprocessor_test
  SRCS latin_postprocessor_test.cc vskicu_test.cc
  DEPS nlp_postproc_legacy_latin_postprocessor nlp_postproc_legacy_vskicu)

tolva_benchmark(NAME nlp_postproc_legacy_postprocessor_benchmark
  SRCS postprocessor_benchmark.cc
  DEPS nlp_postproc_legacy_latin_postprocessor)
