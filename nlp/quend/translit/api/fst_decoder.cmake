# The FST decoder: OpenFst inside one C++17 source whose header names none
# of its types; its log lines come from a source of the tree's standard.
tolva_library(NAME nlp_quend_translit_api_fst_decoder_log
  SRCS fst_decoder_log.cc
  HDRS fst_decoder_log.h
  DEPS compat_absl_log)
# Transducer files from outside, refused when damaged (C++17: names OpenFst
# types).
tolva_library(NAME nlp_quend_translit_api_checked_fst_reader CXX_STANDARD 17
  SRCS checked_fst_reader.cc
  HDRS checked_fst_reader.h
  DEPS tolva_openfst
  PRIVATE_DEPS speech_portable_fst_compact_openfst_io)
tolva_test(NAME nlp_quend_translit_api_checked_fst_reader_test CXX_STANDARD 17
  SRCS checked_fst_reader_test.cc
  DEPS nlp_quend_translit_api_checked_fst_reader nlp_quend_translit_api_fst_decoder
       nlp_quend_translit_api_piece_language_model testing_scratch_dir absl::strings
       absl::status tolva_openfst)
tolva_library(NAME nlp_quend_translit_api_fst_decoder CXX_STANDARD 17
  SRCS fst_decoder.cc
  HDRS fst_decoder.h
  DEPS absl::flat_hash_set absl::status absl::strings
  PRIVATE_DEPS nlp_grm2_paths nlp_quend_translit_api_fst_decoder_log
               nlp_quend_translit_api_checked_fst_reader nlp_quend_translit_api_fst_search
               speech_portable_fst_compact_split_compact_fst_register
               i18n_utf8_char_properties util_ret_check util_status_builder
               ICU::uc tolva_openfst)
# The searches under hostile models and long texts run in children: minutes.
tolva_test(NAME nlp_quend_translit_api_fst_decoder_test CXX_STANDARD 17 TIMEOUT 900
  SRCS fst_decoder_test.cc
  DEPS nlp_quend_translit_api_fst_decoder nlp_quend_translit_api_fst_search tolva_openfst
       testing_scratch_dir)
# Optimised as the libraries are: its children time the searches, whose
# OpenFst templates (vector FSTs, depth-first visits, queues) the program
# may take from this file's own copies, which unoptimised run several times
# slower.
if(TARGET nlp_quend_translit_api_fst_decoder_test)
  target_compile_options(nlp_quend_translit_api_fst_decoder_test PRIVATE -O2)
endif()
