# Pre-processing of source sentences into units and post-processing of their
# translations, per language pair. Links the pre-processing components that
# package specs name, so that they register.
tolva_library(NAME translating_offline_prepostprocessor
  SRCS prepostprocessor.cc
  HDRS prepostprocessor.h
  DEPS translating_offline_prepostprocessor_spec_proto absl::flat_hash_map absl::status
       absl::statusor absl::strings
  PRIVATE_DEPS translating_offline_prepostprocessor_unknown_copies
               nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_utilities
               nlp_preproc_internal_preproc_text nlp_preproc_internal_segment_proto
               nlp_preproc_internal_preproc_add_period nlp_preproc_internal_preproc_b2a
               nlp_preproc_internal_preproc_c2c
               nlp_preproc_internal_preproc_lowercaser
               nlp_preproc_internal_preproc_sentencepiece_model
               nlp_preproc_internal_preproc_subsentence_splitter
               nlp_preproc_internal_preproc_universal_preprocessing
               nlp_preproc_internal_preproc_upp2
               nlp_preproc_internal_preproc_word_piece_model_mobile
               nlp_postproc_legacy_post_processor_selector nlp_nmt_data_language_codes
               i18n_identifiers_language_code_converter i18n_identifiers_language_enum
               i18n_languages_language_proto util_utf8_textutils util_utf8_unicodetext
               util_status_builder file_package_dir compat_absl_log ICU::uc)

tolva_test(NAME translating_offline_prepostprocessor_test
  SRCS prepostprocessor_test.cc prepostprocessor_spec_test.cc
  DEPS translating_offline_prepostprocessor translating_offline_prepostprocessor_spec_proto
       nlp_word_piece_word_piece_testing strings_encodings testing_log_capture
       testing_proto_round_trip)
