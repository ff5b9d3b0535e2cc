# The split-phase component that cuts sub-segments longer than a token
# budget, measured by a tokenizer chain.
tolva_library(NAME nlp_preproc_internal_preproc_subsentence_splitter
  SRCS preproc_subsentence_splitter.cc
  HDRS preproc_subsentence_splitter.h
  DEPS nlp_preproc_internal_preproc_component nlp_preproc_internal_preproc_segment
       absl::flags absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_preproc_internal_mirrel_light nlp_preproc_internal_preproc_utilities
       nlp_components_component_utilities schemas_mirrel_proto strings_encodings
       thread_thread_pool util_blocking_refcount util_utf8_code_points util_utf8_lead_byte
       util_status_builder compat_absl_log ICU::uc
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_subsentence_splitter_test
  SRCS preproc_subsentence_splitter_test.cc
  DEPS nlp_preproc_internal_preproc_subsentence_splitter nlp_preproc_internal_mirrel_light
       nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_sentencepiece_model
       nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_component_factory
       compat_sentencepiece_spm_tools_for_test strings_encodings absl::flags compat_absl_log)
