# The locale-tag table: committed text (tools/gen/gen_translit_locale_tags.py)
# encoded at build time and embedded as the one entry of its own table, read
# from memory rather than mounted.
tolva_proto_library(NAME nlp_quend_translit_api_locale_tags_proto PROTOS locale_tags.proto)
tolva_proto_encode(OUTPUT locale_tags_binary_proto.binarypb PROTO locale_tags.proto
  TYPE translit.api.LocaleTags INPUT data/locale_tags.textproto)
tolva_embed_files(NAME nlp_quend_translit_api_locale_tags_embed SYMBOL locale_tags_embed
  FILES "${CMAKE_CURRENT_BINARY_DIR}/locale_tags_binary_proto.binarypb")

tolva_library(NAME nlp_quend_translit_api_locale_tag_info
  SRCS locale_tag_info.cc
  HDRS locale_tag_info.h
  DEPS absl::flat_hash_map absl::flat_hash_set absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_locale_tags_proto
               nlp_quend_translit_api_locale_tags_embed PkgConfig::RE2 compat_absl_log)
tolva_test(NAME nlp_quend_translit_api_locale_tag_info_test
  SRCS locale_tag_info_test.cc
  DEPS nlp_quend_translit_api_locale_tag_info nlp_quend_translit_api_locale_tags_proto
       nlp_quend_translit_api_locale_tags_embed testing_log_capture)
