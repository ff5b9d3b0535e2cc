tolva_library(NAME testing_live_test_lm
  SRCS live_test_lm.cc
  HDRS live_test_lm.h
  DEPS nlp_common_word_id_map nlp_pomar_components_common_mobile_file_utils
       nlp_prodlm_offline_lm_approx_map
  PRIVATE_DEPS testing_lm_segment_writer nlp_prodlm_prodlm_metadata_proto absl::strings
               compat_absl_log)
