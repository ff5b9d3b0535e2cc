tolva_proto_library(NAME nlp_quend_translit_api_translit_rapid_response_proto
  PROTOS translit_rapid_response.proto)
# The interface of every transliteration model and the registry of kinds.
tolva_library(NAME nlp_quend_translit_api_translit_model
  SRCS translit_model.cc
  HDRS translit_model.h
  DEPS util_registration vantor_device_mt_embedded_file_handle absl::flat_hash_map
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_translit_rapid_response_proto file_base_file
               file_base_options util_path mobstore_model_files util_ret_check
               util_status_builder absl::str_format)
tolva_test(NAME nlp_quend_translit_api_translit_model_test
  SRCS translit_model_test.cc
  DEPS nlp_quend_translit_api_translit_model
       testing_rapid_response_rules testing_scratch_dir util_path
       file_memfile testing_init_ostrand_environment)
