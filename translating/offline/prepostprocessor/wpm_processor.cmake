# Word-piece tokenisation: a WordPiece model and a plain-text vocabulary.
tolva_library(NAME translating_offline_prepostprocessor_wpm_processor
  SRCS wpm_processor.cc
  HDRS wpm_processor.h
  DEPS translating_offline_prepostprocessor_sign_parting translating_offline_prepostprocessor_unknown_copies
       vantor_device_ops_params_proto
       vantor_device_mt_embedded_file_handle absl::status absl::span absl::strings
  PRIVATE_DEPS nlp_parlux_nmt_decoder_vocab nlp_word_piece_word_piece
               util_utf8_textutils util_utf8_unicodetext file_package_dir util_path
               util_status_builder)

tolva_test(NAME translating_offline_prepostprocessor_wpm_processor_test
  SRCS wpm_processor_test.cc
  DEPS translating_offline_prepostprocessor_wpm_processor nlp_word_piece_word_piece_testing
       translating_offline_mobstore_file_handle testing_scratch_dir)
