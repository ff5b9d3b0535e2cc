# The reading the encoder gets of a text, words against signs parted, and
# the component through which the sub-sentence splitter measures it.
tolva_library(NAME translating_offline_prepostprocessor_parted_reading
  SRCS parted_reading.cc
  HDRS parted_reading.h
  DEPS translating_offline_prepostprocessor_spm_processor
       translating_offline_prepostprocessor_wpm_processor nlp_preproc_internal_preproc_component
       absl::status absl::statusor absl::span absl::strings
  PRIVATE_DEPS translating_offline_prepostprocessor_sign_parting nlp_components_component_utilities
               nlp_pomar_components_common_mobile_file_utils nlp_preproc_internal_preproc_utilities
               compat_sentencepiece strings_log_excerpt util_status_builder util_utf8_code_points
               ICU::uc
  ALWAYSLINK)

tolva_test(NAME translating_offline_prepostprocessor_parted_reading_test
  SRCS parted_reading_test.cc
  DEPS translating_offline_prepostprocessor_parted_reading
       translating_offline_prepostprocessor_sign_parting testing_demo_package testing_read_file
       compat_sentencepiece compat_sentencepiece_spm_tools_for_test
       nlp_preproc_internal_preproc_component_factory nlp_preproc_internal_preproc_utilities
       nlp_pomar_components_common_mobile_file_utils)
