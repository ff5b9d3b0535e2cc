# Interpreter building, tensor copies and tensor checks that both TensorFlow
# Lite runners share.
tolva_library(NAME translating_offline_translator_hybrid_graph_helpers
  SRCS graph_helpers.cc
  HDRS graph_helpers.h
  DEPS vantor_device_mt_embedded_model_params_proto vantor_device_mt_embedded_file_handle
       vantor_device_mt_embedded_decoded_sequence
       vantor_device_inference_driver_tflite_lookup_table_rows compat_tflite absl::status
       absl::statusor absl::span absl::strings
  PRIVATE_DEPS translating_offline_translator_hybrid_delegates vantor_device_ops_beam_search
               util_ret_check util_status_builder)

tolva_test(NAME translating_offline_translator_hybrid_graph_helpers_test
  SRCS graph_helpers_test.cc
  DEPS translating_offline_translator_hybrid_graph_helpers
       translating_offline_translator_hybrid_delegates testing_tflite_translation_graphs
       compat_tflite)
