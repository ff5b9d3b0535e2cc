# The engine of each transliteration tag: the method types, the embedded
# configurations (committed text from tools/gen/gen_translit_configs.py,
# encoded at build time) and their reader.
tolva_proto_library(NAME nlp_quend_translit_api_translit_config_proto
  PROTOS translit_config.proto)
tolva_library(NAME nlp_quend_translit_api_method_type
  SRCS method_type.cc
  HDRS method_type.h
  DEPS nlp_quend_translit_api_translit_config_proto)

file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/config")
set(_translit_configs)
foreach(_config default translate_ondevice translate_server)
  tolva_proto_encode(OUTPUT config/${_config}.binarypb PROTO translit_config.proto
    TYPE translit.api.Config INPUT data/config/${_config}.textproto)
  list(APPEND _translit_configs "${CMAKE_CURRENT_BINARY_DIR}/config/${_config}.binarypb")
endforeach()
tolva_embed_files(NAME nlp_quend_translit_api_config_embed SYMBOL memfiles_embed_internal
  PREFIX nlp/quend/translit/api FILES ${_translit_configs})
# The start-up module that mounts them (hence linked whole).
tolva_library(NAME nlp_quend_translit_api_embedded_config
  SRCS embedded_config.cc
  DEPS nlp_quend_translit_api_config_embed file_memfile base_ostrand_initializer
  ALWAYSLINK)

tolva_library(NAME nlp_quend_translit_api_config_reader
  SRCS config_reader.cc
  HDRS config_reader.h
  DEPS nlp_quend_translit_api_method_type nlp_quend_translit_api_translit_config_proto
       absl::flat_hash_map absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_embedded_config nlp_quend_translit_api_locale_tag_info
               nlp_quend_utils_portable_init_ostrand file_base_file file_base_options util_path
               util_status_builder compat_absl_log absl::str_format)
tolva_test(NAME nlp_quend_translit_api_config_reader_test
  SRCS config_reader_test.cc
  DEPS nlp_quend_translit_api_config_reader nlp_quend_translit_api_config_embed
       testing_init_ostrand_environment)
