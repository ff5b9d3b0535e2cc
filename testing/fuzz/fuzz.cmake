# What the fuzz targets share: checks that end the run, a quiet log, scratch
# directories, and input cut into fields.
tolva_library(NAME testing_fuzz
  SRCS fuzz_support.cc
  HDRS fuzz_support.h
  DEPS absl::strings
  PRIVATE_DEPS compat_absl_log)

# The main of the replay program (the targets built without libFuzzer): runs
# the named target once on every file it is given (directories are walked).
# An archive of its own: libFuzzer programs link testing_fuzz and bring
# their own main.
tolva_library(NAME testing_fuzz_replay_main OWN_TARGET
  SRCS replay_main.cc
  DEPS testing_fuzz)

# Writes the seed corpora (the seed_* files of every fuzz/corpus/<target>/)
# with the writers the tests use; run by hand through `tools/fuzz seeds`.
tolva_binary(NAME tolva_fuzz_seeds
  SRCS write_seed_corpora.cc
  DEPS testing_fuzz testing_zip_writer testing_approx_stream_writer testing_lm_segment_writer
       nlp_prodlm_internal_prodlm_metadata_proto nlp_prodlm_internal_offline_lm_approx_map
       nlp_approx_map_approx_params_proto nlp_approx_map_fuzz_stream util_hash
       translating_offline_rapid_response_rules_proto util_coding util_utf8_offsetmap
       strings_split strings_numbers platform_foundation sdk_remote_config sdk_usage_logging
       compat_darts_clone_test_builder compat_sentencepiece_proto
       nlp_parlux_nmt_decoder_word_piece_testing compat_tflite testing_tflite_model_writer
       testing_tflite_translation_graphs testing_bd00_writer vantor_device_inference_pipeline_def_fbs testing_nmt_graph_writer
       nlp_parlux_nmt_decoder_options_proto
       vantor_device_mt_embedded_translation_model_spec_proto testing_memory_image_writer
       nlp_pomar_components_common_mobile_embedding_network_proto
       nlp_pomar_components_common_mobile_messages_proto nlp_parlux_decoder_options_proto
       translating_offline_translator_hybrid_model
       translating_offline_translator_transformer_model nlp_preproc_upp2_universal_preprocessor2
       strings_encodings testing_sorted_array_writer testing_tiny_translator_package testing_merged_dict_writer
       translating_offline_prepostprocessor_spec_proto
       translate_lib_sentence_splitter_proto i18n_languages_language_proto
       platform_usage_log_proto
       nlohmann_json::nlohmann_json absl::strings)
set_target_properties(tolva_fuzz_seeds PROPERTIES EXCLUDE_FROM_ALL TRUE)
