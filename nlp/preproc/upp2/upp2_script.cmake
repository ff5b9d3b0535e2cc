# The script classifier shared by the engine and the word segmentation.
tolva_library(NAME nlp_preproc_upp2_upp2_script
  SRCS upp2_script.cc
  HDRS upp2_script.h
  DEPS util_utf8_unicodescript
  PRIVATE_DEPS nlp_preproc_upp2_upp2_utilities i18n_langid_unicode_lang_id util_utf8_unicodeprops
               absl::flat_hash_map)
