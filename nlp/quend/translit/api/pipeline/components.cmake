# The two execution graphs: committed text from
# tools/gen/gen_translit_pipeline_graphs.py, encoded at build time and
# mounted at start-up (hence linked whole).
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/config")
set(_pipeline_graphs)
foreach(_graph default translate_server)
  tolva_proto_encode(OUTPUT config/${_graph}.binarypb
    PROTO ${PROJECT_SOURCE_DIR}/nlp/quend/pipeline/pipeline.proto
    TYPE nlp_quend.pipeline.ExecGraphDef INPUT data/config/${_graph}.textproto)
  list(APPEND _pipeline_graphs "${CMAKE_CURRENT_BINARY_DIR}/config/${_graph}.binarypb")
endforeach()
tolva_embed_files(NAME nlp_quend_translit_api_pipeline_graphs_embed
  SYMBOL translit_pipeline_graphs PREFIX nlp/quend/translit/api/pipeline
  FILES ${_pipeline_graphs})
tolva_library(NAME nlp_quend_translit_api_pipeline_embedded_graphs
  SRCS embedded_graphs.cc
  DEPS nlp_quend_translit_api_pipeline_graphs_embed file_memfile base_ostrand_initializer
  ALWAYSLINK)

# The function factory of transliteration and its base functions
# (registered at start-up, hence linked whole).
tolva_library(NAME nlp_quend_translit_api_pipeline_components
  SRCS components.cc
  HDRS components.h
  DEPS nlp_quend_pipeline_pipeline nlp_quend_pipeline_function
       nlp_quend_pipeline_pipeline_proto nlp_quend_translit_api_translit_model
       nlp_quend_translit_api_lm_rescoring nlp_quend_translit_api_icu_rewrite
       nlp_quend_translit_api_fst_decoder absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_pipeline_embedded_graphs
               nlp_quend_translit_api_uniform_model nlp_quend_translit_api_locale_tag_info
               nlp_quend_translit_api_method_type file_base_file file_base_options util_path
               PkgConfig::RE2 util_status_builder absl::str_format
  ALWAYSLINK)
tolva_test(NAME nlp_quend_translit_api_pipeline_components_test
  SRCS components_test.cc
  DEPS nlp_quend_translit_api_pipeline_components nlp_quend_pipeline_pipeline
       nlp_quend_translit_api_icu_translit_model nlp_quend_translit_api_fst_translit_model
       compat_sentencepiece_proto testing_fst_writer file_memfile
       testing_init_ostrand_environment)
