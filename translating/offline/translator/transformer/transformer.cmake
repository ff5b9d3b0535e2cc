# The transformer runner: the "encode" graph with the cross-attention keys
# and values, and the "decode_step" graph with its self-attention caches,
# driven by the beam search.
tolva_library(NAME translating_offline_translator_transformer_model
  SRCS decoder.cc encoder.cc model.cc
  HDRS decoder.h encoder.h model.h
  DEPS translating_offline_translator_base_mt_model
       translating_offline_translator_hybrid_params_proto vantor_device_mt_embedded_batch
       vantor_device_mt_embedded_decoded_sequence vantor_device_mt_embedded_file_handle
       compat_tflite absl::status absl::statusor absl::span absl::synchronization
  PRIVATE_DEPS translating_offline_translator_hybrid_delegates
               translating_offline_translator_hybrid_graph_helpers
               translating_offline_translator_hybrid_model_files vantor_device_ops_beam_search
               util_ret_check util_status_builder absl::strings)

tolva_test(NAME translating_offline_translator_transformer_model_test
  SRCS decoder_test.cc model_test.cc
  DEPS translating_offline_translator_transformer_model
       translating_offline_translator_hybrid_model_files testing_tflite_model_writer
       testing_tflite_translation_graphs testing_scratch_dir compat_tflite)

tolva_benchmark(NAME translating_offline_translator_transformer_model_benchmark
  SRCS model_benchmark.cc
  DEPS translating_offline_translator_transformer_model testing_tflite_translation_graphs
       testing_decode_step_gemms compat_tflite)
