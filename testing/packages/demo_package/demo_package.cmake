# The demo packages (de<->en neural, en->es phrase-based, fr->en embedded,
# ru<->en, ja<->en, ko<->en and zh<->en neural with their romanizers' files) and
# make_demo_package, the program that writes them (run through
# tools/gen/make_demo_package).
tolva_library(NAME testing_demo_package
  SRCS demo_package.cc
  HDRS demo_package.h
  DEPS testing_zip_writer absl::status absl::statusor
  PRIVATE_DEPS testing_tflite_translation_graphs testing_merged_dict_writer testing_lm_segment_writer
               testing_read_file testing_pipeline_file_writer testing_tflite_model_writer
               testing_kenro_demo_model testing_translit_demo_engines testing_small_engine_data_writer
               nlp_word_piece_word_piece_model_proto
               translating_native_app_dictionary_format translating_native_app_dictionary_encoding
               compat_sentencepiece_proto compat_absl_log util_status_builder
               translating_offline_prepostprocessor_spec_proto
               vantor_device_mt_embedded_translation_model_spec_proto
               nlp_parlux_decoder_options_proto nlp_common_word_id_map
               nlp_prodlm_prodlm_metadata_proto i18n_languages_language_proto absl::strings
  OWN_TARGET)

# The en->es lexicon is made from the installed transfer data at build
# time, never committed.
set(en_es_lexicon "${CMAKE_CURRENT_BINARY_DIR}/en_es_lexicon.tsv")
add_custom_command(
  OUTPUT "${en_es_lexicon}"
  COMMAND "${PROJECT_SOURCE_DIR}/tools/gen/gen_en_es_lexicon" "${en_es_lexicon}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen/gen_en_es_lexicon"
          "${PROJECT_SOURCE_DIR}/tools/gen/data/en_es_demo.tsv"
  COMMENT "gen_en_es_lexicon"
  VERBATIM)
add_custom_target(testing_en_es_lexicon DEPENDS "${en_es_lexicon}")
add_dependencies(testing_demo_package testing_en_es_lexicon)
target_compile_definitions(testing_demo_package PRIVATE
  TOLVA_EN_ES_LEXICON="${en_es_lexicon}"
  TOLVA_EN_ES_DEMO_PAIRS="${PROJECT_SOURCE_DIR}/tools/gen/data/en_es_demo.tsv")

tolva_binary(NAME make_demo_package SRCS make_demo_package.cc DEPS testing_demo_package)

tolva_test(NAME testing_demo_package_test SRCS demo_package_test.cc en_es_package_test.cc
  DEPS testing_demo_package testing_kenro_demo_model testing_translit_demo_engines
       testing_small_engine_data_writer testing_read_file testing_scratch_dir file_zip
       compat_sentencepiece_spm_tools_for_test compat_sentencepiece_proto
       translating_native_app_dictionary_state translating_native_app_dictionary_format
       testing_merged_dict_writer
       translating_native_app_dictionary_lookup translating_native_app_dictionary_trans
       translating_offline_translator_api_translator
       translating_offline_translator_vnmtv2_tflite_driver_register
       translating_offline_prepostprocessor_spec_proto
       vantor_device_mt_embedded_translation_model_spec_proto absl::strings platform_crypto
       nlohmann_json::nlohmann_json ICU::uc
  DEFINES MAKE_DEMO_PACKAGE_BINARY="$<TARGET_FILE:make_demo_package>"
          TOLVA_EN_ES_EVERYDAY_SENTENCES="${CMAKE_CURRENT_SOURCE_DIR}/data/en_es_everyday_sentences.txt"
          TOLVA_PROFILE_TABLE="${PROJECT_SOURCE_DIR}/sdk/resources/TolvaTranslate_resource.bundle/profiles_r29.json"
  BUILD_AFTER make_demo_package)

# The translator of one neural direction of a demo package, for the
# translator's tests and benchmarks.
tolva_library(NAME testing_demo_translator
  SRCS demo_translator.cc
  HDRS demo_translator.h
  DEPS testing_scratch_dir testing_zip_writer translating_offline_translator_api_translator
       absl::status absl::statusor
  PRIVATE_DEPS testing_read_file translating_offline_prepostprocessor_spec_proto
               translating_offline_translator_vnmtv2_tflite_driver_register absl::strings
  OWN_TARGET)
