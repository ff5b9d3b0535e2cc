# Sentence boundaries between white-space-separated pieces of Thai, Lao,
# Khmer and Burmese text.
tolva_library(NAME nlp_preproc_internal_thai_sentence_breaker
  SRCS thai_sentence_breaker.cc
  HDRS thai_sentence_breaker.h
  DEPS nlp_preproc_internal_preproc_text absl::strings
  PRIVATE_DEPS i18n_utf8_unicodeset util_utf8_unicodetext util_utf8_unilib compat_absl_log)

tolva_test(NAME nlp_preproc_internal_thai_sentence_breaker_test
  SRCS thai_sentence_breaker_test.cc
  DEPS nlp_preproc_internal_thai_sentence_breaker util_utf8_unicodetext)
