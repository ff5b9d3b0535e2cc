# The encoder, step-decoder and model bases both TensorFlow Lite runners
# derive from.
tolva_library(NAME translating_offline_translator_hybrid_graph_runner
  SRCS graph_runner.cc
  HDRS graph_runner.h
  DEPS translating_offline_translator_base_mt_model
       translating_offline_translator_hybrid_graph_helpers
       translating_offline_translator_hybrid_model_files
       vantor_device_mt_embedded_model_params_proto vantor_device_mt_embedded_batch
       vantor_device_mt_embedded_decoded_sequence vantor_device_mt_embedded_file_handle
       util_ret_check util_status_builder compat_tflite absl::status absl::statusor absl::span
       absl::synchronization
  PRIVATE_DEPS translating_offline_translator_hybrid_delegates
               vantor_device_mt_embedded_translation_model_spec_check vantor_device_ops_beam_search
               file_package_dir)
