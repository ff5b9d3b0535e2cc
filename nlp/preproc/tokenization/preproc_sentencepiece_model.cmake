# The SentencePiece component: tokens cut into pieces of a SentencePiece
# model, in the tokenize or the annotate phase.
tolva_library(NAME nlp_preproc_internal_preproc_sentencepiece_model
  SRCS preproc_sentencepiece_model.cc
  HDRS preproc_sentencepiece_model.h
  DEPS nlp_preproc_internal_preproc_component absl::status absl::strings
  PRIVATE_DEPS compat_sentencepiece nlp_components_component_utilities
       nlp_pomar_components_common_mobile_file_utils
       nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_segment
       strings_encodings strings_log_excerpt util_status_builder compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_sentencepiece_model_test
  SRCS preproc_sentencepiece_model_test.cc
  DEPS nlp_preproc_internal_preproc_sentencepiece_model nlp_preproc_internal_extended_preprocessor
       nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_component_factory
       compat_sentencepiece compat_sentencepiece_spm_tools_for_test strings_encodings
       nlp_pomar_components_common_mobile_file_utils testing_log_capture compat_absl_log)
