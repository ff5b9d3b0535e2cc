# The offline bilingual dictionary of a language pair ("dictionary.bin").
tolva_flatbuffers_library(NAME translating_offline_dictionary_fbs
  SCHEMAS dictionary.fbs)
tolva_proto_library(NAME translating_offline_dictionary_part_of_speech_proto
  PROTOS part_of_speech.proto)

tolva_library(NAME translating_offline_dictionary
  SRCS dictionary.cc
  HDRS dictionary.h
  DEPS vantor_device_mt_embedded_file_handle PkgConfig::MARISA absl::flat_hash_map
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS i18n_input_engine_lib_trie_image translating_offline_dictionary_fbs
       translating_offline_dictionary_part_of_speech_proto
       translating_offline_mobstore_file_handle nlp_nmt_data_language_codes util_ret_check util_status_builder
       file_package_dir compat_absl_log)

tolva_test(NAME translating_offline_dictionary_test
  SRCS dictionary_test.cc part_of_speech_test.cc
  DEPS translating_offline_dictionary translating_offline_dictionary_part_of_speech_proto
       schemas_inflection_features_proto
       translating_offline_mobstore_file_handle testing_bd00_writer testing_scratch_dir)
