# The input-method engine's UTF-8 helpers and the lattice range overlap.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_string_utils
  SRCS string_utils.cc
  HDRS string_utils.h
  DEPS i18n_input_engine_hmm_lib_lattice absl::strings
  PRIVATE_DEPS util_utf8_rune util_utf8_unicodetext util_utf8_unicodeprops util_utf8_unilib absl::str_format
       compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_string_utils_test
  SRCS string_utils_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_string_utils)
