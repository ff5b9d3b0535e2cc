# Arabic, danda-script, Kazakh and Polynesian post-processors.
tolva_library(NAME nlp_postproc_legacy_script_postprocessors
  SRCS script_postprocessors.cc
  HDRS script_postprocessors.h
  DEPS nlp_postproc_legacy_latin_postprocessor absl::flat_hash_map
  PRIVATE_DEPS PkgConfig::RE2 absl::strings compat_absl_log)

tolva_test(NAME nlp_postproc_legacy_script_postprocessors_test
  SRCS script_postprocessors_test.cc
  DEPS nlp_postproc_legacy_script_postprocessors)
