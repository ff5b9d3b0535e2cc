# Rescoring candidates with a subword language model; OpenFst stays in one
# C++17 source whose header names none of its types.
tolva_library(NAME nlp_quend_translit_api_piece_language_model CXX_STANDARD 17
  SRCS piece_language_model.cc
  HDRS piece_language_model.h
  DEPS absl::statusor
  PRIVATE_DEPS nlp_quend_translit_api_checked_fst_reader nlp_quend_translit_api_fst_search
               absl::strings util_status_builder tolva_openfst)
tolva_library(NAME nlp_quend_translit_api_lm_rescoring
  SRCS lm_rescoring.cc
  HDRS lm_rescoring.h
  DEPS absl::status absl::statusor absl::strings absl::span
  PRIVATE_DEPS nlp_quend_translit_api_piece_language_model compat_sentencepiece file_base_file
               file_base_options util_ret_check util_status_builder)
tolva_test(NAME nlp_quend_translit_api_lm_rescoring_test
  SRCS lm_rescoring_test.cc
  DEPS nlp_quend_translit_api_lm_rescoring compat_sentencepiece compat_sentencepiece_proto
       compat_sentencepiece_spm_tools_for_test testing_fst_writer
       file_memfile testing_init_ostrand_environment)
