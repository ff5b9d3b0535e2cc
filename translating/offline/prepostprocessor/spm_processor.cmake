# SentencePiece tokenisation of the models whose tokenisers are
# SentencePiece models.
tolva_library(NAME translating_offline_prepostprocessor_spm_processor
  SRCS spm_processor.cc
  HDRS spm_processor.h
  DEPS vantor_device_mt_embedded_model_params_proto vantor_device_mt_embedded_file_handle
       absl::flat_hash_set absl::status absl::statusor absl::strings
  PRIVATE_DEPS compat_sentencepiece translating_offline_mobstore_file_handle
               file_package_dir util_status_builder ICU::uc)

tolva_test(NAME translating_offline_prepostprocessor_spm_processor_test
  SRCS spm_processor_test.cc
  DEPS translating_offline_prepostprocessor_spm_processor compat_sentencepiece
       compat_sentencepiece_spm_tools_for_test
       translating_offline_mobstore_file_handle testing_scratch_dir testing_read_file ICU::uc)
