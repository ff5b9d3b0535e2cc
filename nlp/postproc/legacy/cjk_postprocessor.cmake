# Post-processors of Chinese, Japanese, Thai (with Lao, Khmer, Burmese) and
# Korean: their own spacing and punctuation.
tolva_library(NAME nlp_postproc_legacy_cjk_postprocessor
  SRCS cjk_postprocessor.cc korean_postprocessor.cc
  HDRS cjk_postprocessor.h korean_postprocessor.h
  DEPS nlp_postproc_legacy_base_postprocessor absl::flat_hash_set
  PRIVATE_DEPS nlp_common_unicode_normalizer nlp_postproc_internal_char_classes
       strings_search i18n_utf8_letter absl::strings compat_absl_log)

tolva_test(NAME nlp_postproc_legacy_cjk_postprocessor_test
  SRCS cjk_postprocessor_test.cc korean_postprocessor_test.cc
  DEPS nlp_postproc_legacy_cjk_postprocessor)
